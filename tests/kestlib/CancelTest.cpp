// cancelRequest from a second thread against the simulated reader, over a pseudo-terminal and
// over TCP on loopback: a silent reader would hold each call for the port's whole time-out.
#include <kestlib/KestLib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/NetModule.h"
#include "sim/Simulator.h"
#include "tests/support/ComMapping.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kReaderTimeoutMs = 6000;  // what the program sets on every port it opens
constexpr char kSerialName[] = "COM3";
constexpr char kLanName[] = "127.0.0.1";

long long MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

enum class Transport { Serial, Lan };

// The simulated reader on COM3, or behind its network module on a loopback port of its choosing.
class CancelTest : public ::testing::Test {
protected:
    void TearDown() override {
        while (closePort("ALL") == KESTLIB_OK) {
        }
    }

    // Opens the port to the reader with the program's time-out; its name, or "" on failure.
    std::string Open(Transport transport) {
        if (!sim.IsRunning() && !sim.Start()) return "";
        const char* name = kSerialName;
        if (transport == Transport::Serial) {
            com.MapAllAway();
            com.Map(3, sim.DevicePath());
        } else {
            if (!net) {
                kest::sim::NetOptions options;
                options.dataPort = 0;
                options.commandPort = 0;
                net = std::make_unique<kest::sim::NetModule>(sim, options);
                if (!net->Start()) return "";
            }
            name = kLanName;
            if (setTcpPort(name, net->DataPort()) != KESTLIB_OK) return "";
        }
        if (openPort(name) != KESTLIB_OK || setTimeout(name, kReaderTimeoutMs) != KESTLIB_OK)
            return "";
        sim.ClearCommandLog();
        return name;
    }

    // One probe of the reader, answered when the link is well.
    static int Probe(const std::string& name, std::string* text = nullptr) {
        char buffer[128] = {};
        int length = sizeof buffer;
        const int status = request(name.c_str(), "1001", 4, buffer, &length);
        if (text != nullptr) *text = buffer;
        return status;
    }

    kest::test::ComMapping com;
    kest::sim::Simulator sim;
    std::unique_ptr<kest::sim::NetModule> net;
};

// Runs `call` while another thread cancels the port after `delayMs`; the call's status, and the
// milliseconds from the cancel to the call's return.
struct Cancelled {
    int status;
    long long msAfterCancel;
};
Cancelled CancelDuring(const std::string& name, const std::function<int()>& call,
                       int delayMs = 150) {
    std::atomic<Clock::rep> cancelledAt{0};
    std::atomic<int> cancelStatus{-100};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        cancelledAt = Clock::now().time_since_epoch().count();
        cancelStatus = cancelRequest(name.c_str());
    });
    const int status = call();
    const Clock::time_point returned = Clock::now();
    canceller.join();
    EXPECT_EQ(cancelStatus, KESTLIB_OK);
    const Clock::time_point cancelled{Clock::duration(cancelledAt.load())};
    return {status, MsBetween(cancelled, returned)};
}

