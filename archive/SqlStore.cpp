#include "archive/SqlStore.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <limits>

#include "archive/ReadRecord.h"
#include "archive/Schema.h"
#include "monitor/RunGuard.h"
#include "monitor/model/LoggedData.h"

namespace kest::archive {
namespace {

// No start date (a USER bank without block 0xFF) is a run of its own per tag.
constexpr std::int64_t kNoStartDate = -1;

std::optional<std::int64_t> Taken(const std::optional<std::uint32_t>& start, std::int64_t minute) {
    if (!start) return std::nullopt;
    return monitor::SampleTimestamp(*start, minute);
}

void BindOptional(Statement& s, int index, const std::optional<std::int64_t>& value) {
    if (value)
        s.BindInt(index, *value);
    else
        s.BindNull(index);
}
void BindOptional(Statement& s, int index, const std::optional<double>& value) {
    if (value)
        s.BindReal(index, *value);
    else
        s.BindNull(index);
}

// Whether `later` is the same logging run read again: every temperature and touch word
// `earlier` logged is still there, and no fewer. The last temperature word of `earlier` may
// have been filling: its bytes still 0 may have been written since.
bool Extends(const monitor::TagReading& earlier, const monitor::TagReading& later) {
    const monitor::MonitorState& a = earlier.state;
    const monitor::MonitorState& b = later.state;
    const int words = monitor::LoggedTemperatureWords(a);
    if (words > monitor::LoggedTemperatureWords(b)) return false;
    for (int i = 0; i < words; ++i) {
        const std::uint32_t was = monitor::TemperatureWord(earlier.image, a, i);
        const std::uint32_t now = monitor::TemperatureWord(later.image, b, i);
        if (was == now) continue;
        if (i + 1 < words) return false;
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t byte = (was >> shift) & 0xFF;
            if (byte != 0 && byte != ((now >> shift) & 0xFF)) return false;
        }
    }
    if (a.status.touchCount > b.status.touchCount) return false;
    for (int j = 0; j < a.status.touchCount; ++j)
        if (earlier.image.MondatWord(j) != later.image.MondatWord(j)) return false;
    return true;
}

const char* LogMode(const monitor::MonitorState& st) {
    return st.status.outband ? "outband" : "continuous";
}

// The one text of each statement. A switch without default: a statement added to the
// enum without its text does not build.
const char* SqlText(Sql which) {
    switch (which) {
        case Sql::AddRead:
            return "INSERT INTO reads (run_id, read_time, bench, program_version, reader_name, "
                   "port, "
                   "whole_mondat, image_sha256, uid_bank, monreg_bank, mondat_bank, user_bank, "
                   "log_mode, "
                   "temperature_on, x_on, y_on, interrupt_mode, startup_minutes, interval_minutes, "
                   "high_limit_celsius, low_limit_celsius, temp_adr_count, touch_count, "
                   "sample_count, "
                   "min_celsius, max_celsius, note) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
                   "$10, $11, "
                   "$12, $13, $14, $15, $16, $17, $18, $19, $20, $21, $22, $23, $24, $25, $26, "
                   "$27) "
                   "ON CONFLICT (image_sha256, read_time, bench) DO NOTHING RETURNING id";
        case Sql::AddSample:
            return "INSERT INTO samples (read_id, number, minute, taken_at, raw, celsius, "
                   "maybe_unwritten) VALUES ($1, $2, $3, $4, $5, $6, $7)";
        case Sql::AddTouch:
            return "INSERT INTO touch_events (read_id, number, minute, taken_at, x_normalised, "
                   "y_normalised, x_pf, y_pf) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)";
        case Sql::MarkUnsent:
            return "INSERT INTO unsent (read_id) VALUES ($1) ON CONFLICT DO NOTHING";
        case Sql::ReadIndex:
            return "SELECT COUNT(*) FROM reads r, reads me WHERE me.id = $1 AND "
                   "r.run_id = me.run_id AND (r.read_time < me.read_time OR "
                   "(r.read_time = me.read_time AND r.id <= me.id))";
        case Sql::Runs:
            return "SELECT ru.id, ru.uid, ru.start_date_word, "
                   "(SELECT COUNT(*) FROM reads c WHERE c.run_id = ru.id), "
                   "rd.read_time, rd.sample_count, rd.min_celsius, rd.max_celsius, rd.bench, "
                   "rd.note "
                   "FROM runs ru JOIN reads rd ON rd.id = (SELECT x.id FROM reads x WHERE x.run_id "
                   "= ru.id "
                   "ORDER BY x.read_time DESC, x.id DESC LIMIT 1) "
                   "WHERE (CAST($1 AS TEXT) = '' OR ru.uid = CAST($1 AS TEXT)) "
                   "AND rd.read_time >= CAST($2 AS BIGINT) "
                   "ORDER BY rd.read_time DESC, ru.id DESC";
        case Sql::CountReads:
            return "SELECT COUNT(*) FROM reads WHERE run_id = $1";
        case Sql::NthRead:
            return "SELECT id FROM reads WHERE run_id = $1 ORDER BY read_time, id "
                   "LIMIT 1 OFFSET CAST($2 AS BIGINT)";
        case Sql::Load:
            return "SELECT run_id, read_time, bench, program_version, reader_name, port, "
                   "whole_mondat, image_sha256, uid_bank, monreg_bank, mondat_bank, user_bank, "
                   "note FROM reads WHERE id = $1";
        case Sql::RunReads:
            return "SELECT rd.mondat_bank FROM reads rd JOIN runs ru ON ru.id = rd.run_id "
                   "WHERE ru.uid = $1 AND ru.start_date_word = $2 "
                   "AND rd.temp_adr_count >= $3 AND rd.touch_count >= $4";
        case Sql::Unsent:
            return "SELECT u.read_id FROM unsent u WHERE NOT EXISTS "
                   "(SELECT 1 FROM sent s WHERE s.read_id = u.read_id) ORDER BY u.read_id";
        case Sql::MarkSent:
            return "INSERT INTO sent (read_id, sent_at) VALUES ($1, $2) ON CONFLICT DO NOTHING";
        case Sql::FindRead:
            return "SELECT id, run_id FROM reads WHERE image_sha256 = $1 AND read_time = $2 "
                   "AND bench = $3";
        case Sql::FindImage:
            return "SELECT id, run_id FROM reads WHERE image_sha256 = $1 "
                   "ORDER BY read_time, id LIMIT 1";
        case Sql::RunCandidates:
            return "SELECT id, restart FROM runs WHERE uid = $1 AND start_date_word = $2 AND "
                   "log_mode = $3 "
                   "AND interval_minutes = $4 AND startup_minutes = $5 ORDER BY restart DESC";
        case Sql::LatestOfRun:
            return "SELECT read_time, uid_bank, monreg_bank, mondat_bank, user_bank "
                   "FROM reads WHERE run_id = $1 ORDER BY read_time DESC, id DESC "
                   "LIMIT 1";
        case Sql::AddRun:
            return "INSERT INTO runs (uid, start_date_word, log_mode, interval_minutes, "
                   "startup_minutes, restart, start_date) "
                   "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT DO NOTHING";
        case Sql::FindRun:
            return "SELECT id FROM runs WHERE uid = $1 AND start_date_word = $2 AND "
                   "log_mode = $3 AND interval_minutes = $4 AND startup_minutes = $5 "
                   "AND restart = $6";
        case Sql::UnsentWaiting:
            return "SELECT u.read_id FROM unsent u WHERE NOT EXISTS "
                   "(SELECT 1 FROM sent s WHERE s.read_id = u.read_id) AND NOT EXISTS "
                   "(SELECT 1 FROM set_aside a WHERE a.read_id = u.read_id) ORDER BY u.read_id";
        case Sql::UnsentReads:
            return "SELECT u.read_id, r.read_time, r.bench, ru.uid, a.reason FROM unsent u "
                   "JOIN reads r ON r.id = u.read_id JOIN runs ru ON ru.id = r.run_id "
                   "LEFT JOIN set_aside a ON a.read_id = u.read_id WHERE NOT EXISTS "
                   "(SELECT 1 FROM sent s WHERE s.read_id = u.read_id) "
                   "ORDER BY CASE WHEN a.read_id IS NULL THEN 0 ELSE 1 END, u.read_id";
        case Sql::UnsentReadsNoSpool:
            return "SELECT u.read_id, r.read_time, r.bench, ru.uid, NULL FROM unsent u "
                   "JOIN reads r ON r.id = u.read_id JOIN runs ru ON ru.id = r.run_id WHERE NOT "
                   "EXISTS "
                   "(SELECT 1 FROM sent s WHERE s.read_id = u.read_id) ORDER BY u.read_id";
        case Sql::SetAside:
            return "INSERT INTO set_aside (read_id, reason, set_at) VALUES ($1, $2, $3) "
                   "ON CONFLICT DO NOTHING";
        case Sql::ReadLabel:
            return "SELECT r.read_time, ru.uid FROM reads r JOIN runs ru ON ru.id = r.run_id "
                   "WHERE r.id = $1";
        case Sql::SpoolPresent:
            return "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'set_aside'";
        case Sql::Count:
            break;
    }
    return "";
}

}  // namespace

