/*
 * Builds the main window: menu bar, toolbar and a two-field status bar, then a vertical sizer
 * holding a hidden stored-read banner, a notebook of five scrolling pages and a hidden operation
 * bar. Each page builder creates its controls through the small helpers in the anonymous
 * namespace, stores them in members and adds its page. ConnectEvents runs last because it binds
 * handlers on those members. On the first Show the frame grows once to fit its largest page,
 * bounded by the screen and by the minimum size.
 */
#include "app/wxMainFrame.h"

#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <algorithm>

#include "app/Fonts.h"
#include "resources/Resources.h"

namespace kest::ui {

namespace {
// Border in pixels around most controls on every page and in the operation bar.
const int kBorder = 5;

// Creates a static text in the given font; Wrap(-1) keeps it on one line, so long text widens the
// label instead of breaking it.
wxStaticText* MakeLabel(wxWindow* parent, const wxString& text, const wxFont& font,
                        long style = 0) {
    auto* label = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style);
    label->Wrap(-1);
    label->SetFont(font);
    return label;
}

// Creates a button of the given size; wxDefaultSize or a width of -1 lets the text decide. The
// font and tooltip are applied after creation.
wxButton* MakeButton(wxWindow* parent, const wxString& text, const wxSize& size, const wxFont& font,
                     const wxString& tip) {
    auto* button = new wxButton(parent, wxID_ANY, text, wxDefaultPosition, size, 0);
    button->SetFont(font);
    button->SetToolTip(tip);
    return button;
}

// One-line read-only display field with centred text.
wxTextCtrl* MakeDisplayText(wxWindow* parent, int width, const wxFont& font, const wxString& tip) {
    // Only the width is fixed; the height of -1 follows the font.
    auto* text = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                wxSize(width, -1), wxTE_READONLY | wxTE_RICH | wxTE_CENTER);
    text->SetFont(font);
    text->SetToolTip(tip);
    return text;
}

// A single-row flex grid with the same gap between rows and between columns. With the specified
// grow mode, only columns marked growable take extra width.
wxFlexGridSizer* OneRowGrid(int columns, int gap) {
    auto* grid = new wxFlexGridSizer(1, columns, gap, gap);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    return grid;
}

// A page scrolls when the window is smaller than its controls need, instead of letting
// them overlap.
wxScrolledWindow* MakePage(wxWindow* notebook) {
    auto* page = new wxScrolledWindow(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxSUNKEN_BORDER | wxTAB_TRAVERSAL | wxHSCROLL | wxVSCROLL);
    page->SetFont(ArialNormal());
    // A nonzero scroll rate is what lets the page scroll at all: 5 pixels per step in each
    // direction.
    page->SetScrollRate(5, 5);
    return page;
}

// Gives the page its sizer and sets the page's virtual size to the sizer's minimum, so scrollbars
// appear once the page is smaller than its controls. Call it only after every control has been
// added.
void FinishPage(wxScrolledWindow* page, wxSizer* sizer) {
    page->SetSizer(sizer);
    sizer->FitInside(page);
    page->Layout();
}

// The notebook's size that shows every page's controls without scrolling. A scrolled page asks
// for no room of its own: its controls' size is taken, with its border.
wxSize NotebookSizeForPages(wxNotebook* notebook) {
    wxSize largest;
    for (std::size_t i = 0; i < notebook->GetPageCount(); ++i) {
        const wxWindow* page = notebook->GetPage(i);
        // IncTo keeps the larger width and the larger height separately: pages needing 500x300 and
        // 400x450 give 500x450.
        largest.IncTo(page->GetSizer()->GetMinSize() + page->GetWindowBorderSize());
    }
    // Adds the notebook's own tabs and frame around that page size.
    return notebook->CalcSizeFromPage(largest);
}
}  // namespace

wxMainFrame::wxMainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    SetFont(ArialNormal());

    BuildMenuBar();
    BuildToolBar();

    // No wxSTB_SHOW_TIPS: the program sets the tooltip itself (a long archive warning whole),
    // which that style forbids.
    m_statusBar = CreateStatusBar(2, wxSTB_ELLIPSIZE_END | wxFULL_REPAINT_ON_RESIZE);
    m_statusBar->SetFont(ArialNormal());
    SetStatusBarPane(-1);  // menu help texts stay out of the status line

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    // Says which stored read the result pages show; hidden while they show live reads.
    m_panelStoredRead = new wxPanel(this, wxID_ANY);
    m_panelStoredRead->SetBackgroundColour(wxColour(255, 244, 200));
    auto* storedSizer = new wxBoxSizer(wxHORIZONTAL);
    m_labelStoredRead = MakeLabel(m_panelStoredRead, wxEmptyString, ArialNormalBold());
    m_labelStoredRead->SetForegroundColour(wxColour(90, 60, 0));
    // Proportion 1 lets the banner text use the whole banner width.
    storedSizer->Add(m_labelStoredRead, 1, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_panelStoredRead->SetSizer(storedSizer);
    // A hidden window takes no room in the sizer, so showing the banner later needs a Layout of
    // the frame before it appears.
    m_panelStoredRead->Hide();
    frameSizer->Add(m_panelStoredRead, 0, wxEXPAND, 0);
    // The notebook must exist before the page builders run, since each parents its page to it and
    // adds the page as a tab; the tab order is the order of the calls below.
    m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_TOP);
    m_notebook->SetFont(ArialNormal());
    BuildInventoryPage();
    BuildMonitorPage();
    BuildResultsPage();
    BuildGraphPage();
    BuildTouchPage();
    frameSizer->Add(m_notebook, 1, wxEXPAND, 0);
    // Builds m_panelOperation, which must exist before the next line adds it.
    BuildOperationBar();
    frameSizer->Add(m_panelOperation, 0, wxEXPAND, 0);

    SetSizer(frameSizer);
    Layout();
    // Every page's controls in sight at the first size: the pages' best size where the screen
    // has room, and never less than the size the window was asked for.
    SetMinSize(size);
    Centre(wxBOTH);

    // Runs last because it binds on controls the builders created; called earlier, it would use
    // pointers not yet set.
    ConnectEvents();
}

