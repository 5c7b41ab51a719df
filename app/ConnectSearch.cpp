#include "app/ConnectSearch.h"

namespace kest::ui {

ConnectSearch::ScanStart ConnectSearch::Scan() {
    ScanStart start;
    if (m_tickCounter > kLastTick) {
        // The last search ran to its end: start over from COM1 on a shorter gauge.
        m_portCounter = 0;
        m_tickCounter = 0;
        m_gaugeRange = kRepeatGaugeRange;
        start.resetGauge = true;
    } else {
        // First search, or one that found a reader: release it and go on from the next port.
        start.disconnectReader = true;
    }
    m_state = State::Searching;
    return start;
}

ConnectSearch::TickResult ConnectSearch::Tick(const std::function<bool(int port)>& tryPort) {
    TickResult result = TickResult::Continue;
    if (m_tickCounter >= 0 && m_tickCounter < kPortsTried) {
        ++m_portCounter;
        if (tryPort(m_portCounter)) {
            result = TickResult::Found;
            m_state = State::Found;
        }
    }
    if (m_tickCounter > kLastTick) {
        m_state = State::NotFound;
        return TickResult::NotFound;
    }
    ++m_tickCounter;
    return result;
}

}  // namespace kest::ui
