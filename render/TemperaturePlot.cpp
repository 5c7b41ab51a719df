/*
 * Turns the model's temperature graph into a renderer Plot. Each curve's points, break positions,
 * colour and pen width are copied across one for one, and then the axis labels and a title made of
 * the UID and the logged start date are set.
 */
#include "render/TemperaturePlot.h"

#include "monitor/model/LoggedData.h"
#include "monitor/model/Report.h"

namespace kest::render {

Colour ColourOf(monitor::CurveColour colour) {
    switch (colour) {
        case monitor::CurveColour::Red:
            return {1, 0, 0};
        case monitor::CurveColour::Cyan:
            return {0, 1, 1};
        case monitor::CurveColour::Magenta:
            return {1, 0, 1};
    }
    // Reached only for a value outside the three enumerators; it falls back to red.
    return {1, 0, 0};
}

Plot TemperaturePlot(const monitor::TagReading& reading) {
    Plot plot;
    for (const monitor::GraphCurve& curve : monitor::BuildTemperatureGraph(reading)) {
        PlotLine line;
        // Reserving first keeps the copy to one allocation per curve.
        line.points.reserve(curve.points.size());
        for (const monitor::CurvePoint& p : curve.points) line.points.push_back({p.x, p.y});
        line.breaks = curve.breaks;
        line.colour = ColourOf(curve.colour);
        line.width = curve.penWidth;
        plot.curves.push_back(std::move(line));
    }
    plot.style.xLabel = kGraphXLabel;
    plot.style.yLabel = kGraphYLabel;
    plot.style.showTitle = true;
    plot.style.title =
        "UID: " + monitor::DecodeTagIdentity(reading.image).uidText + "    Start Date: " +
        monitor::FormatSampleDate(monitor::LoggedStartDate(reading.image, reading.state), 0,
                                  monitor::kSampleDateFormat);
    return plot;
}

}  // namespace kest::render
