// How the main window answers while an operation works, against the simulator paced like a
// real link (230400 bit/s, 5 ms per command, 1 ms per block):
// - late_ms: the longest a 10 ms timer on the window's thread was late, the window's longest
//   unanswered stretch, during a full read, a calibration (the product's own waits) and a
//   silent reader;
// - cancel_ms: from Cancel to the operation's end while the reader is silent;
// - ratio: a full read through the window (its worker, its views) over the same read made
//   blocking on one thread, measured in the same run.
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/CMainFrame.h"
#include "monitor/ResultsOperations.h"
#include "reader/CReader.h"
#include "sim/Simulator.h"

using Clock = std::chrono::steady_clock;

namespace {

kest::sim::Options PacedLink(kest::sim::TagPreset preset) {
    kest::sim::Options options;
    options.preset = preset;
    options.bitRate = 230400;
    options.commandMs = 5;
    options.blockMs = 1;
    return options;
}

// A 10 ms timer on the window's thread that keeps how late its ticks came.
class LatenessProbe : public wxTimer {
public:
    LatenessProbe() { Start(kPeriodMs); }
    void Notify() override {
        const auto now = Clock::now();
        const double late =
            std::chrono::duration<double, std::milli>(now - m_last).count() - kPeriodMs;
        m_worst = std::max(m_worst, late);
        m_last = now;
    }
    double WorstMs() const { return m_worst; }

private:
    static constexpr int kPeriodMs = 10;
    Clock::time_point m_last = Clock::now();
    double m_worst = 0;
};

// Runs the toolkit's events until `done` holds or `limit` passes.
bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    }
    return true;
}

// The main window connected to a simulated reader on COM<port>.
struct Window {
    explicit Window(kest::sim::TagPreset preset, unsigned port) : sim(PacedLink(preset)) {
        ok = static_cast<bool>(sim.Start());
        ::setenv(("KESTLIB_COM" + std::to_string(port)).c_str(), sim.DevicePath().c_str(), 1);
        frame = new kest::ui::CMainFrame(nullptr);
        frame->Show();
        ok = ok && frame->Reader().Scan(port);
        frame->ShowConnected(ok);
    }
    ~Window() {
        frame->Close(true);
        Pump([] { return false; }, std::chrono::milliseconds(300));
    }
    // Clicks `button` and runs the window until the operation has ended: the seconds it took.
    double Run(wxButton* button, double& lateMs) {
        LatenessProbe probe;
        const auto start = Clock::now();
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
        Pump([this] { return !frame->IsOperationRunning(); }, std::chrono::minutes(2));
        lateMs = std::max(lateMs, probe.WorstMs());
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    kest::sim::Simulator sim;
    kest::ui::CMainFrame* frame = nullptr;
    bool ok = false;
};

void BM_WindowFullRead(benchmark::State& state) {
    Window window(kest::sim::TagPreset::Logged, 3);
    // The same read, blocking, on a reader of its own against an identical simulated tag.
    kest::sim::Simulator blockingSim(PacedLink(kest::sim::TagPreset::Logged));
    if (!blockingSim.Start() || !window.ok) {
        state.SkipWithError("no simulated reader");
        return;
    }
    ::setenv("KESTLIB_COM4", blockingSim.DevicePath().c_str(), 1);
    // The read as the window made it before it had a worker: on the window's own thread, into
    // the window's own pages.
    kest::reader::CReader reader(nullptr);
    reader.Scan(4u);
    kest::monitor::TagMemoryImage image;
    kest::monitor::MonitorState monitorState;
    kest::monitor::MonitorSession session{
        reader, image, monitorState, window.frame->MonitorPages(), true, {}, {}};
    kest::monitor::ResultsSession resultsSession{session, *window.frame};

    double windowSeconds = 0, blockingSeconds = 0, lateMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        kest::monitor::GetMonitorResults(resultsSession);
        blockingSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        Pump([] { return false; }, std::chrono::milliseconds(50));  // what it left to paint
        windowSeconds += window.Run(window.frame->m_buttonGetMonitorResults, lateMs);
        if (!window.frame->LastReading()) state.SkipWithError("the window read nothing");
    }
    reader.Disconnect();
    state.counters["window_s"] = windowSeconds / state.iterations();
    state.counters["blocking_s"] = blockingSeconds / state.iterations();
    state.counters["ratio"] = windowSeconds / blockingSeconds;
    state.counters["late_ms"] = lateMs;
}
BENCHMARK(BM_WindowFullRead)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// With the product's own waits (2000 ms after each calibration command).
void BM_WindowCalibration(benchmark::State& state) {
    Window window(kest::sim::TagPreset::Fresh, 3);
    if (!window.ok) {
        state.SkipWithError("no simulated reader");
        return;
    }
    double lateMs = 0;
    for (auto _ : state) window.Run(window.frame->m_buttonCalibration, lateMs);
    state.counters["late_ms"] = lateMs;
}
BENCHMARK(BM_WindowCalibration)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A reader that stops answering under a full read (the product's 6000 ms per-byte time-out):
// the window answers throughout, and Cancel ends the read.
void BM_WindowSilentReaderCancel(benchmark::State& state) {
    Window window(kest::sim::TagPreset::Logged, 3);
    if (!window.ok) {
        state.SkipWithError("no simulated reader");
        return;
    }
    double lateMs = 0, cancelMs = 0;
    for (auto _ : state) {
        window.sim.Control("fault silence 1000");
        LatenessProbe probe;
        wxButton* button = window.frame->m_buttonGetMonitorResults;
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
        Pump([] { return false; }, std::chrono::milliseconds(1500));
        const auto cancelled = Clock::now();
        window.frame->CancelOperation();
        Pump([&] { return !window.frame->IsOperationRunning(); }, std::chrono::seconds(30));
        cancelMs = std::max(
            cancelMs, std::chrono::duration<double, std::milli>(Clock::now() - cancelled).count());
        lateMs = std::max(lateMs, probe.WorstMs());
        window.sim.Control("fault clear");
    }
    state.counters["late_ms"] = lateMs;
    state.counters["cancel_ms"] = cancelMs;
}
BENCHMARK(BM_WindowSilentReaderCancel)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The window keeps its settings in folders of its own, and no archive: the read is timed.
    const std::filesystem::path home = std::filesystem::temp_directory_path() /
                                       ("kest-window-bench-" + std::to_string(::getpid()));
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("TMX_ARCHIVE", "off", 1);
    for (int n = 1; n <= 9; ++n)
        ::setenv(("KESTLIB_COM" + std::to_string(n)).c_str(), "/nonexistent/kest-bench", 1);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return 1;
    wxTheApp->CallOnInit();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
