#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/RateSettings.h"
#include "app/kv.Solvarin.Hf.h"

#include <iostream>

int main(int argc, char* argv[])
{
    const auto command = handleCommandLine(argc, argv, std::cout, std::cerr);
    if (const int* exitCode = std::get_if<int>(&command))
        return *exitCode;
    const StartOptions& options = std::get<StartOptions>(command);
    const auto app = makeApplication(argc, argv);
    // The pair of the command line counts for this run; a pair the user chooses is kept.
    TFormSolvarin FormSolvarin(nullptr, options.rates ? *options.rates : TRateSettings::Load(std::cerr));
    TRateSettings::KeepChosenRates(FormSolvarin, std::cerr);
    FormSolvarin.show();
    return app->exec();
}
