// The LAN functions that need no network: the list lookups, the address texts, the LAN settings
// and their arguments, and the TCPIP instance on its own.
#include <kestlib/KestLib.h>
#include <kestlib/KestLibClasses.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class LanApi : public ::testing::Test {
protected:
    // closePort("ALL") is repeated until it fails, so every open port is closed, and clearing
    // deviceList keeps one test's list out of the next.
    void TearDown() override {
        while (closePort("ALL") == 0) {
        }
        std::memset(deviceList, 0, sizeof deviceList);
    }
    // Puts entries into deviceList as a discovery leaves them.
    static void ListModules(const std::vector<std::string>& entries) {
        // Each entry goes into its own 35-byte slot with its terminator, the layout a discovery
        // leaves, where devs[1] is deviceList + 35.
        std::memset(deviceList, 0, sizeof deviceList);
        for (size_t k = 0; k < entries.size(); ++k)
            std::memcpy(deviceList + 35 * k, entries[k].c_str(), entries[k].size() + 1);
    }
};

TEST_F(LanApi, SetIpDropsLeadingZerosInPlace) {
    struct Case {
        const char* text;
        const char* normalised;
    };
    const Case cases[] = {
        {"192.168.001.010", "192.168.1.10"},
        {"010.000.000.001", "10.0.0.1"},
        {"000.000.000.000", "0.0.0.0"},
        {"10.0.0.200", "10.0.0.200"},
        {"COM3", "COM3"},  // begins with a letter: left alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char text[16];
        std::strcpy(text, c.text);
        // Device 0 only normalises the text: each group loses its leading zeros, and "000" becomes
        // "0".
        EXPECT_EQ(setIp(text, 0), 0);
        EXPECT_STREQ(text, c.normalised);
    }
}

TEST_F(LanApi, SetIpFetchesAnAddressOnlyFromAnEntryTheListHolds) {
    // Opening USB1 and asking getOpenedDevices puts its name into the list that setIp reads.
    ASSERT_EQ(openPort("USB1"), 0);
    const char* list[4] = {};
    ASSERT_EQ(getOpenedDevices(list, 3), 0);  // devs: USB1
    std::strcpy(errtxt, "unchanged");
    char text[16] = "keep";
    // Device numbers start at 1, and entry 1 is "USB1"; it begins with a letter, so the text stays
    // as it was and the call still returns 0.
    EXPECT_EQ(setIp(text, 1), 0) << "a name beginning with a letter is no address";
    EXPECT_STREQ(text, "keep");
    for (int device : {2, -1, 100, 1000000}) {
        SCOPED_TRACE(device);
        std::strcpy(text, "010.000.000.009");
        // Numbers with no entry behind them return 108, but only after normalising the text, and
        // none of these calls touch errtxt.
        EXPECT_EQ(setIp(text, device), 108);
        EXPECT_STREQ(text, "10.0.0.9") << "the text is still normalised";
    }
    EXPECT_STREQ(errtxt, "unchanged");

    ASSERT_EQ(closePort("USB1"), 0);  // withdraws the list
    std::strcpy(text, "010.000.000.009");
    EXPECT_EQ(setIp(text, 1), 108) << "no list held";
    EXPECT_EQ(setIp(nullptr, 1), 110);
}

TEST_F(LanApi, SetMacPutsTheMacTextOfAListedEntryAtItsFixedPlace) {
    // Two entries: number 1 is the first and number 2 the second.
    ListModules({"010.000.000.200\t02.4b.53.00.00.c8\n", "010.000.000.011\t02.4b.53.00.00.0b\n"});
    char text[24];
    std::memset(text, 'x', sizeof text);
    // setMac clears position 0, skips 1 to 4, and copies the part after the TAB, newline included,
    // from position 5 on, with a terminator at 23; the buffer must hold 24 bytes.
    EXPECT_EQ(setMac(text, 2), 0);
    EXPECT_STREQ(errtxt, "operation succesful");
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(std::string(text + 1, 4), "xxxx") << "positions 1 to 4 are not written";
    EXPECT_EQ(std::string(text + 5, 17), "02.4b.53.00.00.0b");
    EXPECT_EQ(text[22], '\n');
    EXPECT_EQ(text[23], '\0');

    struct Case {
        const char* context;
        int device;
    };
    // Numbers count from 1, so 0 and 3 lie outside a two-entry list. These return 108 after
    // clearing position 0 only.
    for (const Case& c : {Case{"number 0", 0}, Case{"behind the list", 3}, Case{"negative", -1}}) {
        SCOPED_TRACE(c.context);
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(setMac(text, c.device), 108);
        EXPECT_EQ(text[0], '\0');
        EXPECT_EQ(text[5], 'x');
    }
}

