// kestsim_session: a small host for demos. Connects to a reader on COM<n> with the program's
// reader object, runs the steps named on the command line through the program's own monitor
// sequences, and disconnects; it prints the console lines the program would show, the status
// line as the sequences change it, and what it decodes from the tag.
//
//   kestsim_session COM3 inventory calibrate start 0 10
//   kestsim_session COM3 stop readback
//
// Steps: inventory | calibrate | start <startup minutes> <interval minutes> [outband] |
// stop [outband] | readback | send <command text>
//
// The sequences wait as the program does (real seconds), so a calibration takes some ten seconds.
#include <kestlib/KestLib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "monitor/Calibration.h"
#include "monitor/ConfigPage.h"
#include "monitor/Inventory.h"
#include "monitor/LoggedData.h"
#include "monitor/MonitorControl.h"
#include "monitor/ResultsOperations.h"
#include "reader/CReader.h"

namespace {

using namespace kest::monitor;
using kest::reader::CReader;

// Prints every console line as it comes.
class PrintingConsole : public kest::reader::ConsoleSink {
public:
    void Log(const char* line) override { std::fputs(line, stdout); }
};

// The pages as text: status-line changes and inventory results are printed, fields, check
// boxes and the log mode are kept in memory, and file questions are answered with "no".
class TextView : public MonitorView, public ResultsView {
public:
    void SetMonitorStatus(const std::string& text) override {
        if (!text.empty() && text != m_status) std::printf("# status: %s\n", text.c_str());
        m_status = text;
    }
    std::string GetMonitorStatus() const override { return m_status; }
    void Repaint() override {}
    void SetMonitorGaugeRange(int) override {}
    void SetMonitorGauge(int) override {}
    std::string GetFieldText(ConfigField field) const override {
        return m_fields[static_cast<std::size_t>(field)];
    }
    void SetFieldText(ConfigField field, const std::string& text) override {
        m_fields[static_cast<std::size_t>(field)] = text;
    }
    void SetFieldEditable(ConfigField, bool) override {}
    bool IsTouchSensorsChecked() const override { return m_touch; }
    void SetTouchSensorsChecked(bool checked) override { m_touch = checked; }
    bool IsTemperatureChecked() const override { return m_temperature; }
    void SetTemperatureChecked(bool checked) override { m_temperature = checked; }
    LogMode GetLogMode() const override { return m_logMode; }
    void SetLogMode(LogMode mode) override { m_logMode = mode; }

    void SetInventoryText(InventoryField field, const std::string& text) override {
        static const char* const kNames[] = {"UID", "AFI", "DSFID"};
        if (!text.empty())
            std::printf("# inventory %s: %s\n", kNames[static_cast<int>(field)], text.c_str());
    }
    void SetInventoryIcon(InventoryIcon) override {}
    void SetInventoryGaugeRange(int) override {}
    void SetInventoryGauge(int) override {}
    void ClearGraph() override {}

    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    void ShowError(const std::string& caption, const std::string& text) override {
        std::printf("# error: %s: %s\n", caption.c_str(), text.c_str());
    }
    std::optional<std::string> ChooseFileToSave(const FileRequest&) override { return {}; }
    std::optional<std::string> ChooseFileToOpen(const FileRequest&) override { return {}; }

    void SetResultsGaugeRange(int) override {}
    void SetResultsGauge(int) override {}
    void SetReportText(const std::string&) override {}
    void SetGraphStartDate(const std::string&) override {}
    void AddGraphCurve(const GraphCurve&) override {}
    void SetTouchStartDate(const std::string&) override {}
    void ShowTouchSensor(TouchSensor, const TouchIndicator&) override {}

private:
    std::string m_status;
    std::array<std::string, kConfigFieldCount> m_fields{"0", "1", "30.0", "10.0", "0", "20"};
    bool m_touch = false;
    bool m_temperature = false;
    LogMode m_logMode = LogMode::Continuous;
};

class Session {
public:
    Session(CReader& reader, bool connected)
        : m_session{reader, m_image, m_state, m_view, connected, {}, {}} {
        // No delay and no clock given: the sequences sleep for real and date with the
        // current time.
    }

