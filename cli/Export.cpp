/*
 * Turns one tag reading into its exported forms: CSV of the temperature samples and of the touch
 * events, a JSON document of the whole reading, and a run summary as text or JSON. Every date is
 * derived from the logged start date plus a sample's minute. When the tag has no start date, CSV
 * leaves the field empty, JSON writes null and the text summary writes "-". ReadingOutputRequests
 * fixes the order of the outputs, and RenderOutputs returns their bytes in that same order, so
 * bytes[i] belongs to the i-th request when OutputSet::Write pairs them.
 */
#include "cli/Export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "monitor/model/LoggedData.h"
#include "monitor/model/Report.h"
#include "monitor/ResultsOperations.h"
#include "monitor/model/RunSummary.h"
#include "monitor/TextFile.h"
#include "monitor/model/TextFormat.h"

namespace kest::cli {
namespace {

using monitor::LoggedStartDate;

// Empty when the tag holds no start date, so each caller picks its own blank; otherwise the
// sample's minute is turned into a timestamp from the start and shown as local ISO time.
std::optional<std::string> SampleDate(const std::optional<std::uint32_t>& start,
                                      std::int64_t minute) {
    if (!start) return std::nullopt;
    return IsoLocalTime(monitor::SampleTimestamp(*start, minute));
}

struct EventRow {
    monitor::TouchEvent event;
    std::string verdict;
};

// Each event is judged once here, and the result is shared by the touch CSV and the JSON. The
// verdict is "x+y" when both thresholds pass and "x" or "y" when only that one passes (x passing
// and y failing gives "x"). It is "none" when neither passes.
std::vector<EventRow> EventRows(const monitor::TagReading& d) {
    std::vector<EventRow> rows;
    for (const monitor::TouchEvent& e : monitor::TouchEvents(d.image, d.state)) {
        // The thresholds of the touch view, per event.
        const bool x = monitor::PassesXThreshold(e);
        const bool y = monitor::PassesYThreshold(e, d.state);
        rows.push_back({e, x && y ? "x+y" : x ? "x" : y ? "y" : "none"});
    }
    return rows;
}

// An absent date becomes an empty field rather than a dropped one, so every row keeps the header's
// ten or six columns.
std::string CsvDate(const std::optional<std::string>& date) { return date ? *date : ""; }

nlohmann::ordered_json JsonDate(const std::optional<std::string>& date) {
    return date ? nlohmann::ordered_json(*date) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string IsoLocalTime(std::int64_t epochSeconds) {
    // For example, "2009-07-14T10:00:00+0200" has ":" inserted two characters from the end, giving
    // "...+02:00"; text shorter than five characters is returned unchanged.
    std::string text = monitor::FormatLocalTime(epochSeconds, "%Y-%m-%dT%H:%M:%S%z");
    // strftime gives +hhmm; ISO 8601's extended form wants +hh:mm.
    if (text.size() >= 5) text.insert(text.size() - 2, ":");
    return text;
}

// Only the words LoggedTemperatureWords names are converted; rows are numbered from 1, and the
// minute is cast to long long so it matches %lld whatever type int64_t is.
std::string SamplesCsv(const monitor::TagReading& d) {
    const auto start = LoggedStartDate(d.image, d.state);
    std::string csv = "number,minute,date,raw,celsius,written\n";
    int n = 0;
    for (const auto& s :
         monitor::TemperatureSamples(d.image, d.state, monitor::LoggedTemperatureWords(d.state))) {
        csv += monitor::Printf("%d,%lld,%s,%d,%.2f,%s\n", ++n, static_cast<long long>(s.minute),
                               CsvDate(SampleDate(start, s.minute)).c_str(), s.raw, s.celsius,
                               s.maybeUnwritten ? "maybe" : "yes");
    }
    return csv;
}

// Capacitances are printed with three decimals, the counts as integers, and the verdict as
// EventRows chose it.
std::string TouchEventsCsv(const monitor::TagReading& d) {
    const auto start = LoggedStartDate(d.image, d.state);
    std::string csv =
        "number,minute,date,x_raw,y_raw,x_normalised,y_normalised,x_pf,y_pf,verdict\n";
    int n = 0;
    for (const EventRow& r : EventRows(d)) {
        csv += monitor::Printf(
            "%d,%lld,%s,%d,%d,%d,%d,%.3f,%.3f,%s\n", ++n, static_cast<long long>(r.event.minute),
            CsvDate(SampleDate(start, r.event.minute)).c_str(), r.event.xRaw, r.event.yRaw,
            r.event.xNormalised, r.event.yNormalised, r.event.xPf, r.event.yPf, r.verdict.c_str());
    }
    return csv;
}

// ordered_json keeps keys in insertion order, so the document's layout follows the order of these
// assignments; a change to that layout goes with a raise of kJsonFormatVersion.
nlohmann::ordered_json ReadJson(const monitor::TagReading& d) {
    using json = nlohmann::ordered_json;
    const monitor::MonitorState& s = d.state;
    const monitor::TagIdentity id = monitor::DecodeTagIdentity(d.image);
    const auto start = LoggedStartDate(d.image, d.state);

    json j;
    j["version"] = kJsonFormatVersion;
    j["reader"] = {{"name", d.readerName}, {"port", d.port}};
    if (!d.note.empty()) j["note"] = d.note;
    j["identity"] = {{"uid", id.uidText},
                     {"afi", id.afi},
                     {"manufacturer", id.manufacturer},
                     {"revision", id.revision},
                     {"tagVersion", id.versionFromBlock1}};
    j["status"] = {
        {"started", s.status.started},           {"active", s.status.active},
        {"outband", s.status.outband},           {"alarm", s.status.alarm},
        {"batteryError", s.status.batteryError}, {"memoryOverflow", s.status.memoryOverflow},
        {"interrupt", s.status.interruptFlag},   {"tempAdrCount", s.status.tempAdrCount},
        {"touchCount", s.status.touchCount}};
    // startDate is the timestamp of minute 0, and both start fields are null without a start date;
    // mode is derived only from the outband status flag.
    j["configuration"] = {
        {"startDate", start ? json(IsoLocalTime(monitor::SampleTimestamp(*start, 0))) : json()},
        {"startDateMinutes", start ? json(*start) : json()},
        {"mode", s.status.outband ? "outband" : "continuous"},
        {"startupTimeMinutes", s.timer.startupTime},
        {"intervalMinutes", s.timer.interval},
        {"averageExponent", s.area.av},
        {"alarmCount", s.area.alarmCount},
        {"touchArea", s.area.a},
        {"u", s.area.u},
        {"temperatureOn", s.extSense.temperatureOn},
        {"xOn", s.extSense.xOn},
        {"yOn", s.extSense.yOn},
        {"interruptMode", s.extSense.interruptMode},
        {"touchOnly", s.extSense.touchOnly},
        {"highLimitCelsius", s.temperatureHighLimit},
        {"lowLimitCelsius", s.temperatureLowLimit}};
    j["calibration"] = {{"calX", s.calX},
                        {"calY", s.calY},
                        {"slopeCelsiusPerStep", s.temperature.slope},
                        {"offsetCelsius", s.temperature.offset}};

    json samples = json::array();
    int n = 0;
    for (const auto& t :
         monitor::TemperatureSamples(d.image, d.state, monitor::LoggedTemperatureWords(d.state))) {
        json sample{{"number", ++n},
                    {"minute", t.minute},
                    {"date", JsonDate(SampleDate(start, t.minute))},
                    {"raw", t.raw},
                    {"celsius", t.celsius}};
        // Unlike the CSV's always-present written column, this key appears only on samples that
        // may be unwritten, so readers must treat its absence as false.
        if (t.maybeUnwritten) sample["maybe_unwritten"] = true;
        samples.push_back(sample);
    }
    j["samples"] = samples;

    json events = json::array();
    // The counter is reset so touch events are numbered from 1 independently of the samples.
    n = 0;
    for (const EventRow& r : EventRows(d)) {
        events.push_back({{"number", ++n},
                          {"minute", r.event.minute},
                          {"date", JsonDate(SampleDate(start, r.event.minute))},
                          {"xRaw", r.event.xRaw},
                          {"yRaw", r.event.yRaw},
                          {"xNormalised", r.event.xNormalised},
                          {"yNormalised", r.event.yNormalised},
                          {"xPf", r.event.xPf},
                          {"yPf", r.event.yPf},
                          {"verdict", r.verdict}});
    }
    j["touchEvents"] = events;

    // The overall touched flags come from EvaluateTouches, not from the per-event verdicts above,
    // so they can differ from any single event's row.
    const monitor::TouchVerdict verdict = monitor::EvaluateTouches(d.image, d.state);
    j["touched"] = {{"x", verdict.x.touched}, {"y", verdict.y.touched}};
    // SummaryJson runs SummariseRun again on the same reading, so the summary and the full arrays
    // describe the same data.
    j["summary"] = SummaryJson(d);
    return j;
}

namespace {

std::string DateOf(const std::optional<std::uint32_t>& start, std::int64_t minute) {
    return start ? IsoLocalTime(monitor::SampleTimestamp(*start, minute)) : "-";
}

nlohmann::ordered_json SampleJson(const std::optional<std::uint32_t>& start,
                                  const std::optional<monitor::TemperatureSample>& sample) {
    // A missing sample (for instance the minimum of a run with no counted samples) becomes JSON
    // null rather than an omitted key.
    if (!sample) return nullptr;
    return {{"minute", sample->minute},
            {"date", JsonDate(SampleDate(start, sample->minute))},
            {"celsius", sample->celsius}};
}

nlohmann::ordered_json VerdictJson(const std::optional<std::uint32_t>& start,
                                   const monitor::SensorVerdict& verdict,
                                   const std::vector<monitor::TouchEvent>& events) {
    nlohmann::ordered_json j{{"touched", verdict.touched}};
    // The minute is looked up by index in `events`, which must be the summary's own touchEvents
    // for the index to be meaningful; an untouched sensor, or one without an event, yields only
    // {"touched": false} or {"touched": true}.
    if (verdict.touched && verdict.event) {
        const std::int64_t minute = events[*verdict.event].minute;
        j["minute"] = minute;
        j["date"] = JsonDate(SampleDate(start, minute));
    }
    return j;
}

}  // namespace

std::string SummaryText(const monitor::TagReading& reading) {
    const monitor::RunSummary s = monitor::SummariseRun(reading);
    // Counted() is the figure shown, and the maybe-unwritten samples are reported only as a
    // parenthetical when there are any.
    std::string text = monitor::Printf("samples: %d", s.Counted());
    if (s.maybeUnwritten > 0)
        text += monitor::Printf(" (%d more that may be unwritten memory, left out below)",
                                s.maybeUnwritten);
    text += "\n";
    auto sampleLine = [&](const char* what, const std::optional<monitor::TemperatureSample>& t) {
        if (!t) return;
        // The literal is split after the UTF-8 degree sign because a following "C" would otherwise
        // be read as another hex digit of the \xB0 escape.
        text += monitor::Printf(
            "%s: %.2f \xC2\xB0"
            "C at %s (minute %lld)\n",
            what, t->celsius, DateOf(s.startDate, t->minute).c_str(),
            static_cast<long long>(t->minute));
    };
    // last is dereferenced whenever first is set, so the summary must set both together.
    if (s.first) {
        text += "first: " + DateOf(s.startDate, s.first->minute) + "\n";
        text += "last: " + DateOf(s.startDate, s.last->minute) + "\n";
    }
    sampleLine("minimum", s.minimum);
    sampleLine("maximum", s.maximum);
    if (s.meanCelsius) {
        // With limits the label names what the mean covers, using MeanOf; in continuous mode it is
        // just "mean".
        const std::string what =
            s.limits ? std::string("mean of the ") + monitor::MeanOf(s) : "mean";
        text += monitor::Printf(
            "%s: %.2f \xC2\xB0"
            "C\n",
            what.c_str(), *s.meanCelsius);
    }
    if (s.limits) {
        text += monitor::Printf(
            "above the high limit (%.1f \xC2\xB0"
            "C): %d\n",
            s.limits->high, s.limits->above);
        text += monitor::Printf(
            "below the low limit (%.1f \xC2\xB0"
            "C): %d\n",
            s.limits->low, s.limits->below);
    } else {
        text += "limits: none in continuous mode\n";
    }
    // The count includes every decoded event, whatever its threshold verdict.
    text += monitor::Printf("touch events: %d\n", static_cast<int>(s.touchEvents.size()));
    auto verdictLine = [&](const char* sensor, const monitor::SensorVerdict& v) {
        if (v.touched && v.event)
            text += std::string(sensor) + ": touched at " +
                    DateOf(s.startDate, s.touchEvents[*v.event].minute) + "\n";
        else
            text += std::string(sensor) + ": not touched\n";
    };
    verdictLine("x", s.touched.x);
    verdictLine("y", s.touched.y);
    return text;
}

nlohmann::ordered_json SummaryJson(const monitor::TagReading& reading) {
    const monitor::RunSummary s = monitor::SummariseRun(reading);
    nlohmann::ordered_json j;
    // Every key is always written, null where the text form prints nothing, so JSON readers can
    // rely on a fixed set of keys.
    j["samples"] = s.Counted();
    j["maybeUnwritten"] = s.maybeUnwritten;
    j["first"] = SampleJson(s.startDate, s.first);
    j["last"] = SampleJson(s.startDate, s.last);
    j["minimum"] = SampleJson(s.startDate, s.minimum);
    j["maximum"] = SampleJson(s.startDate, s.maximum);
    j["meanCelsius"] = s.meanCelsius ? nlohmann::ordered_json(*s.meanCelsius) : nullptr;
    j["meanOf"] = monitor::MeanOf(s);
    if (s.limits)
        j["limits"] = {{"highCelsius", s.limits->high},
                       {"lowCelsius", s.limits->low},
                       {"above", s.limits->above},
                       {"below", s.limits->below}};
    else
        j["limits"] = nullptr;
    j["touchEvents"] = s.touchEvents.size();
    j["touched"] = {{"x", VerdictJson(s.startDate, s.touched.x, s.touchEvents)},
                    {"y", VerdictJson(s.startDate, s.touched.y, s.touchEvents)}};
    return j;
}

std::vector<OutputRequest> ReadingOutputRequests(const std::string& report, const std::string& dump,
                                                 const std::string& csv,
                                                 const std::string& touchCsv,
                                                 const std::string& json) {
    std::vector<OutputRequest> requests;
    for (const auto& [option, path] :
         {std::pair<const char*, const std::string&>{"--report", report},
          {"--dump", dump},
          {"--csv", csv},
          {"--touch-csv", touchCsv},
          {"--json", json}})
        if (!path.empty()) requests.push_back({option, path});
    return requests;
}

std::vector<std::string> RenderOutputs(const std::vector<OutputRequest>& requests,
                                       const monitor::TagReading& reading) {
    std::vector<std::string> bytes;
    for (const OutputRequest& request : requests) {
        // Any option other than the four named ones falls through to JSON, which is indented by
        // two and ended with a newline.
        if (request.option == "--report")
            bytes.push_back(monitor::SavedReport(reading, reading.readTime));
        else if (request.option == "--dump")
            bytes.push_back(monitor::BuildMemoryDump(reading));
        else if (request.option == "--csv")
            bytes.push_back(SamplesCsv(reading));
        else if (request.option == "--touch-csv")
            bytes.push_back(TouchEventsCsv(reading));
        else
            bytes.push_back(ReadJson(reading).dump(2) + "\n");
    }
    return bytes;
}

}  // namespace kest::cli
