/*
 * Prints the monitor's status changes and notes as lines, and draws a percentage gauge in place
 * with carriage returns. The gauge is wiped before any line is printed.
 */
#include "cli/TextView.h"

namespace kest::cli {

void TextView::SetMonitorStatus(const std::string& text) {
    // The window shows the latest text; a line per change keeps the history readable.
    if (text == m_status) return;
    // The status is kept even when muted or empty, so Status() reports it even though nothing is
    // printed.
    m_status = text;
    if (m_out == nullptr || text.empty()) return;
    EndProgress();
    std::fprintf(m_out, "%s\n", text.c_str());
    std::fflush(m_out);
}

void TextView::ShowNote(const std::string& line) {
    if (m_out == nullptr) return;
    EndProgress();
    std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
}

void TextView::ShowError(const std::string& caption, const std::string& text) {
    m_lastError = caption + ": " + text;
    for (char& c : m_lastError)
        if (c == '\n') c = ' ';
}

void TextView::Progress(int value) {
    // A range of zero or less draws nothing, which avoids a division by zero. For example, range
    // 10 and value 3 give 30 %.
    if (m_onProgress && m_gaugeRange > 0) m_onProgress(value * 100 / m_gaugeRange);
    if (!m_progress || m_out == nullptr || m_gaugeRange <= 0) return;
    std::fprintf(m_out, "\r%3d %%", value * 100 / m_gaugeRange);
    std::fflush(m_out);
    m_progressShown = true;
}

void TextView::EndProgress() {
    if (!m_progressShown) return;
    std::fputs("\r     \r", m_out);
    m_progressShown = false;
}

}  // namespace kest::cli
