// The result operations behind "Read Monitor Data", "Get Monitor Results" and the two
// "Get Monitor Graphic" buttons: reading the whole tag into the image, decoding it,
// writing its configuration back into the "Sensor Monitor" page, and showing the report,
// the saved report and memory dump, the temperature graph and the touch verdicts.
#pragma once

#include <functional>
#include <string>

#include "monitor/MonitorView.h"
#include "monitor/ResultsView.h"

namespace kest::monitor {

// Everything a result operation works on.
struct ResultsSession {
    MonitorSession& monitor;
    ResultsView& results;
    // The "Sensor Monitor" page's field rules (UpdateConfigControls); ReadAllBanks runs
    // them after clearing the page and again after writing the tag's values into it.
    std::function<void()> updateConfigControls;
    // Written by ReadAllBanks with a dump; relative to the current directory.
    std::string dumpPath = "MemoryDump.txt";
    // The report's title row.
    std::string programName = "TMX7450 Touch Sensor Monitor";
    std::string programVersion = "1.0";
};

// Texts the operations show.
namespace ResultText {
inline constexpr const char* kNoReader = "No Reader connected";
inline constexpr const char* kReadError = "Tag read error";
inline constexpr const char* kNoData = "No Data on Tag";
inline constexpr const char* kNoTempMode = "No Temp Mode";
inline constexpr const char* kNoSensData = "No Sens Data on Tag";
inline constexpr const char* kReading = "Read Tag Data ...";
inline constexpr const char* kClickToRead = "Klick Get Monitor Graphic...";
inline constexpr const char* kSaveCaption = "Save Monitor Data";
inline constexpr const char* kOverwriteQuestion = "File already exists. Overwrite file:\n";
inline constexpr const char* kCannotWrite = "Could not write file:\n";
inline constexpr const char* kTouched = "  Touched";
inline constexpr const char* kUntouched = "UnTouched";
inline constexpr const char* kNoDate = "                ";  // sixteen blanks
}  // namespace ResultText

// Empties the image (all four arrays), the monitor status line and the six fields of
// the "Sensor Monitor" page, selects "Continuous", sets the page's gauge to 0 of 10, and
// loads the read defaults into the state: startup time 0, interval 1, alarm count 20,
// A 10, interrupt timer 10, interrupt average 0.
void ClearMonitorData(MonitorSession& session);

// Reads the UID, MONREG, USER and MONDAT banks (MONDAT in full with `dumpMemory`, else
// only the touch area and the temperature words in use), writes the memory dump with
// `dumpMemory`, decodes everything, shows the tag's state on the monitor status line and
// writes its configuration into the "Sensor Monitor" page. Returns -1 when a bank read
// failed (its "Reading ... Bank - Error" stays on the status line), else TempAdrCount
// when it is not 0, else TouchCount. No block past 0xFF is ever asked of the tag.
int ReadAllBanks(ResultsSession& session, bool dumpMemory);

// "Get Monitor Results": the same read with its own messages in the report text and its
// own gauge, then the screen report.
void GetMonitorResults(ResultsSession& session);

// "Read Monitor Data": read with the dump, then offer to save the report.
void ReadMonitorData(ResultsSession& session);

// "Get Monitor Graphic" of the "Graph Temp" page.
void GetMonitorGraphic(ResultsSession& session);

// "Get Monitor Graphic" of the "Touch extSens" page, and its reset when the page is
// selected.
void GetTouchGraphic(ResultsSession& session);
void ResetTouchView(ResultsSession& session);

}  // namespace kest::monitor
