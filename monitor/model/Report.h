// The monitor results report, in its two forms: on the "Monitor Results" page and as a
// saved data file. One builder writes both; what differs between them is data
// (ReportForm), not a second copy of the rows. Also the memory dump "MemoryDump.txt".
//
// The texts are 8-bit Latin-1 (the degree sign is the byte 0xB0) with the CR LF line
// ends their rows carry; numbers use printf conversions and dates strftime conversions
// in local time, both in the C locale.
#pragma once

#include <cstdint>
#include <string>

#include "monitor/model/MonitorState.h"
#include "monitor/model/TagMemory.h"
#include "monitor/model/TagReading.h"

namespace kest::monitor {

// Where the two forms differ.
struct ReportForm {
    const char* titleLine;  // printf: program name, version
    const char* afterTitle;
    const char* dateLine;  // strftime: the current local date and time
    const char* afterDate;
    bool versionFromBlock1;              // tag version from UID block 0x01, else block 0x00
    const char* capacitanceLimitFormat;  // the four X/Y limit rows, in pF

    // Temperature table.
    const char* temperatureHeader;
    bool numbered;  // "%03d " running number in front of each row of both tables
    // Between a sample's date and its value: by log mode, and in outband mode by half.
    const char* continuousGap;
    const char* outbandLowGap;
    const char* outbandHighGap;

    // Touch event table.
    const char* touchHeader;
    const char* touchDateGap;
    bool blankUnusableValues;  // five blanks for a normalised value of 0 or below
    bool yColumnOnlyWithYOn;
};

extern const ReportForm kScreenReport;
extern const ReportForm kSavedReport;

// The date format of the tables and of the start date, without the gap behind it.
inline constexpr const char* kSampleDateFormat = "%d.%m.%Y %H:%M";

struct ReportInput {
    const TagMemoryImage& image;
    const MonitorState& state;   // as decoded after the read
    std::int64_t now;            // seconds since 1970, for the "Date:" row
    const char* programName;     // "TMX7450 Touch Sensor Monitor"
    const char* programVersion;  // "1.0"
};

// The whole report as bytes. Temperature words are limited to the MONDAT size; the
// "Mon Counter:" row shows the count as the tag holds it.
std::string BuildReport(const ReportInput& input, const ReportForm& form);
// The report of a reading under the program's name, "Date:" being `printedAt`.
std::string BuildReport(const TagReading& reading, const ReportForm& form, std::int64_t printedAt);

// The four banks as the image holds them: UID, MONREG, MONDAT (MONDAT-size lines), USER
// (USER-size lines), each line "%02X %02X - %08X\r\n" (UID: "%02X - %08X\r\n"). Bank sizes
// are those of the state, limited to the blocks that exist (MONDAT ends at block 0xFF)
// and to the arrays.
std::string BuildMemoryDump(const TagMemoryImage& image, const MonitorState& state);
std::string BuildMemoryDump(const TagReading& reading);

// How many MONDAT blocks may be asked of the tag and stored in the image: the MONDAT
// size, never past block 0xFF (U = 255 would give 229 blocks from 0x1C) nor past the array.
int MondatBlocksInMemory(int mondatSize);
// The same for the USER bank from block userFirst.
int UserBlocksInMemory(int userFirst, int userSize);

}  // namespace kest::monitor
