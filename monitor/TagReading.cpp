/*
 * Logged count is TempAdrCount, or TouchCount when TempAdrCount is zero.
 */
#include "monitor/TagReading.h"

namespace kest::monitor {

int TagReading::LoggedCount() const {
    return state.status.tempAdrCount != 0 ? state.status.tempAdrCount : state.status.touchCount;
}

}  // namespace kest::monitor