    bool Inventory() {
        std::puts("# tag inventory");
        return Ended(RunInventory(m_session));
    }

    bool Calibrate() {
        std::puts("# calibrate the touch sensors");
        const bool ok = Ended(RunCalibration(m_session));
        std::printf("# CalX %d, CalY %d\n", m_state.calX, m_state.calY);
        return ok;
    }

    // The page as the demo fills it: startup time, interval and log mode from the step,
    // temperature and touch sensors on, the other fields at the program's start values
    // (limits 10..30 C).
    bool Start(int startupTime, int interval, bool outband) {
        std::printf("# start monitoring every %d minutes%s\n", interval,
                    outband ? ", outband" : "");
        m_view.SetFieldText(ConfigField::StartupTime, std::to_string(startupTime));
        m_view.SetFieldText(ConfigField::LogInterval, std::to_string(interval));
        m_view.SetLogMode(outband ? LogMode::Outband : LogMode::Continuous);
        m_view.SetTemperatureChecked(true);
        m_view.SetTouchSensorsChecked(true);
        return Ended(StartMonitor(m_session));
    }

    bool Stop(bool outband) {
        std::puts("# stop");
        m_view.SetLogMode(outband ? LogMode::Outband : LogMode::Continuous);
        return Ended(StopMonitor(m_session));
    }

    // Reads the whole tag as "Read Monitor Data" does (without the dump) and prints what
    // it logged.
    bool Readback() {
        std::puts("# read back");
        ResultsSession results{m_session, m_view,
                               [this] { UpdateConfigControls(m_view, m_state); }};
        if (ReadAllBanks(results, false) < 0) return false;
        PrintLog();
        return true;
    }

    bool Send(const std::string& command) {
        CReader& reader = m_session.reader;
        return reader.Request(command.c_str(), static_cast<int>(command.size())) == KESTLIB_OK &&
               reader.HasResponse() && reader.GetResponse().rfind('A', 0) == 0;
    }

private:
    static bool Ended(Outcome outcome) { return outcome == Outcome::Completed; }

    void PrintLog() const {
        const StatusFields& status = m_state.status;
        const std::optional<std::uint32_t> startDate = LoggedStartDate(m_image, m_state);
        auto date = [&](std::int64_t minute) {
            return FormatSampleDate(startDate, minute, "%Y-%m-%d %H:%M");
        };
        std::printf(
            "\nUID %s  status %08X: %s%s%s%s%s\n", DecodeTagIdentity(m_image).uidText.c_str(),
            static_cast<unsigned>(m_image.Register(TagBlock::kStatus)),
            status.started ? "started" : "stopped", status.outband ? ", outband" : ", continuous",
            status.alarm ? ", alarm" : "", status.memoryOverflow ? ", memory overflow" : "",
            status.batteryError ? ", battery error" : "");
        std::printf("start %s, startup %d min, interval %d min, TempAdrCount %d, TouchCount %d\n",
                    date(0).c_str(), m_state.timer.startupTime, m_state.timer.interval,
                    status.tempAdrCount, status.touchCount);

        const std::vector<TouchEvent> touches = TouchEvents(m_image, m_state);
        for (std::size_t j = 0; j < touches.size(); ++j)
            std::printf("touch %zu: minute %lld (%s), X %+.3f pF, Y %+.3f pF\n", j,
                        static_cast<long long>(touches[j].minute), date(touches[j].minute).c_str(),
                        touches[j].xPf, touches[j].yPf);

        // Only the temperature words inside the MONDAT bank were read.
        const int words =
            std::min(status.tempAdrCount, std::max(0, m_state.mondatSize - m_state.area.a));
        for (const TemperatureSample& sample : TemperatureSamples(m_image, m_state, words))
            std::printf("sample minute %4lld (%s): %6.1f C\n",
                        static_cast<long long>(sample.minute), date(sample.minute).c_str(),
                        sample.celsius);
    }

