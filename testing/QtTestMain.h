#pragma once

#include "testing/OffscreenPlatform.h"

#include <gtest/gtest.h>

// The whole of a widget test program's main: one application object of the given class,
// made before the tests and living through all of them.
template <class Application>
int runTestsIn(int argc, char** argv)
{
    preferOffscreenPlatform();
    Application app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
