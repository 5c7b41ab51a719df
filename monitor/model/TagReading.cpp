/*
 * The logged count of a reading and this machine's host name.
 */
#include "monitor/model/TagReading.h"

#include <unistd.h>

namespace kest::monitor {

int TagReading::LoggedCount() const {
    return state.status.tempAdrCount != 0 ? state.status.tempAdrCount : state.status.touchCount;
}

std::string ThisBench() {
    char name[256] = {};
    // One byte is held back so the name stays zero-terminated even when it is cut.
    if (gethostname(name, sizeof name - 1) != 0 || !*name) return "localhost";
    return name;
}

}  // namespace kest::monitor
