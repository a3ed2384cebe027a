#include "app/Application.h"
#include "testing/QtTestMain.h"

// The window tests run in the real application object, with its error box.
int main(int argc, char** argv)
{
    return runTestsIn<TApplication>(argc, argv);
}
