#pragma once

#include "pricelist/cli/PriceArguments.h"

#include <ostream>

// Removes the temporary file of a run that SIGINT, SIGTERM or SIGHUP end, before the signal
// ends the program as it would have.
void removeTemporaryFileOnSignals();

// Converts run.input to run.output: standard input and output for "-", a device or FIFO
// written directly, a regular file through a temporary file in its folder that is flushed to
// disk and renamed over it only when complete.  Messages, rows that failed and the summary go
// to `err` (with a progress line when `err` is a terminal).  Returns 0, 1 where rows failed, 2
// for an error, after which no output file and no temporary file are left.
int runConversion(const PriceRun& run, std::ostream& err, bool progress);
