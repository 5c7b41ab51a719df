// WaitUntil for tests that drive windows: the toolkit's pending events (timers included) run
// between the checks. Only for targets that link the toolkit.
#pragma once

#include <wx/app.h>

#include <functional>

#include "tests/support/Wait.h"

namespace kest::test {

inline bool PumpUntil(const std::function<bool()>& done, int limitMs = 5000) {
    return WaitUntil(done, limitMs, [] { wxTheApp->Yield(true); });
}

}  // namespace kest::test
