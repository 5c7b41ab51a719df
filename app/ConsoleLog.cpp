/*
 * Lines pass straight through while running. While stopped they collect in one string that Start
 * returns whole; only the first of repeated Stops empties it.
 */
#include "app/ConsoleLog.h"

namespace kest::ui {

ConsoleUpdate ConsoleLog::Append(const std::string& line) {
    if (m_stopped) {
        m_held += line;
        return {};
    }
    return {true, line};
}

void ConsoleLog::Stop() {
    if (m_stopped) return;
    m_held.clear();
    m_stopped = true;
}

ConsoleUpdate ConsoleLog::Start() {
    if (!m_stopped) return {};
    m_stopped = false;
    return {true, m_held};
}

void ConsoleLog::Clear() { m_held.clear(); }

}  // namespace kest::ui
