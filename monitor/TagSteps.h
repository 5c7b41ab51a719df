// The reader operations the monitor sequences are made of, on the session's
// tag image. Each returns true on success.
#pragma once

#include <string>

#include "monitor/MonitorView.h"

namespace kest::monitor {

inline bool ReadUidBank(MonitorSession& s) {
    return s.reader.ReadBlocks(s.image.uid.data(), TagBlock::kUidFirst, TagBlock::kUidCount).Ok();
}

inline bool ReadMonregBank(MonitorSession& s) {
    return s.reader
        .ReadBlocks(s.image.monreg.data(), TagBlock::kMonregFirst, TagBlock::kMonregCount)
        .Ok();
}

inline bool WriteTagBlock(MonitorSession& s, int block, std::uint32_t word) {
    return s.reader.WriteBlock(static_cast<std::uint8_t>(block), word).Ok();
}

// The tag's custom command; its answer byte is not looked at.
inline bool SendIcMfg(MonitorSession& s, int argument) {
    std::string out;
    return s.reader
        .IcMfgCommand(out, static_cast<std::uint8_t>(IcMfg::kCommandCode),
                      static_cast<std::uint16_t>(argument))
        .Ok();
}

// The console notice for a tag that ended its logging on its own.
inline void ReportHardStop(MonitorSession& s, bool memoryOverflow) {
    if (memoryOverflow)
        s.reader.ReportMemoryOverflow();
    else
        s.reader.ReportBatteryProblem();
}

}  // namespace kest::monitor
