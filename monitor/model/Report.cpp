/*
 * Builds the plain-text tag report and the hex memory dump from a TagMemoryImage and its decoded
 * MonitorState. BuildReport writes identity and status lines, then every register value, then
 * optional temperature and touch tables whose rows come from LoggedData. A ReportForm supplies the
 * text pieces that differ between the on-screen and the saved report, so both forms share one code
 * path. The TagReading overloads fill in the program name, version and print time. The dump clamps
 * the MONDAT and USER row counts so they stay within the image's arrays and the block range.
 */
#include "monitor/model/Report.h"

#include <algorithm>

#include "monitor/model/LoggedData.h"
#include "monitor/model/ProgramInfo.h"
#include "monitor/model/TextFormat.h"

namespace kest::monitor {

// "\260" (octal, three digits at most, so the "C" behind it stays a letter) is the
// Latin-1 degree sign 0xB0.
const ReportForm kScreenReport = {
    "       %s %s\n",                                          // titleLine
    "\n",                                                      // afterTitle
    "                     Date:\t%d. %b %Y, %H:%M:%S\n",       // dateLine
    "\n",                                                      // afterDate
    false,                                                     // versionFromBlock1
    "%6.3f",                                                   // capacitanceLimitFormat
    "Nbr             Date\t   Temp [\260C]\r\n",               // temperatureHeader
    true,                                                      // numbered
    "\t\t",                                                    // continuousGap
    "\t\t",                                                    // outbandLowGap
    "\t\t",                                                    // outbandHighGap
    "Nbr             Date\t  X-Sens [pF]\t  Y-Sens [pF]\r\n",  // touchHeader
    "\t\t",                                                    // touchDateGap
    true,                                                      // blankUnusableValues
    true,                                                      // yColumnOnlyWithYOn
};

// Differs from kScreenReport in several ways: CRLF after the title, a different date indent, the
// version from block 1, two decimals for capacitance limits and unnumbered rows. It also uses a
// wider gap for outband low parts and a single tab before touch values, keeps unusable values, and
// always prints the Y column.
const ReportForm kSavedReport = {
    "       %s %s\r\n",                                   // titleLine
    "\r\n",                                               // afterTitle
    "                   Date:\t%d. %b %Y, %H:%M:%S\r\n",  // dateLine
    "\r\n",                                               // afterDate
    true,                                                 // versionFromBlock1
    "%6.2f",                                              // capacitanceLimitFormat
    "            Date\t Temp [\260C]\r\n",                // temperatureHeader
    false,                                                // numbered
    "\t\t",                                               // continuousGap
    "\t\t\t",                                             // outbandLowGap
    "\t\t",                                               // outbandHighGap
    "           Date\tX-Sens [pF]\tY-Sens [pF]\r\n",      // touchHeader
    "\t",                                                 // touchDateGap
    false,                                                // blankUnusableValues
    false,                                                // yColumnOnlyWithYOn
};

namespace {

const char* Pick(bool condition, const char* yes, const char* no) { return condition ? yes : no; }

// Example: with temperatureOn, outband false, xOn with xDifferential, yOn off and interruptMode
// on, the text is the temperature part with "(Continuous)", a comma, "X-Sensor (Differential)" and
// ", Interrupt Mode". The comma after the temperature part is added only when X is on; the Y part
// brings its own leading comma.
std::string MonitorModeText(const ExtSenseFields& f, bool outband) {
    std::string text;
    if (f.temperatureOn) {
        text += "Temperatur ";
        text += Pick(outband, "(Outband)", "(Continuous)");
        if (f.xOn) text += ", ";
    }
    if (f.xOn) {
        text += "X-Sensor";
        text += Pick(f.xDifferential, " (Differential)", " (Single Ended)");
    }
    if (f.yOn) {
        text += ", Y-Sensor";
        text += Pick(f.yDifferential, " (Differential)", " (Single Ended)");
    }
    if ((f.xOn || f.yOn) && f.interruptMode) text += ", Interrupt Mode";
    return text;
}

std::string AdjustRow(const char* label, const Compensation& c) {
    // The value is always printed with two decimals, and the enable marker is appended only when
    // set, so a disabled compensation still shows its value.
    return Printf("%s:\t%6.2f", label, c.pf) + Pick(c.enable, " (Enabled)", "") + "\r\n";
}

void AppendTemperatureTable(std::string& out, const ReportInput& in, const ReportForm& form,
                            const std::optional<std::uint32_t>& startDate) {
    const MonitorState& s = in.state;
    out += form.temperatureHeader;
    // LoggedTemperatureWords bounds how many MONDAT words TemperatureSamples reads, while the
    // number column counts samples.
    const int words = LoggedTemperatureWords(s);
    int number = 0;
    for (const TemperatureSample& sample : TemperatureSamples(in.image, s, words)) {
        if (form.numbered) out += Printf("%03d ", ++number);
        out += FormatSampleDate(startDate, sample.minute, kSampleDateFormat);
        // In continuous mode every row gets the same gap. With outband, each sample's part chooses
        // the low-part gap (part 0) or the high-part gap; the two differ only in kSavedReport.
        if (!s.status.outband)
            out += form.continuousGap;
        else
            out += sample.part == 0 ? form.outbandLowGap : form.outbandHighGap;
        out += Printf("%5.2f\r\n", sample.celsius);
    }
    // A blank line separates this table from a touch table that may follow.
    out += "\r\n";
}

void AppendTouchTable(std::string& out, const ReportInput& in, const ReportForm& form,
                      const std::optional<std::uint32_t>& startDate) {
    const MonitorState& s = in.state;
    out += form.touchHeader;
    int number = 0;
    auto value = [&](int normalised, double pf) {
        // In the screen form, a normalised value of 0 or below prints as five spaces to keep the
        // column width. The saved form prints the pf value regardless.
        if (form.blankUnusableValues && normalised <= 0) return std::string("     ");
        return Printf("%2.3f", pf);
    };
    for (const TouchEvent& e : TouchEvents(in.image, s)) {
        if (form.numbered) out += Printf("%03d ", ++number);
        out += FormatSampleDate(startDate, e.minute, kSampleDateFormat);
        out += form.touchDateGap;
        out += value(e.xNormalised, e.xPf);
        // The screen form adds the Y column only when Y is on; the saved form always adds it.
        if (!form.yColumnOnlyWithYOn || s.extSense.yOn) out += "\t\t" + value(e.yNormalised, e.yPf);
        out += "\r\n";
    }
}

}  // namespace

std::string BuildReport(const ReportInput& in, const ReportForm& form) {
    const MonitorState& s = in.state;
    const TagIdentity id = DecodeTagIdentity(in.image);
    // startDate may be empty; it is passed unchanged to FormatSampleDate for every date in the
    // report, including the startup date row.
    const std::optional<std::uint32_t> startDate = LoggedStartDate(in.image, s);
    const StatusFields& st = s.status;
    std::string out;

    // Identity and status.
    out += Printf(form.titleLine, in.programName, in.programVersion);
    out += form.afterTitle;
    out += FormatLocalTime(in.now, form.dateLine);
    out += form.afterDate;
    out += Printf("                    UID:\t0x%s\r\n", id.uidText.c_str());
    out += "\r\n";
    out += Printf("                Tag AFI:\t0x%02X\r\n", id.afi);
    out += Printf("                TAG MFC:\t0x%02X\t", id.manufacturer);
    // Text follows the tab only for the known manufacturer code; otherwise the row ends right
    // after the tab.
    out += Pick(id.manufacturer == kTagManufacturerCode, "Quenmar\r\n", "\r\n");
    // The form decides which block the version comes from: block 1 for the saved report, block 0
    // for the screen report.
    out += Printf("            Tag Version:\tv%02d\r\n",
                  form.versionFromBlock1 ? id.versionFromBlock1 : id.versionFromBlock0);
    out += Printf("           Tag Revision:\tv%02d\r\n", id.revision);
    out += "\r\n";
    out += "             Mon Status:";
    out += Pick(st.started, "\tLogging Started\r\n", "\tLogging Stopped\r\n");
    out += "        Activity Status:";
    out += Pick(st.active, "\tLogging is Active\r\n", "\tLogging not Active\r\n");
    out += "          Memory Status:";
    out += Pick(st.memoryOverflow, "\tMemory Overflow\r\n", "\tMemory OK\r\n");
    out += "           Alarm Status:";
    out += Pick(st.alarm, "\tAlarm Overflow\r\n", "\tAlarm not set\r\n");
    out += "            Batt Status:";
    out += Pick(st.batteryError, "\tBatt Error\r\n", "\tBatt OK\r\n");
    // The outband flag comes from the status register, while every other part of the mode text
    // comes from ExtSense.
    out += "           Monitor Mode:\t" + MonitorModeText(s.extSense, st.outband) + "\r\n";
    out += "         Interrupt Flag:";
    out += Pick(st.interruptFlag, "\tInterrupt detected\r\n", "\tno Interrupt\r\n");
    out += "\r\n";

    // Registers.
    out += Printf("                      Mon Size:\t%6d\r\n", s.mondatSize);
    out += Printf("                   Mon Counter:\t%6d\r\n", st.tempAdrCount);
    out += Printf("             Interrupt Counter:\t%6d\r\n", st.touchCount);
    out += "\r\n";
    out += "                  Startup Date:\t" + FormatSampleDate(startDate, 0, kSampleDateFormat) +
           "\r\n";
    out += Printf("            Startup Time [min]:\t%6d\r\n", s.timer.startupTime);
    out += Printf("           Mon Intervall [min]:\t%6d\r\n", s.timer.interval);
    out += Printf("           Temp Slope [\260C/lsb]:\t%6.2f\r\n", s.temperature.slope);
    out += Printf("              Temp Offset [\260C]:\t%6.2f\r\n", s.temperature.offset);
    out += Printf("          Temp Limit High [\260C]:\t%6.2f\r\n", s.temperatureHighLimit);
    out += Printf("           Temp Limit Low [\260C]:\t%6.2f\r\n", s.temperatureLowLimit);
    out += Printf("        Artith. Average [2^AV]:\t%6d\r\n", s.area.av);
    out += Printf("        AlarmMon.Counter [nbr]:\t%6d\r\n", s.area.alarmCount);
    out += Printf("  Interrupt Area ExtSens [nbr]:\t%6d\r\n", s.area.a);
    out += Printf(" Interrupt Timer ExtSens [nbr]:\t%6d\r\n", s.extSense.interruptTimer);
    out += Printf("Interrupt Average ExtSens [ms]:\t%6d\r\n", s.extSense.interruptAverage);
    // Pairs each label with its value so that all four limit rows use the single number format the
    // form supplies.
    const struct {
        const char* label;
        double pf;
    } limits[] = {
        {"      X-Sensor Limit High [pf]", s.xLimits.high.pf},
        {"       X-Sensor Limit Low [pf]", s.xLimits.low.pf},
        {"      Y-Sensor Limit High [pf]", s.yLimits.high.pf},
        {"       Y-Sensor Limit Low [pf]", s.yLimits.low.pf},
    };
    for (const auto& row : limits)
        out +=
            std::string(row.label) + ":\t" + Printf(form.capacitanceLimitFormat, row.pf) + "\r\n";
    out += AdjustRow("   Adjust. positive X-Capacity", s.cpn.positiveX);
    out += AdjustRow("   Adjust. negative X-Capacity", s.cpn.negativeX);
    out += AdjustRow("   Adjust. positive Y-Capacity", s.cpn.positiveY);
    out += AdjustRow("   Adjust. negative Y-Capacity", s.cpn.negativeY);
    out += Printf("Normalisation X-Sensor: (%6d x SensorData) + %6d\r\n", s.xNormalisation.factor,
                  s.xNormalisation.offset);
    out += Printf("Normalisation Y-Sensor: (%6d x SensorData) + %6d\r\n", s.yNormalisation.factor,
                  s.yNormalisation.offset);
    out += "\r\n";
    // Printed as at least four lowercase hex digits. Example: calX 2748 prints 0x0abc.
    out += Printf("        Calibration Constant X:\t0x%04x\r\n", s.calX);
    out += Printf("        Calibration Constant Y:\t0x%04x\r\n", s.calY);
    out += "\r\n";

    // Tables.
    if (s.extSense.temperatureOn) AppendTemperatureTable(out, in, form, startDate);
    if (s.extSense.interruptMode) AppendTouchTable(out, in, form, startDate);
    return out;
}

std::string BuildReport(const TagReading& reading, const ReportForm& form, std::int64_t printedAt) {
    // This overload adds printedAt and the program's own name and version; otherwise it matches
    // the ReportInput form.
    return BuildReport({reading.image, reading.state, printedAt, kProgramName, kProgramVersion},
                       form);
}

std::string BuildMemoryDump(const TagReading& reading) {
    return BuildMemoryDump(reading.image, reading.state);
}

int MondatBlocksInMemory(int mondatSize) {
    // kBlocksToEnd counts the block addresses from the first MONDAT block to the last block
    // inclusive. The count is clamped between 0 and the smaller of that and the image's array
    // size, so a large or negative mondatSize cannot index past image.mondat.
    constexpr int kBlocksToEnd = TagBlock::kLast + 1 - TagBlock::kMondatFirst;
    return std::clamp(mondatSize, 0, std::min(kBlocksToEnd, TagMemoryImage::kMondatCapacity));
}

int UserBlocksInMemory(int userFirst, int userSize) {
    // Same clamp as for MONDAT, but the start depends on U. The max keeps the span at 0 when
    // userFirst lies past the last block, so the dump loop is skipped.
    const int blocksToEnd = std::max(0, TagBlock::kLast + 1 - userFirst);
    return std::clamp(userSize, 0, std::min(blocksToEnd, TagMemoryImage::kUserCapacity));
}

std::string BuildMemoryDump(const TagMemoryImage& image, const MonitorState& state) {
    std::string out = "UID Bank:\r\n";
    for (int i = 0; i < TagMemoryImage::kUidWords; ++i)
        out += Printf("%02X - %08X\r\n", i, static_cast<unsigned>(image.uid[i]));
    out += "\r\nMONREG Bank:\r\n";
    for (int i = 0; i < TagMemoryImage::kMonregWords; ++i)
        out += Printf("%02X %02X - %08X\r\n", TagBlock::kMonregFirst + i, i,
                      static_cast<unsigned>(image.monreg[i]));
    out += "\r\nMONDAT Bank:\r\n";
    for (int i = 0; i < MondatBlocksInMemory(state.mondatSize); ++i)
        out += Printf("%02X %02X - %08X\r\n", TagBlock::kMondatFirst + i, i,
                      static_cast<unsigned>(image.mondat[i]));
    out += "\r\nUSER Bank:\r\n";
    // The USER bank starts two blocks after U. Example: U 0xFA puts the first USER row at block
    // 0xFC.
    const int userFirst = state.area.u + 2;
    for (int i = 0; i < UserBlocksInMemory(userFirst, state.userSize); ++i)
        out +=
            Printf("%02X %02X - %08X\r\n", userFirst + i, i, static_cast<unsigned>(image.user[i]));
    out += "\r\n";
    return out;
}

}  // namespace kest::monitor
