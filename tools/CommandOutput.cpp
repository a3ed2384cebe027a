/*
 * Prints to the caller's streams and turns the outcome into an exit code.
 */
#include "tools/CommandOutput.h"
#include "tools/SystemError.h"

#include <cerrno>

namespace kv {

int printOrReport(std::ostream& out, std::ostream& err, std::string_view program, std::string_view text)
{
    // Cleared so that an older error is not reported as the reason for this write.
    errno = 0;
    // Without the flush, a full disk could show only after the check below.
    out << text << std::flush;
    if (out)
        return 0;
    err << program << ": Ausgabe nicht möglich: " << (errno != 0 ? systemErrorText(errno) : "Schreibfehler") << "\n";
    return 1;
}

int refuseArguments(std::ostream& err, std::string_view program, std::string_view message, std::string_view usage)
{
    err << program << ": " << message << "\n" << usage;
    return 2;
}

} // namespace kv
