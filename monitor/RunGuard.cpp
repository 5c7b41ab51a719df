/*
 * Decides whether an operation that erases the tag may go on. ClearToErase reads the tag without
 * the whole MONDAT, and FindRunAtRisk counts its samples through HeldSamples and asks the archive
 * check. When a run is at risk, RunAtRiskText words the question put to the person, whose answer
 * ends the operation or lets it run.
 */
#include "monitor/RunGuard.h"

#include <algorithm>

#include "monitor/ReadTag.h"
#include "monitor/model/Report.h"
#include "monitor/model/RunSummary.h"
#include "monitor/model/TextFormat.h"

namespace kest::monitor {

int HeldSamples(const TagReading& tag) {
    const RunSummary run = SummariseRun(tag);
    // Temperature samples as RunSummary counts them, plus one per touch event: 200 samples and 3
    // touch events give 203.
    return run.Counted() + static_cast<int>(run.touchEvents.size());
}

int LoggedMondatWords(const MonitorState& state) {
    // The words a read of the run takes (ReadTag without the whole MONDAT).
    return std::max(0, std::min(MondatBlocksInMemory(state.mondatSize),
                                state.status.tempAdrCount + state.area.a));
}

std::optional<RunAtRisk> FindRunAtRisk(const TagReading& tag, const ArchivedRunCheck& archived) {
    RunAtRisk risk;
    risk.samples = HeldSamples(tag);
    risk.logging = tag.state.status.started;
    // A tag without samples returns before the archive check is called, so an empty or failing
    // check cannot make it at risk.
    if (risk.samples == 0) return std::nullopt;
    risk.uid = DecodeTagIdentity(tag.image).uidText;
    risk.startDate = LoggedStartDate(tag.image, tag.state);
    if (!archived) {
        risk.archiveOff = true;
        return risk;
    }
    const Expected<bool> held = archived(tag);
    // Only a check that answers true clears the run; false leaves it at risk with no error text,
    // and a failed check records its error for the question.
    if (held && *held) return std::nullopt;
    if (!held) risk.archiveError = held.error();
    return risk;
}

std::string RunAtRiskText(const RunAtRisk& risk) {
    std::string text =
        risk.logging ? Printf("the tag %s is logging, with %d samples that are not in the archive",
                              risk.uid.c_str(), risk.samples)
                     : Printf("the tag %s holds %d samples of a run that is not in the archive",
                              risk.uid.c_str(), risk.samples);
    if (risk.archiveOff)
        text += " (the archive is off)";
    else if (!risk.archiveError.empty())
        text += " (the archive could not tell: " + risk.archiveError + ")";
    return text;
}

bool ClearToErase(MonitorSession& s, const std::string& operation, const ArchivedRunCheck& archived,
                  const std::function<bool()>& readFirst) {
    if (!s.connected) return true;
    const SessionViews& view = s.view;
    ReadProgress progress{[&view](const std::string& text) { ShowStatus(view, text); },
                          [](int) {},
                          {-1, -1, -1, -1, -1}};
    // A cancel of this read is the operation's: it names the operation.
    progress.operation = operation.c_str();
    // Passing false reads only the logged words, not the whole MONDAT, so the check sees what a
    // run read would hold.
    const Found<TagReading> tag = ReadTag(s, progress, false);
    if (!tag.outcome.Ok()) return false;  // the failing bank's text stays on the status line
    const std::optional<RunAtRisk> risk = FindRunAtRisk(tag.value, archived);
    if (!risk) return true;

    std::string question = RunAtRiskText(*risk);
    // RunAtRiskText always begins with "the tag", so this capitalises it for the start of the
    // question.
    question[0] = 'T';
    question += ".\n\nRead First: read the tag into the archive, then go on with " + operation +
                ".\nLeave Tag: do nothing; the tag keeps its run.\nErase Anyway: go on with " +
                operation + "; the samples are lost.";
    switch (view.questions.AskAboutRunAtRisk(operation, question)) {
        case RunAtRiskAnswer::Erase:
            return true;
        case RunAtRiskAnswer::ReadFirst:
            // An empty readFirst, or one that returns false, falls through to the refusal, so a
            // failed archive read never leads to an erase.
            if (readFirst && readFirst()) return true;
            ShowStatus(view, operation + " - not run: the tag's run could not be kept");
            return false;
        // LeaveTag, like any answer not handled above, ends at the shared "keeps its run" refusal
        // below.
        case RunAtRiskAnswer::LeaveTag:
            break;
    }
    ShowStatus(view, operation + " - not run: the tag keeps its run");
    return false;
}

}  // namespace kest::monitor