    TagMemoryImage m_image;
    MonitorState m_state;
    TextView m_view;
    MonitorSession m_session;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: kestsim_session COMn <step>...\n"
                 "       kestsim_session <IPv4 address> send <command> [send <command>...]\n"
                 "steps: inventory | calibrate | start <startup> <interval> [outband] | "
                 "stop [outband] | readback | send <command>\n");
    return 2;
}

using Step = std::function<bool(Session&)>;

// The steps named from argv[first] on; false when one is unknown or lacks its arguments.
bool ParseSteps(int argc, char** argv, int first, std::vector<Step>& steps) {
    auto outbandAt = [&](int i) { return i < argc && std::string(argv[i]) == "outband"; };
    for (int i = first; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "inventory") {
            steps.push_back([](Session& s) { return s.Inventory(); });
        } else if (name == "calibrate") {
            steps.push_back([](Session& s) { return s.Calibrate(); });
        } else if (name == "start" && i + 2 < argc) {
            const int startup = std::atoi(argv[i + 1]);
            const int interval = std::atoi(argv[i + 2]);
            i += 2;
            const bool outband = outbandAt(i + 1);
            if (outband) ++i;
            steps.push_back([=](Session& s) { return s.Start(startup, interval, outband); });
        } else if (name == "stop") {
            const bool outband = outbandAt(i + 1);
            if (outband) ++i;
            steps.push_back([=](Session& s) { return s.Stop(outband); });
        } else if (name == "readback") {
            steps.push_back([](Session& s) { return s.Readback(); });
        } else if (name == "send" && i + 1 < argc) {
            const std::string command = argv[++i];
            steps.push_back([=](Session& s) { return s.Send(command); });
        } else {
            std::fprintf(stderr, "kestsim_session: unknown step '%s'\n", name.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

// A reader behind a network module: the program's reader object speaks COM ports only, so the
// commands go straight through KestLib, each line as the console would show it.
int SendOverLan(const std::string& address, int argc, char** argv) {
    for (int i = 2; i < argc; i += 2)
        if (std::string(argv[i]) != "send" || i + 1 >= argc) return Usage();
    if (openPort(address.c_str()) != KESTLIB_OK) {
        std::fprintf(stderr, "kestsim_session: %s did not open: %s\n", address.c_str(), errtxt);
        return 1;
    }
    int rc = 0;
    for (int i = 3; i < argc; i += 2) {
        const std::string command = argv[i];
        char response[1024];
        int length = sizeof response;
        const int status = request(address.c_str(), command.c_str(),
                                   static_cast<int>(command.size()), response, &length);
        std::printf("TX >> %s\n", command.c_str());
        const std::string text = status == KESTLIB_OK ? std::string(response, length) : "";
        std::printf("RX << %s   [%d %s]\n",
                    CReader::RenderControlChars(text.data(), text.size()).c_str(), status, errtxt);
        if (status != KESTLIB_OK) rc = 1;
    }
    closePort(address.c_str());
    return rc;
}

bool IsDottedAddress(const std::string& name) {
    unsigned a, b, c, d;
    char end;
    return std::sscanf(name.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &end) == 4;
}

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string port = argv[1];
    if (IsDottedAddress(port)) return SendOverLan(port, argc, argv);
    if (port.size() < 4 || port.compare(0, 3, "COM") != 0 ||
        port.find_first_not_of("0123456789", 3) != std::string::npos)
        return Usage();
    std::vector<Step> steps;
    if (!ParseSteps(argc, argv, 2, steps)) return Usage();

    PrintingConsole console;
    CReader reader(&console);
    std::puts("# connect: identify the reader and configure it");
    if (!reader.Scan(static_cast<unsigned>(std::strtoul(port.c_str() + 3, nullptr, 10)))) {
        std::fprintf(stderr, "kestsim_session: no reader answered on %s\n", port.c_str());
        return 1;
    }
    int rc = 0;
    {
        Session session(reader, true);
        for (const Step& step : steps)
            if (!step(session)) rc = 1;
    }
    reader.Disconnect();
    return rc;
}
