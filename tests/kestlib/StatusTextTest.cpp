// The library-wide status texts as the built library reports them: for each code an exported
// function reports, the text it leaves in errtxt and the value the caller gets, and whether
// setErrTxt replaces that text. The port classes' own messages are checked in PortClassTest.
#include "tests/support/ComMapping.h"
#include "tests/support/ScriptedReader.h"
#include "StatusTexts.h"

#include <kestlib/KestLib.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

using kest::test::ComMapping;
using kest::test::ScriptedReader;

namespace {

// A silent-reader case waits out this time-out once per call.
constexpr unsigned int kShortTimeout = 100;

using Call = std::function<int()>;

// Calls closePort("ALL") until it returns anything other than OK, so each case starts with no port
// open.
void closeAll() {
    while (closePort("ALL") == KESTLIB_OK) {
    }
}

// A call made while a scripted reader answers on COM7.
Call onReader(std::function<void(ScriptedReader&)> script,
              std::function<int(ScriptedReader&)> call) {
    // A new reader and mapping are made on every run of the returned call, so each case can run in
    // both tests. Both are destroyed when the call returns.
    return [script, call] {
        ScriptedReader reader;
        ComMapping mapping{7, reader.DevicePath()};
        if (openPort("COM7") != KESTLIB_OK || setTimeout("COM7", kShortTimeout) != KESTLIB_OK) {
            ADD_FAILURE() << "COM7 did not open: " << errtxt;
            // INT_MIN matches no expected return value, so the case fails after the added message.
            return INT_MIN;
        }
        script(reader);
        reader.Start();
        // The call receives the reader so it can wait on the script itself, as the setBaud case
        // does.
        int status = call(reader);
        for (const std::string& f : reader.Finish()) ADD_FAILURE() << f;
        return status;
    };
}

int readOneResponse() {
    char buffer[16];
    int length = sizeof buffer;
    return readResponse("COM7", buffer, &length);
}

int requestX() {
    char buffer[16];
    int length = sizeof buffer;
    return request("COM7", "x", 1, buffer, &length);
}

struct Case {
    const char* context;
    int code;  // the code the call reports (1 has no name: the library passes it on)
    Call call;
    const char* text;
    // This differs from code where the library reports one code but returns another: a missing
    // checksum reports its text but returns 0.
    int returned;
    bool replaceable;
};

std::vector<Case> reportedCodes() {
    return {
        {"setProtocol(0)", KESTLIB_OK, [] { return setProtocol(nullptr, 0); },
         "operation succesful", KESTLIB_OK, true},
        {"closePort of a name that is not open", KESTLIB_NOT_OPEN,
         [] {
             // Opening USB1 first means a port is open, so closing COM9 reports not-open. The next
             // case closes COM9 with nothing open and gets port error.
             openPort("USB1");
             return closePort("COM9");
         },
         "Port is not opened!", KESTLIB_NOT_OPEN, false},
        {"openPort without a name", KESTLIB_INVALID_NAME, [] { return openPort(nullptr); },
         "invalid port name", KESTLIB_INVALID_NAME, true},
        {"closePort with nothing open", KESTLIB_PORT_ERROR, [] { return closePort("COM9"); },
         "port error", KESTLIB_PORT_ERROR, true},
        {"openPort(COM0)", KESTLIB_OPEN_FAILED, [] { return openPort("COM0"); },
         "invalid port name or port already open", KESTLIB_OPEN_FAILED, true},
        {"openPort of an RS485 name", KESTLIB_WRONG_KIND, [] { return openPort("RS4851"); },
         "wrong kind of port", KESTLIB_WRONG_KIND, true},
        {"silent reader", KESTLIB_TIMEOUT,
         onReader([](ScriptedReader& r) { r.Expect(ScriptedReader::Frame("x")); },
                  [](ScriptedReader&) { return requestX(); }),
         "timeout", KESTLIB_TIMEOUT, true},
        {"wrong check byte", KESTLIB_CHECKSUM,
         onReader(
             [](ScriptedReader& r) { r.Expect(ScriptedReader::Frame("x")).Send("\x02OK\x03\x06"); },
             [](ScriptedReader&) { return requestX(); }),
         "checksum error", KESTLIB_CHECKSUM, true},
        {"getOpenedDevicesVB without room", KESTLIB_OVERFLOW,
         [] {
             char buffer[1];
             return getOpenedDevicesVB(buffer, 0);
         },
         "overflow error", KESTLIB_OVERFLOW, true},
        {"openPort with all slots in use", KESTLIB_FUNCTION_ERROR,
         [] {
             // Each slot gets its own name: i = 13 gives "USB3". Once all KESTLIB_MAX_PORTS slots
             // are taken, "USzz" has nowhere to go.
             for (int i = 0; i < KESTLIB_MAX_PORTS; ++i) {
                 const char name[] = {'U', 'S', static_cast<char>('A' + i / 10),
                                      static_cast<char>('0' + i % 10), '\0'};
                 openPort(name);
             }
             return openPort("USzz");
         },
         "Function specific error", KESTLIB_FUNCTION_ERROR, false},
        {"getTimeout of a port that is not open", KESTLIB_NO_DEVICE,
         [] {
             unsigned int value = 0;
             return getTimeout("COM9", &value);
         },
         "no device found!", KESTLIB_NO_DEVICE, true},
        {"setProtocol(1)", KESTLIB_NO_FRAME, [] { return setProtocol(nullptr, 1); },
         "missing control character", KESTLIB_NO_FRAME, true},
        {"readRaw without a name", KESTLIB_NULL_POINTER,
         [] {
             char buffer[1];
             return readRaw(nullptr, buffer, 1);
         },
         "null pointer exception", KESTLIB_NULL_POINTER, true},
        {"response without its check byte", KESTLIB_NO_CHECKSUM,
         onReader(
             [](ScriptedReader& r) { r.Expect(ScriptedReader::Frame("x")).Send("\x02OK\x03"); },
             [](ScriptedReader&) {
                 // The plain read is used because only it leaves the missing-checksum text.
                 // request would replace it with the success text.
                 writeCommand("COM7", "x", 1);
                 return readOneResponse();
             }),
         "missing checksum", KESTLIB_OK, false},
        {"request after a cancel (nothing is sent)", KESTLIB_CANCELLED,
         onReader([](ScriptedReader&) {},
                  [](ScriptedReader&) {
                      // The cancel comes before the request, so nothing is written and the
                      // reader's empty script has nothing to check.
                      cancelRequest("COM7");
                      return requestX();
                  }),
         "request cancelled", KESTLIB_CANCELLED, false},
        {"setBaud after the device went away (a code without a name)", 1,
         onReader([](ScriptedReader& r) { r.Vanish(); },
                  [](ScriptedReader& r) {
                      // Finish waits until Vanish has run, so the device is already gone when
                      // setBaud reopens it.
                      r.Finish();
                      return setBaud("COM7", 19200);
                  }),
         "Unknown error", 1, false},
    };
}

class StatusText : public ::testing::Test {
protected:
    void SetUp() override { closeAll(); }
    void TearDown() override { closeAll(); }
};

TEST_F(StatusText, EachReportedCodeHasItsTextAndReturnValue) {
    for (const Case& c : reportedCodes()) {
        SCOPED_TRACE(c.context);
        // Cases leave ports open, including all slots filled, so each case starts from a clean
        // state.
        closeAll();
        EXPECT_EQ(c.call(), c.returned);
        EXPECT_STREQ(errtxt, c.text);
    }
}

TEST_F(StatusText, OnlyTheReplaceableTextsTakeANewOne) {
    for (const Case& c : reportedCodes()) {
        SCOPED_TRACE(c.context);
        closeAll();
        // The replacement is set for the case's own code. The restore at 1009 puts the default
        // back so later cases and tests see it.
        EXPECT_EQ(setErrTxt("replaced", c.code), KESTLIB_OK);
        EXPECT_EQ(c.call(), c.returned);
        EXPECT_STREQ(errtxt, c.replaceable ? "replaced" : c.text);
        setErrTxt(c.text, c.code);
    }
    // The alias of the time-out shares its text.
    for (const Case& c : reportedCodes()) {
        if (c.code != KESTLIB_TIMEOUT) continue;
        closeAll();
        // A replacement set under the alias code shows on a call that returns KESTLIB_TIMEOUT.
        setErrTxt("silent", KESTLIB_TIMEOUT_ALIAS);
        EXPECT_EQ(c.call(), KESTLIB_TIMEOUT);
        EXPECT_STREQ(errtxt, "silent");
        setErrTxt(c.text, KESTLIB_TIMEOUT);
    }
}

// These codes are reported by the LAN functions (tests/lan sees them through the network) and on
// memory exhaustion; here their defaults are read from the table the library is built from.
// The rules both voices share (114 and 115 returned as 0, the fixed and unknown texts) show through
// the port classes.
TEST(StatusTextTable, CodesNoFunctionReportsYetHaveTheirTexts) {
    struct Row {
        int code;
        const char* text;
        bool replaceable;
    };
    const Row rows[] = {
        {KESTLIB_FILE_ERROR, "file handle error!", true},
        {KESTLIB_IP_NOT_SET, "IP not correctly set", true},
        {KESTLIB_DEVICE_ERROR, "device error", true},
        {KESTLIB_CONFIGURED, "operation succesful", true},
        {KESTLIB_BAD_ADDRESS, "wrong address format", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        // statusSlot turns a code into its row index, so the defaults are read from the table
        // directly, without any call that reports them.
        const kest::lib::StatusRow& row = kest::lib::kStatusTable[kest::lib::statusSlot(r.code)];
        EXPECT_STREQ(row.libraryText, r.text);
        EXPECT_EQ(row.libraryReplaceable, r.replaceable);
    }
}

}  // namespace
