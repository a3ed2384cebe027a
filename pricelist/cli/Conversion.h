#pragma once

#include "pricelist/cli/PriceArguments.h"

#include <ostream>

// Converts run.input to run.output as kv::prices::convertFile does.  Messages, rows that failed
// and the summary go to `err` (with a progress line when `progress`, for a terminal).  Returns
// 0, 1 where rows failed or none was converted (no output file is then written), 2 for an error,
// after which no output file and no temporary file are left.
int runConversion(const PriceRun& run, std::ostream& err, bool progress);
