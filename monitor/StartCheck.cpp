/*
 * Runs the refusals StartMonitor makes before its first write, in the same order: no connection,
 * limits in the wrong order, an unreadable UID bank, and a limit the tag's scale cannot hold. Each
 * refusal ends in a failed outcome with its status text. The configuration is normalised against
 * the session state first, so every check sees what a start would actually write. The UID bank is
 * read into the session image only after the offline checks pass, and its temperature word
 * supplies the scale for the last check.
 */
#include "monitor/StartCheck.h"

#include "monitor/ConfigPage.h"
#include "monitor/TagSteps.h"
#include "monitor/model/Conversions.h"

namespace kest::monitor {

std::optional<UnholdableLimit> FindLimitTheTagCannotHold(const MonitorConfig& written,
                                                         const TagMemoryImage& image) {
    // Limits a start does not write cannot reach the tag as other ones.
    if (!written.temperature || !written.Outband()) return std::nullopt;
    const TemperatureScale scale =
        TemperatureScaleFromUidWord(image.UidWord(TagBlock::kUidTemperature));
    return FindUnholdableLimit(written.limitHigh, written.limitLow, scale);
}

Outcome CheckStartAgainstTag(MonitorSession& s, const MonitorConfig& config) {
    StatusView& view = s.view.status;
    if (!s.connected) return NotConnected(view);
    const MonitorConfig written = NormalisedConfig(config, s.state);
    if (const std::optional<MisorderedLimits> misordered = FindMisorderedLimits(written))
        return FailWith(
            view,
            MisorderedLimitsText(*misordered, "Temp Limit Low", "Temp Limit High") + " - Error");

    ShowStatus(view, "Reading UID Bank...");
    if (!ReadUidBank(s)) return FailWith(view, "Reading UID Bank - Error");
    if (const std::optional<UnholdableLimit> bad = FindLimitTheTagCannotHold(written, s.image))
        return FailWith(
            view, UnholdableLimitText(*bad, bad->high ? "Temp Limit High" : "Temp Limit Low"));
    // On success the status line is cleared, which removes the "Reading UID Bank..." text shown
    // just before.
    view.SetMonitorStatus("");
    return {Outcome::Completed};
}

}  // namespace kest::monitor
