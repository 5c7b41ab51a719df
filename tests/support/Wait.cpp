#include "tests/support/Wait.h"

#include <chrono>
#include <thread>

namespace kest::test {

bool WaitUntil(const std::function<bool()>& done, int limitMs,
               const std::function<void()>& between) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        if (between) between();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace kest::test
