// The run report as a PDF: one A4 page with the tag, the reader, the log settings, the
// temperature graph, the figures that matter and the touch verdicts, and then, only when
// something was logged, the sample table on the pages after it. Every figure is computed
// from the reading. The text is real text in embedded fonts, so it can be searched and
// copied.
#pragma once

#include <string>

#include "base/Expected.h"
#include "monitor/model/TagReading.h"

namespace kest::render {

// The heading of page 1.
inline constexpr const char* kRunReportTitle = "TMX7450 Monitor Run Report";

// The PDF's bytes; fails with the drawing library's reason.
Expected<std::string> RunReportPdf(const monitor::TagReading& reading);

}  // namespace kest::render
