// 200 full-tag reads through CReader and KestLib while the simulator spoils 1 % of its
// answers at random (seeded): every read either ends with its bank's error message or
// holds exactly the tag's memory, never wrong data. The tag's words change before every
// read, so a word left over from an earlier read shows as a mismatch.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>

#include "ReadBackBench.h"

namespace {

using namespace kest::monitor;

class ReadBackSoak : public kest::test::ReadBackBench {};

TEST_F(ReadBackSoak, EveryReadIsExactOrEndsWithItsBankError) {
    constexpr int kReads = 200;
    // Short per-byte wait: silence and cut answers cost one wait each.
    StartBench(150);
    Sim("fault random 0.01 4711");
    std::mt19937 words(20240517);
    const std::set<std::string> bankErrors = {
        "Reading UID Bank - Error", "Reading MONREG Bank - Error", "Reading USER Bank - Error",
        "Reading MONDAT Bank - Error"};

    int exact = 0, failed = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (int n = 0; n < kReads; ++n) {
        std::array<std::uint32_t, 256> memory;
        for (int b = 0; b < 256; ++b) memory[b] = words();
        memory[0x14] = (memory[0x14] & 0xFFFFFF00u) | 0xFA;  // the standard banks
        for (int b = 0; b < 256; ++b) sim->WriteBlock(b, memory[b]);

        const int r = ReadAllBanks(results, true);
        if (r < 0) {
            ++failed;
            EXPECT_EQ(bankErrors.count(view.status), 1u) << "read " << n << ": " << view.status;
            continue;
        }
        const int tempAdrCount = memory[0x10] & 0xFF, touchCount = (memory[0x10] >> 16) & 0xFF;
        ASSERT_EQ(r, tempAdrCount != 0 ? tempAdrCount : touchCount) << "read " << n;
        for (int b = 0; b < 16; ++b) ASSERT_EQ(image.uid[b], memory[b]) << "read " << n;
        for (int b = 0; b < 12; ++b) ASSERT_EQ(image.monreg[b], memory[0x10 + b]) << "read " << n;
        for (int b = 0; b < 255; ++b)
            ASSERT_EQ(image.mondat[b], b < 224 ? memory[0x1C + b] : 0u) << "read " << n;
        for (int b = 0; b < 255; ++b)
            ASSERT_EQ(image.user[b], b < 4 ? memory[0xFC + b] : 0u) << "read " << n;
        ++exact;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const std::string faults = sim->Control("fault");
    std::printf("soak: %d reads, %d exact, %d ended with a bank error, %.1f s; %s\n", kReads, exact,
                failed, seconds, faults.c_str());
    RecordProperty("exact_reads", exact);
    RecordProperty("failed_reads", failed);
    RecordProperty("faults", faults);
    EXPECT_EQ(exact + failed, kReads);
    EXPECT_NE(faults.find("spoiled"), std::string::npos);
}

}  // namespace
