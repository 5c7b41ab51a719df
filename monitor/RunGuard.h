// What a tag logged is the lab's data. Before an operation that erases it (start,
// calibration, and a station's start), the run on the tag is looked at: when it holds
// samples that are not safely in the archive, it is at risk, and the operation goes on only
// when the person says so. The decision is made here; whoever holds the archive answers
// whether a run is in it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/Expected.h"
#include "monitor/Sequence.h"
#include "monitor/model/TagReading.h"

namespace kest::monitor {

// The samples an erase would lose: the temperature samples surely written (as `status`
// and the summaries count them) and the touch events.
int HeldSamples(const TagReading& tag);

// The MONDAT words a run occupies: the touch area and the temperature words in use, as far
// as MONDAT reaches. A read that holds these words as the tag holds them holds the run.
int LoggedMondatWords(const MonitorState& state);

// Whether the archive holds a read of the tag's run with every logged word the tag holds
// now, or why it cannot tell (a server away, a store that cannot be read).
using ArchivedRunCheck = std::function<Expected<bool>(const TagReading& tag)>;

struct RunAtRisk {
    std::string uid;  // "%08X%08X"
    int samples = 0;
    bool logging = false;  // STARTMON set: the run is still going on
    std::optional<std::uint32_t> startDate;
    bool archiveOff = false;
    std::string archiveError;  // why the archive could not tell, if it could not
};

// The run an erase would lose, if any. A tag holding no samples (never started, or
// calibrated since) risks nothing; else the run is safe only when `archived` says the
// archive holds it. An empty check is an archive switched off: every run with samples is at
// risk.
std::optional<RunAtRisk> FindRunAtRisk(const TagReading& tag, const ArchivedRunCheck& archived);

// "the tag E03E0A5C7B3D9F21 holds 240 samples of a run that is not in the archive" and, for a
// logging tag, "... is logging, with 12 samples ..."; the archive's trouble follows when it
// could not tell.
std::string RunAtRiskText(const RunAtRisk& risk);

// Before start or calibration (named by `operation`, the button's text) on a page: reads
// the tag as "Read Monitor Data" would, and when its run is at risk asks the person. True to
// go on: nothing at risk, "Erase", or "Read First" and `readFirst` kept the run. Otherwise
// the tag is left untouched and the status line says why. Without a reader it is true:
// the operation itself says "No Reader connected".
bool ClearToErase(MonitorSession& session, const std::string& operation,
                  const ArchivedRunCheck& archived, const std::function<bool()>& readFirst);

}  // namespace kest::monitor
