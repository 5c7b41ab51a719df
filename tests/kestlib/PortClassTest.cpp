// The port classes' own status messages, settings and the hand-over of a response.
#include "FakeLink.h"

#include <kestlib/KestLib.h>
#include <kestlib/KestLibClasses.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "tests/support/ScriptedReader.h"

using kest::test::ScriptedReader;

namespace {

// A fresh COM_PORT has 9600 baud, a 2000 timeout, protocol 0, an empty message and handle -1. A
// fresh USB has no received data.
TEST(PortClass, NewInstancesHaveTheirDefaults) {
    COM_PORT com;
    EXPECT_EQ(com.baudRate, 9600u);
    EXPECT_EQ(com.timeout, 2000u);
    EXPECT_EQ(com.protocol, 0);
    EXPECT_STREQ(com.lastError, "");
    EXPECT_EQ(com.handle, -1);
    USB usb;
    EXPECT_EQ(usb.timeout, 2000u);
    EXPECT_EQ(usb.aktEmpfDatLaenge(), 0);
}

// state copies the code's message into lastError and returns the code. The exceptions are 114, 115
// and 116, which return 0. The code -1 shares the timeout text, and any code without a text, such
// as 1, 42, 118 or -4, reads "Unknown error".
TEST(PortClass, StateCopiesTheMessageAndMapsTheResult) {
    struct Case {
        int code;
        const char* message;
        int returned;
    };
    const Case cases[] = {
        {0, "OK!", 0},
        {100, "Invalid portname", 100},
        {101, "Port not opened", 101},
        {102, "Invalid port Name or Port allready opened", 102},
        {103, "Wrong kind of port", 103},
        {104, "Timeout!", 104},
        {-1, "Timeout!", -1},
        {105, "Checksum Error", 105},
        {106, "Overflow error", 106},
        {107, "Function specific error", 107},
        {108, "No device found!", 108},
        {109, "Wrong protocol specifier", 109},
        {110, "Nullpointer exeption", 110},
        {111, "file handle or memory error!", 111},
        {112, "IP-Adress not correctly set", 112},
        {113, "Device not correctly reset", 113},
        {114, "Device succsessfully configured", 0},
        {115, "Wrong IP adress format", 0},
        {116, "", 0},
        {-2, "Port is not opened!", -2},
        {-3, "UDP-Socket error!", -3},
        {42, "Unknown error", 42},
        {1, "Unknown error", 1},
        {117, "request cancelled", 117},
        {118, "Unknown error", 118},  // just past the codes with a text
        {-4, "Unknown error", -4},
    };
    USB port;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Overwritten before each call, so the check proves that state wrote the message,
        // including the empty text for 116.
        std::strcpy(port.lastError, "previous");
        EXPECT_EQ(port.state(c.code), c.returned);
        EXPECT_STREQ(port.lastError, c.message);
    }
}

// setErrTxt returns 0 and clears lastError. Replacing the text of 104 also changes what -1 shows.
TEST(PortClass, SetErrTxtReplacesOnlyReplaceableMessages) {
    USB port;
    std::strcpy(port.lastError, "previous");
    EXPECT_EQ(port.setErrTxt(104, "reader silent"), 0);
    EXPECT_STREQ(port.lastError, "");
    port.state(-1);
    EXPECT_STREQ(port.lastError, "reader silent");  // -1 shares the text of 104

    // For each of these codes the message is unchanged after setErrTxt.
    for (int code : {0, 107, 114, 116, -2, 42}) {
        SCOPED_TRACE(code);
        std::string before = port.message(code);
        port.setErrTxt(code, "changed");
        EXPECT_EQ(before, port.message(code));
    }

    // Messages hold 199 characters; lastError shows at most 99 of them.
    port.setErrTxt(105, std::string(300, 'm').c_str());
    EXPECT_EQ(std::strlen(port.message(105)), 199u);
    port.state(105);
    EXPECT_EQ(std::strlen(port.lastError), 99u);
}

// leseDaten copies the latest response into capacity bytes, terminator included. "ABCDE" into 5
// keeps "ABCD" and returns 106, while a receive result such as 109 passes through when the text
// fits.
TEST(PortClass, LeseDatenCutsToCapacity) {
    struct Case {
        const char* context;
        std::string response;
        int capacity;
        int result;
        std::string copied;
    };
    const Case cases[] = {
        {"fits with room for the terminator", "ABCD", 5, 0, "ABCD"},
        {"one character too long", "ABCDE", 5, 106, "ABCD"},
        {"unframed text keeps its result", "hello", 10, 109, "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        kest::test::FakeLink link;
        // Unframed text needs a silent wait after it so the receive ends with 109 instead of
        // reading on.
        if (c.result == 109) {
            link.script(c.response);
            link.silence();
        } else {
            link.script(ScriptedReader::Frame(c.response));
        }
        char buffer[16];
        // Filling with '#' lets the last check see whether the byte at index capacity was written.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(link.leseDaten(buffer, c.capacity), c.result);
        EXPECT_STREQ(buffer, c.copied.c_str());
        EXPECT_EQ(buffer[c.capacity], '#') << "wrote past the capacity";
    }
    kest::test::FakeLink silent;
    // With nothing scripted, readResponse with a null buffer still returns the timeout and sets
    // its message.
    EXPECT_EQ(silent.readResponse(nullptr, 0), 104);
    EXPECT_STREQ(silent.lastError, "Timeout!");
}

// request sends the text as one frame, then receives and copies the answer the same way leseDaten
// does.
TEST(PortClass, MemberRequestSendsTheTextAndReadsTheAnswer) {
    kest::test::FakeLink link;
    link.script(ScriptedReader::Frame("A01"));
    char buffer[8];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.request("4C16n", buffer, sizeof buffer), 0);
    // The member pauses 15 ms between sending and receiving, even when the answer is there.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
    EXPECT_EQ(link.sent, ScriptedReader::Frame("4C16n"));
    EXPECT_STREQ(buffer, "A01");

    // A response too long for the buffer is cut and reported as an overflow.
    kest::test::FakeLink longer;
    longer.script(ScriptedReader::Frame("A0123456789"));
    // The 8-byte buffer keeps 7 characters plus the terminator, so "A0123456789" becomes
    // "A012345".
    EXPECT_EQ(longer.request("4C16n", buffer, sizeof buffer), 106);
    EXPECT_STREQ(buffer, "A012345");
    EXPECT_STREQ(longer.lastError, "Overflow error");
}

// The free function and the member both need strlen plus 1 bytes. With exactly strlen, or with a
// null buffer, they return -1 and leave the buffer as it was.
TEST(PortClass, VersionNeedsRoomForTheTerminator) {
    const char* text = "KestLib Version 3.2.5";
    int length = static_cast<int>(std::strlen(text));
    char buffer[32];
    USB port;
    // errtxt is set first, so the last check shows that no version call writes the global message.
    std::strcpy(errtxt, "untouched");
    std::strcpy(buffer, "old");
    EXPECT_EQ(kestlib_version(buffer, length), -1);
    EXPECT_STREQ(buffer, "old");
    EXPECT_EQ(kestlib_version(buffer, length + 1), 0);
    EXPECT_STREQ(buffer, text);
    EXPECT_EQ(kestlib_version(nullptr, 100), -1);
    std::strcpy(buffer, "old");
    EXPECT_EQ(port.kestlib_version(buffer, length), -1);
    EXPECT_STREQ(buffer, "old");
    EXPECT_EQ(port.kestlib_version(buffer, length + 1), 0);
    EXPECT_STREQ(buffer, text);
    EXPECT_STREQ(errtxt, "untouched");
}

}  // namespace
