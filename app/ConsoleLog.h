#pragma once

#include <string>

namespace kest::ui {

// What the console window must do after a ConsoleLog call.
struct ConsoleUpdate {
    // true: append `text` at the end of the display (it may be empty) and then scroll the
    // view up by one line. false: leave the display alone.
    bool append = false;
    std::string text;
};

// The console's line logic without a window: lines go to the display while updating runs,
// and are held back while it is stopped, to appear all at once, in order, at the restart.
//
// The console window wraps it thinly:
//   Log(text)            -> apply(log.Append(text))
//   toolbar stop (on)    -> log.Stop()
//   toolbar start (off)  -> apply(log.Start())
//   "Clear Console"      -> log.Clear(); clear the text control
// where apply(u) does `if (u.append) { control->AppendText(u.text); control->ScrollLines(1); }`.
// Texts are 8-bit Latin-1 bytes, passed through unchanged.
class ConsoleLog {
public:
    // A complete line (with its line feed). Shown now unless updating is stopped, in which
    // case it is added to the held text and nothing is shown.
    ConsoleUpdate Append(const std::string& line);

    // Stop updating: the held text is emptied and collects the lines from now on.
    // Stopping while already stopped changes nothing (held lines stay held).
    void Stop();

    // Start updating again: returns the held text to append (all held lines, in order).
    // The held text itself stays until the next Stop() or Clear(), as the window keeps no
    // second copy to lose. Starting while not stopped shows nothing (no duplicate lines).
    ConsoleUpdate Start();

    // "Clear Console": drops the held lines; the window empties its display itself.
    // The stopped/running state is kept.
    void Clear();

    bool IsStopped() const { return m_stopped; }
    const std::string& HeldText() const { return m_held; }

private:
    std::string m_held;
    bool m_stopped = false;
};

}  // namespace kest::ui
