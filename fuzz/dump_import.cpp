// Feeds arbitrary bytes as a saved memory dump through its import into a reading, and an
// imported reading through what is made of it afterwards: the saved report, the temperature
// graph and the run summary.
//
// Checked on every input: a dump taken is the dump of the reading it gives, byte for byte; a
// dump refused names the line it stopped at.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "archive/DumpImport.h"
#include "monitor/model/Report.h"
#include "monitor/model/RunSummary.h"
#include "monitor/model/TemperatureGraph.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr std::int64_t kReadTime = 1700000000;  // 14.11.2023

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const kest::Expected<kest::monitor::TagReading> reading =
        kest::archive::ParseMemoryDump(text, kReadTime);
    if (!reading) {
        Check(reading.error().rfind("line ", 0) == 0);
        return 0;
    }
    Check(reading->readTime == kReadTime);
    Check(kest::monitor::BuildMemoryDump(*reading) == text);
    kest::monitor::BuildReport(*reading, kest::monitor::kSavedReport, kReadTime);
    kest::monitor::BuildTemperatureGraph(*reading);
    kest::monitor::SummariseRun(*reading);
    return 0;
}
