#include "monitor/model/StatusText.h"

#include "monitor/model/TextFormat.h"

namespace kest::monitor {

namespace {

struct StatusWording {
    const char* stopped;  // count, touch count (the read's form shows the count only)
    const char* started;
    const char* batteryError;  // count
    const char* alarm;         // count, touch count
};

constexpr StatusWording kStatusWording = {
    "Stopped with TempAdrCount: %d, TouchCount: %d",
    "Started with TempAdrCount: %d , TouchCount: %d",
    "Started with TempAdrCount: %d Batt error",
    "Started with TempAdrCount: %d Alarm set, TouchCount: %d",
};

constexpr StatusWording kReadWording = {
    "Stopped with Count: %d",
    "Started with Count: %d, IntCount: %d",
    "Started with Count: %d Batt error",
    "Started with Count: %d Alarm set, IntCount: %d",
};

}  // namespace

std::string MonitorStatusText(const StatusFields& st, StatusTextForm form) {
    const StatusWording& w = form == StatusTextForm::Status ? kStatusWording : kReadWording;
    // Extra arguments are ignored by printf, so one call serves both stopped forms.
    if (!st.started) return Printf(w.stopped, st.tempAdrCount, st.touchCount);
    if (st.batteryError) return Printf(w.batteryError, st.tempAdrCount);
    if (st.alarm) return Printf(w.alarm, st.tempAdrCount, st.touchCount);
    return Printf(w.started, st.tempAdrCount, st.touchCount);
}

}  // namespace kest::monitor