wxMainFrame::~wxMainFrame() = default;

// Returns what wxFrame::Show returns; the frame grows to its pages only on the first show, so
// later hide and show keep whatever size the user gave it.
bool wxMainFrame::Show(bool show) {
    const bool changed = wxFrame::Show(show);
    if (show && !m_grownToPages) {
        m_grownToPages = true;
        GrowToPages();
    }
    return changed;
}

void wxMainFrame::GrowToPages() {
    // The notebook size that shows every page, turned from client size into whole-window size. The
    // banner and operation bar are still hidden here, so they add nothing.
    const wxSize best = ClientToWindowSize(NotebookSizeForPages(m_notebook));
    // The client area of the display the frame is on, which leaves out the taskbar and similar
    // reserved areas.
    const wxRect screen = wxDisplay(this).GetClientArea();
    const wxSize least = GetMinSize();
    // Each side is the best size clipped to the screen, but never below the minimum. With a best
    // height of 1100, a screen height of 1000 and a minimum of 600, the height is 1000; with a
    // minimum of 1200 it is 1200, even past the screen.
    const wxSize wanted(std::max(least.x, std::min(best.x, screen.width)),
                        std::max(least.y, std::min(best.y, screen.height)));
    // When the size already fits there is nothing to do, and no re-centre happens.
    if (wanted == GetSize()) return;
    SetSize(wanted);
    Layout();
    // Re-centred because growing from the constructor's centred position leaves the window
    // off-centre.
    Centre(wxBOTH);
}

void wxMainFrame::BuildMenuBar() {
    // Each item's id is what ConnectEvents binds on, so changing an id here needs the same change
    // there.
    m_menubar = new wxMenuBar(0);
    m_menubar->SetFont(ArialNormal());

    m_menuFile = new wxMenu();
    // A check item; its checked state is held apart from the toolbar's connect tool, which has its
    // own id.
    m_menuItemConnect = new wxMenuItem(m_menuFile, ID_MENU_CONNECT, wxS("&Connect Reader"),
                                       wxEmptyString, wxITEM_CHECK);
    m_menuFile->Append(m_menuItemConnect);
    m_menuItemArchive = new wxMenuItem(m_menuFile, ID_MENU_ARCHIVE, wxS("&Archive..."),
                                       wxEmptyString, wxITEM_NORMAL);
    m_menuFile->Append(m_menuItemArchive);
    m_menuFile->AppendSeparator();
    // The text after the tab is the accelerator, so Alt+F4 runs this item; F2 and F1 below work
    // the same way.
    m_menuItemExit =
        new wxMenuItem(m_menuFile, ID_MENU_EXIT, wxString(wxS("E&xit")) + wxS("\t") + wxS("Alt+F4"),
                       wxEmptyString, wxITEM_NORMAL);
    m_menuFile->Append(m_menuItemExit);
    m_menubar->Append(m_menuFile, wxS("&File"));

    m_menuOptions = new wxMenu();
    m_menuItemConsole = new wxMenuItem(m_menuOptions, ID_MENU_CONSOLE, wxS("Reader &Console"),
                                       wxEmptyString, wxITEM_CHECK);
    m_menuOptions->Append(m_menuItemConsole);
    // Both menus have an item labelled Archive...; they differ only by id, ID_MENU_ARCHIVE in File
    // and ID_MENU_ARCHIVE_SETTINGS here.
    m_menuItemArchiveSettings = new wxMenuItem(m_menuOptions, ID_MENU_ARCHIVE_SETTINGS,
                                               wxS("&Archive..."), wxEmptyString, wxITEM_NORMAL);
    m_menuOptions->Append(m_menuItemArchiveSettings);
    m_menuItemPorts =
        new wxMenuItem(m_menuOptions, ID_MENU_PORTS, wxS("Ports..."), wxEmptyString, wxITEM_NORMAL);
    m_menuOptions->Append(m_menuItemPorts);
    m_menubar->Append(m_menuOptions, wxS("&Options"));

    m_menuHelp = new wxMenu();
    m_menuItemHistory = new wxMenuItem(m_menuHelp, ID_MENU_HISTORY,
                                       wxString(wxS("&History")) + wxS("\t") + wxS("F2"),
                                       wxEmptyString, wxITEM_NORMAL);
    m_menuHelp->Append(m_menuItemHistory);
    m_menuItemAbout =
        new wxMenuItem(m_menuHelp, ID_MENU_ABOUT, wxString(wxS("&About")) + wxS("\t") + wxS("F1"),
                       wxEmptyString, wxITEM_NORMAL);
    m_menuHelp->Append(m_menuItemAbout);
    m_menubar->Append(m_menuHelp, wxS("&Help"));

    SetMenuBar(m_menubar);
}

