#pragma once

#include <optional>
#include <ostream>

// The program takes no arguments but -h/--help and -v/--version, which print their text to
// `out`.  Anything else is refused with a message on `err`.  Returns the exit code where the
// command line asks for no window; empty where the window is to open.
std::optional<int> handleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
