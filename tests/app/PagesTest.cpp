// Every control of the five notebook pages: text, tooltip, requested size,
// font and settings.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/weakref.h>

#include "WindowTestSupport.h"
#include "app/CMainFrame.h"
#include "app/Fonts.h"
#include "tests/support/ComMapping.h"
#include "tests/support/ToolkitWait.h"

using namespace kest::ui;
using kest::test::ComMapping;
using kest::test::PumpUntil;

namespace {

enum class Font { A12B, A8B, A8N, ANB, AN, T8, Unchecked };

void ExpectFont(const wxFont& font, Font kind) {
    const int normal = NormalPointSize();
    struct Expected {
        const char* face;
        int points;
        wxFontWeight weight;
    };
    Expected e{"Arial", normal, wxFONTWEIGHT_NORMAL};
    switch (kind) {
        case Font::A12B:
            e = {"Arial", 12, wxFONTWEIGHT_BOLD};
            break;
        case Font::A8B:
            e = {"Arial", 8, wxFONTWEIGHT_BOLD};
            break;
        case Font::A8N:
            e = {"Arial", 8, wxFONTWEIGHT_NORMAL};
            break;
        case Font::ANB:
            e = {"Arial", normal, wxFONTWEIGHT_BOLD};
            break;
        case Font::AN:
            break;
        case Font::T8:
            EXPECT_EQ(font.GetPointSize(), 8);
            EXPECT_EQ(font.GetFamily(), wxFONTFAMILY_TELETYPE);
            EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_NORMAL);
            return;
        case Font::Unchecked:
            return;
    }
    EXPECT_EQ(font.GetFaceName(), e.face);
    EXPECT_EQ(font.GetPointSize(), e.points);
    EXPECT_EQ(font.GetWeight(), e.weight);
}

struct ControlCase {
    const char* context;
    wxWindow* control;
    const char* text;     // label, or a text field's content; nullptr: not checked
    const char* tooltip;  // nullptr: has none
    wxSize size;          // the requested size; wxDefaultSize: left to the toolkit
    Font font;
};

void CheckControls(const std::vector<ControlCase>& cases) {
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.context);
        ASSERT_NE(c.control, nullptr);
        if (c.text != nullptr) {
            if (auto* text = dynamic_cast<wxTextCtrl*>(c.control)) {
                EXPECT_EQ(text->GetValue(), wxString::FromUTF8(c.text));
            } else {
                EXPECT_EQ(c.control->GetLabel(), wxString::FromUTF8(c.text));
            }
        }
        if (c.tooltip == nullptr) {
            EXPECT_EQ(c.control->GetToolTip(), nullptr);
        } else {
            EXPECT_EQ(c.control->GetToolTipText(), wxString::FromUTF8(c.tooltip));
        }
        if (c.size != wxDefaultSize) {
            EXPECT_EQ(c.control->GetMinSize(), c.size);
        }
        ExpectFont(c.control->GetFont(), c.font);
    }
}

class PagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        com.MapAllAway();
        frame = new CMainFrame(nullptr);
    }
    void TearDown() override { EXPECT_TRUE(kest::test::CloseAndWait(frame)); }
    ComMapping com;
    CMainFrame* frame = nullptr;
};

const wxSize kDefault = wxDefaultSize;

}  // namespace

TEST_F(PagesTest, PagesAreSunkenPanelsInArial) {
    for (wxPanel* page : {frame->m_pageInventory, frame->m_pageMonitor, frame->m_pageResults,
                          frame->m_pageGraph, frame->m_pageTouch}) {
        SCOPED_TRACE(page->GetName().ToStdString());
        EXPECT_TRUE(page->HasFlag(wxSUNKEN_BORDER));
        EXPECT_TRUE(page->HasFlag(wxTAB_TRAVERSAL));
        ExpectFont(page->GetFont(), Font::AN);
    }
    ExpectFont(frame->GetFont(), Font::AN);
    ExpectFont(frame->m_notebook->GetFont(), Font::AN);
}