SqlStore::SqlStore(std::unique_ptr<Database> db) : m_db(std::move(db)) { PrepareSchema(*m_db); }

SqlStore::~SqlStore() = default;

std::unique_ptr<Statement>& SqlStore::Prepared(Sql which) {
    std::unique_ptr<Statement>& slot = m_statements[static_cast<std::size_t>(which)];
    if (!slot)
        slot = m_db->Prepare(SqlText(which));
    else
        slot->Reset();
    return slot;
}

SqlStore::Added SqlStore::Add(const monitor::TagReading& reading, const std::string& bench,
                              const std::string& programVersion, bool unsent) {
    const ImageBanks banks = BanksOf(reading);
    const std::string sha = ImageSha256(banks);
    const monitor::MonitorState& st = reading.state;
    const std::string uid = monitor::DecodeTagIdentity(reading.image).uidText;
    const std::optional<std::uint32_t> start = monitor::LoggedStartDate(reading.image, st);
    const std::int64_t startWord = start ? static_cast<std::int64_t>(*start) : kNoStartDate;
    const std::vector<monitor::TemperatureSample> samples =
        monitor::TemperatureSamples(reading.image, st, monitor::LoggedTemperatureWords(st));
    const SampleFigures figures = FiguresOf(samples);

    Added added;
    WriteTransaction tx(*m_db);
    // A dump brought in again (the same file, or a copy with another file time) is the read
    // it was: the same image already stored, whatever the time.
    std::optional<std::pair<std::int64_t, std::int64_t>> stored;
    if (reading.port.empty() && reading.readerName.empty()) stored = StoredImage(sha);
    if (!stored) stored = StoredRead(sha, reading.readTime, bench);
    if (stored) {
        added.already = true;
        added.readId = stored->first;
        added.run = stored->second;
    } else {
        added.run = RunOf(reading, uid, startWord);
    }

    auto& addRead = Prepared(Sql::AddRead);
    addRead->BindInt(1, added.run);
    addRead->BindInt(2, reading.readTime);
    addRead->BindText(3, bench);
    addRead->BindText(4, programVersion);
    addRead->BindText(5, reading.readerName);
    addRead->BindText(6, reading.port);
    addRead->BindInt(7, reading.wholeMondat ? 1 : 0);
    addRead->BindText(8, sha);
    addRead->BindBlob(9, banks.uid);
    addRead->BindBlob(10, banks.monreg);
    addRead->BindBlob(11, banks.mondat);
    addRead->BindBlob(12, banks.user);
    addRead->BindText(13, LogMode(st));
    addRead->BindInt(14, st.extSense.temperatureOn);
    addRead->BindInt(15, st.extSense.xOn);
    addRead->BindInt(16, st.extSense.yOn);
    addRead->BindInt(17, st.extSense.interruptMode);
    addRead->BindInt(18, st.timer.startupTime);
    addRead->BindInt(19, st.timer.interval);
    addRead->BindReal(20, st.temperatureHighLimit);
    addRead->BindReal(21, st.temperatureLowLimit);
    addRead->BindInt(22, st.status.tempAdrCount);
    addRead->BindInt(23, st.status.touchCount);
    addRead->BindInt(24, figures.samples);
    BindOptional(*addRead, 25, figures.minCelsius);
    BindOptional(*addRead, 26, figures.maxCelsius);
    if (reading.note.empty())
        addRead->BindNull(27);
    else
        addRead->BindText(27, reading.note);
    if (added.already) {
        // Found above by its image: nothing to insert.
    } else if (addRead->Step()) {
        added.readId = addRead->Int(0);
        addRead->Reset();  // SQLite finishes the insert at the last step
        auto& addSample = Prepared(Sql::AddSample);
        int n = 0;
        for (const monitor::TemperatureSample& s : samples) {
            addSample->Reset();
            addSample->BindInt(1, added.readId);
            addSample->BindInt(2, ++n);
            addSample->BindInt(3, s.minute);
            BindOptional(*addSample, 4, Taken(start, s.minute));
            addSample->BindInt(5, s.raw);
            addSample->BindReal(6, s.celsius);
            addSample->BindInt(7, s.maybeUnwritten ? 1 : 0);
            addSample->Step();
        }
        auto& addTouch = Prepared(Sql::AddTouch);
        n = 0;
        for (const monitor::TouchEvent& e : monitor::TouchEvents(reading.image, st)) {
            addTouch->Reset();
            addTouch->BindInt(1, added.readId);
            addTouch->BindInt(2, ++n);
            addTouch->BindInt(3, e.minute);
            BindOptional(*addTouch, 4, Taken(start, e.minute));
            addTouch->BindInt(5, e.xNormalised);
            addTouch->BindInt(6, e.yNormalised);
            addTouch->BindReal(7, e.xPf);
            addTouch->BindReal(8, e.yPf);
            addTouch->Step();
        }
    } else {
        // Another writer stored it meanwhile.
        stored = StoredRead(sha, reading.readTime, bench);
        if (!stored) throw DatabaseError("the read was not stored");
        added.already = true;
        added.readId = stored->first;
        added.run = stored->second;
    }
    if (unsent) {
        auto& mark = Prepared(Sql::MarkUnsent);
        mark->BindInt(1, added.readId);
        mark->Step();
    }
    auto& index = Prepared(Sql::ReadIndex);
    index->BindInt(1, added.readId);
    index->Step();
    added.readIndex = static_cast<int>(index->Int(0));
    index->Reset();
    tx.Commit();
    return added;
}

