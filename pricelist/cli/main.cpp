// kvsolvarin-preise: converts a price list (CSV) between VAT rates; see --help.

#include "pricelist/Files.h"
#include "pricelist/cli/Conversion.h"
#include "pricelist/cli/PriceArguments.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    const auto arguments = readArguments(argc, argv, std::cout, std::cerr);
    if (const int* code = std::get_if<int>(&arguments))
        return *code;
    kv::prices::prepareSignals();
    return runConversion(std::get<PriceRun>(arguments), std::cerr, isatty(STDERR_FILENO));
}
