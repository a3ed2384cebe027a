#pragma once

#include "pricelist/PriceList.h"


#include <ostream>
#include <string>
#include <variant>
#include <vector>

// What a run of kvsolvarin-preise converts, from where to where.
struct PriceRun {
    kv::prices::Options options;
    // A path, or "-" for standard input / output.
    std::string input;
    std::string output = "-";
};

// Reads kvsolvarin-preise's arguments.  --help and --version print their German text to `out`;
// an unknown option, a bad value or a missing argument is refused with a message on `err`.
// Returns the exit code where the arguments ask for no conversion (0, 1 where `out` cannot be
// written, 2 for refused arguments), the run otherwise.
std::variant<int, PriceRun> readArguments(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The command line that makes readArguments return `run`: the program's name, only the options
// that differ from their defaults, in the order of kv::prices::optionTable(), then the files,
// each word quoted for a POSIX shell where it needs it.  run.options has a price column.
std::string commandLineOf(const PriceRun& run);

// The program's name in its messages.
inline constexpr const char* kProgram = "kvsolvarin-preise";
