#include "Application.h"
#include "CommandLine.h"
#include "kv.Solvarin.Hf.h"

#include <iostream>

int main(int argc, char* argv[])
{
    const auto command = handleCommandLine(argc, argv, std::cout, std::cerr);
    if (const int* exitCode = std::get_if<int>(&command))
        return *exitCode;
    // options.rates, where given, is the pair of rates the window is to start with.
    [[maybe_unused]] const StartOptions& options = std::get<StartOptions>(command);
    const auto app = makeApplication(argc, argv);
    TFormSolvarin FormSolvarin;
    FormSolvarin.show();
    return app->exec();
}
