/*
 * Lets another thread cut short a wait on a port. enroll lists each port with its own shared flag
 * under a mutex; raise sets the flag of a matching name. A Watch copies that flag's pointer and
 * becomes the thread-local current watch, restoring the outer one on destruction, so watches must
 * end in reverse order. stopRequested and sleepUntil consult only the innermost watch.
 */
#include "PortCancel.h"

#include <kestlib/KestLibClasses.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

namespace kest::lib::cancel {

struct Flag {
    std::atomic<bool> pending{false};
};

namespace {

struct Entry {
    const USERINST* port;
    std::string name;
    // Shared, so a Watch keeps a valid flag even after withdraw has erased the entry.
    std::shared_ptr<Flag> flag;
};

struct Enrolment {
    std::mutex lock;
    std::vector<Entry> entries;
};

Enrolment& enrolment() {
    static Enrolment ports;
    return ports;
}

thread_local Watch* tWatch = nullptr;

}  // namespace

void enroll(const USERINST* port) {
    Enrolment& e = enrolment();
    std::lock_guard<std::mutex> hold(e.lock);
    e.entries.push_back(Entry{port, port->name, std::make_shared<Flag>()});
}

void withdraw(const USERINST* port) {
    Enrolment& e = enrolment();
    std::lock_guard<std::mutex> hold(e.lock);
    e.entries.erase(std::remove_if(e.entries.begin(), e.entries.end(),
                                   [port](const Entry& entry) { return entry.port == port; }),
                    e.entries.end());
}

bool raise(const char* name) {
    Enrolment& e = enrolment();
    std::lock_guard<std::mutex> hold(e.lock);
    for (const Entry& entry : e.entries) {
        // Stops at the first match: of two entries under one name, only the earlier is flagged.
        if (strcasecmp(entry.name.c_str(), name) == 0) {
            entry.flag->pending = true;
            return true;
        }
    }
    return false;
}

Watch::Watch(const USERINST* port) : m_outer(tWatch) {
    {
        Enrolment& e = enrolment();
        std::lock_guard<std::mutex> hold(e.lock);
        for (const Entry& entry : e.entries)
            if (entry.port == port) m_flag = entry.flag;
    }
    tWatch = this;
}

Watch::~Watch() { tWatch = m_outer; }

bool Watch::cancelled() {
    // exchange(false) reads and spends the cancel at once; m_tripped keeps the answer true for the
    // rest of this watch.
    if (!m_tripped && m_flag && m_flag->pending.exchange(false)) m_tripped = true;
    return m_tripped;
}

bool watching() { return tWatch != nullptr; }

bool stopRequested() { return tWatch != nullptr && tWatch->cancelled(); }

bool sleepUntil(std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    if (!watching()) {
        std::this_thread::sleep_until(deadline);
        return true;
    }
    for (;;) {
        if (stopRequested()) return false;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return true;
        // Each slice is at most kSliceMs: a 120 ms wait runs as 50, 50 and 20 ms, checking the
        // flag before each slice.
        std::this_thread::sleep_until(
            std::min(deadline, now + std::chrono::milliseconds(kSliceMs)));
    }
}

}  // namespace kest::lib::cancel
