// Many small runs written straight into an archive file, in one transaction: through the
// archive each read would cost an fsync, and the lists read only the runs and reads tables.
#pragma once

#include <sqlite3.h>

#include <string>

namespace kest::bench {

// Adds runs 1 to `count` of one read each to the archive file at `path`, whose schema exists:
// run i has start date word i, its read was made at i * 60 + 86400 s on "bench-a" and holds
// 240 samples. Empty when done, else SQLite's reason.
inline std::string AddSmallRuns(const std::string& path, int count) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        const std::string why = db ? sqlite3_errmsg(db) : "cannot open " + path;
        sqlite3_close(db);
        return why;
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *run = nullptr, *read = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO runs (id, uid, start_date_word, start_date, log_mode, "
                       "interval_minutes, startup_minutes, restart) VALUES "
                       "(?1, 'E03E0A5C7B3D9F21', ?1, ?1 * 60, 'continuous', 1, 0, 0)",
                       -1, &run, nullptr);
    sqlite3_prepare_v2(
        db,
        "INSERT INTO reads (run_id, read_time, bench, program_version, reader_name, port, "
        "whole_mondat, image_sha256, uid_bank, monreg_bank, mondat_bank, user_bank, log_mode, "
        "temperature_on, x_on, y_on, interrupt_mode, startup_minutes, interval_minutes, "
        "high_limit_celsius, low_limit_celsius, temp_adr_count, touch_count, sample_count, "
        "min_celsius, max_celsius) VALUES (?1, ?1 * 60 + 86400, 'bench-a', '1.0', 'QRC', "
        "'COM3', 1, printf('%064d', ?1), x'00', x'00', x'00', x'00', 'continuous', 1, 1, 1, "
        "1, 0, 1, 30.0, 10.0, 60, 0, 240, 18.5, 39.0)",
        -1, &read, nullptr);
    std::string why;
    for (int i = 1; i <= count && why.empty(); ++i)
        for (sqlite3_stmt* s : {run, read}) {
            sqlite3_bind_int(s, 1, i);
            if (sqlite3_step(s) != SQLITE_DONE) why = sqlite3_errmsg(db);
            sqlite3_reset(s);
        }
    sqlite3_finalize(run);
    sqlite3_finalize(read);
    sqlite3_exec(db, why.empty() ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return why;
}

}  // namespace kest::bench