TEST_F(PagesTest, TagInventoryPage) {
    CMainFrame& f = *frame;
    CheckControls({
        {"Inventory button",
         f.m_buttonInventory,
         "Inventory",
         "reader inventory command",
         {140, 40},
         Font::A12B},
        {"gauge", f.m_gaugeInventory, nullptr, nullptr, {400, 20}, Font::Unchecked},
        {"UID label", f.m_labelTagUid, "Tag UID:", nullptr, kDefault, Font::A12B},
        {"UID text",
         f.m_textUid,
         "",
         "Unique identifier of inventoried Tag",
         {400, -1},
         Font::A12B},
        {"flags label", f.m_labelTagFlags, "Tag Flags:", nullptr, kDefault, Font::A12B},
        {"AFI label", f.m_labelAfi, "AFI", nullptr, kDefault, Font::A8B},
        {"AFI text",
         f.m_textAfi,
         "",
         "application family identifier of inventoried Tag",
         {400, -1},
         Font::A12B},
        {"DSFID label", f.m_labelDsfid, "DSFID", nullptr, kDefault, Font::A8B},
        {"DSFID text",
         f.m_textDsfid,
         "",
         "Data storage format identifier of inventoried Tag",
         {400, -1},
         Font::A12B},
        {"Reader Default", f.m_buttonReaderDefault, "Reader Default",
         "Set default configurations to manufacturer's setting", kDefault, Font::AN},
    });
    EXPECT_EQ(f.m_gaugeInventory->GetRange(), 100);
    EXPECT_TRUE(f.m_bitmapInventory->GetBitmap().IsOk());
    EXPECT_EQ(f.m_bitmapInventory->GetBitmap().GetSize(), wxSize(32, 32));
    for (wxTextCtrl* text : {f.m_textUid, f.m_textAfi, f.m_textDsfid}) {
        EXPECT_FALSE(text->IsEditable());
        EXPECT_TRUE(text->HasFlag(wxTE_CENTRE));
    }
}

TEST_F(PagesTest, SensorMonitorPage) {
    CMainFrame& f = *frame;
    const char* tipStartup = "time before monitoring is starting MONREG addr. 0x15";
    const char* tipInterval = "time between measurements MONREG addr. 0x15";
    const char* tipHigh = "upper limit for outband mode MONREG addr. 0x12";
    const char* tipLow = "lower limit for outband mode MONREG addr. 0x12";
    const char* tipAlarm = "set alarm if MonCount greater value in Temp-Mode MONREG addr. 0x09";
    const char* degrees =
        "\xC2\xB0"
        "C";
    CheckControls({
        {"Get Monitor Status",
         f.m_buttonGetMonitorStatus,
         "Get Monitor Status",
         "read data from MONREG addr. 0x02",
         {120, 30},
         Font::A8B},
        {"status text", f.m_textMonitorStatus, "", "monitor status display ", kDefault, Font::A8B},
        {"Touch Sensors", f.m_checkTouchSensors, "Touch Sensors", nullptr, kDefault, Font::A8B},
        {"Temperature", f.m_checkTemperature, "Temperature",
         "select temperature sensor if it is used  addr. 0x11", kDefault, Font::ANB},
        {"Log Mode", f.m_radioLogMode, "Log Mode", "set normal or outband mode for monitoring",
         kDefault, Font::A8B},
        {"startup label", f.m_labelStartupTime, "Startup Time:", tipStartup, kDefault, Font::A8B},
        {"startup field", f.m_textStartupTime, "", tipStartup, {80, -1}, Font::A8B},
        {"startup unit", f.m_unitStartupTime, "min", nullptr, kDefault, Font::A8B},
        {"interval label", f.m_labelLogInterval, "Temp Log Intervall:", tipInterval, kDefault,
         Font::A8B},
        {"interval field", f.m_textLogInterval, "", tipInterval, {80, -1}, Font::A8B},
        {"interval unit", f.m_unitLogInterval, "min", nullptr, kDefault, Font::A8B},
        {"high label", f.m_labelLimitHigh, "Temp Limit High:", tipHigh, kDefault, Font::A8B},
        {"high field", f.m_textLimitHigh, "", tipHigh, {80, -1}, Font::A8B},
        {"high unit", f.m_unitLimitHigh, degrees, nullptr, kDefault, Font::A8B},
        {"low label", f.m_labelLimitLow, "Temp Limit Low:", tipLow, kDefault, Font::A8B},
        {"low field", f.m_textLimitLow, "", tipLow, {80, -1}, Font::A8B},
        {"low unit", f.m_unitLimitLow, degrees, nullptr, kDefault, Font::A8B},
        {"average label", f.m_labelAverage,
         "Temp Average:", "average over measurements TID addr. 0x14", kDefault, Font::A8B},
        {"average field",
         f.m_textAverage,
         "",
         "average over measurements MONREG addr. 0x14",
         {80, -1},
         Font::A8B},
        {"average unit", f.m_unitAverage, "2^AV", nullptr, kDefault, Font::A8B},
        {"alarm label", f.m_labelAlarmCount, "Alarm Monitor Count:", tipAlarm, kDefault, Font::A8B},
        {"alarm field", f.m_textAlarmCount, "", tipAlarm, {80, -1}, Font::A8B},
        {"alarm unit", f.m_unitAlarmCount, "0 to 224", nullptr, kDefault, Font::A8B},
        {"Start Monitor",
         f.m_buttonStartMonitor,
         "Start Monitor",
         "write all configurations to MONREG and start monitoring process",
         {120, 30},
         Font::A8B},
        {"Calibration",
         f.m_buttonCalibration,
         "Calibration",
         "write all configurations to MONREG and start calibration process",
         {120, 30},
         Font::A8B},
        {"Stop Monitor",
         f.m_buttonStopMonitor,
         "Stop Monitor",
         "stop monitoring process and write last data to Memory",
         {120, 30},
         Font::A8B},
        {"Read Monitor Data",
         f.m_buttonReadMonitorData,
         "Read Monitor Data",
         "read configurations and monitored data from MONDAT, MONREG, UID, USER",
         {120, 30},
         Font::A8B},
        {"Load Preset", f.m_buttonLoadPreset, "Load Preset",
         "load saved preset data for all settings on Sensor Monitor and Sens Cap Def", kDefault,
         Font::A8N},
        {"preset gauge", f.m_gaugePreset, nullptr, nullptr, {400, 20}, Font::Unchecked},
        {"Save Preset", f.m_buttonSavePreset, "Save Preset",
         "save preset data from settings on Sensor Monitor and Sens Cap Def", kDefault, Font::A8N},
    });
    ASSERT_EQ(f.m_radioLogMode->GetCount(), 2u);
    EXPECT_EQ(f.m_radioLogMode->GetString(0), "Continuous");
    EXPECT_EQ(f.m_radioLogMode->GetString(1), "Outband");
    EXPECT_EQ(f.m_radioLogMode->GetColumnCount(), 2u) << "the choices sit side by side";
    EXPECT_FALSE(f.m_textMonitorStatus->IsEditable());
    // 400 pixels wide and three lines high: a long message wraps instead of being cut.
    EXPECT_TRUE(f.m_textMonitorStatus->IsMultiLine());
    EXPECT_TRUE(f.m_textMonitorStatus->HasFlag(wxTE_WORDWRAP));
    EXPECT_EQ(f.m_textMonitorStatus->GetMinSize().x, 400);
    EXPECT_GE(f.m_textMonitorStatus->GetMinSize().y, 3 * f.m_textMonitorStatus->GetCharHeight());
    for (wxTextCtrl* field : {f.m_textStartupTime, f.m_textLogInterval, f.m_textLimitHigh,
                              f.m_textLimitLow, f.m_textAverage, f.m_textAlarmCount})
        EXPECT_TRUE(field->IsEditable());
}

