/*
 * Shared pieces of the monitor operations: status lines shown with an immediate repaint, outcomes
 * built from a text, the wording of a cancel from a CancelTrail and the reader's last result, and
 * a wait and clock that the session may replace.
 */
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
    // Unlike FailWith, this sets the status without a repaint.
    view.SetMonitorStatus(kNoReaderText);
    return {Outcome::NotConnected, kNoReaderText};
}

bool WasCancelled(const reader::CReader& reader) {
    return reader.IsCancelled() || reader.LastTagResult().cause == reader::TagFailure::Cancelled;
}

std::string CancelText(const std::string& operation, const std::string& where,
                       const std::string& left) {
    return operation + " cancelled " + where + ": " + left;
}

Outcome CancelWith(StatusView& view, const std::string& text) {
    ShowStatus(view, text);
    return {Outcome::Cancelled, text};
}

std::string CancelTrail::Text(bool sent) const {
    // "while <step>" needs both a sent command and a begun step; a null leftIfSent falls back to
    // m_left.
    if (sent && m_step != nullptr)
        return CancelText(m_operation, std::string("while ") + m_step,
                          m_leftIfSent != nullptr ? m_leftIfSent : m_left);
    // With operation "Stop Monitor", left "the tag still logs", and "reading the MONREG bank"
    // done, an unsent cancel gives "Stop Monitor cancelled after reading the MONREG bank: the tag
    // still logs".
    if (m_lastDone != nullptr)
        return CancelText(m_operation, std::string("after ") + m_lastDone, m_left);
    return CancelText(m_operation,
                      std::string("before ") + (m_step != nullptr ? m_step : "its first step"),
                      m_left);
}

std::optional<Outcome> CancelledStep(MonitorSession& session, const CancelTrail& trail) {
    if (!WasCancelled(session.reader)) return std::nullopt;
    // Whether the failed step's command reached the tag decides between "while" and "after" or
    // "before".
    return CancelWith(session.view.status, trail.Text(session.reader.LastTagResult().sent));
}

void Wait(const MonitorSession& session, unsigned milliseconds) {
    // A session delay, when set, takes the place of the real sleep entirely.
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
