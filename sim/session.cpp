// kestsim_session: a small host for demos. Connects to a reader on COM<n> with the program's
// reader object, runs the steps named on the command line, and disconnects; it prints the
// console lines the program would show, and what it decodes from the tag.
//
//   kestsim_session COM3 inventory calibrate start 0 10
//   kestsim_session COM3 stop readback
//
// Steps: inventory | calibrate | start <startup minutes> <interval minutes> [outband] |
// stop [outband] | readback | send <command text>
//
// Register words are built and read by the memory map's encoders and decoders. Calibration and
// start are the demo's own short forms of the program's sequences.
#include <kestlib/KestLib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "monitor/MonitorState.h"
#include "reader/CReader.h"

namespace {

using namespace kest::monitor;
using kest::reader::CReader;

// Prints every console line as it comes.
class PrintingConsole : public kest::reader::ConsoleSink {
public:
    void Log(const char* line) override { std::fputs(line, stdout); }
};

class Session {
public:
    explicit Session(CReader& reader) : m_reader(reader) {}

    bool Inventory() {
        std::puts("# tag inventory");
        std::string text;
        return m_reader.TagInventory(text) == 0;
    }

    // The compensate-calibrate-read loop that brings both sensor readings into 2048 +- 180
    // (steps of 0.18 pF; 2 pF while saturated), leaving the tag stopped with status 0.
    bool Calibrate() {
        std::puts("# calibrate the touch sensors");
        CpnFields cpn = DecodeCpnWord(kCpnResetWord);
        ExtSenseFields flags;
        flags.xOn = flags.yOn = flags.xDifferential = flags.yDifferential = true;
        flags.interruptTimer = 10;
        if (!ReadMonreg() || !Command(IcMfg::StopArgument(false)) ||
            !Write(TagBlock::kCpn, EncodeCpnWord(cpn)) ||
            !Write(TagBlock::kExtSenseFlags,
                   EncodeExtSenseFlagsWord(flags, m_image.Register(TagBlock::kExtSenseFlags))) ||
            !Measure(cpn))
            return false;
        for (int pass = 0; pass < 12 && !(InBand(m_state.calX) && InBand(m_state.calY)); ++pass) {
            Trim(m_state.calX, cpn.positiveX, cpn.negativeX);
            Trim(m_state.calY, cpn.positiveY, cpn.negativeY);
            if (!Write(TagBlock::kCpn, EncodeCpnWord(cpn)) || !Measure(cpn)) return false;
        }
        const bool converged = InBand(m_state.calX) && InBand(m_state.calY);
        if (!Command(IcMfg::StopArgument(false)) || !Write(TagBlock::kStatus, 0)) return false;
        std::printf("# calibration %s: CalX %d, CalY %d\n", converged ? "done" : "did not converge",
                    m_state.calX, m_state.calY);
        return converged;
    }

