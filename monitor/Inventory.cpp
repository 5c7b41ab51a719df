#include "monitor/Inventory.h"

#include <string>

namespace kest::monitor {

namespace {

constexpr int kGaugeRange = 2;
// Ten groups of two hex digits with single blanks between them.
constexpr std::size_t kInventoryTextLength = 29;
constexpr int kUidGroups = 8;

// Group g (0 = the first) of the inventory text.
std::string Group(const std::string& text, int g) { return text.substr(3 * g, 2); }

}  // namespace

std::string TagInventory::UidGroups() const {
    std::string groups;
    for (std::size_t i = 0; i < uid.size(); i += 2) groups += uid.substr(i, 2) + " ";
    return groups;
}

void ResetInventoryPage(MonitorView& view) {
    view.SetInventoryText(InventoryField::Uid, "");
    view.SetInventoryText(InventoryField::Afi, "");
    view.SetInventoryText(InventoryField::Dsfid, "");
    view.SetInventoryIcon(InventoryIcon::Search);
    view.SetInventoryGauge(0);
    view.SetInventoryGaugeRange(kGaugeRange);
}

Found<TagInventory> RunInventory(MonitorSession& session) {
    MonitorView& view = session.view;
    ResetInventoryPage(view);
    view.SetInventoryText(InventoryField::Uid, "Searching...");
    view.Repaint();
    view.SetInventoryGauge(1);

    std::string text;
    const reader::TagResult result = session.reader.TagInventory(text);
    Found<TagInventory> found;
    if (!result || text.size() < kInventoryTextLength) {
        view.SetInventoryText(InventoryField::Uid, "Not Found");
        view.SetInventoryText(InventoryField::Afi, "");
        view.SetInventoryText(InventoryField::Dsfid, "");
        view.SetInventoryIcon(InventoryIcon::Fail);
        found.outcome = {Outcome::Failed, "Not Found"};
    } else {
        TagInventory& tag = found.value;
        tag.afi = Group(text, 0);
        tag.dsfid = Group(text, 1);
        for (int g = 2; g < 2 + kUidGroups; ++g) tag.uid += Group(text, g);
        view.SetInventoryText(InventoryField::Afi, tag.afi);
        view.SetInventoryText(InventoryField::Dsfid, tag.dsfid);
        view.SetInventoryText(InventoryField::Uid, tag.UidGroups());
        view.SetInventoryIcon(InventoryIcon::Found);
    }
    view.SetInventoryGauge(2);
    return found;
}

Outcome RunReaderDefault(MonitorSession& session) {
    MonitorView& view = session.view;
    ResetInventoryPage(view);
    view.SetInventoryText(InventoryField::Uid, "Reader Reset...");
    view.Repaint();
    if (session.reader.GetLinkState() == reader::kLinkConnected) session.reader.Reset();
    view.SetInventoryGauge(1);
    Wait(session, kReaderDefaultWaitMs);
    const char* result = "Reader set to default status";
    view.SetInventoryText(InventoryField::Uid, result);
    view.Repaint();
    view.SetInventoryGauge(2);
    return {Outcome::Completed, result};
}

}  // namespace kest::monitor
