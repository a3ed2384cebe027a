#include "Application.h"
#include "CommandLine.h"
#include "kv.Solvarin.Hf.h"

#include <iostream>

int main(int argc, char* argv[])
{
    if (const auto exitCode = handleCommandLine(argc, argv, std::cout, std::cerr))
        return *exitCode;
    TApplication app(argc, argv);
    TFormSolvarin FormSolvarin;
    FormSolvarin.show();
    return app.exec();
}
