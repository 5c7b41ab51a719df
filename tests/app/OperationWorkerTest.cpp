// The window's operation worker without a window: a queue stands for the window's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>
#include <thread>

#include "app/OperationWorker.h"

using kest::ui::OperationWorker;
using Clock = std::chrono::steady_clock;

namespace {

// The window's thread: the test's own, running what was posted when it pumps.
class WindowQueue {
public:
    OperationWorker::PostToWindow Poster() {
        return [this](OperationWorker::Task task) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back(std::move(task));
        };
    }
    // Runs what was posted until `done` holds or `limit` passes; true when it held.
    template <typename Done>
    bool PumpUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto end = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > end) return false;
            OperationWorker::Task task;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_tasks.empty()) {
                    task = std::move(m_tasks.front());
                    m_tasks.pop_front();
                }
            }
            if (task)
                task();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::deque<OperationWorker::Task> m_tasks;
};

TEST(OperationWorker, RunsOneJobOffTheWindowsThreadThenItsEndOnIt) {
    WindowQueue window;
    OperationWorker worker(window.Poster());
    std::thread::id jobThread;
    bool doneOnWindow = false;
    const std::thread::id windowThread = std::this_thread::get_id();
    ASSERT_TRUE(worker.Start(
        "Read", [&] { jobThread = std::this_thread::get_id(); },
        [&] { doneOnWindow = std::this_thread::get_id() == windowThread; }));
    EXPECT_TRUE(worker.Busy());
    EXPECT_EQ(worker.Name(), "Read");
    // A second operation waits its turn: it is refused, not queued behind a silent reader.
    EXPECT_FALSE(worker.Start("Other", [] {}));
    ASSERT_TRUE(window.PumpUntil([&] { return !worker.Busy(); }));
    EXPECT_NE(jobThread, std::this_thread::get_id());
    EXPECT_TRUE(doneOnWindow);
    EXPECT_TRUE(worker.Name().empty());
    EXPECT_TRUE(worker.Start("Next", [] {}));
    ASSERT_TRUE(window.PumpUntil([&] { return !worker.Busy(); }));
}

TEST(OperationWorker, WhatTheJobShowsArrivesInOrderBeforeItsEnd) {
    WindowQueue window;
    OperationWorker worker(window.Poster());
    std::vector<int> shown;
    ASSERT_TRUE(worker.Start(
        "Read",
        [&] {
            for (int i = 0; i < 100; ++i) worker.Show([&shown, i] { shown.push_back(i); });
        },
        [&] { shown.push_back(-1); }));
    ASSERT_TRUE(window.PumpUntil([&] { return !worker.Busy(); }));
    ASSERT_EQ(shown.size(), 101u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(shown[i], i);
    EXPECT_EQ(shown.back(), -1);
}

TEST(OperationWorker, AJobAsksTheWindowAndWaitsForItsAnswer) {
    WindowQueue window;
    OperationWorker worker(window.Poster());
    std::optional<int> answer;
    ASSERT_TRUE(worker.Start("Ask", [&] { answer = worker.AskWindow([] { return 42; }); }));
    ASSERT_TRUE(window.PumpUntil([&] { return !worker.Busy(); }));
    EXPECT_EQ(answer, 42);
    // On the window's thread itself the question is answered at once.
    EXPECT_EQ(worker.AskWindow([] { return 7; }), 7);
}

TEST(OperationWorker, CancelEndsAWaitAtOnceAndRunsTheHook) {
    WindowQueue window;
    OperationWorker worker(window.Poster());
    int hooks = 0;
    worker.SetCancelHook([&] { ++hooks; });
    worker.Cancel();  // idle: nothing to cancel
    EXPECT_EQ(hooks, 0);
    bool waitedToEnd = true;
    Clock::duration waited{};
    ASSERT_TRUE(worker.Start("Wait", [&] {
        const auto start = Clock::now();
        waitedToEnd = worker.Sleep(60000);
        waited = Clock::now() - start;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    worker.Cancel();
    ASSERT_TRUE(window.PumpUntil([&] { return !worker.Busy(); }));
    EXPECT_FALSE(waitedToEnd);
    EXPECT_LT(waited, std::chrono::milliseconds(500));
    EXPECT_EQ(hooks, 1);
    // The next operation starts uncancelled.
    bool cancelled = true;
    ASSERT_TRUE(worker.Start("Again", [&] { cancelled = worker.Cancelled(); }));
    ASSERT_TRUE(window.PumpUntil([&] { return !worker.Busy(); }));
    EXPECT_FALSE(cancelled);
}

TEST(OperationWorker, StopWhileAJobWaitsForTheWindowNeitherHangsNorAnswers) {
    WindowQueue window;  // never pumped: the window is going
    std::optional<bool> answer{true};
    bool asked = false;
    {
        OperationWorker worker(window.Poster());
        ASSERT_TRUE(worker.Start("Ask", [&] {
            asked = true;
            answer = worker.AskWindow([] { return true; });
        }));
        while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto start = Clock::now();
        worker.Stop();
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
        EXPECT_FALSE(worker.Start("After", [] {}));
    }
    EXPECT_FALSE(answer.has_value());
}

}  // namespace