TEST_F(PagesTest, MonitorResultsPage) {
    CMainFrame& f = *frame;
    CheckControls({
        {"Get Monitor Results",
         f.m_buttonGetMonitorResults,
         "Get Monitor Results",
         "ing process directly from EEPROM",
         {140, 30},
         Font::A8B},
        {"gauge", f.m_gaugeResults, nullptr, nullptr, {400, 20}, Font::Unchecked},
        {"report", f.m_textReport, "", "instant massaging of readed data, read only", kDefault,
         Font::T8},
    });
    EXPECT_TRUE(f.m_textReport->IsMultiLine());
    EXPECT_FALSE(f.m_textReport->IsEditable());
    // The report takes all the room below the top row.
    f.Show();
    f.m_notebook->SetSelection(PAGE_MONITOR_RESULTS);
    PumpUntil([&] { return f.m_textReport->GetSize().GetHeight() > 200; }, 5000);
    EXPECT_GT(f.m_textReport->GetSize().GetHeight(), 200);
    EXPECT_GT(f.m_textReport->GetSize().GetWidth(), 600);
}

TEST_F(PagesTest, GraphTempPage) {
    CMainFrame& f = *frame;
    CheckControls({
        {"Get Monitor Graphic",
         f.m_buttonGetMonitorGraphic,
         "Get Monitor Graphic",
         "get graphical temperature results directly from EEPROM",
         {140, 30},
         Font::A8B},
        {"start date label", f.m_labelGraphStartDate, "Start Date:", "point of starting Monitoring",
         kDefault, Font::A8B},
        {"start date",
         f.m_textGraphStartDate,
         "",
         "Date of start monitoring from EEPROM",
         {200, -1},
         Font::A8B},
        {"legend", f.m_labelTempRed, "Temp = red", "point of starting Monitoring", kDefault,
         Font::A8B},
        {"plot", f.m_plot, nullptr, "shows simple graphical data of temperature and sampledate",
         kDefault, Font::Unchecked},
    });
    kest::widgets::PlotCtrl& plot = *f.m_plot;
    EXPECT_TRUE(plot.GetShowXAxis());
    EXPECT_TRUE(plot.GetShowXAxisLabel());
    EXPECT_EQ(plot.GetXAxisLabel(), "Intervall in min");
    EXPECT_TRUE(plot.GetShowYAxis());
    EXPECT_TRUE(plot.GetShowYAxisLabel());
    EXPECT_EQ(plot.GetYAxisLabel(), wxString::FromUTF8("Temperature in \xC2\xB0"
                                                       "C"));
    EXPECT_FALSE(plot.GetShowPlotTitle());
    EXPECT_EQ(plot.GetPlotTitle(), "Title");
    EXPECT_FALSE(plot.GetShowKey());
    EXPECT_EQ(plot.GetKeyPosition(), wxPoint(100, 100));
    EXPECT_EQ(plot.GetMouseMode(), kest::widgets::PlotMouseMode::Zoom);
    EXPECT_EQ(plot.GetAxisLabelFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(plot.GetAxisLabelFont().GetPointSize(), NormalPointSize());
    EXPECT_EQ(plot.GetAxisFont().GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_EQ(plot.GetAxisFont().GetPointSize(), NormalPointSize());
}

TEST_F(PagesTest, TouchExtSensPage) {
    CMainFrame& f = *frame;
    CheckControls({
        {"Get Monitor Graphic",
         f.m_buttonGetTouchGraphic,
         "Get Monitor Graphic",
         "get graphical external sensor results directly from EEPROM",
         {140, 30},
         Font::A8B},
        {"start date label", f.m_labelTouchStartDate, "Start Date:", "point of starting Monitoring",
         kDefault, Font::A8B},
        {"start date",
         f.m_textTouchStartDate,
         "",
         "Date of start monitoring from EEPROM",
         {200, -1},
         Font::A8B},
        {"heading", f.m_labelTouchStatus, "Status on Touch Sensor:", nullptr, kDefault, Font::A8B},
        {"X title", f.m_labelXTitle, "X-Sensor:", nullptr, kDefault, Font::A8B},
        {"Y title", f.m_labelYTitle, "Y-Sensor:", nullptr, kDefault, Font::A8B},
        {"X state", f.m_labelXState, "No Data", nullptr, kDefault, Font::A8N},
        {"Y state", f.m_labelYState, "No Data", nullptr, kDefault, Font::A8N},
        {"X date", f.m_labelXDate, nullptr, nullptr, {100, -1}, Font::A8N},
        {"Y date", f.m_labelYDate, nullptr, nullptr, {100, -1}, Font::A8N},
        {"X line", f.m_lineX, nullptr, nullptr, {100, -1}, Font::Unchecked},
        {"Y line", f.m_lineY, nullptr, nullptr, {100, -1}, Font::Unchecked},
    });
    EXPECT_TRUE(f.m_lineBetweenSensors->IsVertical());
}

// At the window's first size every control of every page is in sight: none lies under the
// status line or needs the page scrolled (the window grows to its pages, 708 x 543 at least).
TEST_F(PagesTest, EveryPageShowsAllItsControlsAtTheFirstSize) {
    CMainFrame& f = *frame;
    f.Show();
    EXPECT_EQ(f.GetMinSize(), wxSize(708, 543));
    // The controls of `page` that lie outside its visible area or under the status line.
    const auto outOfSight = [&](wxWindow* page) {
        std::vector<std::string> hidden;
        const wxRect visible(page->ClientToScreen(wxPoint(0, 0)), page->GetClientSize());
        const int statusTop = f.m_statusBar->GetScreenRect().GetTop();
        for (wxWindow* control : page->GetChildren()) {
            const wxRect rect = control->GetScreenRect();
            if (control->IsShown() && (!visible.Contains(rect) || rect.GetBottom() >= statusTop))
                hidden.push_back(
                    (control->GetLabel() + " " + control->GetToolTipText()).ToStdString());
        }
        return hidden;
    };
    for (int page = 0; page < PAGE_COUNT; ++page) {
        SCOPED_TRACE(f.m_notebook->GetPageText(page).ToStdString());
        f.m_notebook->SetSelection(page);
        wxWindow* shown = f.m_notebook->GetPage(page);
        // The toolkit places the pages in its own time.
        PumpUntil([&] { return shown->IsShownOnScreen() && outOfSight(shown).empty(); }, 5000);
        EXPECT_EQ(outOfSight(shown), std::vector<std::string>{});
    }
    EXPECT_LT(f.m_buttonReaderDefault->GetScreenRect().GetBottom(),
              f.m_statusBar->GetScreenRect().GetTop())
        << "Reader Default above the status line";
}
