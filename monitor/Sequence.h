// What every monitor operation shares: how it ends, how it shows a step on the
// status line, and its waits and clock, which the session may replace.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "monitor/MonitorView.h"
#include "monitor/model/MonitorState.h"
#include "monitor/Outcome.h"

namespace kest::monitor {

// The fixed waits of the operations.
inline constexpr unsigned kHardResetWaitMs = 1000;   // before clearing STARTMON of a running tag
inline constexpr unsigned kStopWaitMs = 1000;        // after the stop command
inline constexpr unsigned kTagCommandWaitMs = 2000;  // after start and calibration commands
inline constexpr unsigned kReaderDefaultWaitMs = 1000;

inline constexpr const char* kNoReaderText = "No Reader connected";

// Sets the status line and has the view show it at once: the operation blocks
// right after, and the person should see which step it is waiting in.
void ShowStatus(StatusView& view, const std::string& text);

// Shows `text` as the failing step's status (with the repaint) and returns it as the outcome.
Outcome FailWith(StatusView& view, const std::string& text);
// "No Reader connected" on the status line, as the not-connected outcome.
Outcome NotConnected(StatusView& view);

// The bank sizes follow U only while a reader is connected (a decoding after a lost link keeps
// them).
inline BankSizes BankSizesFor(const reader::CReader& reader) {
    return reader.GetLinkState() == reader::kLinkConnected ? BankSizes::FromU : BankSizes::Keep;
}

// ---- cancel -----------------------------------------------------------------------------

// Whether the person cancelled the operation: the reader was told to stop, or its last tag
// operation ended for that.
bool WasCancelled(const reader::CReader& reader);

// The one wording of a cancelled operation: "<operation> cancelled <where>: <left>", `left`
// saying what the tag was left with ("Stop Monitor cancelled after reading the MONREG bank: the
// tag still logs").
std::string CancelText(const std::string& operation, const std::string& where,
                       const std::string& left);

// Shows `text` as the status (with the repaint) and returns it as the Cancelled outcome.
Outcome CancelWith(StatusView& view, const std::string& text);

// Where a sequence that may change the tag is, for the text of a cancel: the step under way,
// the last one completed, and what the tag holds. The texts are the sequence's own constants.
class CancelTrail {
public:
    CancelTrail(const char* operation, const char* left) : m_operation(operation), m_left(left) {}

    // The step `step` ("writing the timer register") begins. `leftIfSent`: what the tag may hold
    // once its command went out (null: what it held before).
    void Begin(const char* step, const char* leftIfSent = nullptr) {
        m_step = step;
        m_leftIfSent = leftIfSent;
    }
    // The step under way completed; the tag now holds `left` (null: what it held before).
    void Done(const char* left = nullptr) {
        m_lastDone = m_step;
        if (left != nullptr) m_left = left;
    }
    // What the tag holds from now on, as the sequence learns it.
    void SetLeft(const char* left) { m_left = left; }

    // The text for a cancel that came now: "while <step>" when the step's command went out
    // (`sent`), else "after <the last step completed>", or "before <step>" when none was.
    std::string Text(bool sent) const;

private:
    const char* m_operation;
    const char* m_left;
    const char* m_step = nullptr;
    const char* m_leftIfSent = nullptr;
    const char* m_lastDone = nullptr;
};

// The Cancelled outcome, with the trail's text shown, when the step that just failed was
// cancelled; nothing otherwise.
std::optional<Outcome> CancelledStep(MonitorSession& session, const CancelTrail& trail);

// The session's delay, or a real sleep when it has none.
void Wait(const MonitorSession& session, unsigned milliseconds);
// The session's clock, or the current time when it has none.
std::time_t Now(const MonitorSession& session);

}  // namespace kest::monitor
