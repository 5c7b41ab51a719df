// The result operations behind "Read Monitor Data", "Get Monitor Results" and the two
// "Get Monitor Graphic" buttons: one read of the whole tag (a TagReading), its configuration
// written back into the "Sensor Monitor" page, and the report, the saved report and memory
// dump, the temperature graph and the touch verdicts shown from that reading. Every read that
// succeeds does the write-back and shows its touch verdicts, whichever button made it; a read
// that fails leaves what the pages showed of the read before.
#pragma once

#include <optional>
#include <string>

#include "monitor/MonitorView.h"
#include "monitor/ResultsView.h"
#include "monitor/ReadTag.h"

namespace kest::monitor {

// Everything a result operation works on.
struct ResultsSession {
    MonitorSession& monitor;
    ResultsView& results;
    // Written by a read with a dump; relative to the current directory.
    std::string dumpPath = "MemoryDump.txt";
    // The reading the result pages show, if any. A read that fails then leaves the pages (the
    // report, the graph, the start dates, the touch verdicts) exactly as they are, and says why
    // only through its outcome: the front end marks the pages as the previous read's
    // (PreviousReadText). Without one, the failure is written where the reading would have been.
    const TagReading* shown = nullptr;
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
inline constexpr const char* kTouched = "  Touched";
inline constexpr const char* kUntouched = "UnTouched";
inline constexpr const char* kNoTouchData = "No Data";
inline constexpr const char* kNoDate = "                ";  // sixteen blanks
}  // namespace ResultText

// How a result operation ended, and the reading it made (none when no read succeeded).
struct ResultOutcome {
    Outcome outcome;
    std::optional<TagReading> reading;
};

// Empties the image (all four arrays) and the monitor status line, sets the page's gauge to 0
// of 10, and loads the read defaults into the state: startup time 0, interval 1, alarm count
// 20, A 10, interrupt timer 10, interrupt average 0. The page's fields and choices stay as
// they are: only a read that succeeds writes the tag's values over them.
void ClearMonitorData(MonitorSession& session);

// What every read that succeeds shows on the "Sensor Monitor" page: the tag's state on the
// status line (returned) and its configuration in the fields, "Touch Sensors" as the person
// set it and "Log Mode" as the tag logs, under the page rules.
std::string ShowReadOnMonitorPage(MonitorSession& session, const TagReading& reading);

// The read of the "Sensor Monitor" page: clears its status, reads the whole tag (MONDAT in
// full with `wholeMondat`), writes the memory dump to `dumpPath` when there is one, and shows
// the read on the page (ShowReadOnMonitorPage). Needs none of the result pages.
ResultOutcome ReadTagToPage(MonitorSession& session, bool wholeMondat,
                            const std::optional<std::string>& dumpPath = std::nullopt);
// The same with the dump, when `writeDump`, to the session's dump path.
ResultOutcome ReadTagToPage(ResultsSession& session, bool wholeMondat, bool writeDump);

// ReadTagToPage, with the dump when MONDAT is read in full, and the result as a number: -1 when a
// bank read failed (its "Reading ... Bank - Error" stays on the status line), else TempAdrCount
// when it is not 0, else TouchCount.
int ReadAllBanks(ResultsSession& session, bool dumpMemory);

// "Get Monitor Results": the same read with its own gauge (its messages in the report text
// while the page shows no reading), then the read on the "Sensor Monitor" page, the screen
// report and the touch verdicts. The graph of the reading before is taken down.
ResultOutcome GetMonitorResults(ResultsSession& session);

// "Read Monitor Data": read with the dump, show the touch verdicts, take down the graph of the
// reading before, then offer to save the report.
ResultOutcome ReadMonitorData(ResultsSession& session);

// "Get Monitor Graphic" of the "Graph Temp" page, with the touch verdicts of the read.
ResultOutcome GetMonitorGraphic(ResultsSession& session);

// "Get Monitor Graphic" of the "Touch extSens" page.
ResultOutcome GetTouchGraphic(ResultsSession& session);
// The "Touch extSens" page before any read: "Klick Get Monitor Graphic...", no verdicts.
void ResetTouchView(ResultsSession& session);

// What each result page shows of a reading once it is read: the screen report (its "Date:" row
// `printedAt`) with the results gauge at 6, 7 and 8; the start date and curves of "Graph Temp" ("No
// Data on Tag" or "No Temp Mode" instead, the curves left as they were); the start date and the two
// sensor groups of "Touch extSens" ("No Sens Data on Tag" and no verdicts without touch data). The
// two texts returned are those shown in the start-date fields.
void ShowScreenReport(ResultsSession& session, const TagReading& reading, std::int64_t printedAt);
std::string ShowGraph(ResultsSession& session, const TagReading& reading);
std::string ShowTouches(ResultsSession& session, const TagReading& reading);

// A reading made earlier (an archived one) on the three result pages, as the live reads show
// theirs (the report dated at its read time), with no reader and nothing sent: the "Sensor
// Monitor" page is left as it is.
void ShowStoredReading(ResultsSession& session, const TagReading& reading);

// The two sensor groups of the "Touch extSens" page for a reading: its verdicts, or "No Data"
// and the LEDs off when it holds no touch events.
struct TouchIndicators {
    TouchIndicator x;
    TouchIndicator y;
};
TouchIndicators TouchIndicatorsFor(const TagReading& reading);
// A sensor group with no touch data to judge.
TouchIndicator NoTouchData();

// The line above the result pages while they show a stored reading: "stored read of
// 31.12.2009 23:59:59, bench lab-2".
std::string StoredReadText(const TagReading& reading);
// The line above the result pages while they keep showing `previous` after the read that
// followed it failed with `failure` (its outcome's text): "previous read of 31.12.2009
// 23:59:59: the last read failed (Reading UID Bank - Error)".
std::string PreviousReadText(const TagReading& previous, const std::string& failure);

// The saved report of a reading, printed at `printedAt` (its "Date:" row).
std::string SavedReport(const TagReading& reading, std::int64_t printedAt);

}  // namespace kest::monitor