void wxMainFrame::BuildToolBar() {
    m_toolBar = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL, wxID_ANY);
    // 32-pixel tool bitmaps, matching the size asked of ResourceBitmap below.
    m_toolBar->SetToolBitmapSize(wxSize(32, 32));
    m_toolBar->SetFont(ArialNormal());
    // Connect and console are check tools, so each click toggles their pressed state before the
    // handler runs.
    m_toolConnect = m_toolBar->AddTool(
        ID_TOOL_CONNECT, wxEmptyString, resources::ResourceBitmap("ICO_CONNECT_OFF", 32),
        wxNullBitmap, wxITEM_CHECK, wxS("Connect Reader"), wxEmptyString, nullptr);
    m_toolConsole = m_toolBar->AddTool(
        ID_TOOL_CONSOLE, wxEmptyString, resources::ResourceBitmap("ICO_CONSOLE_OFF", 32),
        wxNullBitmap, wxITEM_CHECK, wxS("Reader Console"), wxEmptyString, nullptr);
    m_toolAbout =
        m_toolBar->AddTool(ID_TOOL_ABOUT, wxEmptyString, resources::ResourceBitmap("ICO_ABOUT", 32),
                           wxNullBitmap, wxITEM_NORMAL, wxS("About (F1)"), wxEmptyString, nullptr);
    m_toolBar->AddSeparator();
    m_toolExit = m_toolBar->AddTool(ID_TOOL_EXIT, wxEmptyString,
                                    resources::ResourceBitmap("ICO_EXIT", 32), wxNullBitmap,
                                    wxITEM_NORMAL, wxS("Exit (Alt+F4)"), wxEmptyString, nullptr);
    m_toolBar->AddSeparator();
    // Realize lays out the tools and must come after the last one is added.
    m_toolBar->Realize();
}

