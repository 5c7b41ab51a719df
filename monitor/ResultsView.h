// What the result operations need from the three result pages, beside the session's views
// (the status line and its repaint, the page's settings, the graph's reset, the questions):
// the "Monitor Results" gauge and report text, the "Graph Temp" start-date field and
// curves, and the "Touch extSens" start-date field and sensor groups. The main window is
// one such view; the operations never touch a window.
#pragma once

#include <string>

#include "monitor/model/TemperatureGraph.h"

namespace kest::monitor {

enum class TouchSensor { X, Y };

// One sensor group of the "Touch extSens" page. With a read's verdict the LED is lit, red when
// touched and green otherwise; without touch data to judge it is off and the label says so.
struct TouchIndicator {
    bool touched = false;
    std::string stateText;  // "  Touched" / "UnTouched" / "No Data"
    std::string dateText;   // "   %d.%m.%Y %H:%M" of the event / sixteen blanks
    bool verdict = true;    // false: no touch data, the LED off
};

class ResultsView {
public:
    virtual ~ResultsView() = default;

    // ---- "Monitor Results" page ---------------------------------------------------------
    virtual void SetResultsGaugeRange(int range) = 0;
    virtual void SetResultsGauge(int value) = 0;
    // Empties the report text and shows `latin1`: 8-bit Latin-1 (the degree sign is the
    // byte 0xB0) with the report's CR LF line ends.
    virtual void SetReportText(const std::string& latin1) = 0;

    // ---- "Graph Temp" page (the curves are removed by GraphView::ClearGraph) ------------
    virtual void SetGraphStartDate(const std::string& text) = 0;
    virtual void AddGraphCurve(const GraphCurve& curve) = 0;

    // ---- "Touch extSens" page -----------------------------------------------------------
    virtual void SetTouchStartDate(const std::string& text) = 0;
    // Sets the LED (lit red or green with a verdict, else off; redrawn), the state label and
    // the date label.
    virtual void ShowTouchSensor(TouchSensor sensor, const TouchIndicator& indicator) = 0;
};

}  // namespace kest::monitor
