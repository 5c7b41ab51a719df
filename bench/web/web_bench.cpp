// The archive's pages as `tmxctl serve` answers them, over loopback through the server, in a
// SQLite store of 10 000 runs (one read each) and one full read of the golden run:
//   the runs page (GET /) against the `archive list` query alone (ListRuns);
//   a run page (GET /runs/N) against `archive show --plot FILE.svg` of the same read (the
//   read loaded and its graph drawn as SVG, the file left unwritten);
//   requests per second with 8 clients at once, each its own connection.
// Over HTTP only wall time means something (the server works in other threads); the same pages
// built in the benchmark's own thread give CPU times to set beside the query's and the plot's.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/Archive.h"
#include "archive/DumpImport.h"
#include "bench/support/SmallRuns.h"
#include "render/PlotFiles.h"
#include "render/TemperaturePlot.h"
#include "web/Pages.h"
#include "web/Server.h"

using namespace kest;

namespace {

constexpr int kRuns = 10000;

[[noreturn]] void Abort(const std::string& why) {
    std::fprintf(stderr, "web_bench: %s\n", why.c_str());
    std::abort();
}

std::unique_ptr<archive::Archive> OpenAt(const std::string& path) {
    archive::ArchiveSettings settings;
    settings.location = path;
    auto opened = archive::OpenArchive(settings);
    if (!opened || !*opened) Abort(opened ? "no archive" : opened.error().message);
    return std::move(*opened);
}

// The store: 10 000 small runs written as rows in one transaction (through the archive each
// would cost an fsync; the list reads runs and reads only), then the golden run's full read
// through the archive, the newest run.
struct Store {
    Store() {
        char pattern[] = "/tmp/kest-web-bench-XXXXXX";
        if (!::mkdtemp(pattern)) Abort("no scratch folder");
        folder = pattern;
        path = folder + "/runs.sqlite";
        OpenAt(path).reset();  // the schema
        if (const std::string why = bench::AddSmallRuns(path, kRuns); !why.empty()) Abort(why);

        std::ifstream in(std::string(KEST_GOLDEN_DIR) + "/continuous.dump.txt", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Read long after the filler runs: the newest run, first in the list.
        auto reading = archive::ParseMemoryDump(text.str(), 2000000000);
        if (!reading) Abort("the golden dump does not parse");
        reading->port = "COM3";
        reading->readerName = "KESTRON QRC";
        auto kept = OpenAt(path)->Append(*reading, "bench-a", "1.0");
        if (!kept) Abort(kept.error().message);
        fullRun = kRuns + 1;
    }
    ~Store() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder, path;
    std::int64_t fullRun = 0;
};

Store& TheStore() {
    static Store store;
    return store;
}

// `tmxctl serve` in this process on a free loopback port, until the program ends.
struct Serving {
    Serving() {
        web::ServerConfig config;
        config.archive.location = TheStore().path;
        server = std::make_unique<web::Server>(config);
        auto bound = server->Bind({"127.0.0.1", 0});
        if (!bound) Abort("cannot listen");
        port = *bound;
        thread = std::thread([this] { server->Run(); });
        httplib::Client client("127.0.0.1", port);
        for (int i = 0; i < 500; ++i) {
            if (auto r = client.Get("/healthz"); r && r->status == 200) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Abort("the server does not answer");
    }
    ~Serving() {
        server->Stop();
        thread.join();
    }
    std::unique_ptr<web::Server> server;
    std::thread thread;
    int port = 0;
};

Serving& TheServer() {
    static Serving serving;
    return serving;
}

// The body's size; a request that fails ends the program (a figure of errors means nothing).
std::size_t Get(httplib::Client& client, const std::string& path) {
    auto answer = client.Get(path.c_str());
    if (!answer || answer->status != 200) Abort("GET " + path + " failed");
    benchmark::DoNotOptimize(answer->body.data());
    return answer->body.size();
}

void BM_ListRuns(benchmark::State& state) {
    auto store = OpenAt(TheStore().path);
    for (auto _ : state) {
        const auto rows = store->ListRuns({});
        if (!rows || rows->size() != kRuns + 1) Abort("the list lost runs");
        benchmark::DoNotOptimize(rows->data());
    }
}

void BM_RunsPage(benchmark::State& state) {
    httplib::Client client("127.0.0.1", TheServer().port);
    std::size_t bytes = 0;
    for (auto _ : state) bytes = Get(client, "/");
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The runs page built in this thread from the list, without HTTP: its CPU time is comparable
// with ListRuns' even on a busy machine.
void BM_RunsPageBuilt(benchmark::State& state) {
    auto store = OpenAt(TheStore().path);
    for (auto _ : state) {
        const auto rows = store->ListRuns({});
        if (!rows) Abort(rows.error().message);
        const web::RunsQuery query;
        const std::string html =
            web::RunsPage({TheStore().path, false}, query, web::FilterRuns(*rows, query));
        benchmark::DoNotOptimize(html.data());
    }
}

void BM_ShowPlotSvg(benchmark::State& state) {
    auto store = OpenAt(TheStore().path);
    for (auto _ : state) {
        const auto stored = store->LoadReading(TheStore().fullRun, 0);
        if (!stored) Abort(stored.error().message);
        const auto svg = render::PlotPicture(render::TemperaturePlot(stored->reading), 1200, 600,
                                             render::PictureFormat::Svg);
        if (!svg) Abort("no SVG");
        benchmark::DoNotOptimize(svg->data());
        state.counters["bytes"] = static_cast<double>(svg->size());
    }
}

void BM_RunPage(benchmark::State& state) {
    httplib::Client client("127.0.0.1", TheServer().port);
    const std::string path = "/runs/" + std::to_string(TheStore().fullRun);
    std::size_t bytes = 0;
    for (auto _ : state) bytes = Get(client, path);
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The run page built in this thread: the run's reads loaded, the page drawn.
void BM_RunPageBuilt(benchmark::State& state) {
    auto store = OpenAt(TheStore().path);
    for (auto _ : state) {
        std::vector<archive::StoredReading> reads;
        const auto latest = store->LoadReading(TheStore().fullRun, 0);
        if (!latest) Abort(latest.error().message);
        for (int k = 1; k < latest->readCount; ++k) {
            auto older = store->LoadReading(TheStore().fullRun, k);
            if (!older) Abort(older.error().message);
            reads.push_back(std::move(*older));
        }
        reads.push_back(*latest);
        const std::string html =
            web::RunPage({TheStore().path, false}, reads, static_cast<int>(reads.size()));
        benchmark::DoNotOptimize(html.data());
    }
}

// Each benchmark thread is one client with its own keep-alive connection; items per second
// are the server's requests per second.
void Concurrent(benchmark::State& state, const std::string& path) {
    httplib::Client client("127.0.0.1", TheServer().port);
    client.set_keep_alive(true);
    for (auto _ : state) Get(client, path);
    state.SetItemsProcessed(state.iterations());
}
void BM_RunPage8Clients(benchmark::State& state) {
    Concurrent(state, "/runs/" + std::to_string(TheStore().fullRun));
}
void BM_RunsPage8Clients(benchmark::State& state) { Concurrent(state, "/"); }
void BM_Healthz8Clients(benchmark::State& state) { Concurrent(state, "/healthz"); }

}  // namespace

BENCHMARK(BM_ListRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunsPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunsPageBuilt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowPlotSvg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunPageBuilt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunPage8Clients)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunsPage8Clients)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Healthz8Clients)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
