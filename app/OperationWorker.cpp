/*
 * Runs one operation at a time on a single thread that the constructor starts and Stop joins.
 * Start wraps the job so that, once it returns, its done, the busy reset and the busy notice are
 * posted to the window's thread behind everything the job showed. Run waits on m_wake, takes the
 * job under m_mutex and runs it unlocked. Cancel and Stop raise m_cancelled and wake Sleep and
 * WaitForWindow through the same condition variable.
 */
#include "app/OperationWorker.h"

#include <chrono>

namespace kest::ui {

// Must be built on the window's thread, whose id AskWindow compares against; m_thread comes last
// so Run starts only after the other members exist.
OperationWorker::OperationWorker(PostToWindow post)
    : m_post(std::move(post)),
      m_windowThread(std::this_thread::get_id()),
      m_thread([this] { Run(); }) {}

OperationWorker::~OperationWorker() { Stop(); }

bool OperationWorker::Start(std::string name, Task job, Task done) {
    if (m_busy) return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) return false;
        m_cancelled = false;
        // The window learns of the end through its own queue, after all the job showed.
        m_job = [this, job = std::move(job), done = std::move(done)] {
            job();
            m_post([this, done] {
                if (done) done();
                m_busy = false;
                m_name.clear();
                if (m_busyChanged) m_busyChanged(false);
            });
        };
    }
    // m_busy and m_name are set outside the lock because only the window's thread touches them,
    // and the posted reset cannot run there before Start returns.
    m_busy = true;
    m_name = std::move(name);
    m_wake.notify_all();
    if (m_busyChanged) m_busyChanged(true);
    return true;
}

void OperationWorker::Cancel() {
    if (!m_busy) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_all();
    if (m_cancelHook) m_cancelHook();
}

void OperationWorker::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) return;
        m_stopping = true;
        m_cancelled = true;
    }
    m_wake.notify_all();
    if (m_busy && m_cancelHook) m_cancelHook();
    if (m_thread.joinable()) m_thread.join();
}

bool OperationWorker::Sleep(unsigned milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // True only when the full time passed. Sleep(500) cancelled after 100 ms returns false then,
    // and when already cancelled it returns false at once.
    return !m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                            [this] { return m_cancelled.load(); });
}

bool OperationWorker::WaitForWindow(const std::function<bool()>& ready) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [&] { return ready() || m_stopping; });
    // ready is checked again, so an answer that arrived together with the stop still counts.
    return ready();
}

void OperationWorker::Run() {
    for (;;) {
        Task job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || m_job; });
            // A job started just before the stop still runs (cancelled): its end is awaited.
            if (!m_job) return;
            job = std::move(m_job);
            m_job = nullptr;
        }
        job();
    }
}

}  // namespace kest::ui