void wxMainFrame::BuildInventoryPage() {
    m_pageInventory = MakePage(m_notebook);
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    // Two columns and as many rows as items added: each pair of Add calls below fills one row,
    // left cell then right cell.
    auto* grid = new wxFlexGridSizer(0, 2, 20, 20);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    wxWindow* page = m_pageInventory;

    m_buttonInventory = MakeButton(page, wxS("Inventory"), wxSize(140, 40),
                                   Arial(12, wxFONTWEIGHT_BOLD), wxS("reader inventory command"));
    grid->Add(m_buttonInventory, 0, wxALIGN_CENTER | wxALL, kBorder);

    m_gaugeInventory =
        new wxGauge(page, wxID_ANY, 100, wxDefaultPosition, wxSize(400, 20), wxGA_HORIZONTAL);
    m_gaugeInventory->SetValue(0);
    grid->Add(m_gaugeInventory, 0, wxALIGN_CENTER | wxALL, kBorder);

    m_labelTagUid = MakeLabel(page, wxS("Tag UID:"), Arial(12, wxFONTWEIGHT_BOLD));
    grid->Add(m_labelTagUid, 0, wxALIGN_CENTER | wxALL, kBorder);
    // An empty cell keeps the two-column pattern, so the icon and the UID field start the next
    // row.
    grid->Add(0, 0, 1, wxEXPAND, kBorder);

    m_bitmapInventory =
        new wxStaticBitmap(page, wxID_ANY, resources::ResourceBitmap("ICO_INVENTORY_SEARCH", 32));
    grid->Add(m_bitmapInventory, 0, wxALIGN_CENTER | wxALL, kBorder);
    m_textUid = MakeDisplayText(page, 400, Arial(12, wxFONTWEIGHT_BOLD),
                                wxS("Unique identifier of inventoried Tag"));
    grid->Add(m_textUid, 0, wxALIGN_CENTER | wxALL, kBorder);

    m_labelTagFlags = MakeLabel(page, wxS("Tag Flags:"), Arial(12, wxFONTWEIGHT_BOLD));
    grid->Add(m_labelTagFlags, 0, wxALIGN_CENTER | wxALL, kBorder);
    grid->Add(0, 0, 1, wxEXPAND, kBorder);

    // The AFI and DSFID labels use a smaller 8-point font and sit right-aligned against their
    // fields.
    m_labelAfi = MakeLabel(page, wxS("AFI"), Arial(8, wxFONTWEIGHT_BOLD));
    grid->Add(m_labelAfi, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_textAfi = MakeDisplayText(page, 400, Arial(12, wxFONTWEIGHT_BOLD),
                                wxS("application family identifier of inventoried Tag"));
    grid->Add(m_textAfi, 0, wxALIGN_CENTER | wxALL, kBorder);

    m_labelDsfid = MakeLabel(page, wxS("DSFID"), Arial(8, wxFONTWEIGHT_BOLD));
    grid->Add(m_labelDsfid, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_textDsfid = MakeDisplayText(page, 400, Arial(12, wxFONTWEIGHT_BOLD),
                                  wxS("Data storage format identifier of inventoried Tag"));
    grid->Add(m_textDsfid, 0, wxALIGN_CENTER | wxALL, kBorder);

    m_buttonReaderDefault = MakeButton(page, wxS("Reader Default"), wxDefaultSize, ArialNormal(),
                                       wxS("Set default configurations to manufacturer's setting"));
    // Alone in the last row, in the left column; wxEXPAND widens it to the column's width.
    grid->Add(m_buttonReaderDefault, 0, wxEXPAND | wxALL, kBorder);

    // The grid keeps its minimum size and is centred; its 20-pixel border also counts in the
    // page's scrolling size.
    pageSizer->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 20);
    FinishPage(m_pageInventory, pageSizer);
    // true makes this the tab selected at start.
    m_notebook->AddPage(m_pageInventory, wxS("Tag Inventory"), true);
}

void wxMainFrame::BuildMonitorPage() {
    m_pageMonitor = MakePage(m_notebook);
    wxWindow* page = m_pageMonitor;
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    const wxFont a8b = Arial(8, wxFONTWEIGHT_BOLD);

    auto* statusRow = OneRowGrid(2, 5);
    m_buttonGetMonitorStatus = MakeButton(page, wxS("Get Monitor Status"), wxSize(120, 30), a8b,
                                          wxS("read data from MONREG addr. 0x02"));
    statusRow->Add(m_buttonGetMonitorStatus, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // Three lines, wrapped: a long message is read whole, without hovering over it; more lines
    // (the notes of a preset) scroll.
    m_textMonitorStatus =
        new wxTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                       wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP | wxTE_CENTRE);
    m_textMonitorStatus->SetFont(a8b);
    m_textMonitorStatus->SetToolTip(wxS("monitor status display "));
    // The height fits exactly three text lines plus the control's borders; the width is fixed at
    // 400, so longer text wraps.
    m_textMonitorStatus->SetMinSize(wxSize(
        400,
        m_textMonitorStatus->GetSizeFromTextSize(400, 3 * m_textMonitorStatus->GetCharHeight()).y));
    statusRow->Add(m_textMonitorStatus, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    pageSizer->Add(statusRow, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);

    // Three columns: the two check boxes and the log-mode radio box, side by side.
    auto* choiceRow = OneRowGrid(3, 0);
    m_checkTouchSensors = new wxCheckBox(page, wxID_ANY, wxS("Touch Sensors"));
    m_checkTouchSensors->SetFont(a8b);
    choiceRow->Add(m_checkTouchSensors, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // The font goes in before the native control exists: a font set afterwards reaches
    // the control's measured size only later, and the bold text would be clipped.
    m_checkTemperature = new wxCheckBox();
    m_checkTemperature->SetFont(ArialNormalBold());
    m_checkTemperature->Create(page, wxID_ANY, wxS("Temperature"));
    m_checkTemperature->SetToolTip(wxS("select temperature sensor if it is used  addr. 0x11"));
    choiceRow->Add(m_checkTemperature, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // WXSIZEOF below counts these entries, so adding a mode here adds a button; with 2 columns, a
    // third entry would wrap to a second line.
    const wxString logModes[] = {wxS("Continuous"), wxS("Outband")};
    m_radioLogMode =
        new wxRadioBox(page, wxID_ANY, wxS("Log Mode"), wxDefaultPosition, wxDefaultSize,
                       WXSIZEOF(logModes), logModes, 2, wxRA_SPECIFY_COLS);
    // Index 0 selects Continuous, the first entry in logModes.
    m_radioLogMode->SetSelection(0);
    m_radioLogMode->SetFont(a8b);
    m_radioLogMode->SetToolTip(wxS("set normal or outband mode for monitoring"));
    choiceRow->Add(m_radioLogMode, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    pageSizer->Add(choiceRow, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);

    m_lineSettingsTop =
        new wxStaticLine(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    pageSizer->Add(m_lineSettingsTop, 0, wxEXPAND | wxALL, kBorder);

    // Three rows of seven cells: label, field, unit, spacer, label, field, unit. Each row below is
    // one addSetting, one spacer cell and a second addSetting; any other count shifts every later
    // cell.
    auto* settings = new wxFlexGridSizer(3, 7, 5, 5);
    // Column 3 is the spacer column between the two setting groups.
    settings->AddGrowableCol(3);
    settings->SetFlexibleDirection(wxBOTH);
    settings->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    // One settings cell group: label, field, unit. The field's tooltip may differ from the label's.
    auto addSetting = [&](wxStaticText*& label, wxTextCtrl*& field, wxStaticText*& unit,
                          const wxString& labelText, const wxString& labelTip,
                          const wxString& fieldTip, const wxString& unitText, long fieldStyle) {
        // wxALIGN_RIGHT in the style right-aligns the text inside the label; the sizer flag aligns
        // the label within its cell.
        label = MakeLabel(page, labelText, a8b, wxALIGN_RIGHT);
        label->SetToolTip(labelTip);
        settings->Add(label, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
        // Fields are 80 pixels wide, and their height follows the font.
        field = new wxTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(80, -1),
                               wxTE_RICH | wxTE_CENTER | fieldStyle);
        field->SetFont(a8b);
        field->SetToolTip(fieldTip);
        settings->Add(field, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
        unit = MakeLabel(page, unitText, a8b);
        settings->Add(unit, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    };
    // A degree sign followed by C, built from its code point.
    const wxString degreesC = wxString(wxUniChar(0xB0)) + wxS("C");
    const wxString tipStartup = wxS("time before monitoring is starting MONREG addr. 0x15");
    const wxString tipInterval = wxS("time between measurements MONREG addr. 0x15");
    const wxString tipHigh = wxS("upper limit for outband mode MONREG addr. 0x12");
    const wxString tipLow = wxS("lower limit for outband mode MONREG addr. 0x12");
    const wxString tipAlarm =
        wxS("set alarm if MonCount greater value in Temp-Mode MONREG addr. 0x09");

    addSetting(m_labelStartupTime, m_textStartupTime, m_unitStartupTime, wxS("Startup Time:"),
               tipStartup, tipStartup, wxS("min"), 0);
    settings->Add(0, 0, 1, wxEXPAND, kBorder);
    addSetting(m_labelLogInterval, m_textLogInterval, m_unitLogInterval, wxS("Temp Log Intervall:"),
               tipInterval, tipInterval, wxS("min"), wxTE_PROCESS_ENTER);

    addSetting(m_labelLimitHigh, m_textLimitHigh, m_unitLimitHigh, wxS("Temp Limit High:"), tipHigh,
               tipHigh, degreesC, wxTE_PROCESS_ENTER);
    settings->Add(0, 0, 1, wxEXPAND, kBorder);
    addSetting(m_labelLimitLow, m_textLimitLow, m_unitLimitLow, wxS("Temp Limit Low:"), tipLow,
               tipLow, degreesC, wxTE_PROCESS_ENTER);

    addSetting(m_labelAverage, m_textAverage, m_unitAverage, wxS("Temp Average:"),
               wxS("average over measurements TID addr. 0x14"),
               wxS("average over measurements MONREG addr. 0x14"), wxS("2^AV"), wxTE_PROCESS_ENTER);
    settings->Add(0, 0, 1, wxEXPAND, kBorder);
    addSetting(m_labelAlarmCount, m_textAlarmCount, m_unitAlarmCount, wxS("Alarm Monitor Count:"),
               tipAlarm, tipAlarm, wxS("0 to 224"), wxTE_PROCESS_ENTER);
    pageSizer->Add(settings, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);

    m_lineSettingsBottom =
        new wxStaticLine(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    pageSizer->Add(m_lineSettingsBottom, 0, wxEXPAND | wxALL, kBorder);

    // Five columns: three command buttons, an empty 20-pixel cell, then Read Monitor Data.
    auto* commandRow = OneRowGrid(5, 0);
    m_buttonStartMonitor =
        MakeButton(page, wxS("Start Monitor"), wxSize(120, 30), a8b,
                   wxS("write all configurations to MONREG and start monitoring process"));
    commandRow->Add(m_buttonStartMonitor, 0, wxALL, kBorder);
    m_buttonCalibration =
        MakeButton(page, wxS("Calibration"), wxSize(120, 30), a8b,
                   wxS("write all configurations to MONREG and start calibration process"));
    commandRow->Add(m_buttonCalibration, 0, wxALL, kBorder);
    m_buttonStopMonitor = MakeButton(page, wxS("Stop Monitor"), wxSize(120, 30), a8b,
                                     wxS("stop monitoring process and write last data to Memory"));
    commandRow->Add(m_buttonStopMonitor, 0, wxALL, kBorder);
    commandRow->Add(20, 0, 0, 0, kBorder);
    m_buttonReadMonitorData =
        MakeButton(page, wxS("Read Monitor Data"), wxSize(120, 30), a8b,
                   wxS("read configurations and monitored data from MONDAT, MONREG, UID, USER"));
    commandRow->Add(m_buttonReadMonitorData, 0, wxALL, kBorder);
    pageSizer->Add(commandRow, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);

    // Three columns: Load Preset, the preset gauge, Save Preset.
    auto* presetRow = OneRowGrid(3, 0);
    const wxFont a8n = Arial(8, wxFONTWEIGHT_NORMAL);
    m_buttonLoadPreset = MakeButton(
        page, wxS("Load Preset"), wxDefaultSize, a8n,
        wxS("load saved preset data for all settings on Sensor Monitor and Sens Cap Def"));
    presetRow->Add(m_buttonLoadPreset, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_gaugePreset =
        new wxGauge(page, wxID_ANY, 100, wxDefaultPosition, wxSize(400, 20), wxGA_HORIZONTAL);
    m_gaugePreset->SetValue(0);
    presetRow->Add(m_gaugePreset, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_buttonSavePreset =
        MakeButton(page, wxS("Save Preset"), wxDefaultSize, a8n,
                   wxS("save preset data from settings on Sensor Monitor and Sens Cap Def"));
    presetRow->Add(m_buttonSavePreset, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    pageSizer->Add(presetRow, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);

    FinishPage(m_pageMonitor, pageSizer);
    m_notebook->AddPage(m_pageMonitor, wxS("Sensor Monitor"), false);
}

void wxMainFrame::BuildResultsPage() {
    m_pageResults = MakePage(m_notebook);
    wxWindow* page = m_pageResults;
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);

    // Four columns: a stretch cell, the button, a spacer at least 20 pixels wide, and the gauge.
    // Columns 0 and 2 are growable, so extra width is split between the two spacers.
    auto* topRow = OneRowGrid(4, 0);
    topRow->AddGrowableCol(0);
    topRow->AddGrowableCol(2);
    topRow->Add(0, 0, 1, wxEXPAND, kBorder);
    m_buttonGetMonitorResults =
        MakeButton(page, wxS("Get Monitor Results"), wxSize(140, 30), Arial(8, wxFONTWEIGHT_BOLD),
                   wxS("ing process directly from EEPROM"));
    topRow->Add(m_buttonGetMonitorResults, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    topRow->Add(20, 0, 1, wxEXPAND, kBorder);
    m_gaugeResults =
        new wxGauge(page, wxID_ANY, 100, wxDefaultPosition, wxSize(400, 20), wxGA_HORIZONTAL);
    m_gaugeResults->SetValue(0);
    topRow->Add(m_gaugeResults, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // wxEXPAND lets the row take the page's width, which the growable columns then share.
    pageSizer->Add(topRow, 0, wxEXPAND | wxALL, 10);

    // A row of its own below: beside the 400-pixel gauge the button would be clipped at the
    // window's default width.
    auto* saveRow = new wxBoxSizer(wxHORIZONTAL);
    // The stretch spacer pushes the button to the right edge.
    saveRow->AddStretchSpacer(1);
    m_buttonSaveReportPdf = MakeButton(page, wxS("Save Report as PDF..."), wxSize(-1, 30),
                                       Arial(8, wxFONTWEIGHT_NORMAL),
                                       wxS("the report of the last read as a one-page PDF"));
    // Starts disabled, so it cannot be pressed until code enables it.
    m_buttonSaveReportPdf->Disable();
    saveRow->Add(m_buttonSaveReportPdf, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    pageSizer->Add(saveRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    m_textReport =
        new wxTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                       wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH | wxHSCROLL | wxVSCROLL);
    m_textReport->SetFont(Teletype(8));
    m_textReport->SetToolTip(wxS("instant massaging of readed data, read only"));
    // Proportion 1: the report takes all the height left below the two rows.
    pageSizer->Add(m_textReport, 1, wxEXPAND | wxALL, kBorder);

    FinishPage(m_pageResults, pageSizer);
    m_notebook->AddPage(m_pageResults, wxS("Monitor Results"), false);
}

void wxMainFrame::BuildGraphPage() {
    m_pageGraph = MakePage(m_notebook);
    wxWindow* page = m_pageGraph;
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    const wxFont a8b = Arial(8, wxFONTWEIGHT_BOLD);

    // Five columns: button, Start Date label, date field, legend label, Save Graph. Column 1 is
    // growable, so spare width widens the label's cell, and right alignment keeps the label
    // against the date field.
    auto* topRow = OneRowGrid(5, 0);
    topRow->AddGrowableCol(1);
    m_buttonGetMonitorGraphic =
        MakeButton(page, wxS("Get Monitor Graphic"), wxSize(140, 30), a8b,
                   wxS("get graphical temperature results directly from EEPROM"));
    topRow->Add(m_buttonGetMonitorGraphic, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_labelGraphStartDate = MakeLabel(page, wxS("Start Date:"), a8b, wxALIGN_RIGHT);
    m_labelGraphStartDate->SetToolTip(wxS("point of starting Monitoring"));
    topRow->Add(m_labelGraphStartDate, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_textGraphStartDate =
        MakeDisplayText(page, 200, a8b, wxS("Date of start monitoring from EEPROM"));
    topRow->Add(m_textGraphStartDate, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_labelTempRed = MakeLabel(page, wxS("Temp = red"), a8b);
    m_labelTempRed->SetToolTip(wxS("point of starting Monitoring"));
    topRow->Add(m_labelTempRed, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_buttonSaveGraph =
        MakeButton(page, wxS("Save Graph..."), wxSize(-1, 30), Arial(8, wxFONTWEIGHT_NORMAL),
                   wxS("the graph as a PNG or SVG picture"));
    // Disabled at start, like the PDF button on the results page.
    m_buttonSaveGraph->Disable();
    topRow->Add(m_buttonSaveGraph, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    pageSizer->Add(topRow, 0, wxEXPAND | wxALL, 10);

    m_plot = new widgets::PlotCtrl(page, wxID_ANY);
    m_plot->SetToolTip(wxS("shows simple graphical data of temperature and sampledate"));
    m_plot->SetShowXAxis(true);
    m_plot->SetShowXAxisLabel(true);
    m_plot->SetXAxisLabel(wxS("Intervall in min"));
    m_plot->SetShowYAxis(true);
    m_plot->SetShowYAxisLabel(true);
    m_plot->SetYAxisLabel(wxS("Temperature in ") + wxString(wxUniChar(0xB0)) + wxS("C"));
    m_plot->SetShowPlotTitle(false);
    m_plot->SetPlotTitle(wxS("Title"));
    m_plot->SetShowKey(false);
    m_plot->SetKeyPosition(wxPoint(100, 100));
    m_plot->SetMouseMode(widgets::PlotMouseMode::Zoom);
    // Both plot fonts use the normal point size: bold for the axis labels, regular for the axis
    // font.
    const int normalPoints = NormalPointSize();
    m_plot->SetAxisLabelFont(wxFont(normalPoints, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                                    wxFONTWEIGHT_BOLD, false, wxEmptyString));
    m_plot->SetAxisFont(wxFont(normalPoints, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                               wxFONTWEIGHT_NORMAL, false, wxEmptyString));
    // Proportion 1: the plot fills the height left under the top row.
    pageSizer->Add(m_plot, 1, wxEXPAND | wxALL, kBorder);

    FinishPage(m_pageGraph, pageSizer);
    m_notebook->AddPage(m_pageGraph, wxS("Graph Temp"), false);
}

void wxMainFrame::BuildTouchPage() {
    m_pageTouch = MakePage(m_notebook);
    wxWindow* page = m_pageTouch;
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    const wxFont a8b = Arial(8, wxFONTWEIGHT_BOLD);
    const wxFont a8n = Arial(8, wxFONTWEIGHT_NORMAL);

    // Three columns: button, Start Date label, date field; column 1 grows, as on the graph page.
    auto* topRow = OneRowGrid(3, 0);
    topRow->AddGrowableCol(1);
    m_buttonGetTouchGraphic =
        MakeButton(page, wxS("Get Monitor Graphic"), wxSize(140, 30), a8b,
                   wxS("get graphical external sensor results directly from EEPROM"));
    topRow->Add(m_buttonGetTouchGraphic, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_labelTouchStartDate = MakeLabel(page, wxS("Start Date:"), a8b, wxALIGN_RIGHT);
    m_labelTouchStartDate->SetToolTip(wxS("point of starting Monitoring"));
    topRow->Add(m_labelTouchStartDate, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_textTouchStartDate =
        MakeDisplayText(page, 200, a8b, wxS("Date of start monitoring from EEPROM"));
    topRow->Add(m_textTouchStartDate, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    pageSizer->Add(topRow, 0, wxEXPAND | wxALL, 10);

    auto* headingRow = new wxBoxSizer(wxHORIZONTAL);
    // A 15-pixel indent before the heading.
    headingRow->Add(15, 0, 0, 0, kBorder);
    m_labelTouchStatus = MakeLabel(page, wxS("Status on Touch Sensor:"), a8b);
    headingRow->Add(m_labelTouchStatus, 0, wxALL, kBorder);
    pageSizer->Add(headingRow, 0, wxEXPAND, kBorder);

    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    // One sensor column: title, line, LED, state label, date label, all centred.
    auto addColumn = [&](const wxString& title, wxStaticText*& titleLabel, wxStaticLine*& line,
                         widgets::LedCtrl*& led, wxStaticText*& state, wxStaticText*& date) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        titleLabel = MakeLabel(page, title, a8b, wxALIGN_CENTER_HORIZONTAL);
        column->Add(titleLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
        line = new wxStaticLine(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
        // The line is centred rather than expanded, so this minimum width is the length it is
        // drawn at.
        line->SetMinSize(wxSize(100, -1));
        column->Add(line, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
        led = new widgets::LedCtrl(page, wxID_ANY, *wxGREEN, widgets::LedState::Off, 500);
        led->SetMinSize(wxSize(100, 40));
        column->Add(led, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
        state = MakeLabel(page, wxS("Untouched"), a8n, wxALIGN_CENTER_HORIZONTAL);
        column->Add(state, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
        date = MakeLabel(page, wxS("testtesttesttest"), a8n, wxALIGN_CENTER_HORIZONTAL);
        // Keeps the date label at least 100 pixels wide, whatever text it holds.
        date->SetMinSize(wxSize(100, -1));
        column->Add(date, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
        // Proportion 1 for each sensor column, so X and Y split the row's width equally.
        columns->Add(column, 1, wxEXPAND, kBorder);
    };
    // The reference parameters fill the X members; each column is appended to columns, so X sits
    // left of the rule and Y right of it.
    addColumn(wxS("X-Sensor:"), m_labelXTitle, m_lineX, m_ledX, m_labelXState, m_labelXDate);
    m_lineBetweenSensors =
        new wxStaticLine(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL);
    // A vertical rule between the two columns; wxEXPAND stretches it to the columns' height.
    columns->Add(m_lineBetweenSensors, 0, wxEXPAND | wxALL, kBorder);
    addColumn(wxS("Y-Sensor:"), m_labelYTitle, m_lineY, m_ledY, m_labelYState, m_labelYDate);
    pageSizer->Add(columns, 0, wxEXPAND | wxALL, kBorder);

    FinishPage(m_pageTouch, pageSizer);
    m_notebook->AddPage(m_pageTouch, wxS("Touch extSens"), false);
}

void wxMainFrame::BuildOperationBar() {
    // Below the pages, shown only while an operation runs: its step, a moving gauge, Cancel.
    m_panelOperation = new wxPanel(this, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    m_labelOperation = MakeLabel(m_panelOperation, wxEmptyString, ArialNormalBold());
    // The step label takes all the width the gauge and Cancel leave.
    sizer->Add(m_labelOperation, 1, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // wxGA_SMOOTH asks for a continuous bar rather than blocks, on platforms that honour it.
    m_gaugeOperation = new wxGauge(m_panelOperation, wxID_ANY, 100, wxDefaultPosition,
                                   wxSize(120, 16), wxGA_HORIZONTAL | wxGA_SMOOTH);
    sizer->Add(m_gaugeOperation, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_buttonCancel = MakeButton(m_panelOperation, wxS("Cancel"), wxDefaultSize, ArialNormal(),
                                wxS("End the operation after the command under way (Escape)"));
    sizer->Add(m_buttonCancel, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_panelOperation->SetSizer(sizer);
    // Hidden at start; as with the banner, showing it needs a Layout of the frame.
    m_panelOperation->Hide();
}

void wxMainFrame::ConnectEvents() {
    // OnClose receives every close request, from the title bar and from Close calls.
    Bind(wxEVT_CLOSE_WINDOW, &wxMainFrame::OnClose, this);
    m_buttonCancel->Bind(wxEVT_BUTTON, &wxMainFrame::OnCancelOperation, this);
    // The menu item and the tool with the same meaning lead to one handler, which runs for either
    // of them alike.
    Bind(wxEVT_MENU, &wxMainFrame::OnConnectReader, this, ID_MENU_CONNECT);
    Bind(wxEVT_TOOL, &wxMainFrame::OnConnectReader, this, ID_TOOL_CONNECT);
    Bind(wxEVT_MENU, &wxMainFrame::OnExit, this, ID_MENU_EXIT);
    Bind(wxEVT_TOOL, &wxMainFrame::OnExit, this, ID_TOOL_EXIT);
    Bind(wxEVT_MENU, &wxMainFrame::OnReaderConsole, this, ID_MENU_CONSOLE);
    // History, Ports and both Archive entries exist only in the menu; no tool is bound for them.
    Bind(wxEVT_MENU, &wxMainFrame::OnPorts, this, ID_MENU_PORTS);
    Bind(wxEVT_TOOL, &wxMainFrame::OnReaderConsole, this, ID_TOOL_CONSOLE);
    Bind(wxEVT_MENU, &wxMainFrame::OnHistory, this, ID_MENU_HISTORY);
    Bind(wxEVT_MENU, &wxMainFrame::OnArchive, this, ID_MENU_ARCHIVE);
    Bind(wxEVT_MENU, &wxMainFrame::OnArchiveSettings, this, ID_MENU_ARCHIVE_SETTINGS);
    Bind(wxEVT_MENU, &wxMainFrame::OnAbout, this, ID_MENU_ABOUT);
    Bind(wxEVT_TOOL, &wxMainFrame::OnAbout, this, ID_TOOL_ABOUT);
    m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &wxMainFrame::OnPageChanged, this);

    m_buttonInventory->Bind(wxEVT_BUTTON, &wxMainFrame::OnTagInventory, this);
    m_buttonReaderDefault->Bind(wxEVT_BUTTON, &wxMainFrame::OnReaderDefault, this);
    m_buttonGetMonitorStatus->Bind(wxEVT_BUTTON, &wxMainFrame::OnGetMonitorStatus, this);
    m_checkTouchSensors->Bind(wxEVT_CHECKBOX, &wxMainFrame::OnTouchSensorsCheck, this);
    m_checkTemperature->Bind(wxEVT_CHECKBOX, &wxMainFrame::OnTemperatureCheck, this);
    m_radioLogMode->Bind(wxEVT_RADIOBOX, &wxMainFrame::OnLogModeSelect, this);
    // Focus events do not travel up to the parent, so each field is bound on its own; the report
    // text shares the settings fields' handler.
    for (wxTextCtrl* field : {m_textStartupTime, m_textLogInterval, m_textLimitHigh, m_textLimitLow,
                              m_textAverage, m_textAlarmCount, m_textReport}) {
        field->Bind(wxEVT_SET_FOCUS, &wxMainFrame::OnSettingFocus, this);
        // Gaining and losing focus both call OnSettingFocus, which can tell them apart only by the
        // event type.
        field->Bind(wxEVT_KILL_FOCUS, &wxMainFrame::OnSettingFocus, this);
    }
    m_buttonStartMonitor->Bind(wxEVT_BUTTON, &wxMainFrame::OnStartMonitor, this);
    m_buttonCalibration->Bind(wxEVT_BUTTON, &wxMainFrame::OnCalibration, this);
    m_buttonStopMonitor->Bind(wxEVT_BUTTON, &wxMainFrame::OnStopMonitor, this);
    m_buttonReadMonitorData->Bind(wxEVT_BUTTON, &wxMainFrame::OnReadMonitorData, this);
    m_buttonLoadPreset->Bind(wxEVT_BUTTON, &wxMainFrame::OnLoadPreset, this);
    m_buttonSavePreset->Bind(wxEVT_BUTTON, &wxMainFrame::OnSavePreset, this);
    m_buttonGetMonitorResults->Bind(wxEVT_BUTTON, &wxMainFrame::OnGetMonitorResults, this);
    m_buttonGetMonitorGraphic->Bind(wxEVT_BUTTON, &wxMainFrame::OnGetMonitorGraphic, this);
    m_buttonGetTouchGraphic->Bind(wxEVT_BUTTON, &wxMainFrame::OnGetTouchGraphic, this);
    m_buttonSaveReportPdf->Bind(wxEVT_BUTTON, &wxMainFrame::OnSaveReportPdf, this);
    m_buttonSaveGraph->Bind(wxEVT_BUTTON, &wxMainFrame::OnSaveGraph, this);
}

}  // namespace kest::ui
