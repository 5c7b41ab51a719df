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

void ResetInventoryPage(MonitorView& view) {
    view.SetInventoryText(InventoryField::Uid, "");
    view.SetInventoryText(InventoryField::Afi, "");
    view.SetInventoryText(InventoryField::Dsfid, "");
    view.SetInventoryIcon(InventoryIcon::Search);
    view.SetInventoryGauge(0);
    view.SetInventoryGaugeRange(kGaugeRange);
}

Outcome RunInventory(MonitorSession& session) {
    MonitorView& view = session.view;
    ResetInventoryPage(view);
    view.SetInventoryText(InventoryField::Uid, "Searching...");
    view.Repaint();
    view.SetInventoryGauge(1);

    std::string text;
    const int result = session.reader.TagInventory(text);
    Outcome outcome = Outcome::Completed;
    if (result != 0 || text.size() < kInventoryTextLength) {
        view.SetInventoryText(InventoryField::Uid, "Not Found");
        view.SetInventoryText(InventoryField::Afi, "");
        view.SetInventoryText(InventoryField::Dsfid, "");
        view.SetInventoryIcon(InventoryIcon::Fail);
        outcome = Outcome::Failed;
    } else {
        view.SetInventoryText(InventoryField::Afi, Group(text, 0));
        view.SetInventoryText(InventoryField::Dsfid, Group(text, 1));
        // Every UID group is followed by one blank, the last one too.
        std::string uid;
        for (int g = 2; g < 2 + kUidGroups; ++g) uid += Group(text, g) + " ";
        view.SetInventoryText(InventoryField::Uid, uid);
        view.SetInventoryIcon(InventoryIcon::Found);
    }
    view.SetInventoryGauge(2);
    return outcome;
}

Outcome RunReaderDefault(MonitorSession& session) {
    MonitorView& view = session.view;
    ResetInventoryPage(view);
    view.SetInventoryText(InventoryField::Uid, "Reader Reset...");
    view.Repaint();
    if (session.reader.GetLinkState() == reader::kLinkConnected) session.reader.Reset();
    view.SetInventoryGauge(1);
    Wait(session, kReaderDefaultWaitMs);
    view.SetInventoryText(InventoryField::Uid, "Reader set to default status");
    view.Repaint();
    view.SetInventoryGauge(2);
    return Outcome::Completed;
}

}  // namespace kest::monitor
