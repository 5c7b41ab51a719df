// The cancel of a call under way on a port, asked for from another thread.
//
// The port table belongs to the thread that makes the calls (the library takes no lock there), so
// a cancel never touches it: each open port that moves bytes is enrolled here, behind a lock of
// its own, under its stored name and with a flag of its own. A call that may wait on a port
// watches that port's flag for as long as it runs; its waits are cut into short slices and look
// at the flag between them.
#pragma once

#include <chrono>
#include <memory>

class USERINST;

namespace kest::lib::cancel {

// The longest slice of a watched wait: a cancel ends the wait within this time.
constexpr int kSliceMs = 50;

struct Flag;

// Enrolls an open port under its stored name (`port->name`); withdraws it before it is destroyed.
void enroll(const USERINST* port);
void withdraw(const USERINST* port);

// Raises the cancel of the enrolled port stored under `name` (any case); false when there is none.
// Touches nothing but the enrolment, so any thread may call it at any time.
bool raise(const char* name);

// While a Watch lives, the waits on its thread end early when `port` is cancelled. A cancel
// raised before the watch began is taken by it; either way the cancel is then spent.
class Watch {
public:
    explicit Watch(const USERINST* port);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // True once a cancel reached this call (taking one that is pending now).
    bool cancelled();

private:
    std::shared_ptr<Flag> m_flag;  // null for a port that is not enrolled
    bool m_tripped = false;
    Watch* m_outer;
};

// True when the call under way on this thread is watched.
bool watching();
// For the waits: true when the watched call under way on this thread was cancelled.
bool stopRequested();
// Sleeps until `deadline`; a watched sleep ends early on a cancel. False when it did.
bool sleepUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace kest::lib::cancel
