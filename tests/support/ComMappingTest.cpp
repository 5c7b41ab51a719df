// A guard that leaves a variable changed would send later tests (or a real run in the same
// shell) to a terminal that no longer exists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/ComMapping.h"

namespace {

using kest::test::ComMapping;

std::string Value(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "<unset>";
}

TEST(ComMappingTest, EveryVariableTouchedComesBackAsItWas) {
    ::setenv("KESTLIB_COM5", "/dev/before", 1);
    ::unsetenv("KESTLIB_COM6");
    ::unsetenv("KESTLIB_COM7");
    {
        ComMapping outer(6, "/dev/outer");
        {
            ComMapping inner;
            inner.Map(5, "/dev/first");
            inner.Map(5, "/dev/second");
            inner.MapAllAway();
            inner.Map(6, "/dev/inner");
            EXPECT_EQ(Value("KESTLIB_COM5").rfind("/nonexistent/", 0), 0u);
            EXPECT_EQ(Value("KESTLIB_COM6"), "/dev/inner");
            EXPECT_EQ(Value("KESTLIB_COM7").rfind("/nonexistent/", 0), 0u);
        }
        EXPECT_EQ(Value("KESTLIB_COM5"), "/dev/before");
        EXPECT_EQ(Value("KESTLIB_COM6"), "/dev/outer");
        EXPECT_EQ(Value("KESTLIB_COM7"), "<unset>");
    }
    EXPECT_EQ(Value("KESTLIB_COM6"), "<unset>");
    ::unsetenv("KESTLIB_COM5");
}

}  // namespace
