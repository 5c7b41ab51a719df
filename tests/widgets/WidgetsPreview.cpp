// Renders the plot with sample data, a row of LEDs and a sheet of all
// artwork into PNG files, to check by eye how they look:
//   widgets_preview <output folder>
#include "app/widgets/LedCtrl.h"
#include "app/widgets/PlotCtrl.h"
#include "resources/Resources.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cmath>
#include <cstdio>

namespace {

// Writes the bitmap as folder/name in PNG. On failure it reports to stderr and returns false; on
// success it prints the path to stdout. main ANDs every result, so one failed file does not stop
// the others but still makes the exit code 1.
bool Save(const wxBitmap& bitmap, const wxString& folder, const char* name) {
    const wxString path = folder + "/" + name;
    if (!bitmap.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG)) {
        std::fprintf(stderr, "cannot write %s\n", static_cast<const char*>(path.utf8_str()));
        return false;
    }
    std::printf("%s\n", static_cast<const char*>(path.utf8_str()));
    return true;
}

// The control draws itself through its own Render into a 24-bit memory bitmap, with no window on
// screen. Deselecting the bitmap before returning releases it from the DC, so the copy handed back
// can be converted and saved.
template <typename Control>
wxBitmap Picture(Control& control, const wxSize& size) {
    wxBitmap bitmap(size, 24);
    wxMemoryDC dc(bitmap);
    control.Render(dc, size);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// A day of logging every 15 minutes after a 30 minute start delay, with
// limit lines as drawn in outband mode.
void AddSampleCurves(kest::widgets::PlotCtrl& plot) {
    // 96 samples at 15 minutes cover 24 hours; x runs from 30 to 30 + 15 × 95 = 1455 minutes.
    const int n = 96;
    kest::widgets::PlotCurve temperature(n);
    double lastX = 0;
    for (int i = 0; i < n; ++i) {
        lastX = 30 + 15.0 * i;
        // Two sine waves, with a 9 degree drop after sample 60, rounded to half degrees: 21.3
        // becomes round(42.6) / 2 = 21.5.
        const double t = 21 + 6 * std::sin(i / 14.0) + 1.5 * std::sin(i / 3.1) - (i > 60 ? 9 : 0);
        temperature.SetPoint(i, lastX, std::round(t * 2) / 2);
    }
    temperature.SetPen(wxPen(*wxRED, 2, wxPENSTYLE_SOLID));
    temperature.SetName("Temperature");
    // Each limit is a two-point line from x = 0 to the last sample's x (1455), so it spans the
    // whole temperature curve.
    kest::widgets::PlotCurve low(2), high(2);
    low.SetPoint(0, 0, 12);
    low.SetPoint(1, lastX, 12);
    low.SetPen(wxPen(*wxCYAN, 1, wxPENSTYLE_SOLID));
    low.SetName("Low limit");
    high.SetPoint(0, 0, 28);
    high.SetPoint(1, lastX, 28);
    high.SetPen(wxPen(wxColour(255, 0, 255), 1, wxPENSTYLE_SOLID));
    high.SetName("High limit");
    plot.AddCurve(temperature);
    plot.AddCurve(low);
    plot.AddCurve(high);
}

wxBitmap ArtworkSheet() {
    const std::vector<std::string> names = kest::resources::ResourceNames();
    // Four cells per row, with the row count rounded up: 9 names give (9 + 3) / 4 = 3 rows. Each
    // row is 170 pixels tall (150 plus a 20 pixel label strip), with 10 pixels to spare.
    const int cell = 150, rows = int(names.size() + 3) / 4;
    wxBitmap sheet(4 * cell, rows * (cell + 20) + 10, 24);
    wxMemoryDC dc(sheet);
    dc.SetBackground(wxBrush(wxColour(236, 236, 236)));
    dc.Clear();
    dc.SetFont(wxFont(wxFontInfo(7)));
    for (std::size_t i = 0; i < names.size(); ++i) {
        const char* name = names[i].c_str();
        // Cell 5 lands at x = 1 × 150 = 150 and y = 1 × 170 + 5 = 175.
        const int x = int(i % 4) * cell, y = int(i / 4) * (cell + 20) + 5;
        const wxBitmap natural = kest::resources::ResourceBitmap(name);
        const wxSize s = natural.GetSize();
        // Artwork wider than 140 pixels is drawn once more from the resources. The value passed is
        // the height of a copy 140 pixels wide: a 280×100 picture gives 140 × 100 / 280 = 50.
        if (s.x > cell - 10) {
            dc.DrawBitmap(kest::resources::ResourceBitmap(name, (cell - 10) * s.y / s.x), x + 5,
                          y + 5, true);
        } else {
            dc.DrawBitmap(natural, x + (cell - s.x) / 2 + 6, y + 5, true);
            // Also at 16 pixels, the smallest size a window manager asks for.
            if (s.y > 16)
                dc.DrawBitmap(kest::resources::ResourceBitmap(name, 16), x + 2, y + 5, true);
        }
        // The name goes near the bottom of the cell, below the artwork.
        dc.DrawText(name, x + 5, y + cell - 5);
    }
    dc.SelectObject(wxNullBitmap);
    return sheet;
}

}  // namespace