    // Configures the monitor as the program does with its start values (interrupt area 10,
    // alarm count 20, AV 0, touch limits around CalX/CalY, temperature and touch sensors on,
    // limits 10..30 C for an outband run), stamps the start date and starts.
    bool Start(int startupTime, int interval, bool outband) {
        std::printf(
            "# start: registers as the program writes them, start date, start command (every %d "
            "minutes%s)\n",
            interval, outband ? ", outband" : "");
        if (!ReadMonreg()) return false;
        const CalibrationConstants cal =
            DecodeCalibrationWord(m_image.Register(TagBlock::kCalibrationConstant));
        if (outband) {
            // The limits are written as raw steps of the tag's own temperature scale.
            if (!ReadUid()) return false;
            const TemperatureScale scale =
                TemperatureScaleFromUidWord(m_image.UidWord(TagBlock::kUidTemperature));
            if (!Write(TagBlock::kTemperatureLimit,
                       EncodeTemperatureLimitWord(TemperatureCelsiusToRaw(30.0, scale),
                                                  TemperatureCelsiusToRaw(10.0, scale),
                                                  m_image.Register(TagBlock::kTemperatureLimit))))
                return false;
        }
        ExtSenseFields flags;
        flags.temperatureOn = flags.xOn = flags.yOn = flags.interruptMode = true;
        flags.xDifferential = flags.yDifferential = true;
        flags.interruptTimer = 10;
        return Write(TagBlock::kArea, EncodeAreaWord(kStartInterruptArea, StartAlarmCount(20), 0,
                                                     TagBlock::kStandardU)) &&
               Write(TagBlock::kTimer, EncodeTimerWord(startupTime, interval)) &&
               Write(TagBlock::kXLimit, EncodeCapacitanceLimitWord(
                                            CapacitancePfToRaw(kDefaultXHighLimitPf, cal.calX),
                                            CapacitancePfToRaw(kDefaultXLowLimitPf, cal.calX))) &&
               Write(TagBlock::kYLimit, EncodeCapacitanceLimitWord(
                                            CapacitancePfToRaw(kDefaultYHighLimitPf, cal.calY),
                                            CapacitancePfToRaw(kDefaultYLowLimitPf, cal.calY))) &&
               Write(TagBlock::kXNormalisation, kDefaultNormalisationWord) &&
               Write(TagBlock::kYNormalisation, kDefaultNormalisationWord) &&
               Write(TagBlock::kExtSenseFlags,
                     EncodeExtSenseFlagsWord(flags, m_image.Register(TagBlock::kExtSenseFlags))) &&
               Write(TagBlock::kStartDate, CurrentStartDate()) &&
               Command(IcMfg::StartArgument(outband)) && ReadMonreg();
    }

    bool Stop(bool outband) {
        std::puts("# stop");
        return Command(IcMfg::StopArgument(outband));
    }

    // Reads the UID and MONREG banks, MONDAT and the start date, and prints what the tag logged.
    bool Readback() {
        std::puts("# read back");
        m_image.Clear();
        if (!ReadUid() || !ReadMonreg()) return false;
        DecodeMonitorState(m_image, m_reader.GetLinkState(), m_state);
        const int userSize = m_state.userSize;
        if (m_reader.ReadBlocks(m_image.mondat.data(), TagBlock::kMondatFirst,
                                m_state.mondatSize) != 0)
            return false;
        if (userSize > 0 &&
            m_reader.ReadBlocks(&m_image.user[static_cast<std::size_t>(userSize - 1)],
                                TagBlock::kStartDate, 1) != 0)
            return false;
        PrintLog(m_image.StartDate(userSize).value_or(0));
        return true;
    }

    bool Send(const std::string& command) {
        return m_reader.Request(command.c_str(), static_cast<int>(command.size())) == KESTLIB_OK &&
               m_reader.HasResponse() && m_reader.GetResponse().rfind('A', 0) == 0;
    }

private:
    static bool InBand(int reading) { return reading >= 2048 - 180 && reading <= 2048 + 180; }

    // Out of the band: 2 pF towards the middle while saturated, else the distance to 2048.
    static void Trim(int reading, Compensation& positive, Compensation& negative) {
        if (InBand(reading)) return;
        if (reading == kCapacitanceRawMax)
            positive.pf += 2.0;
        else if (reading == 0)
            negative.pf += 2.0;
        else if (reading > 2047)
            positive.pf += (reading - 2048) / 1000.0;
        else
            negative.pf += (2048 - reading) / 1000.0;
        positive.step = CpnPfToStep(positive.pf);
        negative.step = CpnPfToStep(negative.pf);
    }

    bool Measure(const CpnFields& cpn) {
        if (!Command(IcMfg::kCalibrateArgument) || !ReadMonreg()) return false;
        DecodeCalibrationConstants(m_image, m_state);
        std::printf("# CPN %08X: X %d, Y %d\n", static_cast<unsigned>(EncodeCpnWord(cpn)),
                    m_state.calX, m_state.calY);
        return true;
    }

