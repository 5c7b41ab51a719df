// The exported functions without a device: names, port table, status codes and their texts.
#include <kestlib/KestLib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A pointer with every bit set. The cases below expect the same status for it as for null, so each
// function must refuse it before reading through it.
const char* const kAllBits = reinterpret_cast<const char*>(~std::uintptr_t{0});

class Api : public ::testing::Test {
protected:
    // The port table is shared by every test. "ALL" closes only the last port and returns 0 while
    // one was open, so looping until it fails empties the table before the next test.
    void TearDown() override {
        while (closePort("ALL") == 0) {
        }
    }
    // Lists the open names in table order, or nothing when getOpenedDevices fails, as it does with
    // 108 when no port is open.
    static std::vector<std::string> opened() {
        // One slot more than the table holds, so a full table of 100 names still has room for the
        // null that ends the list.
        const char* list[KESTLIB_MAX_PORTS + 1];
        std::vector<std::string> names;
        if (getOpenedDevices(list, KESTLIB_MAX_PORTS) != 0) return names;
        for (int i = 0; list[i] != nullptr; ++i) names.push_back(list[i]);
        return names;
    }
};

TEST_F(Api, OpenPortRefusesBadNamesWithoutTouchingTheTable) {
    // Opening USB1 first lets each case check that a refused name left the table holding exactly
    // that one entry.
    ASSERT_EQ(openPort("USB1"), 0);
    const std::string longName(10000, 'C');
    const std::string longCom = "COM" + std::string(10000, '7');
    struct Case {
        const char* context;
        const char* name;
        int status;
        const char* text;
    };
    // Status 100 covers names refused outright, 103 the RS485 prefix, and 102 the rest. "usb1" is
    // refused because names compare without regard to case, so it matches the open USB1.
    const Case cases[] = {
        {"null", nullptr, 100, "invalid port name"},
        {"all bits set", kAllBits, 100, "invalid port name"},
        {"no known prefix", "XYZ", 100, "invalid port name"},
        {"long name of no kind", longName.c_str(), 100, "invalid port name"},
        {"RS485 has no transport", "RS4851", 103, "wrong kind of port"},
        {"already open, other case", "usb1", 102, "invalid port name or port already open"},
        {"empty name is a network name", "", 102, "invalid port name or port already open"},
        {"network name that is no address", "192.168.1", 102,
         "invalid port name or port already open"},
        {"device path is not a port name", "/dev/ttyS0", 102,
         "invalid port name or port already open"},
        {"COM without digits", "COM", 102, "invalid port name or port already open"},
        {"COM with four digits", "COM1234", 102, "invalid port name or port already open"},
        {"COM with a path", "COM1/../../dev/ttyS0", 102, "invalid port name or port already open"},
        {"COM0", "COM0", 102, "invalid port name or port already open"},
        {"CO prefix of another word", "COBALT", 102, "invalid port name or port already open"},
        {"very long COM name", longCom.c_str(), 102, "invalid port name or port already open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        EXPECT_EQ(openPort(c.name), c.status);
        EXPECT_STREQ(errtxt, c.text);
        // Every refusal, whatever its status, must leave the table unchanged.
        EXPECT_EQ(opened(), std::vector<std::string>{"USB1"});
    }
}

TEST_F(Api, EveryFunctionHandlesAnAbsentName) {
    ASSERT_EQ(openPort("USB1"), 0);
    char buffer[16];
    int length = sizeof buffer;
    unsigned int value = 0;
    char c = 0;
    // A null name and the all-bits pointer must give identical results for every function.
    for (const char* name : {static_cast<const char*>(nullptr), kAllBits}) {
        EXPECT_EQ(closePort(name), 101);
        EXPECT_EQ(request(name, "x", 1, buffer, &length), 102);
        EXPECT_EQ(requestVB(name, "x", 1, buffer, 16), 102);
        EXPECT_EQ(writeCommand(name, "x", 1), 100);
        EXPECT_EQ(readResponse(name, buffer, &length), 100);
        EXPECT_EQ(readResponseVB(name, buffer, 16), 100);
        EXPECT_EQ(clearBuffer(name), 100);
        EXPECT_EQ(writeRaw(name, "x", 1), 0);
        EXPECT_EQ(readRaw(name, buffer, 1), 110);
        EXPECT_EQ(setTimeout(name, 5), 110);
        EXPECT_EQ(getTimeout(name, &value), 110);
        EXPECT_EQ(getFirstTimeout(name, &value), 110);
        EXPECT_EQ(setFirstTimeout(name, 5), 110);
        EXPECT_EQ(setBaud(name, 9600), 110);
        EXPECT_EQ(getBaud(name, &value), 110);
        EXPECT_EQ(getProtocol(name, &c), 108);
        EXPECT_EQ(getPort(name, &value), 108);
        // findPort reports an unknown name as -2 rather than as a slot index.
        EXPECT_EQ(findPort(name), -2);
    }
    EXPECT_EQ(opened(), std::vector<std::string>{"USB1"});
}

TEST_F(Api, FunctionsOnAPortThatIsNotOpen) {
    char buffer[16] = "keep";
    int length = 16;
    unsigned int value = 77;
    char c = 'q';
    struct Case {
        const char* context;
        int status;
        int expected;
    };
    // Each call runs while the array is built, in order, with no port open. The loop below only
    // compares the statuses the calls already returned.
    const Case cases[] = {
        {"request", request("COM5", "x", 1, buffer, &length), -2},
        {"requestVB", requestVB("COM5", "x", 1, buffer, 16), -2},
        {"writeCommand", writeCommand("COM5", "x", 1), -2},
        {"readResponse", readResponse("COM5", buffer, &length), 100},
        {"readResponseVB", readResponseVB("COM5", buffer, 16), 100},
        {"clearBuffer", clearBuffer("COM5"), 100},
        {"writeRaw", writeRaw("COM5", "x", 1), 0},
        {"readRaw", readRaw("COM5", buffer, 1), -2},
        {"setTimeout", setTimeout("COM5", 5), 108},
        {"getTimeout", getTimeout("COM5", &value), 108},
        {"setFirstTimeout", setFirstTimeout("COM5", 5), 100},
        {"setBaud", setBaud("COM5", 9600), 108},
        {"getBaud", getBaud("COM5", &value), 108},
        {"getProtocol", getProtocol("COM5", &c), 108},
        {"getPort", getPort("COM5", &value), 108},
        {"closePort with nothing open", closePort("COM5"), 101},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.context);
        EXPECT_EQ(k.status, k.expected);
    }
    // None of the failed calls may write to its output arguments.
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(length, 16);
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(c, 'q');

    // Once any port is open, an unknown name gives -2 with its own text, where closePort gave 101
    // with an empty table.
    ASSERT_EQ(openPort("USB1"), 0);
    EXPECT_EQ(closePort("COM5"), -2);
    EXPECT_STREQ(errtxt, "Port is not opened!");
    EXPECT_EQ(request("COM5", "x", 1, buffer, &length), -2);
    EXPECT_STREQ(errtxt, "Port is not opened!");
}

