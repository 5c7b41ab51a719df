// The simulator on a pseudo-terminal, driven through KestLib as the program
// drives a real reader.
#include "HostSide.h"
#include "sim/Simulator.h"
#include "sim/Tag.h"
#include "tests/support/ComMapping.h"

#include <kestlib/KestLib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

using namespace kest::test;
using namespace kest::sim::tagmap;

namespace {

const char* const kPort = "COM3";
constexpr unsigned kShortTimeoutMs = 300;

struct Reply {
    int status;
    std::string text;
};

Reply Request(const std::string& cmd) {
    char buf[1024] = {0};
    int len = sizeof buf;
    int st = request(kPort, cmd.data(), int(cmd.size()), buf, &len);
    return {st, std::string(buf)};
}

class SimOverKestLib : public ::testing::Test {
protected:
    void StartSim(const kest::sim::Options& o) {
        sim.reset(new kest::sim::Simulator(o));
        std::string error;
        const kest::Status started = sim->Start();
        ASSERT_TRUE(started) << started.error();
        com.Map(3, sim->DevicePath());
        ASSERT_EQ(openPort(kPort), 0) << sim->DevicePath();
        ASSERT_EQ(setBaud(kPort, 230400), 0);
        ASSERT_EQ(setTimeout(kPort, kShortTimeoutMs), 0);
    }
    void SetUp() override { StartSim(kest::sim::Options()); }
    void TearDown() override {
        closePort(kPort);
        if (sim) sim->Stop();
    }

    // A command that must be acknowledged with the tag's "y" (or the write's "0").
    std::string Ok(const std::string& cmd) {
        Reply r = Request(cmd);
        EXPECT_EQ(r.status, 0) << cmd;
        bool write = cmd.rfind("5C10", 0) == 0;
        bool ok =
            r.text.size() > 6 && r.text[0] == 'A' && (write ? r.text[5] == '0' : r.text[6] == 'y');
        EXPECT_TRUE(ok) << cmd << " -> " << r.text;
        return r.text;
    }
    std::vector<uint32_t> Read(unsigned first, unsigned count) {
        return BlockWords(Ok(ReadCmd(first, count)));
    }

