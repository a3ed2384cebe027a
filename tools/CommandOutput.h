#pragma once

#include <ostream>
#include <string_view>

// What the command lines of the window and of kvsolvarin-preise print, and how they refuse.
namespace kv {

// Writes `text` to `out` and flushes it; a failed write (a full disk, a closed pipe) is
// reported on `err` as "PROGRAM: Ausgabe nicht möglich: REASON".  Returns the exit code: 0, or
// 1 after a failed write.
int printOrReport(std::ostream& out, std::ostream& err, std::string_view program, std::string_view text);

// Refuses the arguments with "PROGRAM: MESSAGE" and the usage line on `err`.  Returns the exit
// code 2.
int refuseArguments(std::ostream& err, std::string_view program, std::string_view message, std::string_view usage);

} // namespace kv