TEST_F(Api, UsbPortsOpenButMoveNoBytes) {
    // Opened in lower case and addressed in upper case below, which works because names compare
    // without regard to case.
    ASSERT_EQ(openPort("usb7"), 0);
    char buffer[16] = "keep";
    int length = 16;
    unsigned int value = 0;
    // A USB port refuses every byte transfer with 103. Only writeRaw, clearBuffer and setTimeout
    // succeed.
    EXPECT_EQ(request("USB7", "4C16n", 5, buffer, &length), 103);
    EXPECT_STREQ(errtxt, "wrong kind of port");
    EXPECT_EQ(requestVB("USB7", "4C16n", 5, buffer, 16), 103);
    EXPECT_EQ(writeCommand("USB7", "4C16n", 5), 103);
    EXPECT_EQ(readResponse("USB7", buffer, &length), 103);
    EXPECT_EQ(readRaw("USB7", buffer, 4), 103);
    EXPECT_EQ(writeRaw("USB7", "abc", 3), 0);
    EXPECT_EQ(clearBuffer("USB7"), 0);
    EXPECT_EQ(setBaud("USB7", 9600), 103);
    EXPECT_EQ(getBaud("USB7", &value), 103);
    EXPECT_EQ(setFirstTimeout("USB7", 10), 103);
    // setTimeout is accepted on USB and getFirstTimeout reads back the same 10, even though
    // setFirstTimeout itself is refused.
    EXPECT_EQ(setTimeout("USB7", 10), 0);
    EXPECT_EQ(getFirstTimeout("USB7", &value), 0);
    EXPECT_EQ(value, 10u);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(length, 16);
}

