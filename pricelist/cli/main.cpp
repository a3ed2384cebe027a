// kvsolvarin-preise: converts a price list (CSV) between VAT rates; see --help.

#include "pricelist/cli/Files.h"
#include "pricelist/cli/PriceArguments.h"

#include <clocale>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    // strerror's reasons in the user's language.
    std::setlocale(LC_ALL, "");
    const auto arguments = readArguments(argc, argv, std::cout, std::cerr);
    if (const int* code = std::get_if<int>(&arguments))
        return *code;
    removeTemporaryFileOnSignals();
    return runConversion(std::get<PriceRun>(arguments), std::cerr, isatty(STDERR_FILENO));
}
