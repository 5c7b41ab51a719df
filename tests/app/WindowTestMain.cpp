// Test entry for the window tests: starts the toolkit (on the X display in
// DISPLAY) without running a main loop; the tests pump events themselves.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (done at build time) needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    return kest::test::RunWithToolkit(argv[0], [] { return RUN_ALL_TESTS(); });
}