TEST_F(Api, TableStaysCompactAndAllClosesOnlyTheLast) {
    for (const char* name : {"USB1", "USB2", "USB3"}) ASSERT_EQ(openPort(name), 0);
    // Only USB3, the port in the last slot, is closed.
    EXPECT_EQ(closePort("ALL"), 0);
    EXPECT_EQ(opened(), (std::vector<std::string>{"USB1", "USB2"}));

    ASSERT_EQ(openPort("USB3"), 0);
    EXPECT_EQ(closePort("usb1"), 0);  // slot 0 freed: the last port moves into it
    // findPort returns the slot index, which the test uses to see where each port sits after the
    // move.
    EXPECT_EQ(findPort("USB3"), 0);
    EXPECT_EQ(findPort("USB2"), 1);
    EXPECT_EQ(findPort("USB1"), -2);
    EXPECT_EQ(opened(), (std::vector<std::string>{"USB3", "USB2"}));

    EXPECT_EQ(closePort("all"), -2);  // only upper-case "AL" means the last port
    EXPECT_EQ(closePort("USB3"), 0);
    EXPECT_EQ(closePort("USB2"), 0);
    // With the table empty, "ALL" finds nothing to close and fails with 101.
    EXPECT_EQ(closePort("ALL"), 101);
    EXPECT_STREQ(errtxt, "port error");
}

TEST_F(Api, StoredNamesAreCut) {
    ASSERT_EQ(openPort("USB12"), 0);  // a USB port keeps 4 characters
    // The stored name is "USB1", so the full name given at open no longer matches.
    EXPECT_EQ(findPort("USB12"), -2);
    EXPECT_EQ(findPort("usb1"), 0);
}

TEST_F(Api, HundredPortsFillTheTableAndTheNextIsRefused) {
    std::vector<std::string> names;
    for (int i = 0; i < KESTLIB_MAX_PORTS; ++i) {
        // The names run from "USA0" at i = 0 to "USJ9" at i = 99: 100 distinct names of four
        // characters.
        names.push_back("US" + std::string(1, static_cast<char>('A' + i / 10)) +
                        std::string(1, static_cast<char>('0' + i % 10)));
        ASSERT_EQ(openPort(names.back().c_str()), 0) << names.back();
    }
    // The 101st open is refused with 107 and does not enter the table.
    EXPECT_EQ(openPort("USzz"), 107);
    EXPECT_STREQ(errtxt, "Function specific error");
    EXPECT_EQ(findPort("USzz"), -2);

    const char* list[KESTLIB_MAX_PORTS + 1];
    // The caller's list takes all 100 names plus the null that ends it, while devs stops one name
    // short.
    ASSERT_EQ(getOpenedDevices(list, KESTLIB_MAX_PORTS), 0);
    EXPECT_EQ(list[99], std::string(names[99]));
    EXPECT_EQ(list[100], nullptr);
    // devs holds 100 pointers: 99 names and the end of the list.
    EXPECT_EQ(devs[98], std::string(names[98]));
    EXPECT_EQ(devs[99], nullptr);

    // Freeing any slot lets the name refused above be opened.
    EXPECT_EQ(closePort(names[0].c_str()), 0);
    EXPECT_EQ(openPort("USzz"), 0);
}