// Expects exactly one argument, the output folder. Exits with 2 on wrong usage, and with 1 when
// the toolkit does not start or any file could not be written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: widgets_preview <output folder>\n");
        return 2;
    }
    // A GUI application object: without one wx starts only its non-GUI part.
    // Its own command line parser must not see the folder argument.
    int wxArgc = 1;
    // The application object has to be installed before wxEntryStart, which runs on it. wxArgc of
    // 1 passes only the program name.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the toolkit (is DISPLAY set?)\n");
        return 1;
    }
    // Without the image handlers, SaveFile finds no PNG writer and every Save fails.
    wxInitAllImageHandlers();
    const wxString folder = wxString::FromUTF8(argv[1]);

    // The frame is never shown. It only parents the plot and the LEDs, which are drawn through
    // Render into memory.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "preview");
    auto* plot = new kest::widgets::PlotCtrl(frame);
    plot->SetXAxisLabel("Intervall in min");
    plot->SetYAxisLabel(wxString::FromUTF8("Temperature in °C"));
    plot->SetAxisLabelFont(wxFont(wxFontInfo(wxNORMAL_FONT->GetPointSize()).Bold()));
    plot->SetAxisFont(wxFont(wxFontInfo(wxNORMAL_FONT->GetPointSize())));
    AddSampleCurves(*plot);
    bool ok = Save(Picture(*plot, wxSize(690, 400)), folder, "plot.png");

    plot->SetShowKey(true);
    plot->SetShowPlotTitle(true);
    plot->SetPlotTitle("Sample log");
    // The second picture reuses the same plot and curves, now with the key, the title and a
    // narrowed view rect.
    plot->SetViewRect({{300, 900}, {15, 30}});
    ok &= Save(Picture(*plot, wxSize(690, 400)), folder, "plot-zoomed-key.png");

    // Four LEDs 100 pixels wide, 108 apart from x = 5: the last one ends at 5 + 3 × 108 + 100 =
    // 429, inside the 440 width.
    wxBitmap leds(440, 50, 24);
    {
        // The DC lives in this block, so its destructor deselects leds before Save converts it
        // below.
        wxMemoryDC dc(leds);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        const struct {
            wxColour colour;
            kest::widgets::LedState state;
        } looks[] = {{*wxGREEN, kest::widgets::LedState::On},
                     {*wxGREEN, kest::widgets::LedState::Off},
                     {*wxRED, kest::widgets::LedState::On},
                     {*wxRED, kest::widgets::LedState::Off}};
        int x = 5;
        for (const auto& look : looks) {
            // Each LED is built for one iteration, drawn and then destroyed at the end of that
            // iteration.
            kest::widgets::LedCtrl led(frame, wxID_ANY, look.colour, look.state, 500,
                                       wxDefaultPosition, wxSize(100, 40));
            dc.DrawBitmap(Picture(led, wxSize(100, 40)), x, 5);
            x += 108;
        }
    }
    ok &= Save(leds, folder, "leds.png");
    ok &= Save(ArtworkSheet(), folder, "artwork.png");
    // The zoom cursor, four times enlarged over a mid grey so both outlines show.
    {
        // Scaling with nearest-neighbour keeps the cursor's pixels hard-edged instead of blending
        // them into the grey.
        wxImage cursor = kest::widgets::PlotCtrl::MakeMagnifierImage();
        wxBitmap board(128, 128, 24);
        wxMemoryDC dc(board);
        dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
        dc.Clear();
        dc.DrawBitmap(wxBitmap(cursor.Scale(128, 128, wxIMAGE_QUALITY_NEAREST)), 0, 0, true);
        dc.SelectObject(wxNullBitmap);
        ok &= Save(board, folder, "zoom-cursor.png");
    }
    // Teardown runs in the reverse order of startup: windows first, then the application's OnExit,
    // then the toolkit.
    frame->Destroy();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return ok ? 0 : 1;
}
