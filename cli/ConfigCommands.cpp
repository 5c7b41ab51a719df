#include "cli/ConfigCommands.h"

#include <nlohmann/json.hpp>

#include "cli/Export.h"

#include <cstdio>
#include <cstring>

#include "monitor/Calibration.h"
#include "monitor/ConfigPage.h"
#include "monitor/Inventory.h"
#include "monitor/MonitorControl.h"
#include "monitor/PresetFile.h"
#include "monitor/Presets.h"
#include "monitor/TextFormat.h"

namespace kest::cli {
namespace {

int StatusOf(monitor::Outcome outcome) {
    switch (outcome) {
        case monitor::Outcome::Completed:
            return kExitOk;
        case monitor::Outcome::NotConnected:
            return kExitNoReader;
        case monitor::Outcome::Failed:
        case monitor::Outcome::Cancelled:
            break;
    }
    return kExitTagError;
}

// The result line on standard output (or the JSON object), the message on failure.
int Finish(const Options& options, Bench& bench, const char* command, monitor::Outcome outcome,
           nlohmann::ordered_json extra = {}) {
    const int status = StatusOf(outcome);
    const std::string line = bench.View().GetMonitorStatus();
    if (status != kExitOk) return Fail(status, line.empty() ? "failed" : line);
    if (options.json) {
        nlohmann::ordered_json j{
            {"version", kJsonFormatVersion}, {"command", command}, {"status", line}};
        for (auto& [key, value] : extra.items()) j[key] = value;
        std::printf("%s\n", j.dump(2).c_str());
    } else if (!options.quiet && !line.empty()) {
        std::printf("%s\n", line.c_str());
    }
    return kExitOk;
}

}  // namespace

int Inventory(const Options& options) {
    Bench bench(options);
    if (!bench.Connect()) return Fail(kExitNoReader, monitor::kNoReaderText);
    const monitor::Outcome outcome = monitor::RunInventory(bench.Session());
    TextView& v = bench.View();
    using monitor::InventoryField;
    const std::string uid = v.inventory[static_cast<int>(InventoryField::Uid)];
    if (outcome != monitor::Outcome::Completed) return Fail(StatusOf(outcome), uid);
    const std::string afi = v.inventory[static_cast<int>(InventoryField::Afi)];
    const std::string dsfid = v.inventory[static_cast<int>(InventoryField::Dsfid)];
    if (options.json) {
        nlohmann::ordered_json j{
            {"version", kJsonFormatVersion}, {"uid", uid}, {"afi", afi}, {"dsfid", dsfid}};
        std::printf("%s\n", j.dump(2).c_str());
    } else if (!options.quiet) {
        std::printf("UID %s\nAFI %s\nDSFID %s\n", uid.c_str(), afi.c_str(), dsfid.c_str());
    }
    return kExitOk;
}

int ReaderDefault(const Options& options) {
    Bench bench(options);
    if (!bench.Connect()) return Fail(kExitNoReader, monitor::kNoReaderText);
    const monitor::Outcome outcome = monitor::RunReaderDefault(bench.Session());
    const std::string text = bench.View().inventory[static_cast<int>(monitor::InventoryField::Uid)];
    if (outcome != monitor::Outcome::Completed) return Fail(StatusOf(outcome), text);
    if (options.json)
        std::printf("%s\n",
                    nlohmann::ordered_json{{"version", kJsonFormatVersion}, {"status", text}}
                        .dump(2)
                        .c_str());
    else if (!options.quiet)
        std::printf("%s\n", text.c_str());
    return kExitOk;
}

int Status(const Options& options) {
    Bench bench(options);
    if (!bench.Connect()) return Fail(kExitNoReader, monitor::kNoReaderText);
    const monitor::Outcome outcome = monitor::GetMonitorStatus(bench.Session());
    const monitor::StatusFields& s = bench.State().status;
    return Finish(options, bench, "status", outcome,
                  {{"started", s.started},
                   {"active", s.active},
                   {"outband", s.outband},
                   {"alarm", s.alarm},
                   {"batteryError", s.batteryError},
                   {"memoryOverflow", s.memoryOverflow},
                   {"tempAdrCount", s.tempAdrCount},
                   {"touchCount", s.touchCount}});
}

int Start(const Options& options) {
    Bench bench(options);
    TextView& view = bench.View();
    using monitor::ConfigField;
    // The page as a missing preset leaves it, then the preset file, then the options.
    const monitor::PresetValues defaults;
    view.SetFieldText(ConfigField::StartupTime, std::to_string(defaults.startupTime));
    view.SetFieldText(ConfigField::LogInterval, std::to_string(defaults.logInterval));
    view.SetFieldText(ConfigField::LimitHigh, monitor::Printf("%.1f", defaults.limitHigh));
    view.SetFieldText(ConfigField::LimitLow, monitor::Printf("%.1f", defaults.limitLow));
    view.SetFieldText(ConfigField::Average, std::to_string(defaults.average));
    view.SetFieldText(ConfigField::AlarmCount, std::to_string(defaults.alarmCount));
    view.SetTemperatureChecked(defaults.temperature);
    view.SetTouchSensorsChecked(defaults.touchSensors);
    view.SetLogMode(defaults.outband ? monitor::LogMode::Outband : monitor::LogMode::Continuous);
    if (!options.start.preset.empty()) {
        // The window loads whatever it can from any file; a script gets told instead.
        const std::optional<std::string> text = monitor::ReadPresetFileText(options.start.preset);
        if (!text)
            return Fail(kExitBadArguments,
                        "not a readable preset file of at most 16 MiB: " + options.start.preset);
        if (text->find('\0') != std::string::npos)
            return Fail(kExitBadArguments, "not a text file: " + options.start.preset);
        view.openPath = options.start.preset;
        std::string remembered;
        monitor::LoadPreset(bench.Session(), remembered);
    }
    const StartOptions& o = options.start;
    if (o.startup) view.SetFieldText(ConfigField::StartupTime, std::to_string(*o.startup));
    if (o.interval) view.SetFieldText(ConfigField::LogInterval, std::to_string(*o.interval));
    if (o.high) view.SetFieldText(ConfigField::LimitHigh, monitor::Printf("%.1f", *o.high));
    if (o.low) view.SetFieldText(ConfigField::LimitLow, monitor::Printf("%.1f", *o.low));
    if (o.average) view.SetFieldText(ConfigField::Average, std::to_string(*o.average));
    if (o.alarmCount) view.SetFieldText(ConfigField::AlarmCount, std::to_string(*o.alarmCount));
    if (o.temperature) view.SetTemperatureChecked(*o.temperature);
    if (o.touch) view.SetTouchSensorsChecked(*o.touch);
    if (o.outband)
        view.SetLogMode(*o.outband ? monitor::LogMode::Outband : monitor::LogMode::Continuous);
    // The page's rules: one of the two sensors stays on, the interval of a touch-only run.
    monitor::UpdateConfigControls(view, bench.State());
    // The page greys the limits outside an outband temperature log, and the start skips them.
    const bool limitsUsed =
        view.IsTemperatureChecked() && view.GetLogMode() == monitor::LogMode::Outband;
    if ((o.high || o.low) && !limitsUsed && !options.quiet)
        std::fprintf(stderr, "note: --high and --low are written in outband mode only\n");

    if (!bench.Connect()) return Fail(kExitNoReader, monitor::kNoReaderText);
    return Finish(options, bench, "start", monitor::StartMonitor(bench.Session()));
}

int Stop(const Options& options) {
    Bench bench(options);
    if (!bench.Connect()) return Fail(kExitNoReader, monitor::kNoReaderText);
    // The stop command of the mode the tag logs in, as the page shows it after a status.
    monitor::Outcome outcome = monitor::GetMonitorStatus(bench.Session());
    if (outcome != monitor::Outcome::Completed) return Finish(options, bench, "stop", outcome);
    bench.View().SetLogMode(bench.State().status.outband ? monitor::LogMode::Outband
                                                         : monitor::LogMode::Continuous);
    return Finish(options, bench, "stop", monitor::StopMonitor(bench.Session()));
}

int Calibrate(const Options& options) {
    Bench bench(options);
    if (!bench.Connect()) return Fail(kExitNoReader, monitor::kNoReaderText);
    const monitor::Outcome outcome = monitor::RunCalibration(bench.Session());
    return Finish(options, bench, "calibrate", outcome,
                  {{"calX", bench.State().calX}, {"calY", bench.State().calY}});
}

}  // namespace kest::cli