TEST_F(Api, OpenedDevicesLists) {
    const char* list[4] = {"x", "x", "x", "x"};
    // With nothing open the call fails with 108, yet still writes a null to list[0].
    EXPECT_EQ(getOpenedDevices(list, 3), 108);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_STREQ(errtxt, "no device found!");
    char text[32] = "old";
    // The text form also fails with 108 and leaves an empty string in place of the old text.
    EXPECT_EQ(getOpenedDevicesVB(text, sizeof text), 108);
    EXPECT_STREQ(text, "");

    for (const char* name : {"USB1", "USB2", "USB3"}) ASSERT_EQ(openPort(name), 0);
    // A capacity of 2 limits the list to the first two of the three open ports.
    EXPECT_EQ(getOpenedDevices(list, 2), 0);
    EXPECT_STREQ(list[0], "USB1");
    EXPECT_STREQ(list[1], "USB2");
    EXPECT_EQ(list[2], nullptr);
    EXPECT_STREQ(devs[1], "USB2");
    EXPECT_EQ(devs[2], nullptr);
    // After the null that ends the list, devs holds KESTLIB_NO_LIST.
    EXPECT_EQ(devs[3], KESTLIB_NO_LIST);

    // Closing a listed port withdraws the list rather than leaving a dangling pointer.
    EXPECT_EQ(closePort("USB2"), 0);
    EXPECT_EQ(devs[0], KESTLIB_NO_LIST);

    ASSERT_EQ(openPort("USB2"), 0);
    struct Case {
        int capacity;
        const char* text;
    };
    // Names are joined by spaces and the text ends with "\r". The order is USB1 USB3 USB2 because
    // closing USB2 moved USB3 into slot 1, and the reopened USB2 went to the end. "USB1 USB3
    // USB2\r" is 15 characters plus the terminator, so 16 holds it all and 15 drops the last name.
    // At 5, even "USB1\r" plus its terminator (6) does not fit, so the text is empty.
    const Case cases[] = {{32, "USB1 USB3 USB2\r"},
                          {15, "USB1 USB3\r"},
                          {16, "USB1 USB3 USB2\r"},
                          {5, ""},
                          {6, "USB1\r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        char out[40];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(getOpenedDevicesVB(out, c.capacity), 0);
        EXPECT_STREQ(out, c.text);
        // Filling with '#' first shows that nothing was written at or beyond the capacity.
        EXPECT_EQ(out[c.capacity], '#') << "wrote past the capacity";
    }
    EXPECT_EQ(getOpenedDevicesVB(nullptr, 10), 110);
    EXPECT_EQ(getOpenedDevices(nullptr, 10), 110);

    EXPECT_EQ(closePort("ALL"), 0);
    // Closing through "ALL" also withdraws the list.
    EXPECT_EQ(devs[0], KESTLIB_NO_LIST);
}

TEST_F(Api, InformationQueries) {
    ASSERT_EQ(openPort("USB1"), 0);
    unsigned int value = 99;
    char specifier = 'x';
    EXPECT_EQ(getTimeout("USB1", &value), 0);
    // A newly opened port reports a time-out of 2000, protocol 0 and port 0.
    EXPECT_EQ(value, 2000u);
    EXPECT_EQ(getProtocol("usb1", &specifier), 0);
    EXPECT_EQ(specifier, 0);
    EXPECT_EQ(getPort("USB1", &value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(getTimeout("USB1", nullptr), 110);
    EXPECT_EQ(setProtocol(nullptr, 'A'), 109);
    EXPECT_STREQ(errtxt, "missing control character");
    EXPECT_EQ(setProtocol("anything", 0), 0);
    EXPECT_STREQ(errtxt, "operation succesful");
    EXPECT_EQ(setPort(5), 0);
}

// Restores the texts for 104, 0 and 100 that these tests change, so later tests see the defaults.
class StatusTexts : public Api {
protected:
    void TearDown() override {
        setErrTxt("timeout", 104);
        setErrTxt("operation succesful", 0);
        setErrTxt("invalid port name", 100);
        Api::TearDown();
    }
};

TEST_F(StatusTexts, ReplaceableTextsAndErrTxt) {
    // Replacing the text for code 0 also updates errtxt at once.
    EXPECT_EQ(setErrTxt("alles gut", 0), 0);
    EXPECT_STREQ(errtxt, "alles gut");
    EXPECT_EQ(setErrTxt("bad name", 100), 0);
    EXPECT_EQ(openPort("XYZ"), 100);
    EXPECT_STREQ(errtxt, "bad name");

    // Not replaceable: 107, 116, -2 and unknown codes keep their texts.
    for (int code : {107, 116, -2, -3, 42}) setErrTxt("changed", code);
    EXPECT_EQ(closePort("XYZ"), 101);  // nothing open
    openPort("USB1");
    // The text for -2 survived setErrTxt, as the loop above expects for codes that cannot be
    // replaced.
    EXPECT_EQ(closePort("COM9"), -2);
    EXPECT_STREQ(errtxt, "Port is not opened!");

    // The text is cut to 199 characters, errtxt to 99.
    setErrTxt(std::string(300, 'z').c_str(), 100);
    EXPECT_EQ(openPort("XYZ"), 100);
    // The 300-character text reaches errtxt as 99 characters.
    EXPECT_EQ(std::strlen(errtxt), 99u);

    // errTxt copies errtxt into a buffer of KESTLIB_ERRTXT_SIZE, and fails with 110 when given
    // null.
    char copy[KESTLIB_ERRTXT_SIZE];
    EXPECT_EQ(errTxt(copy), 0);
    EXPECT_STREQ(copy, errtxt);
    EXPECT_EQ(errTxt(nullptr), 110);
    // A null text is accepted for 104 with status 0.
    EXPECT_EQ(setErrTxt(nullptr, 104), 0);
}

}  // namespace
