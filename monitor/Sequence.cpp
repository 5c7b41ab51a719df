#include "monitor/Sequence.h"

#include <chrono>
#include <thread>

namespace kest::monitor {

void ShowStatus(StatusView& view, const std::string& text) {
    view.SetMonitorStatus(text);
    view.Repaint();
}

Outcome FailWith(StatusView& view, const std::string& text) {
    ShowStatus(view, text);
    return {Outcome::Failed, text};
}

Outcome NotConnected(StatusView& view) {
    view.SetMonitorStatus(kNoReaderText);
    return {Outcome::NotConnected, kNoReaderText};
}

void Wait(const MonitorSession& session, unsigned milliseconds) {
    if (session.delay) {
        session.delay(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::time_t Now(const MonitorSession& session) {
    return session.now ? session.now() : std::time(nullptr);
}

}  // namespace kest::monitor
