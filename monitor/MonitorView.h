// What the monitor operations need from whoever shows them to a person: the
// "Tag Inventory" and "Sensor Monitor" pages, the temperature graph's reset,
// the two file questions and the file choosers. The main window is one view,
// the command-line tool another; the operations never touch a window.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "monitor/MonitorConfig.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TagMemory.h"
#include "reader/CReader.h"

namespace kest::monitor {

// The three read-only fields and the status icon of the "Tag Inventory" page.
enum class InventoryField { Uid, Afi, Dsfid };
enum class InventoryIcon { Search, Found, Fail };  // ICO_INVENTORY_SEARCH / _FOUND / _FAIL

// A file chooser's request: title, start directory, proposed name and filter.
struct FileRequest {
    std::string title;
    std::string directory;
    std::string proposedName;
    std::string filter;  // "*.txt"
};

// The answers to "the tag holds a run that is not in the archive" before an operation that
// would erase it. Only Erase lets the run go; a closed or cancelled question is LeaveTag.
enum class RunAtRiskAnswer {
    ReadFirst,  // read the tag into the archive, then go on
    LeaveTag,   // do nothing: the tag keeps its run
    Erase,      // go on and erase the run
};

class MonitorView {
public:
    virtual ~MonitorView() = default;

    // ---- "Sensor Monitor" page ----------------------------------------------------------
    // The monitor status line. Setting it does not repaint; Repaint() forces the window
    // to show what was set at once (the operations call it before each blocking step).
    virtual void SetMonitorStatus(const std::string& text) = 0;
    virtual std::string GetMonitorStatus() const = 0;
    virtual void Repaint() = 0;
    virtual void SetMonitorGaugeRange(int range) = 0;
    virtual void SetMonitorGauge(int value) = 0;

    // The page's settings, moved as one value at the points where an operation or a page
    // rule takes or gives them (as a dialog's TransferDataFromWindow/ToWindow): the six
    // texts, the check boxes, the mode and the fields' editable states.
    virtual void ShowConfig(const ConfigPage& page) = 0;
    virtual ConfigPage ReadConfig() const = 0;

    // ---- "Tag Inventory" page -------------------------------------------------------------
    virtual void SetInventoryText(InventoryField field, const std::string& text) = 0;
    virtual void SetInventoryIcon(InventoryIcon icon) = 0;
    virtual void SetInventoryGaugeRange(int range) = 0;
    virtual void SetInventoryGauge(int value) = 0;

    // ---- the temperature graph: remove all curves ------------------------------------------
    virtual void ClearGraph() = 0;

    // ---- files -----------------------------------------------------------------------------
    // A Yes/No question with a question icon; true for Yes.
    virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
    // The question before an operation that would erase a run not in the archive: three
    // explicit answers; closing it (Escape, the close box) is LeaveTag.
    virtual RunAtRiskAnswer AskAboutRunAtRisk(const std::string& caption,
                                              const std::string& text) = 0;
    // A warning the person may accept before an operation goes on (Yes/No, warning icon):
    // true to go on. Closing it is No.
    virtual bool AcceptWarning(const std::string& caption, const std::string& text) = 0;
    // An OK box with an error icon.
    virtual void ShowError(const std::string& caption, const std::string& text) = 0;
    // The chosen path, or nothing when the person cancelled.
    virtual std::optional<std::string> ChooseFileToSave(const FileRequest& request) = 0;
    virtual std::optional<std::string> ChooseFileToOpen(const FileRequest& request) = 0;
};

// Everything one monitor operation works on. The main window (or the command-line
// tool) owns all of it and hands the operation this bundle.
struct MonitorSession {
    using DelayFunction = std::function<void(unsigned milliseconds)>;
    using Clock = std::function<std::time_t()>;

    reader::CReader& reader;
    TagMemoryImage& image;
    MonitorState& state;
    MonitorView& view;
    // The main window's connected flag: set when the connect dialog ended with a
    // recognised reader.
    bool connected = false;
    // The fixed waits of the sequences (1000 ms, 2000 ms); tests pass a fake.
    DelayFunction delay;
    // "Now", for the start date and proposed file names; tests pass a fixed time.
    Clock now;
};

}  // namespace kest::monitor