    ComMapping com;
    std::unique_ptr<kest::sim::Simulator> sim;
};

TEST_F(SimOverKestLib, EachCommandFormIsAnsweredAsTheProgramExpects) {
    struct Case {
        std::string cmd;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"1001", "A10010KESTRON QRC100 FW2.05"},
        {"1011020002", "A10110"},
        {"1c31010000", "A1c310"},
        {"1c31020000", "A1c310"},
        {"1c31030001", "A1c310"},
        {"4C16n", "A4C160y00219F3D7B5C0A3EE00100"},
        {"4C12100Bn",
         "A4C120y00000000000000000000000000000000FA00140A010000000000000000000000000001000000010000"
         "00000000000000"},
        {"5C1015n01000500", "A5C100y"},
        {"4C121500n", "A4C120y01000500"},
        {"6C1E00A03E08", "A6C1E0y000"},
        {"6C1E00A03E05", "A6C1E0y080"},  // calibrate leaves STARTMON set
        {"4C12000", "N"},
        {"1000", "A10000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        Reply r = Request(c.cmd);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.text, c.answer);
    }
    // 64 blocks in one answer: 7 + 512 characters.
    Reply all = Request("4C12003Fn");
    EXPECT_EQ(all.text.size(), 519u);
    EXPECT_EQ(BlockWords(all.text)[0x14], 0x0A1400FAu);
    // The simulator saw exactly what the library sent.
    auto log = sim->CommandLog();
    ASSERT_EQ(log.size(), cases.size() + 1);
    EXPECT_EQ(log.front(), "1001");
    EXPECT_EQ(log.back(), "4C12003Fn");
}

TEST_F(SimOverKestLib, InjectedFaultsReachTheCallerAsTheLibrarysStatus) {
    const std::string full = "A10010KESTRON QRC100 FW2.05";
    struct Case {
        const char* fault;
        int status;
        std::string errtxt;
        std::string text;  // empty: checked below
    };
    const Case cases[] = {
        {"silence", 104, "timeout", ""},
        {"nak", 0, "operation succesful", "N"},
        {"badbcc", 105, "checksum error", full},
        {"nobcc", 0, "operation succesful", full},
        {"garbage", 109, "missing control character", "GARBAGE?"},
        {"cut", 0, "operation succesful", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_EQ(sim->Control(std::string("fault ") + c.fault).rfind("ok", 0), 0u);
        Reply r = Request("1001");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(std::string(errtxt), c.errtxt);
        if (!c.text.empty()) {
            EXPECT_EQ(r.text, c.text);
        }
        if (std::string(c.fault) == "cut") {
            EXPECT_LT(r.text.size(), full.size());
            EXPECT_GT(r.text.size(), 1u);
            EXPECT_EQ(full.rfind(r.text, 0), 0u) << r.text;
        }
        // The next exchange is clean again, also after the library reopened
        // the terminal on a time-out.
        Reply next = Request("1001");
        EXPECT_EQ(next.status, 0);
        EXPECT_EQ(next.text, full);
    }
    // The tag-side fault: the reader answers, the tag does not.
    sim->Control("fault notag 2");
    EXPECT_EQ(Request("4C16n").text, "A4C161n");
    EXPECT_EQ(Request("5C1020n01000000").text, "A5C101n");
    EXPECT_EQ(Request("4C16n").text.substr(0, 7), "A4C160y");
}

TEST_F(SimOverKestLib, TagOutOfTheFieldFailsTagCommandsOnly) {
    sim->Control("field off");
    EXPECT_EQ(Request("4C16n").text, "A4C161n");
    EXPECT_EQ(Request("4C12000Fn").text, "A4C121n");
    EXPECT_EQ(Request("6C1E00A03E04").text, "A6C1E1n");
    EXPECT_EQ(Request("1001").text.substr(0, 6), "A10010");
    sim->Control("field on");
    Ok("4C16n");
}

TEST_F(SimOverKestLib, BadBytesFromTheHostAreRefusedAndServiceGoesOn) {
    // Unframed garbage, a half frame, a frame with a wrong check byte: the
    // first two are ignored, the last gets NAK.
    std::string junk = "\x01\x03\x7f garbage \x06\x15";
    writeRaw(kPort, junk.data(), int(junk.size()));
    std::string half =
        "\x02"
        "4C12";
    writeRaw(kPort, half.data(), int(half.size()));
    std::string bad = HostFrame("1001");
    bad.back() ^= 0x40;
    writeRaw(kPort, bad.data(), int(bad.size()));
    char buf[8] = {0};
    int len = sizeof buf;
    EXPECT_EQ(readResponse(kPort, buf, &len), 0);
    EXPECT_STREQ(buf, "N");
    // The longest command the library sends: NAK, not a crash.
    EXPECT_EQ(Request(std::string(997, '7')).text, "N");
    // A burst far beyond any frame size: one NAK, once the simulator has seen enough of it
    // (waited for, or it could arrive after the discard and answer the next request).
    std::string flood(1, '\x02');
    flood += std::string(20000, 'x');
    writeRaw(kPort, flood.data(), int(flood.size()));
    char nak[8] = {0};
    int nakLength = sizeof nak;
    EXPECT_EQ(readResponse(kPort, nak, &nakLength), 0);
    EXPECT_STREQ(nak, "N");
    clearBuffer(kPort);
    // The host gives up on the port and comes back.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(closePort(kPort), 0);
        ASSERT_EQ(openPort(kPort), 0);
        ASSERT_EQ(setTimeout(kPort, 2000), 0);
        EXPECT_EQ(Request("1001").text.substr(0, 6), "A10010") << "round " << i;
    }
    EXPECT_TRUE(sim->IsRunning());
}

// The program's start sequence, a run over simulated hours, its stop, and the
// read-back, with every MONDAT word checked.
TEST_F(SimOverKestLib, LoggingRunOverSimulatedHoursReadsBackExactly) {
    sim->Control("temp 22");  // raw 124 = 0x7C
    std::vector<uint32_t> monreg = Read(0x10, 12);
    ASSERT_EQ(monreg.size(), 12u);
    Ok(WriteCmd(kArea, (10u << 24) | (20u << 16) | 0xFA));
    Ok(WriteCmd(kTimer, (5u << 16) | 10));  // startup 5 minutes, every 10 minutes
    Ok(WriteCmd(kXNorm, 0x00010000));
    Ok(WriteCmd(kYNorm, 0x00010000));
    Ok(WriteCmd(kExtSense, (10u << 16) | (3u << 8) | kInterruptMode | kYOn | kXOn | kTempOn));
    Ok(WriteCmd(kStartDate, 29000000));
    EXPECT_EQ(Ok(IcMfgCmd(0x3E04)), "A6C1E0y080");
    EXPECT_EQ(Read(0x10, 1)[0], kStartMon);

    EXPECT_EQ(sim->Control("advance 95"), "ok time 5700 s (95 min)");
    sim->Control("temp 30.5");  // raw 141 = 0x8D
    EXPECT_EQ(sim->Control("advance 2h"), "ok time 12900 s (215 min)");
    EXPECT_EQ(Read(0x10, 1)[0], kStartMon | kActive | 5u);  // 22 samples: five words so far
    sim->Control("advance 1h");                             // 28 samples
    EXPECT_EQ(Ok(IcMfgCmd(0x3E08)), "A6C1E0y000");

    monreg = Read(0x10, 12);
    EXPECT_EQ(monreg[0], 7u);  // stopped; six full words and the flushed seventh
    std::vector<uint32_t> mondat = Read(0x1C, 10 + 7);
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(mondat[i], 0u) << "touch word " << i;
    // Samples at minutes 5, 15, ..., 275: the first ten (up to minute 95) at
    // 22 °C, the other eighteen at 30.5 °C.
    const uint32_t expect[7] = {0x7C7C7C7C, 0x7C7C7C7C, 0x8D8D7C7C, 0x8D8D8D8D,
                                0x8D8D8D8D, 0x8D8D8D8D, 0x8D8D8D8D};
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_EQ(mondat[10 + i], expect[i]) << "temperature word " << i;
    EXPECT_EQ(Read(0xFF, 1)[0], 29000000u);
}

// The compensate-calibrate-read loop of the program, from a fresh tag whose
// sensors are saturated, converges in a few passes.
TEST_F(SimOverKestLib, CalibrationLoopConvergesFromSaturation) {
    struct Direction {
        double pf = 0;
        int step = 0;
        void Add(double more) {
            pf += more;
            step = int(pf / 0.18);
        }
    };
    Direction posX, negX, posY, negY;
    auto cpnWord = [&] {
        return (1u << 30) | (uint32_t(posY.step & 0x3F) << 24) | (1u << 22) |
               (uint32_t(negY.step & 0x3F) << 16) | (1u << 14) | (uint32_t(posX.step & 0x3F) << 8) |
               (1u << 6) | uint32_t(negX.step & 0x3F);
    };
    int x = 0, y = 0, passes = 0;
    auto calibrate = [&] {
        Ok(IcMfgCmd(0x3E05));
        uint32_t cal = Read(0x10, 12)[kCal - 0x10];
        x = int(cal & 0xFFF);
        y = int((cal >> 16) & 0xFFF);
    };
    auto pass = [&] {
        ++passes;
        Ok(WriteCmd(kCpn, cpnWord()));
        calibrate();
    };

    Read(0x10, 12);
    Ok(IcMfgCmd(0x3E08));
    Ok(WriteCmd(kCpn, 0x40404040));
    Ok(WriteCmd(kExtSense, (10u << 16) | (3u << 8) | kYOn | kXOn));
    calibrate();
    EXPECT_EQ(x, 4095);  // saturated both ways
    EXPECT_EQ(y, 0);

    bool xDone = x != 0 && x != 4095, yDone = y != 0 && y != 4095;
    while (!(xDone && yDone) && passes < 20) {
        if (x == 4095 && !xDone) posX.Add(2.0);
        if (x == 0 && !xDone) negX.Add(2.0);
        if (x > 0 && x <= 4094 && !xDone) xDone = true;
        if (y == 4095 && !yDone) posY.Add(2.0);
        if (y == 0 && !yDone) negY.Add(2.0);
        if (y > 0 && y <= 4094 && !yDone) yDone = true;
        pass();
    }
    xDone = yDone = false;
    while (passes < 20) {
        auto centre = [](int v, bool& done, Direction& pos, Direction& neg) {
            if (done || (v >= 1868 && v <= 2228)) {
                done = true;
            } else if (v > 2047) {
                pos.Add((v - 2048) / 1000.0);
            } else {
                neg.Add((2048 - v) / 1000.0);
            }
        };
        centre(x, xDone, posX, negX);
        centre(y, yDone, posY, negY);
        if (xDone && yDone) break;
        pass();
        xDone = yDone = false;
    }
    EXPECT_LE(passes, 5);
    EXPECT_GE(x, 1868);
    EXPECT_LE(x, 2228);
    EXPECT_GE(y, 1868);
    EXPECT_LE(y, 2228);
    EXPECT_TRUE(Read(0x10, 1)[0] & kStartMon);  // "Calibration OK"
    Ok(IcMfgCmd(0x3E08));
    Ok(WriteCmd(kStatus, 0));
    EXPECT_EQ(Read(0x10, 1)[0], 0u);
    EXPECT_EQ(Read(kCal, 1)[0], uint32_t(x) | (uint32_t(y) << 16));
}

TEST_F(SimOverKestLib, StopsPromptlyWhileTheHostHoldsThePortAndStartsAgain) {
    const kest::Status again = sim->Start();
    ASSERT_FALSE(again);  // already running
    EXPECT_FALSE(again.error().empty());
    writeCommand(kPort, "1001", 4);  // an exchange may be under way
    auto t0 = std::chrono::steady_clock::now();
    sim->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_FALSE(sim->IsRunning());
    EXPECT_EQ(Request("1001").status, 104);  // nobody answers any more
    closePort(kPort);

    const kest::Status started = sim->Start();
    ASSERT_TRUE(started) << started.error();  // a new terminal, same tag
    com.Map(3, sim->DevicePath());
    ASSERT_EQ(openPort(kPort), 0);
    setTimeout(kPort, kShortTimeoutMs);
    EXPECT_EQ(Request("1000").text, "A10000");
}

TEST_F(SimOverKestLib, PacedLinkTakesTheLineAndAirTime) {
    closePort(kPort);
    sim->Stop();
    kest::sim::Options o;
    o.bitRate = 230400;
    o.commandMs = 5;
    o.blockMs = 1;
    StartSim(o);
    auto t0 = std::chrono::steady_clock::now();
    Reply r = Request("4C12003Fn");
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text.size(), 519u);
    // 5 ms + 64 x 1 ms + 523 bytes at 23040 bytes/s (22.7 ms): at least 90 ms.
    EXPECT_GE(ms, 90);
}

TEST_F(SimOverKestLib, LoggedPresetHoldsARunToReadBack) {
    closePort(kPort);
    sim->Stop();
    kest::sim::Options o;
    o.preset = kest::sim::TagPreset::Logged;
    StartSim(o);
    std::vector<uint32_t> monreg = Read(0x10, 12);
    EXPECT_EQ(monreg[0] & 0xFF, 60u);
    EXPECT_EQ((monreg[0] >> 16) & 0xFF, 2u);
    EXPECT_EQ(monreg[0] & kStartMon, 0u);
    std::vector<uint32_t> mondat = Read(0x1C, 64);
    EXPECT_EQ(mondat.size(), 64u);
    EXPECT_NE(mondat[0], 0u);   // a touch event
    EXPECT_NE(mondat[10], 0u);  // temperature words
}

}  // namespace
