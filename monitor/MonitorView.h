// What the monitor operations need from whoever shows them to a person, split by concern:
// the status line, the questions, the "Sensor Monitor" page's settings, the file choosers,
// the "Tag Inventory" page and the temperature graph's reset. The main window shows all of
// them, the command-line tool only the first three; the operations never touch a window.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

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

// The parts a front end may show, one interface each. Every front end has the status line,
// the questions and the page's settings; the file choosers, the "Tag Inventory" page and the
// graph only a front end that shows them (the window does, the command line does not).

// The "Sensor Monitor" page's status line and gauge, which every operation reports on.
// Setting the status does not repaint; Repaint() forces the front end to show what was set at
// once (the operations call it before each blocking step).
class StatusView {
public:
    virtual ~StatusView() = default;
    virtual void SetMonitorStatus(const std::string& text) = 0;
    virtual std::string GetMonitorStatus() const = 0;
    virtual void Repaint() = 0;
    virtual void SetMonitorGaugeRange(int range) = 0;
    virtual void SetMonitorGauge(int value) = 0;
};

// Questions, warnings and errors put to the person.
class QuestionView {
public:
    virtual ~QuestionView() = default;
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
};

// The "Sensor Monitor" page's settings, moved as one value at the points where an operation
// or a page rule takes or gives them (as a dialog's TransferDataFromWindow/ToWindow): the six
// texts, the check boxes, the mode and the fields' editable states.
class ConfigView {
public:
    virtual ~ConfigView() = default;
    virtual void ShowConfig(const ConfigPage& page) = 0;
    virtual ConfigPage ReadConfig() const = 0;
};

// The file choosers: the chosen path, or nothing when the person cancelled.
class FileView {
public:
    virtual ~FileView() = default;
    virtual std::optional<std::string> ChooseFileToSave(const FileRequest& request) = 0;
    virtual std::optional<std::string> ChooseFileToOpen(const FileRequest& request) = 0;
};

// The "Tag Inventory" page: its three read-only fields, status icon and gauge.
class InventoryView {
public:
    virtual ~InventoryView() = default;
    virtual void SetInventoryText(InventoryField field, const std::string& text) = 0;
    virtual void SetInventoryIcon(InventoryIcon icon) = 0;
    virtual void SetInventoryGaugeRange(int range) = 0;
    virtual void SetInventoryGauge(int value) = 0;
};

// The temperature graph: remove all curves.
class GraphView {
public:
    virtual ~GraphView() = default;
    virtual void ClearGraph() = 0;
};

// Every part at once: the main window (and a test's recording of it).
class MonitorView : public StatusView,
                    public QuestionView,
                    public ConfigView,
                    public FileView,
                    public InventoryView,
                    public GraphView {};

// The parts one session's operations show on. A view object stands for every part it
// implements; a part it lacks is left out, and the operations do without it: no file
// chooser is a cancelled choice, no graph or inventory page shows nothing. Where a function
// takes only the status line, the questions or the page, the session's views stand for it.
struct SessionViews {
    template <typename View, typename = std::enable_if_t<std::is_base_of_v<StatusView, View> &&
                                                         std::is_base_of_v<QuestionView, View> &&
                                                         std::is_base_of_v<ConfigView, View>>>
    SessionViews(View& view)  // NOLINT(google-explicit-constructor): a view is its parts
        : status(view),
          questions(view),
          config(view),
          files(PartOf<FileView>(view)),
          inventory(PartOf<InventoryView>(view)),
          graph(PartOf<GraphView>(view)) {}

    operator StatusView&() const { return status; }       // NOLINT(google-explicit-constructor)
    operator QuestionView&() const { return questions; }  // NOLINT(google-explicit-constructor)
    operator ConfigView&() const { return config; }       // NOLINT(google-explicit-constructor)

    std::optional<std::string> ChooseFileToSave(const FileRequest& request) const {
        return files != nullptr ? files->ChooseFileToSave(request) : std::nullopt;
    }
    std::optional<std::string> ChooseFileToOpen(const FileRequest& request) const {
        return files != nullptr ? files->ChooseFileToOpen(request) : std::nullopt;
    }
    void ClearGraph() const {
        if (graph != nullptr) graph->ClearGraph();
    }

    StatusView& status;
    QuestionView& questions;
    ConfigView& config;
    FileView* files;
    InventoryView* inventory;
    GraphView* graph;

private:
    template <typename Part, typename View>
    static Part* PartOf(View& view) {
        if constexpr (std::is_base_of_v<Part, View>)
            return &view;
        else
            return nullptr;
    }
};

// Everything one monitor operation works on. The main window (or the command-line
// tool) owns all of it and hands the operation this bundle.
struct MonitorSession {
    using DelayFunction = std::function<void(unsigned milliseconds)>;
    using Clock = std::function<std::time_t()>;

    reader::CReader& reader;
    TagMemoryImage& image;
    MonitorState& state;
    SessionViews view;
    // The main window's connected flag: set when the connect dialog ended with a
    // recognised reader.
    bool connected = false;
    // The fixed waits of the sequences (1000 ms, 2000 ms); tests pass a fake.
    DelayFunction delay;
    // "Now", for the start date and proposed file names; tests pass a fixed time.
    Clock now;
};

}  // namespace kest::monitor
