// Base of the main window, written in the style of generated code: the
// constructor builds the menu bar, toolbar, status line and the five notebook
// pages, and connects every event to a virtual handler that only lets the
// event pass. The behaviour lives in CMainFrame.
#pragma once

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/scrolwin.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "app/widgets/LedCtrl.h"
#include "app/widgets/PlotCtrl.h"

namespace kest::ui {

// Toolbar tools; the menu items carry their own identifiers and reach the same handlers.
enum MainFrameId {
    ID_TOOL_CONNECT = 1000,
    ID_TOOL_CONSOLE = 1001,
    ID_TOOL_ABOUT = 1002,
    ID_TOOL_EXIT = 1003,
    ID_MENU_CONNECT = 1100,
    ID_MENU_EXIT,
    ID_MENU_CONSOLE,
    ID_MENU_HISTORY,
    ID_MENU_ABOUT,
    ID_MENU_ARCHIVE,
    ID_MENU_ARCHIVE_SETTINGS,
    ID_MENU_PORTS,
};

// Notebook page indices, in tab order.
enum MainFramePage {
    PAGE_TAG_INVENTORY = 0,
    PAGE_SENSOR_MONITOR,
    PAGE_MONITOR_RESULTS,
    PAGE_GRAPH_TEMP,
    PAGE_TOUCH_EXTSENS,
    PAGE_COUNT
};

class wxMainFrame : public wxFrame {
public:
    explicit wxMainFrame(wxWindow* parent, wxWindowID id = wxID_ANY,
                         const wxString& title = wxEmptyString,
                         const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxSize(708, 543),
                         long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX |
                                      wxRESIZE_BORDER | wxCLIP_CHILDREN);
    ~wxMainFrame() override;

    // The first time it is shown the window grows to show every page's controls without
    // scrolling, as far as the screen has room: only then do the controls know their sizes.
    bool Show(bool show = true) override;

    // Controls are public so that tests and the pages' operations reach them
    // without accessors.
    wxMenuBar* m_menubar;
    wxMenu* m_menuFile;
    wxMenuItem* m_menuItemConnect;
    wxMenuItem* m_menuItemArchive;
    wxMenuItem* m_menuItemExit;
    wxMenu* m_menuOptions;
    wxMenuItem* m_menuItemConsole;
    wxMenuItem* m_menuItemArchiveSettings;
    wxMenuItem* m_menuItemPorts;
    wxMenu* m_menuHelp;
    wxMenuItem* m_menuItemHistory;
    wxMenuItem* m_menuItemAbout;

    wxToolBar* m_toolBar;
    wxToolBarToolBase* m_toolConnect;
    wxToolBarToolBase* m_toolConsole;
    wxToolBarToolBase* m_toolAbout;
    wxToolBarToolBase* m_toolExit;

    wxStatusBar* m_statusBar;
    wxPanel* m_panelStoredRead;  // above the pages, shown only with a stored read
    wxStaticText* m_labelStoredRead;
    wxNotebook* m_notebook;

    // "Tag Inventory"
    wxScrolledWindow* m_pageInventory;
    wxButton* m_buttonInventory;
    wxGauge* m_gaugeInventory;
    wxStaticText* m_labelTagUid;
    wxStaticBitmap* m_bitmapInventory;
    wxTextCtrl* m_textUid;
    wxStaticText* m_labelTagFlags;
    wxStaticText* m_labelAfi;
    wxTextCtrl* m_textAfi;
    wxStaticText* m_labelDsfid;
    wxTextCtrl* m_textDsfid;
    wxButton* m_buttonReaderDefault;

    // "Sensor Monitor"
    wxScrolledWindow* m_pageMonitor;
    wxButton* m_buttonGetMonitorStatus;
    wxTextCtrl* m_textMonitorStatus;
    wxCheckBox* m_checkTouchSensors;
    wxCheckBox* m_checkTemperature;
    wxRadioBox* m_radioLogMode;
    wxStaticLine* m_lineSettingsTop;
    wxStaticText* m_labelStartupTime;
    wxTextCtrl* m_textStartupTime;
    wxStaticText* m_unitStartupTime;
    wxStaticText* m_labelLogInterval;
    wxTextCtrl* m_textLogInterval;
    wxStaticText* m_unitLogInterval;
    wxStaticText* m_labelLimitHigh;
    wxTextCtrl* m_textLimitHigh;
    wxStaticText* m_unitLimitHigh;
    wxStaticText* m_labelLimitLow;
    wxTextCtrl* m_textLimitLow;
    wxStaticText* m_unitLimitLow;
    wxStaticText* m_labelAverage;
    wxTextCtrl* m_textAverage;
    wxStaticText* m_unitAverage;
    wxStaticText* m_labelAlarmCount;
    wxTextCtrl* m_textAlarmCount;
    wxStaticText* m_unitAlarmCount;
    wxStaticLine* m_lineSettingsBottom;
    wxButton* m_buttonStartMonitor;
    wxButton* m_buttonCalibration;
    wxButton* m_buttonStopMonitor;
    wxButton* m_buttonReadMonitorData;
    wxButton* m_buttonLoadPreset;
    wxGauge* m_gaugePreset;
    wxButton* m_buttonSavePreset;

