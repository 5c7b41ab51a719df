#include "render/RunCurves.h"

#include "monitor/model/LoggedData.h"
#include "monitor/model/Report.h"
#include "monitor/model/TagMemory.h"
#include "render/TemperaturePlot.h"

namespace kest::render {
namespace {

// Colours told apart on white and by most colour-blind eyes; red first, as one read's
// graph draws it.
constexpr Rgb kPalette[] = {
    {204, 0, 0},     {0, 114, 178},  {0, 158, 115}, {230, 159, 0},
    {204, 121, 167}, {86, 180, 233}, {0, 0, 0},     {213, 94, 0},
};

}  // namespace

std::vector<LabelledCurve> CompareCurves(const std::vector<monitor::TagReading>& readings) {
    std::vector<LabelledCurve> curves;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const monitor::TagReading& r = readings[i];
        LabelledCurve curve;
        curve.legend = monitor::DecodeTagIdentity(r.image).uidText + "  " +
                       monitor::FormatSampleDate(monitor::LoggedStartDate(r.image, r.state), 0,
                                                 monitor::kSampleDateFormat);
        curve.colour = kPalette[i % std::size(kPalette)];
        // The first curve of a read's own graph is its samples; the rest are limit lines.
        const std::vector<monitor::GraphCurve> own = monitor::BuildTemperatureGraph(r);
        if (!own.empty()) {
            curve.points = own.front().points;
            curve.breaks = own.front().breaks;
        }
        curves.push_back(std::move(curve));
    }
    return curves;
}

Plot ComparePlot(const std::vector<monitor::TagReading>& readings) {
    Plot plot;
    for (const LabelledCurve& curve : CompareCurves(readings)) {
        PlotLine line;
        line.points.reserve(curve.points.size());
        for (const monitor::CurvePoint& p : curve.points) line.points.push_back({p.x, p.y});
        line.colour = {curve.colour.red / 255.0, curve.colour.green / 255.0,
                       curve.colour.blue / 255.0};
        line.width = 2;
        line.name = curve.legend;
        line.breaks = curve.breaks;
        plot.curves.push_back(std::move(line));
    }
    plot.style.xLabel = kGraphXLabel;
    plot.style.yLabel = kGraphYLabel;
    plot.style.showKey = true;
    // Several curves end in the same corner: the key goes where it hides fewest points.
    plot.style.keyAvoidsCurves = true;
    return plot;
}

}  // namespace kest::render
