// The window's reader and archive operations, one at a time, on a thread of their own: the
// window's thread only shows, and stays free to repaint, resize and take a Cancel. Window-free:
// the window hands it a way to run a function later on its own thread (its CallAfter).
//
// One operation runs at a time, and only this thread talks to the reader and the archive while
// it runs (the reader library takes one caller). What the operation shows goes to the window's
// thread in order (Show); what it asks waits for the window's answer (Ask).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace kest::ui {

class OperationWorker {
public:
    using Task = std::function<void()>;
    // Runs a function later on the window's thread, in the order given; callable from any thread.
    using PostToWindow = std::function<void(Task)>;

    explicit OperationWorker(PostToWindow post);
    ~OperationWorker();
    OperationWorker(const OperationWorker&) = delete;
    OperationWorker& operator=(const OperationWorker&) = delete;

    // ---- the window's thread ---------------------------------------------------------------
    // Starts `job` on the worker and, once it has ended, `done` on the window's thread. False,
    // and nothing started, while another operation runs or after Stop.
    bool Start(std::string name, Task job, Task done = {});
    // From Start until its `done` has run.
    bool Busy() const { return m_busy; }
    // The operation under way ("Start Monitor"), empty when none.
    const std::string& Name() const { return m_name; }
    // Asks the operation under way to end: its waits end at once and the cancel hook runs
    // (the reader's own cancel, which ends the exchange under way). Nothing when idle.
    void Cancel();
    // Told when an operation starts (true) and after its `done` (false).
    void SetBusyChanged(std::function<void(bool busy)> changed) {
        m_busyChanged = std::move(changed);
    }
    // Runs from Cancel on the window's thread; must be safe beside the running job.
    void SetCancelHook(Task hook) { m_cancelHook = std::move(hook); }
    // Cancels the operation under way, waits for its end and ends the thread. From then on what
    // the job asks of the window is answered with nothing. Called by the window before it goes.
    void Stop();

    // ---- the operation (the worker's thread) -----------------------------------------------
    // Whether the person (or the window's going) cancelled the operation under way.
    bool Cancelled() const { return m_cancelled.load(); }
    // A wait of the operation: false when it was cancelled before `milliseconds` passed.
    bool Sleep(unsigned milliseconds);
    // What the operation shows: runs `show` on the window's thread, after everything shown
    // before it; does not wait.
    void Show(Task show) { m_post(std::move(show)); }
    // What the operation asks: runs `ask` on the window's thread and returns its answer; at once
    // when called from that thread. Nothing when the worker stops before the answer comes.
    template <typename Ask>
    auto AskWindow(Ask ask) -> std::optional<std::invoke_result_t<Ask>>;

private:
    void Run();
    // Waits until `ready` or the worker stops; false when it stopped first.
    bool WaitForWindow(const std::function<bool()>& ready);

    PostToWindow m_post;
    std::thread::id m_windowThread;
    std::function<void(bool)> m_busyChanged;
    Task m_cancelHook;
    bool m_busy = false;  // the window's thread only
    std::string m_name;   // the window's thread only

    std::mutex m_mutex;
    std::condition_variable m_wake;  // a job came, a cancel, a stop, an answer
    Task m_job;                      // the job waiting to run, under m_mutex
    bool m_stopping = false;         // under m_mutex
    std::atomic<bool> m_cancelled{false};
    std::thread m_thread;  // last: started once everything above exists
};

template <typename Ask>
auto OperationWorker::AskWindow(Ask ask) -> std::optional<std::invoke_result_t<Ask>> {
    using Answer = std::invoke_result_t<Ask>;
    if (std::this_thread::get_id() == m_windowThread) return ask();
    // Shared with the posted call: it may run after this wait gave up.
    struct Slot {
        std::optional<Answer> answer;
        bool answered = false;
    };
    auto slot = std::make_shared<Slot>();
    m_post([this, slot, ask = std::move(ask)]() mutable {
        std::optional<Answer> answer(ask());
        std::lock_guard<std::mutex> lock(m_mutex);
        slot->answer = std::move(answer);
        slot->answered = true;
        m_wake.notify_all();
    });
    if (!WaitForWindow([&slot] { return slot->answered; })) return std::nullopt;
    return std::move(slot->answer);
}

}  // namespace kest::ui
