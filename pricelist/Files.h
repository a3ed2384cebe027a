#pragma once

#include "pricelist/PriceList.h"

#include <cstdint>
#include <string>

// Price lists converted from file to file, never leaving a half-written file behind.
namespace kv::prices {

// Removes the temporary file of a conversion that SIGINT, SIGTERM or SIGHUP end, before the
// signal ends the program as it would have.
void removeTemporaryFileOnSignals();

// Converts the file `input` to `output`: standard input and output for "-", a device or FIFO
// written directly, a regular file through a temporary file in its folder that is flushed to
// disk and renamed over it only when complete.  Throws Error (Cancelled through hooks.cancel)
// as convert() does, and where a file cannot be opened or written or `output` is `input`; no
// output file and no temporary file are then left.  One conversion at a time per process.
Report convertFile(const std::string& input, const std::string& output, const Options& options, const Hooks& hooks);

// The size of a regular file ("-": standard input), 0 for anything else.
std::uint64_t fileSize(const std::string& path);

} // namespace kv::prices
