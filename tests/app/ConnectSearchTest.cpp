// The connect dialog's search logic, without a window.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app/ConnectSearch.h"

using kest::ui::ConnectSearch;

namespace {

// A bench of ports: readers answer on the ports in `readers`. Records the ports tried.
struct Bench {
    // Ports that answer as a reader; an empty set is a bench with no reader at all.
    std::set<int> readers;
    // Each probed port in order, accumulating over ticks until a test clears it.
    std::vector<int> tried;
    // Tick calls this through std::ref, so each probe lands in this bench's own `tried` list.
    bool operator()(int port) {
        tried.push_back(port);
        return readers.count(port) != 0;
    }
};

// Ticks until the search stops arming ticks; returns the number of ticks run.
int RunToEnd(ConnectSearch& search, Bench& bench, ConnectSearch::TickResult* last) {
    // The 100-tick cap keeps a search that never ends from hanging the test and returns -1, which
    // no case expects. With a reader on COM3, ticks 1 and 2 give Continue and tick 3 gives Found,
    // so the result is 3.
    for (int ticks = 1; ticks <= 100; ++ticks) {
        *last = search.Tick(std::ref(bench));
        if (*last != ConnectSearch::TickResult::Continue) return ticks;
    }
    return -1;
}

}  // namespace

TEST(ConnectSearchTest, FirstSearchFindsTheLowestReaderPortOrEndsNotFound) {
    struct Case {
        const char* context;
        std::set<int> readers;
        ConnectSearch::TickResult result;
        int ticks;  // ticks run until the search ended
        std::vector<int> tried;
        // TickCounter at the end: the port that answered, or 15 when none does, since ticks 10 to
        // 15 advance the gauge without probing and the 16th reports Not Found.
        int gaugeValue;
    };
    const Case cases[] = {
        {"reader on COM1: found at the first tick, gauge 1 of 15",
         {1},
         ConnectSearch::TickResult::Found,
         1,
         {1},
         1},
        {"reader on COM3", {3}, ConnectSearch::TickResult::Found, 3, {1, 2, 3}, 3},
        {"readers on COM4 and COM6: the lower wins",
         {4, 6},
         ConnectSearch::TickResult::Found,
         4,
         {1, 2, 3, 4},
         4},
        {"reader on COM9: the last port tried",
         {9},
         ConnectSearch::TickResult::Found,
         9,
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         9},
        {"reader on COM10 is never tried: Not Found at the 16th tick",
         {10},
         ConnectSearch::TickResult::NotFound,
         16,
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         15},
        {"no reader at all",
         {},
         ConnectSearch::TickResult::NotFound,
         16,
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        ConnectSearch search;
        EXPECT_EQ(search.GetState(), ConnectSearch::State::Ready);
        // A fresh gauge spans 15 ticks though only ports 1 to 9 are ever probed.
        EXPECT_EQ(search.GaugeRange(), 15);
        // Scan from Ready asks the caller to disconnect a reader and keeps the gauge; the state is
        // Searching before any tick.
        const auto start = search.Scan();
        EXPECT_TRUE(start.disconnectReader);
        EXPECT_FALSE(start.resetGauge);
        EXPECT_EQ(search.GetState(), ConnectSearch::State::Searching);

        Bench bench{c.readers, {}};
        ConnectSearch::TickResult last{};
        EXPECT_EQ(RunToEnd(search, bench, &last), c.ticks);
        EXPECT_EQ(last, c.result);
        EXPECT_EQ(bench.tried, c.tried);
        EXPECT_EQ(search.TickCounter(), c.gaugeValue);
        EXPECT_EQ(search.GetState(), c.result == ConnectSearch::TickResult::Found
                                         ? ConnectSearch::State::Found
                                         : ConnectSearch::State::NotFound);
    }
}

TEST(ConnectSearchTest, ScanAfterAFoundReaderDropsItAndGoesOnWithTheNextPort) {
    ConnectSearch search;
    search.Scan();
    Bench bench{{3, 5}, {}};
    ConnectSearch::TickResult last{};
    RunToEnd(search, bench, &last);
    ASSERT_EQ(last, ConnectSearch::TickResult::Found);

    // Scan after Found still asks for a disconnect, keeps the 15-tick gauge and resumes after
    // COM3, so COM4 is probed and COM5 found without trying COM3 again.
    const auto again = search.Scan();
    EXPECT_TRUE(again.disconnectReader);
    EXPECT_FALSE(again.resetGauge);
    EXPECT_EQ(search.GaugeRange(), 15);
    bench.tried.clear();
    RunToEnd(search, bench, &last);
    EXPECT_EQ(last, ConnectSearch::TickResult::Found);
    EXPECT_EQ(bench.tried, (std::vector<int>{4, 5}));

    // A reader found on the last port leaves only the gauge ticks: the next search ends Not Found.
    bench.readers = {};
    // This search resumes after COM5, probing only 6 to 9.
    search.Scan();
    bench.tried.clear();
    RunToEnd(search, bench, &last);
    EXPECT_EQ(last, ConnectSearch::TickResult::NotFound);
    EXPECT_EQ(bench.tried, (std::vector<int>{6, 7, 8, 9}));
}

TEST(ConnectSearchTest, ScanAfterNotFoundStartsOverOnAShorterGauge) {
    ConnectSearch search;
    search.Scan();
    Bench bench{{}, {}};
    ConnectSearch::TickResult last{};
    RunToEnd(search, bench, &last);
    ASSERT_EQ(last, ConnectSearch::TickResult::NotFound);

    // After Not Found there is no reader to drop; the gauge shrinks to 9 ticks and both counters
    // restart at 0.
    const auto again = search.Scan();
    EXPECT_FALSE(again.disconnectReader);
    EXPECT_TRUE(again.resetGauge);
    EXPECT_EQ(search.GaugeRange(), 9);
    EXPECT_EQ(search.TickCounter(), 0);
    EXPECT_EQ(search.PortCounter(), 0);

    bench.readers = {2};
    bench.tried.clear();
    EXPECT_EQ(RunToEnd(search, bench, &last), 2);
    EXPECT_EQ(last, ConnectSearch::TickResult::Found);
    // The restarted search probes from COM1 again.
    EXPECT_EQ(bench.tried, (std::vector<int>{1, 2}));
}

TEST(ConnectSearchTest, ScanWhileSearchingGoesOnWhereItWas) {
    ConnectSearch search;
    search.Scan();
    Bench bench{{}, {}};
    search.Tick(std::ref(bench));
    search.Tick(std::ref(bench));
    // Scan while Searching changes nothing: the next tick probes COM3 and the counter reads 3.
    search.Scan();
    search.Tick(std::ref(bench));
    EXPECT_EQ(bench.tried, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(search.TickCounter(), 3);
}
