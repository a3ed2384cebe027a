/*
 * Runs the program's tests under one QApplication and exits with GoogleTest's result.
 */
#include "testing/QtTestMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    return runTestsIn<QApplication>(argc, argv);
}