    // "Monitor Results"
    wxScrolledWindow* m_pageResults;
    wxButton* m_buttonGetMonitorResults;
    wxGauge* m_gaugeResults;
    wxButton* m_buttonSaveReportPdf;  // greyed until something was read
    wxTextCtrl* m_textReport;

    // "Graph Temp"
    wxScrolledWindow* m_pageGraph;
    wxButton* m_buttonGetMonitorGraphic;
    wxStaticText* m_labelGraphStartDate;
    wxTextCtrl* m_textGraphStartDate;
    wxStaticText* m_labelTempRed;
    wxButton* m_buttonSaveGraph;  // greyed until something was read
    widgets::PlotCtrl* m_plot;

    // "Touch extSens"
    wxScrolledWindow* m_pageTouch;
    wxButton* m_buttonGetTouchGraphic;
    wxStaticText* m_labelTouchStartDate;
    wxTextCtrl* m_textTouchStartDate;
    wxStaticText* m_labelTouchStatus;
    wxStaticText* m_labelXTitle;
    wxStaticLine* m_lineX;
    widgets::LedCtrl* m_ledX;
    wxStaticText* m_labelXState;
    wxStaticText* m_labelXDate;
    wxStaticLine* m_lineBetweenSensors;
    wxStaticText* m_labelYTitle;
    wxStaticLine* m_lineY;
    widgets::LedCtrl* m_ledY;
    wxStaticText* m_labelYState;
    wxStaticText* m_labelYDate;

    // The operation under way, below the pages (shown only while one runs).
    wxPanel* m_panelOperation;
    wxStaticText* m_labelOperation;
    wxGauge* m_gaugeOperation;
    wxButton* m_buttonCancel;

protected:
    // Handlers, in slot order. Each only lets the event pass.
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnConnectReader(wxCommandEvent& event) { event.Skip(); }
    virtual void OnExit(wxCommandEvent& event) { event.Skip(); }
    virtual void OnReaderConsole(wxCommandEvent& event) { event.Skip(); }
    virtual void OnHistory(wxCommandEvent& event) { event.Skip(); }
    virtual void OnArchive(wxCommandEvent& event) { event.Skip(); }
    virtual void OnArchiveSettings(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAbout(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPageChanged(wxBookCtrlEvent& event) { event.Skip(); }
    virtual void OnTagInventory(wxCommandEvent& event) { event.Skip(); }
    virtual void OnReaderDefault(wxCommandEvent& event) { event.Skip(); }
    virtual void OnGetMonitorStatus(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTouchSensorsCheck(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTemperatureCheck(wxCommandEvent& event) { event.Skip(); }
    virtual void OnLogModeSelect(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSettingFocus(wxFocusEvent& event) { event.Skip(); }
    virtual void OnStartMonitor(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCalibration(wxCommandEvent& event) { event.Skip(); }
    virtual void OnStopMonitor(wxCommandEvent& event) { event.Skip(); }
    virtual void OnReadMonitorData(wxCommandEvent& event) { event.Skip(); }
    virtual void OnLoadPreset(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSavePreset(wxCommandEvent& event) { event.Skip(); }
    virtual void OnGetMonitorResults(wxCommandEvent& event) { event.Skip(); }
    virtual void OnGetMonitorGraphic(wxCommandEvent& event) { event.Skip(); }
    virtual void OnGetTouchGraphic(wxCommandEvent& event) { event.Skip(); }
    // The pictures of the result pages (after the 23 handlers of the original slots).
    virtual void OnSaveReportPdf(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSaveGraph(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPorts(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCancelOperation(wxCommandEvent& event) { event.Skip(); }

private:
    void GrowToPages();
    void BuildMenuBar();
    void BuildToolBar();
    void BuildInventoryPage();
    void BuildMonitorPage();
    void BuildResultsPage();
    void BuildGraphPage();
    void BuildTouchPage();
    void BuildOperationBar();
    void ConnectEvents();

    bool m_grownToPages = false;
};

}  // namespace kest::ui