std::vector<RunRow> SqlStore::Runs(const RunFilter& filter) {
    auto& q = Prepared(Sql::Runs);
    std::string uid = filter.uid;
    std::transform(uid.begin(), uid.end(), uid.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    q->BindText(1, uid);
    q->BindInt(2, filter.since.value_or(std::numeric_limits<std::int64_t>::min()));
    std::vector<RunRow> rows;
    while (q->Step()) {
        RunRow row;
        row.run = q->Int(0);
        row.uid = q->Text(1);
        if (q->Int(2) != kNoStartDate) row.startDateWord = static_cast<std::uint32_t>(q->Int(2));
        row.reads = static_cast<int>(q->Int(3));
        row.lastRead = q->Int(4);
        row.samples = static_cast<int>(q->Int(5));
        if (!q->IsNull(6)) row.minCelsius = q->Real(6);
        if (!q->IsNull(7)) row.maxCelsius = q->Real(7);
        row.bench = q->Text(8);
        if (!q->IsNull(9)) row.note = q->Text(9);
        rows.push_back(std::move(row));
    }
    q->Reset();
    return rows;
}

std::optional<std::int64_t> SqlStore::FindRead(std::int64_t run, int readIndex) {
    auto& count = Prepared(Sql::CountReads);
    count->BindInt(1, run);
    count->Step();
    const std::int64_t reads = count->Int(0);
    count->Reset();
    if (readIndex == 0) readIndex = static_cast<int>(reads);
    if (readIndex < 1 || readIndex > reads) return std::nullopt;
    auto& nth = Prepared(Sql::NthRead);
    nth->BindInt(1, run);
    nth->BindInt(2, readIndex - 1);
    std::optional<std::int64_t> id;
    if (nth->Step()) id = nth->Int(0);
    nth->Reset();
    return id;
}

StoredReading SqlStore::Load(std::int64_t readId) {
    auto& q = Prepared(Sql::Load);
    q->BindInt(1, readId);
    if (!q->Step()) throw DatabaseError("no read " + std::to_string(readId));
    const ImageBanks banks{q->Blob(8), q->Blob(9), q->Blob(10), q->Blob(11)};
    std::optional<monitor::TagReading> reading = ReadingFromBanks(banks);
    if (!reading) throw DamagedRead("read " + std::to_string(readId) + " has damaged banks");
    StoredReading stored;
    stored.reading = std::move(*reading);
    stored.run = q->Int(0);
    stored.reading.readTime = q->Int(1);
    stored.bench = q->Text(2);
    stored.reading.bench = stored.bench;
    stored.programVersion = q->Text(3);
    stored.reading.readerName = q->Text(4);
    stored.reading.port = q->Text(5);
    stored.reading.wholeMondat = q->Int(6) != 0;
    stored.sha256 = q->Text(7);
    if (!q->IsNull(12)) stored.reading.note = q->Text(12);
    q->Reset();
    if (ImageSha256(banks) != stored.sha256)
        throw DamagedRead("read " + std::to_string(readId) + " does not match its SHA-256");

    auto& index = Prepared(Sql::ReadIndex);
    index->BindInt(1, readId);
    index->Step();
    stored.readIndex = static_cast<int>(index->Int(0));
    index->Reset();
    auto& count = Prepared(Sql::CountReads);
    count->BindInt(1, stored.run);
    count->Step();
    stored.readCount = static_cast<int>(count->Int(0));
    count->Reset();
    return stored;
}

bool SqlStore::HoldsLoggedWords(const monitor::TagReading& tag) {
    const monitor::MonitorState& st = tag.state;
    const std::optional<std::uint32_t> start = monitor::LoggedStartDate(tag.image, st);
    // The bytes of the logged words, as the stored MONDAT bank holds them.
    const std::string logged =
        BanksOf(tag).mondat.substr(0, static_cast<std::size_t>(monitor::LoggedMondatWords(st)) * 4);
    auto& q = Prepared(Sql::RunReads);
    q->BindText(1, monitor::DecodeTagIdentity(tag.image).uidText);
    q->BindInt(2, start ? static_cast<std::int64_t>(*start) : kNoStartDate);
    q->BindInt(3, st.status.tempAdrCount);
    q->BindInt(4, st.status.touchCount);
    bool held = false;
    while (!held && q->Step()) {
        const std::string mondat = q->Blob(0);
        held = mondat.size() >= logged.size() && mondat.compare(0, logged.size(), logged) == 0;
    }
    q->Reset();
    return held;
}

void SqlStore::PrepareSpool(bool create) {
    if (m_db->Kind() != Dialect::Sqlite) return;
    if (create) {
        m_db->Execute(
            "CREATE TABLE IF NOT EXISTS set_aside (read_id BIGINT NOT NULL PRIMARY KEY "
            "REFERENCES reads (id), reason TEXT NOT NULL, set_at BIGINT NOT NULL)");
        m_spool = true;
        return;
    }
    auto& q = Prepared(Sql::SpoolPresent);
    m_spool = q->Step() && q->Int(0) > 0;
    q->Reset();
}

std::vector<std::int64_t> SqlStore::Unsent() {
    auto& q = Prepared(m_spool ? Sql::UnsentWaiting : Sql::Unsent);
    std::vector<std::int64_t> ids;
    while (q->Step()) ids.push_back(q->Int(0));
    q->Reset();
    return ids;
}

std::vector<UnsentRead> SqlStore::UnsentReads() {
    auto& q = Prepared(m_spool ? Sql::UnsentReads : Sql::UnsentReadsNoSpool);
    std::vector<UnsentRead> reads;
    while (q->Step()) {
        UnsentRead r;
        r.readId = q->Int(0);
        r.readTime = q->Int(1);
        r.bench = q->Text(2);
        r.uid = q->Text(3);
        if (!q->IsNull(4)) r.reason = q->Text(4);
        reads.push_back(std::move(r));
    }
    q->Reset();
    return reads;
}

void SqlStore::SetAside(std::int64_t readId, const std::string& reason) {
    if (!m_spool) PrepareSpool(true);
    WriteTransaction tx(*m_db);
    auto& q = Prepared(Sql::SetAside);
    q->BindInt(1, readId);
    q->BindText(2, reason);
    q->BindInt(3, static_cast<std::int64_t>(std::time(nullptr)));
    q->Step();
    q->Reset();
    tx.Commit();
}

SetAsideRead SqlStore::Label(std::int64_t readId) {
    auto& q = Prepared(Sql::ReadLabel);
    q->BindInt(1, readId);
    SetAsideRead label;
    label.readId = readId;
    if (q->Step()) {
        label.readTime = q->Int(0);
        label.uid = q->Text(1);
    }
    q->Reset();
    return label;
}

void SqlStore::MarkSent(std::int64_t readId) {
    auto& q = Prepared(Sql::MarkSent);
    q->BindInt(1, readId);
    q->BindInt(2, static_cast<std::int64_t>(std::time(nullptr)));
    q->Step();
    q->Reset();
}

std::optional<std::pair<std::int64_t, std::int64_t>> SqlStore::StoredRead(
    const std::string& sha, std::int64_t readTime, const std::string& bench) {
    auto& q = Prepared(Sql::FindRead);
    q->BindText(1, sha);
    q->BindInt(2, readTime);
    q->BindText(3, bench);
    std::optional<std::pair<std::int64_t, std::int64_t>> found;
    if (q->Step()) found = std::make_pair(q->Int(0), q->Int(1));
    q->Reset();
    return found;
}

std::optional<std::pair<std::int64_t, std::int64_t>> SqlStore::StoredImage(const std::string& sha) {
    auto& q = Prepared(Sql::FindImage);
    q->BindText(1, sha);
    std::optional<std::pair<std::int64_t, std::int64_t>> found;
    if (q->Step()) found = std::make_pair(q->Int(0), q->Int(1));
    q->Reset();
    return found;
}

// The run a new read belongs to: of the runs with its tag, start date word, mode, interval
// and startup time, the newest whose latest read it agrees with (it extends that read, or
// that read extends it when it is the older one). None: a new run, the next restart.
std::int64_t SqlStore::RunOf(const monitor::TagReading& reading, const std::string& uid,
                             std::int64_t startWord) {
    const monitor::MonitorState& st = reading.state;
    auto& candidates = Prepared(Sql::RunCandidates);
    const auto bindKey = [&](Statement& q) {
        q.BindText(1, uid);
        q.BindInt(2, startWord);
        q.BindText(3, LogMode(st));
        q.BindInt(4, st.timer.interval);
        q.BindInt(5, st.timer.startupTime);
    };
    bindKey(*candidates);
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    while (candidates->Step()) runs.emplace_back(candidates->Int(0), candidates->Int(1));
    candidates->Reset();

    for (const auto& [run, restart] : runs) {
        auto& latest = Prepared(Sql::LatestOfRun);
        latest->BindInt(1, run);
        if (!latest->Step()) {
            latest->Reset();
            return run;  // created by another writer, its read not yet there
        }
        const std::int64_t latestTime = latest->Int(0);
        const std::optional<monitor::TagReading> last =
            ReadingFromBanks({latest->Blob(1), latest->Blob(2), latest->Blob(3), latest->Blob(4)});
        latest->Reset();
        if (!last) continue;
        if (reading.readTime >= latestTime ? Extends(*last, reading) : Extends(reading, *last))
            return run;
    }

    const std::int64_t restart = runs.empty() ? 0 : runs.front().second + 1;
    auto& addRun = Prepared(Sql::AddRun);
    bindKey(*addRun);
    addRun->BindInt(6, restart);
    BindOptional(*addRun, 7, Taken(monitor::LoggedStartDate(reading.image, st), 0));
    addRun->Step();
    addRun->Reset();
    // Benches starting one run together share it.
    auto& findRun = Prepared(Sql::FindRun);
    bindKey(*findRun);
    findRun->BindInt(6, restart);
    if (!findRun->Step()) throw DatabaseError("the run was not stored");
    const std::int64_t run = findRun->Int(0);
    findRun->Reset();
    return run;
}

}  // namespace kest::archive
