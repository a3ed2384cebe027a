#pragma once

#include "tools/Vat.h"

#include <optional>
#include <ostream>
#include <string>
#include <variant>

// What the command line asks of a run that opens the window.
struct StartOptions {
    // --saetze A/B: the pair of rates for this run only.
    std::optional<kv::VatRates> rates;
    // DATEI: a price list to open in the price list dialog, as the command line gave it.
    std::optional<std::string> priceList;
};

// The program takes -h/--help and -v/--version, which print their text to `out`, --saetze A/B,
// one file (a price list), and Qt's own options, which it leaves to Qt.  Anything else is refused with a message on
// `err`.  Returns the exit code where the command line asks for no window, the options
// otherwise.
std::variant<int, StartOptions> handleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
