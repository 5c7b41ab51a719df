// The archive on the bench's SQLite file. Append: keeping one full read (the banks and 240
// samples) through the archive, against a bare prepared INSERT of the same rows (the read,
// its samples and touch events) in one transaction into the same run, the row values worked
// out beforehand; the ratio is what the archive's own work costs (hash, decoding, the run's
// look-up, the read's number). ListRuns: `archive list` over 10 000 runs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "bench/support/SmallRuns.h"
#include "archive/Database.h"
#include "archive/DumpImport.h"
#include "archive/ReadRecord.h"
#include "archive/Schema.h"
#include "monitor/model/LoggedData.h"

using namespace kest;

namespace {

// The base read time. Each timed iteration adds its own count to it, so every read is a new one.
constexpr std::int64_t kReadTime = 1262300399;

// The golden continuous run with every temperature word in use: 60 words, 240 samples.
monitor::TagReading FullRead() {
    std::ifstream in(std::string(KEST_GOLDEN_DIR) + "/continuous.dump.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    monitor::TagReading r = *archive::ParseMemoryDump(text.str(), kReadTime);
    // Replaces the low byte of monreg word 0 with 60, and then decodes the state again so that
    // r.state, including area.a used below, reflects the change.
    r.image.monreg[0] = (r.image.monreg[0] & ~0xFFu) | 60u;
    monitor::DecodeMonitorState(r.image, monitor::BankSizes::FromU, r.state);
    // Gives each of the 60 words its own value. Words past kMondatCapacity are skipped.
    for (int i = 0; i < 60; ++i) {
        const int word = r.state.area.a + i;  // temperature word i
        if (word < monitor::TagMemoryImage::kMondatCapacity)
            r.image.mondat[word] = 0x7A7B7C7Du + static_cast<std::uint32_t>(i);
    }
    // These match the literals in BareInsert's INSERT ('COM3', 'KESTRON QRC', whole_mondat 1), so
    // both benchmarks store alike rows.
    r.port = "COM3";
    r.readerName = "KESTRON QRC";
    r.wholeMondat = true;
    return r;
}

// mkdtemp creates a new directory from the pattern. The destructor removes it with everything in
// it and ignores any error.
struct Scratch {
    Scratch() {
        char pattern[] = "/tmp/kest-archive-bench-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

void Check(int rc, sqlite3* db) {
    // DONE and ROW count as success so that step results can pass through here too. Anything else
    // prints the message and aborts, since a benchmark has no caller to report to.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// The rows of one read as plain values, worked out before the clock runs.
struct Rows {
    archive::ImageBanks banks;
    std::string sha;
    std::vector<monitor::TemperatureSample> samples;
    std::vector<monitor::TouchEvent> touches;
};

// The same tables, the same rows, nothing but prepared INSERTs.
class BareInsert {
public:
    explicit BareInsert(const std::string& path) {
        Check(sqlite3_open(path.c_str(), &m_db), m_db);
        sqlite3_busy_timeout(m_db, 30000);
        Check(sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), m_db);
        // Builds the schema by running every version's SQL in order, from 1 to the current
        // version.
        for (int v = 1; v <= archive::CurrentSchemaVersion(); ++v) {
            const std::string schema = archive::SchemaSql(archive::Dialect::Sqlite, v);
            Check(sqlite3_exec(m_db, schema.c_str(), nullptr, nullptr, nullptr), m_db);
        }
        // Run 1 is created once. Every read is bound to it at ?1, so the bare side never looks up
        // a run.
        Check(sqlite3_exec(m_db,
                           "INSERT INTO runs (id, uid, start_date_word, start_date, log_mode, "
                           "interval_minutes, startup_minutes, restart) VALUES "
                           "(1, 'E03E0A5C7B3D9F21', 20792640, 1247558400, 'continuous', 10, 5, 0)",
                           nullptr, nullptr, nullptr),
              m_db);
        // The values the archive works out for each read are literals here. Only the run, read
        // time, hash, four banks and sample count are bound.
        m_read = Prepare(
            "INSERT INTO reads (run_id, read_time, bench, program_version, reader_name, port, "
            "whole_mondat, image_sha256, uid_bank, monreg_bank, mondat_bank, user_bank, "
            "log_mode, temperature_on, x_on, y_on, interrupt_mode, startup_minutes, "
            "interval_minutes, high_limit_celsius, low_limit_celsius, temp_adr_count, "
            "touch_count, sample_count, min_celsius, max_celsius) VALUES (?1, ?2, 'bench-a', "
            "'1.0', 'KESTRON QRC', 'COM3', 1, ?3, ?4, ?5, ?6, ?7, 'continuous', 1, 1, 1, 1, 5, "
            "10, 30.0, 10.0, 60, 2, ?8, 18.5, 39.0)");
        m_sample = Prepare(
            "INSERT INTO samples (read_id, number, minute, taken_at, raw, celsius, "
            "maybe_unwritten) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        m_touch = Prepare(
            "INSERT INTO touch_events (read_id, number, minute, taken_at, x_normalised, "
            "y_normalised, x_pf, y_pf) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    }
    ~BareInsert() {
        for (sqlite3_stmt* s : {m_read, m_sample, m_touch}) sqlite3_finalize(s);
        sqlite3_close(m_db);
    }

    void Insert(const Rows& rows, std::int64_t readTime) {
        // One transaction per read: the read row, then its samples and its touch events.
        Check(sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), m_db);
        sqlite3_bind_int64(m_read, 1, 1);
        sqlite3_bind_int64(m_read, 2, readTime);
        // SQLITE_STATIC makes SQLite read rows' own bytes without copying them; rows is the same
        // object for every iteration.
        sqlite3_bind_text(m_read, 3, rows.sha.c_str(), -1, SQLITE_STATIC);
        const std::string* banks[] = {&rows.banks.uid, &rows.banks.monreg, &rows.banks.mondat,
                                      &rows.banks.user};
        for (int i = 0; i < 4; ++i)
            sqlite3_bind_blob(m_read, 4 + i, banks[i]->data(), static_cast<int>(banks[i]->size()),
                              SQLITE_STATIC);
        sqlite3_bind_int(m_read, 8, static_cast<int>(rows.samples.size()));
        Check(sqlite3_step(m_read), m_db);
        sqlite3_reset(m_read);
        // The new read's rowid becomes read_id for its samples and touch events.
        const std::int64_t id = sqlite3_last_insert_rowid(m_db);
        int n = 0;
        // Samples are numbered from 1 within each read. taken_at is the run's start_date plus 60 s
        // per minute; for example, minute 10 gives 1247559000.
        for (const monitor::TemperatureSample& s : rows.samples) {
            sqlite3_bind_int64(m_sample, 1, id);
            sqlite3_bind_int(m_sample, 2, ++n);
            sqlite3_bind_int64(m_sample, 3, s.minute);
            sqlite3_bind_int64(m_sample, 4, 1247558400 + 60 * s.minute);
            sqlite3_bind_int(m_sample, 5, s.raw);
            sqlite3_bind_double(m_sample, 6, s.celsius);
            sqlite3_bind_int(m_sample, 7, s.maybeUnwritten);
            Check(sqlite3_step(m_sample), m_db);
            sqlite3_reset(m_sample);
        }
        n = 0;
        // Touch events are numbered and timed the same way as samples, with n restarted at 0.
        for (const monitor::TouchEvent& e : rows.touches) {
            sqlite3_bind_int64(m_touch, 1, id);
            sqlite3_bind_int(m_touch, 2, ++n);
            sqlite3_bind_int64(m_touch, 3, e.minute);
            sqlite3_bind_int64(m_touch, 4, 1247558400 + 60 * e.minute);
            sqlite3_bind_int(m_touch, 5, e.xNormalised);
            sqlite3_bind_int(m_touch, 6, e.yNormalised);
            sqlite3_bind_double(m_touch, 7, e.xPf);
            sqlite3_bind_double(m_touch, 8, e.yPf);
            Check(sqlite3_step(m_touch), m_db);
            sqlite3_reset(m_touch);
        }
        Check(sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr), m_db);
    }

private:
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        Check(sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr), m_db);
        return s;
    }
    sqlite3* m_db = nullptr;
    sqlite3_stmt *m_read = nullptr, *m_sample = nullptr, *m_touch = nullptr;
};

// Opening can fail with an error, or succeed with no archive ("off"). Both cases abort.
std::unique_ptr<archive::Archive> OpenAt(const std::string& path) {
    archive::ArchiveSettings settings;
    settings.location = path;
    auto opened = archive::OpenArchive(settings);
    if (!opened || !*opened) {
        std::fprintf(stderr, "%s\n", opened ? "off" : opened.error().message.c_str());
        std::abort();
    }
    return std::move(*opened);
}

// Each iteration moves the read time on, so every Append is a different read and must come back
// Stored; any other result aborts.
void BM_AppendFullRead(benchmark::State& state) {
    Scratch scratch;
    auto store = OpenAt(scratch.path + "/archive.sqlite");
    monitor::TagReading r = FullRead();
    std::int64_t n = 0;
    for (auto _ : state) {
        r.readTime = kReadTime + ++n;
        const auto kept = store->Append(r, "bench-a", "1.0");
        if (!kept || kept->status != archive::AppendStatus::Stored) std::abort();
    }
    state.counters["samples"] = archive::FiguresOf(r).samples;
}

void BM_BarePreparedInsert(benchmark::State& state) {
    Scratch scratch;
    BareInsert bare(scratch.path + "/bare.sqlite");
    const monitor::TagReading r = FullRead();
    Rows rows;
    // The banks, hash, samples and touch events are worked out before the clock runs, so only the
    // inserts are timed.
    rows.banks = archive::BanksOf(r);
    rows.sha = archive::ImageSha256(rows.banks);
    rows.samples =
        monitor::TemperatureSamples(r.image, r.state, monitor::LoggedTemperatureWords(r.state));
    rows.touches = monitor::TouchEvents(r.image, r.state);
    std::int64_t n = 0;
    for (auto _ : state) bare.Insert(rows, kReadTime + ++n);
    state.counters["samples"] = static_cast<double>(rows.samples.size());
}

// 10 000 runs of one read each (another start date each), listed whole.
void BM_ListRuns(benchmark::State& state) {
    // Both are static, so the 10 000-run file is built once, however many times the benchmark
    // function is called.
    static Scratch scratch;
    static const std::string path = [] {
        const std::string p = scratch.path + "/runs.sqlite";
        // Opening through the archive creates the file and its schema. The reset closes that
        // connection before AddSmallRuns writes the runs into the same file.
        auto store = OpenAt(p);
        store.reset();
        if (const std::string why = bench::AddSmallRuns(p, 10000); !why.empty()) {
            std::fprintf(stderr, "archive_bench: %s\n", why.c_str());
            std::abort();
        }
        return p;
    }();
    // Opened once per call, outside the timed loop.
    auto store = OpenAt(path);
    for (auto _ : state) {
        // An empty filter lists every run. Any count other than 10 000 aborts, and DoNotOptimize
        // keeps the result in use.
        const auto rows = store->ListRuns({});
        if (!rows || rows->size() != 10000) std::abort();
        benchmark::DoNotOptimize(rows->data());
    }
    state.counters["runs"] = 10000.0;
}

}  // namespace

// Appends are reported in microseconds and the listing in milliseconds.
BENCHMARK(BM_AppendFullRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarePreparedInsert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListRuns)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