    bool ReadUid() {
        return m_reader.ReadBlocks(m_image.uid.data(), TagBlock::kUidFirst, TagBlock::kUidCount) ==
               0;
    }
    bool ReadMonreg() {
        return m_reader.ReadBlocks(m_image.monreg.data(), TagBlock::kMonregFirst,
                                   TagBlock::kMonregCount) == 0;
    }
    bool Write(int block, std::uint32_t word) {
        return m_reader.WriteBlock(static_cast<std::uint8_t>(block), word) == 0;
    }
    bool Command(int argument) {
        std::string result;
        return m_reader.IcMfgCommand(result, static_cast<std::uint8_t>(IcMfg::kCommandCode),
                                     static_cast<std::uint16_t>(argument)) == 0;
    }

    static std::string Date(std::uint32_t startDate, std::int64_t minute) {
        const std::time_t t = static_cast<std::time_t>(EpochSecondsFromMinutes(startDate, minute));
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::localtime(&t));
        return text;
    }

    void PrintLog(std::uint32_t startDate) const {
        const StatusFields& status = m_state.status;
        const int startup = m_state.timer.startupTime;
        const int interval = m_state.timer.interval;
        const int a = m_state.area.a;
        std::printf(
            "\nUID %s  status %08X: %s%s%s%s%s\n", DecodeTagIdentity(m_image).uidText.c_str(),
            static_cast<unsigned>(m_image.Register(TagBlock::kStatus)),
            status.started ? "started" : "stopped", status.outband ? ", outband" : ", continuous",
            status.alarm ? ", alarm" : "", status.memoryOverflow ? ", memory overflow" : "",
            status.batteryError ? ", battery error" : "");
        std::printf("start %s, startup %d min, interval %d min, TempAdrCount %d, TouchCount %d\n",
                    Date(startDate, 0).c_str(), startup, interval, status.tempAdrCount,
                    status.touchCount);

        // Touch events: X raw, Y raw, minute within the interval, interval index.
        for (int j = 0; j < status.touchCount && j < a && j < m_state.mondatSize; ++j) {
            const std::uint32_t w = m_image.MondatWord(j);
            const int minute =
                startup + interval * static_cast<int>(w >> 24) + static_cast<int>((w >> 16) & 0xFF);
            std::printf("touch %d: minute %d (%s), X raw %u, Y raw %u\n", j, minute,
                        Date(startDate, minute).c_str(), w & 0xFF, (w >> 8) & 0xFF);
        }

        // Temperature words: four samples each (continuous), or two samples with their number
        // modulo 256 (outband).
        int wrap = 0;
        for (int i = 0; i < status.tempAdrCount && a + i < m_state.mondatSize; ++i) {
            const std::uint32_t w = m_image.MondatWord(a + i);
            for (int k = 0; k < (status.outband ? 2 : 4); ++k) {
                int raw = 0;
                int minute = 0;
                if (status.outband) {
                    const unsigned half = (w >> (16 * k)) & 0xFFFF;
                    const int number = static_cast<int>(half >> 8);
                    raw = static_cast<int>(half & 0xFF);
                    if (number == 0) ++wrap;
                    minute = startup + 256 * wrap + interval * number;
                } else {
                    raw = static_cast<int>((w >> (8 * k)) & 0xFF);
                    minute = startup + (4 * i + k) * interval;
                }
                std::printf("sample minute %4d (%s): %6.1f C\n", minute,
                            Date(startDate, minute).c_str(),
                            TemperatureRawToCelsius(raw, m_state.temperature));
            }
        }
    }

    CReader& m_reader;
    TagMemoryImage m_image;
    MonitorState m_state;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: kestsim_session COMn <step>...\n"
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

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string port = argv[1];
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
    Session session(reader);
    int rc = 0;
    for (const Step& step : steps)
        if (!step(session)) rc = 1;
    reader.Disconnect();
    return rc;
}
