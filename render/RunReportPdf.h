// The run report as a PDF: one A4 page with the tag, the reader, the log settings, the
// temperature graph, the figures that matter and the touch verdicts, and then, only when
// something was logged, the sample table on the pages after it. Every figure is computed
// from the reading. The text is real text in embedded fonts, so it can be searched and
// copied.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Expected.h"
#include "monitor/model/RunSummary.h"
#include "monitor/model/TagReading.h"

namespace kest::render {

// The heading of page 1.
inline constexpr const char* kRunReportTitle = "TMX7450 Monitor Run Report";

// The report's tables as label and value pairs, for every view that shows the same figures
// with the same words: the tag and its log settings, the figures, the touch sensors.
using ReportRows = std::vector<std::pair<std::string, std::string>>;
ReportRows ReportRunRows(const monitor::TagReading& reading, const monitor::RunSummary& summary);
ReportRows ReportFigureRows(const monitor::TagReading& reading, const monitor::RunSummary& summary);
ReportRows ReportTouchRows(const monitor::TagReading& reading, const monitor::RunSummary& summary);

// A sample as the figures give it: "21.50 °C at 14.07.2009 10:30"; "-" for none.
std::string ReportDatedSample(const monitor::RunSummary& summary,
                              const std::optional<monitor::TemperatureSample>& sample);

// The PDF's bytes; fails with the drawing library's reason.
Expected<std::string> RunReportPdf(const monitor::TagReading& reading);

}  // namespace kest::render
