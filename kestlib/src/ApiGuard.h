// Runs the body of one exported function so that no exception crosses the C interface.
#pragma once

#include "StatusTexts.h"

#include <new>

namespace kest::lib {

// Memory exhaustion inside becomes KESTLIB_FILE_ERROR, anything else KESTLIB_FUNCTION_ERROR.
template <typename F>
int guarded(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return reportStatus(KESTLIB_FILE_ERROR);
    } catch (...) {
        return reportStatus(KESTLIB_FUNCTION_ERROR);
    }
}

}  // namespace kest::lib
