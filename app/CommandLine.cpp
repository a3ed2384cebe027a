#include "CommandLine.h"

#include <string_view>

namespace {

constexpr std::string_view kUsage = "Aufruf: kvsolvarin [--help | --version]\n";

bool isVersion(std::string_view a)
{
    return a == "--version" || a == "-v";
}

bool isHelp(std::string_view a)
{
    return a == "--help" || a == "-h";
}

} // namespace

std::optional<int> handleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    if (argc <= 1)
        return std::nullopt;
    const std::string_view arg = argv[1];
    if (argc == 2 && isVersion(arg)) {
        out << "kvSolvarin " KV_VERSION "\n";
        return 0;
    }
    if (argc == 2 && isHelp(arg)) {
        out << kUsage
            << "\n"
               "MwSt-Rechner für die Umstellung zwischen 19 % und 16 %: Nettobetrag, MwSt.- und\n"
               "Bruttobeträge zu beiden Sätzen und die Differenz der Bruttobeträge. Ohne Argumente\n"
               "öffnet sich das Fenster.\n"
               "\n"
               "Optionen:\n"
               "  -h, --help     diese Hilfe anzeigen\n"
               "  -v, --version  die Version anzeigen\n";
        return 0;
    }
    // An option is taken only alone: what follows a known one is refused.
    const std::string_view refused = isVersion(arg) || isHelp(arg) ? argv[2] : arg;
    err << "kvsolvarin: unbekanntes Argument \u201e" << refused << "\u201c\n" << kUsage;
    return 2;
}
