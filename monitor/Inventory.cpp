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

void ResetInventoryPage(InventoryView& page) {
    page.SetInventoryText(InventoryField::Uid, "");
    page.SetInventoryText(InventoryField::Afi, "");
    page.SetInventoryText(InventoryField::Dsfid, "");
    page.SetInventoryIcon(InventoryIcon::Search);
    page.SetInventoryGauge(0);
    page.SetInventoryGaugeRange(kGaugeRange);
}

Found<TagInventory> RunInventory(MonitorSession& session) {
    // Without the page (the command line) only the value tells what was found.
    InventoryView* page = session.view.inventory;
    if (page != nullptr) {
        ResetInventoryPage(*page);
        page->SetInventoryText(InventoryField::Uid, "Searching...");
    }
    session.view.status.Repaint();
    if (page != nullptr) page->SetInventoryGauge(1);

    std::string text;
    const int result = session.reader.TagInventory(text);
    Found<TagInventory> found;
    if (result != 0 || text.size() < kInventoryTextLength) {
        found.outcome = {Outcome::Failed, "Not Found"};
        if (page != nullptr) {
            page->SetInventoryText(InventoryField::Uid, "Not Found");
            page->SetInventoryText(InventoryField::Afi, "");
            page->SetInventoryText(InventoryField::Dsfid, "");
            page->SetInventoryIcon(InventoryIcon::Fail);
        }
    } else {
        TagInventory& tag = found.value;
        tag.afi = Group(text, 0);
        tag.dsfid = Group(text, 1);
        for (int g = 2; g < 2 + kUidGroups; ++g) tag.uid += Group(text, g);
        if (page != nullptr) {
            page->SetInventoryText(InventoryField::Afi, tag.afi);
            page->SetInventoryText(InventoryField::Dsfid, tag.dsfid);
            page->SetInventoryText(InventoryField::Uid, tag.UidGroups());
            page->SetInventoryIcon(InventoryIcon::Found);
        }
    }
    if (page != nullptr) page->SetInventoryGauge(2);
    return found;
}

Outcome RunReaderDefault(MonitorSession& session) {
    InventoryView* page = session.view.inventory;
    if (page != nullptr) {
        ResetInventoryPage(*page);
        page->SetInventoryText(InventoryField::Uid, "Reader Reset...");
    }
    session.view.status.Repaint();
    if (session.reader.GetLinkState() == reader::kLinkConnected) session.reader.Reset();
    if (page != nullptr) page->SetInventoryGauge(1);
    Wait(session, kReaderDefaultWaitMs);
    const char* result = "Reader set to default status";
    if (page != nullptr) page->SetInventoryText(InventoryField::Uid, result);
    session.view.status.Repaint();
    if (page != nullptr) page->SetInventoryGauge(2);
    return {Outcome::Completed, result};
}

}  // namespace kest::monitor
