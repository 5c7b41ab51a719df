// Paint time of a 240-sample temperature graph with two limit lines.
//   plot_bench            (under an X display; scripts/xvfb.sh)
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <cmath>

#include "app/widgets/PlotCtrl.h"

namespace {

using kest::widgets::PlotCtrl;
using kest::widgets::PlotCurve;

// Adds 240 samples at x = 5, 15, …, 2395 (5 + 10 * 239), whose y swings between 15 and 27 around
// 21, so the curve crosses both limit lines.
void AddLoggedRun(PlotCtrl& plot) {
    constexpr int n = 240;
    PlotCurve samples(n);
    for (int i = 0; i < n; ++i)
        samples.SetPoint(i, 5.0 + 10.0 * i, 21.0 + 6.0 * std::sin(i / 17.0));
    samples.SetPen(wxPen(*wxRED, 2));
    plot.AddCurve(samples);
    PlotCurve low(2), high(2);
    // Each limit line is two points, from x 0 to the last sample's x of 2395, so it spans the
    // whole curve.
    low.SetPoint(0, 0, 16), low.SetPoint(1, 5.0 + 10.0 * (n - 1), 16);
    high.SetPoint(0, 0, 26), high.SetPoint(1, 5.0 + 10.0 * (n - 1), 26);
    low.SetPen(wxPen(*wxCYAN, 1));
    high.SetPen(wxPen(wxColour(255, 0, 255), 1));
    plot.AddCurve(low);
    plot.AddCurve(high);
    plot.SetXAxisLabel("Intervall in min");
    plot.SetYAxisLabel("Temperature in \u00b0C");
}

// The frame is never shown; the plot is its child window, so the Destroy at the end removes both.
void PlotCtrlRender(benchmark::State& state) {
    const wxSize size(int(state.range(0)), int(state.range(1)));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    auto* plot = new PlotCtrl(frame);
    AddLoggedRun(*plot);
    // The bitmap is made once, but a new memory DC is made each iteration, so selecting the bitmap
    // into it counts in the time.
    wxBitmap bitmap(size);
    for (auto _ : state) {
        wxMemoryDC dc(bitmap);
        plot->Render(dc, size);
    }
    frame->Destroy();
}
BENCHMARK(PlotCtrlRender)->Args({800, 400})->Args({1200, 600})->Unit(benchmark::kMillisecond);

// The renderer alone on an image surface, as a PNG file is drawn.
void RendererToImage(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    auto* plot = new PlotCtrl(frame);
    AddLoggedRun(*plot);
    // The plot and its fitted view are taken once, so the loop times only the cairo context and
    // the drawing.
    const kest::render::Plot picture = plot->GetPlot();
    const kest::render::DataRect view = kest::render::FitPlot(picture);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        kest::render::DrawPlot(cr, picture, view, width, height);
        cairo_destroy(cr);
        // The flush makes the surface's drawing complete inside the timed iteration.
        cairo_surface_flush(surface);
    }
    cairo_surface_destroy(surface);
    frame->Destroy();
}
BENCHMARK(RendererToImage)->Args({800, 400})->Args({1200, 600})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The benchmark library takes its own flags out of argc and argv first, so wx gets only the
    // rest.
    benchmark::Initialize(&argc, argv);
    // An app instance is set before wxEntryStart, and 1 is returned when wx cannot start, such as
    // without an X display.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
