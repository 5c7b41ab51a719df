// Waiting for something another thread, a child process or an event loop brings about.
#pragma once

#include <functional>

namespace kest::test {

// Checks `done` every few milliseconds until it holds or `limitMs` passed, running `between`
// (when given) before each pause; returns whether `done` held at the end.
bool WaitUntil(const std::function<bool()>& done, int limitMs = 5000,
               const std::function<void()>& between = {});

}  // namespace kest::test
