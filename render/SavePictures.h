// "Save Graph..." and "Save Report as PDF...": the pictures of the result pages saved
// through the program's usual save flow (the file dialog, the overwrite question, the
// file written whole or not at all).
#pragma once

#include <cstdint>

#include "monitor/MonitorView.h"
#include "monitor/Outcome.h"
#include "monitor/model/TagReading.h"
#include "render/PlotRenderer.h"

namespace kest::render {

inline constexpr const char* kSaveGraphCaption = "Save Graph";
inline constexpr const char* kSaveReportPdfCaption = "Save Report as PDF";
// The size of a saved graph, as tmxctl's default.
inline constexpr int kSavedGraphWidth = 1200;
inline constexpr int kSavedGraphHeight = 600;

// Saves `plot` as PNG or SVG, by the chosen name's extension (PNG for any other), proposing
// "Graph_%Y%m%d_%H%M%S.png" for `now`.
monitor::Outcome SaveGraph(monitor::MonitorView& view, const Plot& plot, std::int64_t now);

// Saves the run report of `reading`, proposing "RunReport_%Y%m%d_%H%M%S.pdf" for `now`.
monitor::Outcome SaveReportPdf(monitor::MonitorView& view, const monitor::TagReading& reading,
                               std::int64_t now);

}  // namespace kest::render
