// The library-wide status texts and what each code is returned as. Most of these codes cannot be
// provoked through the serial functions (the network ones), so the table is checked directly.
#include "StatusTexts.h"

#include <kestlib/KestLib.h>

#include <gtest/gtest.h>

namespace {

TEST(StatusText, EveryCodeHasItsTextAndReturnValue) {
    struct Case {
        int code;
        const char* text;
        int returned;
    };
    const Case cases[] = {
        {0, "operation succesful", 0},
        {-1, "timeout", -1},
        {-2, "Port is not opened!", -2},
        {-3, "UDP-Socket error!", -3},
        {100, "invalid port name", 100},
        {101, "port error", 101},
        {102, "invalid port name or port already open", 102},
        {103, "wrong kind of port", 103},
        {104, "timeout", 104},
        {105, "checksum error", 105},
        {106, "overflow error", 106},
        {107, "Function specific error", 107},
        {108, "no device found!", 108},
        {109, "missing control character", 109},
        {110, "null pointer exception", 110},
        {111, "file handle error!", 111},
        {112, "IP not correctly set", 112},
        {113, "device error", 113},
        {114, "operation succesful", 0},
        {115, "wrong address format", 0},
        {116, "missing checksum", 0},
        {1, "Unknown error", 1},
        {117, "Unknown error", 117},
        {-4, "Unknown error", -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(kest::lib::reportStatus(c.code), c.returned);
        EXPECT_STREQ(errtxt, c.text);
    }
}

TEST(StatusText, OnlyTheReplaceableCodesTakeANewText) {
    const int replaceable[] = {0,   100, 101, 102, 103, 104, 105, 106,
                               108, 109, 110, 111, 112, 113, 114, 115};
    for (int code : replaceable) {
        SCOPED_TRACE(code);
        std::string before = kest::lib::statusText(code);
        EXPECT_TRUE(kest::lib::replaceStatusText(code, "replaced"));
        EXPECT_STREQ(kest::lib::statusText(code), "replaced");
        kest::lib::replaceStatusText(code, before.c_str());
    }
    for (int code : {107, 116, -2, -3, 1, 117}) {
        SCOPED_TRACE(code);
        std::string before = kest::lib::statusText(code);
        EXPECT_FALSE(kest::lib::replaceStatusText(code, "replaced"));
        EXPECT_EQ(kest::lib::statusText(code), before);
    }
    // -1 and 104 share one text.
    kest::lib::replaceStatusText(-1, "silent");
    EXPECT_STREQ(kest::lib::statusText(104), "silent");
    kest::lib::replaceStatusText(104, "timeout");
    EXPECT_STREQ(kest::lib::statusText(-1), "timeout");
}

}  // namespace