TEST_F(LanApi, SetMacReadsNothingBeyondAListItCannotUse) {
    char text[24];
    struct Case {
        const char* context;
        std::string list;
        int status;
        const char* errtxtAfter;
    };
    // A letter as the second character marks a name rather than an address, so the call returns 0
    // with "wrong address format" and copies nothing. An entry without a TAB, or with a part
    // behind it too long for the 24-byte text, gives 108.
    const Case cases[] = {
        {"empty list", "", 108, "no device found!"},
        {"second character a letter", "1x", 0, "wrong address format"},
        {"entry without TAB", "010.000.000.200 02.4b.53.00.00.c8\n", 108, "no device found!"},
        {"part behind TAB too long", "1.2.3.4\t" + std::string(40, 'a'), 108, "no device found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        ListModules({c.list});
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(setMac(text, 1), c.status);
        EXPECT_STREQ(errtxt, c.errtxtAfter);
        EXPECT_EQ(text[0], '\0');
        EXPECT_EQ(text[5], 'x');
    }
    // A list the caller filled to the last byte without a terminator.
    std::memset(deviceList, '7', sizeof deviceList);
    // Even a list with no terminator within reach returns 108 instead of running on.
    EXPECT_EQ(setMac(text, 1), 108);
    EXPECT_EQ(setMac(nullptr, 1), 110);
}

TEST_F(LanApi, SetMacNewShiftsATabbedTextByOnePlace) {
    char text[32];
    std::memset(text, 'x', sizeof text);
    // Copies from the TAB up to, but not including, the newline, starting at position 1.
    EXPECT_EQ(setMacNew(text, "\t02.4b.53.00.00.c8\n"), 0);
    EXPECT_EQ(text[0], 'x') << "position 0 is not written";
    EXPECT_EQ(std::string(text + 1, 18), "\t02.4b.53.00.00.c8");
    EXPECT_EQ(text[19], 'x') << "nor the terminator";

    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(setMacNew(text, ("\t" + std::string(100, 'a')).c_str()), 0);
    EXPECT_EQ(text[23], 'a');
    EXPECT_EQ(text[24], 'x') << "at most 23 characters, as setMac's text holds";

    std::memset(text, 'x', sizeof text);
    // Without a TAB the call still returns 0; an empty source also returns 0 but sets "wrong
    // address format".
    EXPECT_EQ(setMacNew(text, "02.4b"), 0);
    EXPECT_EQ(text[1], 'x') << "no TAB: nothing copied";
    EXPECT_EQ(setMacNew(text, ""), 0);
    EXPECT_STREQ(errtxt, "wrong address format");
    EXPECT_EQ(setMacNew(nullptr, "\tx"), 110);
    EXPECT_EQ(setMacNew(text, nullptr), 110);
}

TEST_F(LanApi, PortSettingsCheckTheirArguments) {
    struct Case {
        const char* context;
        const char* name;
        int port;
        int status;
    };
    // Names that are not addresses, serial or USB, get 103, and ports outside 1 to 65535 get 107;
    // the TCP and UDP settings check alike.
    const Case cases[] = {
        {"no name", nullptr, 2101, 110},
        {"serial name", "COM3", 2101, 103},
        {"USB name", "USB1", 2101, 103},
        {"port 0", "10.0.0.9", 0, 107},
        {"port above 65535", "10.0.0.9", 65536, 107},
        {"negative port", "10.0.0.9", -5, 107},
        {"valid", "10.0.0.9", 2102, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        EXPECT_EQ(setTcpPort(c.name, c.port), c.status);
        EXPECT_EQ(setUdpPort(c.name, c.port), c.status);
    }
}

TEST_F(LanApi, PortSettingsKeepAtMostAHundredNames) {
    // In a child process: the settings last as long as the library is loaded.
    EXPECT_EXIT(
        {
            int kept = 0;
            int result = 0;
            while (kept <= 100 &&
                   (result = setTcpPort(("10.9.0." + std::to_string(kept + 1)).c_str(), 2102)) == 0)
                ++kept;
            bool bounded = kept <= 100 && result == 107;
            bool keptNameChanges = setTcpPort("10.9.0.1", 2103) == 0;
            std::exit(bounded && keptNameChanges ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LanApi, DevicePasswordIsASettingThatIsNeverReported) {
    // Passwords of up to 64 characters are taken and 65 are refused with 106, without the refusal
    // text echoing the password; an empty one is accepted.
    EXPECT_EQ(setDevicePassword("s3cr3t-value"), 0);
    EXPECT_STREQ(errtxt, "operation succesful");
    EXPECT_EQ(setDevicePassword(std::string(65, 'p').c_str()), 106);
    EXPECT_EQ(std::string(errtxt).find('p'), std::string::npos);
    EXPECT_EQ(setDevicePassword(nullptr), 110);
    EXPECT_EQ(setDevicePassword(std::string(64, 'p').c_str()), 0);
    EXPECT_EQ(setDevicePassword(""), 0);
    // Leaves the setting at "dbps", the password whose bytes end kDhcpFirst in the namespace
    // tests.
    EXPECT_EQ(setDevicePassword("dbps"), 0);
}

TEST_F(LanApi, ATcpipInstanceWithoutConnectionFailsEveryTransfer) {
    // A fresh instance holds the defaults: a 2000 ms timeout, TCP port 2101, UDP port 2362 and
    // socket 0 for no connection.
    TCPIP port;
    EXPECT_EQ(port.timeout, 2000u);
    EXPECT_EQ(port.tcpPort, 2101);
    EXPECT_EQ(port.udpPort, 2362);
    EXPECT_EQ(port.tcpSocket, 0);
    char byte = 0;
    int count = 1;
    // Without a connection, send, receive and disconnect return 111, emptying the buffer returns 0
    // and the framed receive returns 104.
    EXPECT_EQ(port.versende("x", &count), 111);
    EXPECT_EQ(port.empfange(&byte, &count), 111);
    EXPECT_EQ(port.leerePuffer(), 0);
    EXPECT_EQ(port.trenneAnschluss(), 111);
    EXPECT_EQ(port.stxetxEmpfange(), 104);
    EXPECT_EQ(port.udpRequest(nullptr, 14, nullptr), -1);
    // An address that cannot be parsed fails with 107 before any connect, and setUDPPort changes
    // only udpPort.
    EXPECT_EQ(port.oeffneAnschluss("not an address"), 107);
    EXPECT_EQ(port.setUDPPort(2400), 0);
    EXPECT_EQ(port.udpPort, 2400);
}

}  // namespace