TEST_F(CancelTest, ACancelFromAnotherThreadEndsTheWaitOfEachCall) {
    // Each call would wait the whole 6000 ms time-out for the silent reader.
    struct Case {
        const char* context;
        Transport transport;
        bool silenceTheAnswer;  // the call sends a command the reader then leaves unanswered
        std::function<int(const char* name, char* buffer, int* length)> call;
    };
    const Case cases[] = {
        {"request over a pseudo-terminal", Transport::Serial, true,
         [](const char* name, char* buffer, int* length) {
             return request(name, "4C16n", 5, buffer, length);
         }},
        {"request over TCP", Transport::Lan, true,
         [](const char* name, char* buffer, int* length) {
             return request(name, "4C16n", 5, buffer, length);
         }},
        {"requestVB", Transport::Serial, true,
         [](const char* name, char* buffer, int* length) {
             return requestVB(name, "4C16n", 5, buffer, *length);
         }},
        {"readResponse", Transport::Serial, false,
         [](const char* name, char* buffer, int* length) {
             return readResponse(name, buffer, length);
         }},
        {"readRaw over TCP", Transport::Lan, false,
         [](const char* name, char* buffer, int*) { return readRaw(name, buffer, 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        const std::string name = Open(c.transport);
        ASSERT_FALSE(name.empty()) << errtxt;
        if (c.silenceTheAnswer) {
            ASSERT_EQ(sim.Control("fault silence 1").rfind("ok", 0), 0u);
        }
        std::strcpy(response, "earlier response");
        char buffer[64] = "untouched";
        int length = sizeof buffer;

        const Cancelled ended =
            CancelDuring(name, [&] { return c.call(name.c_str(), buffer, &length); });
        EXPECT_EQ(ended.status, KESTLIB_CANCELLED);
        EXPECT_LT(ended.msAfterCancel, 500);
        EXPECT_STREQ(errtxt, "request cancelled");
        EXPECT_STREQ(buffer, "untouched");
        EXPECT_EQ(length, int(sizeof buffer));
        EXPECT_STREQ(response, "earlier response");

        // The cancel is spent, and the link is as it was: the next exchange is answered.
        std::string text;
        EXPECT_EQ(Probe(name, &text), KESTLIB_OK) << errtxt;
        EXPECT_EQ(text, "A10010KESTRON QRC100 FW2.05");
        ASSERT_EQ(closePort(name.c_str()), KESTLIB_OK);
    }
}

TEST_F(CancelTest, ACancelWithNoCallUnderWayEndsTheNextCallAtOnceAndOnlyThatOne) {
    for (const Transport transport : {Transport::Serial, Transport::Lan}) {
        SCOPED_TRACE(transport == Transport::Serial ? "pseudo-terminal" : "TCP");
        const std::string name = Open(transport);
        ASSERT_FALSE(name.empty()) << errtxt;
        ASSERT_EQ(cancelRequest(name.c_str()), KESTLIB_OK);
        // Calls that do not wait leave it for the next one that does.
        EXPECT_EQ(clearBuffer(name.c_str()), KESTLIB_OK);
        unsigned int timeout = 0;
        EXPECT_EQ(getTimeout(name.c_str(), &timeout), KESTLIB_OK);

        const Clock::time_point start = Clock::now();
        EXPECT_EQ(Probe(name), KESTLIB_CANCELLED);
        EXPECT_LT(MsBetween(start, Clock::now()), 100);
        EXPECT_TRUE(sim.CommandLog().empty()) << "the cancelled call sent nothing";

        EXPECT_EQ(Probe(name), KESTLIB_OK) << errtxt;
        EXPECT_EQ(Probe(name), KESTLIB_OK) << errtxt;
        EXPECT_EQ(sim.CommandLog(), (std::vector<std::string>{"1001", "1001"}));
        ASSERT_EQ(closePort(name.c_str()), KESTLIB_OK);
    }
}

TEST_F(CancelTest, OnlyAnOpenPortIsCancelledAndNoCancelOutlivesItsPort) {
    std::strcpy(errtxt, "unchanged");
    EXPECT_EQ(cancelRequest(nullptr), KESTLIB_NOT_OPEN);
    EXPECT_EQ(cancelRequest(kSerialName), KESTLIB_NOT_OPEN);
    EXPECT_STREQ(errtxt, "unchanged") << "errtxt belongs to the thread making the calls";

    ASSERT_EQ(Open(Transport::Serial), kSerialName) << errtxt;
    std::strcpy(errtxt, "unchanged");
    EXPECT_EQ(cancelRequest("com3"), KESTLIB_OK) << "names compare as findPort compares them";
    EXPECT_STREQ(errtxt, "unchanged");
    EXPECT_EQ(cancelRequest("COM4"), KESTLIB_NOT_OPEN);

    // The pending cancel goes with the port: the port opened again under its name is not hit.
    ASSERT_EQ(closePort(kSerialName), KESTLIB_OK);
    ASSERT_EQ(Open(Transport::Serial), kSerialName) << errtxt;
    EXPECT_EQ(Probe(kSerialName), KESTLIB_OK) << errtxt;
}

TEST_F(CancelTest, ACancelRacingWithCloseAndOpenIsHarmless) {
    ASSERT_EQ(Open(Transport::Serial), kSerialName) << errtxt;
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::thread canceller([&] {
        while (!stop) {
            const int result = cancelRequest(kSerialName);
            if (result != KESTLIB_OK && result != KESTLIB_NOT_OPEN) ++unexpected;
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(closePort(kSerialName), KESTLIB_OK);
        ASSERT_EQ(openPort(kSerialName), KESTLIB_OK) << errtxt;
        ASSERT_EQ(setTimeout(kSerialName, 200), KESTLIB_OK);
        const int status = Probe(kSerialName);
        EXPECT_TRUE(status == KESTLIB_OK || status == KESTLIB_CANCELLED) << status;
    }
    stop = true;
    canceller.join();
    EXPECT_EQ(unexpected, 0);
}

}  // namespace
