/*
 * Turns the reader's inventory answer into a TagInventory and formats its bytes for display, and
 * drives the "Tag Inventory" page through a search or a reader reset. Both operations may run
 * without a page, as from the command line, so every page update checks the pointer, while the
 * status view is always repainted. The page gauge runs from 0 to 2: it is reset to 0, set to 1
 * before the slow reader call and to 2 at the end. The operations report through their return
 * values: the found tag or an Outcome that says whether the run completed, failed or was
 * cancelled.
 */
#include "monitor/Inventory.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>

namespace kest::monitor {

namespace {

// Two gauge steps: one before the reader is asked, one when the result is shown.
constexpr int kGaugeRange = 2;
// Ten groups of two hex digits with single blanks between them.
constexpr std::size_t kInventoryTextLength = 29;
constexpr int kUidGroups = 8;

// Group g (0 = the first) of the inventory text, when it is two hex digits.
std::optional<std::uint8_t> Group(const std::string& text, int g) {
    // Each group takes three characters (two digits and a blank), so group g starts at 3 * g; the
    // caller's length check guarantees two characters even for the last group, which starts at 27.
    const std::string digits = text.substr(3 * g, 2);
    if (!std::isxdigit(static_cast<unsigned char>(digits[0])) ||
        !std::isxdigit(static_cast<unsigned char>(digits[1])))
        return std::nullopt;
    // Both characters are hex digits, so this conversion cannot throw, and two hex digits never
    // exceed 255.
    return static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16));
}

}  // namespace

Expected<TagInventory> ParseInventoryText(const std::string& text) {
    // A shorter text cannot hold all ten groups; text beyond the 29th character is ignored.
    if (text.size() < kInventoryTextLength) return Failure("the inventory answer is cut short");
    std::uint8_t bytes[2 + kUidGroups];
    for (int g = 0; g < 2 + kUidGroups; ++g) {
        const std::optional<std::uint8_t> byte = Group(text, g);
        if (!byte) return Failure("the inventory answer is not hex: " + text);
        bytes[g] = *byte;
    }
    TagInventory tag;
    tag.afi = bytes[0];
    tag.dsfid = bytes[1];
    // The eight UID bytes are shifted in one after another, so the first reported becomes the most
    // significant: groups "01 02 03 04 05 06 07 08" give 0x0102030405060708.
    for (int g = 2; g < 2 + kUidGroups; ++g) tag.uid = (tag.uid << 8) | bytes[g];
    return tag;
}

std::string HexByteText(std::uint8_t value) {
    char text[3];
    // Three characters hold the two digits and the terminating NUL.
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
    return text;
}

std::string UidGroups(std::uint64_t uid) {
    std::string groups;
    for (int shift = 8 * (kUidGroups - 1); shift >= 0; shift -= 8)
        groups += HexByteText(static_cast<std::uint8_t>(uid >> shift)) + " ";
    return groups;
}

std::string UidHex(std::uint64_t uid) {
    char text[17];
    // Sixteen zero-padded digits plus the NUL fill the buffer exactly.
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(uid));
    return text;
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
        // "Searching..." is shown and repainted before the blocking reader call so that it is
        // visible during the wait.
        page->SetInventoryText(InventoryField::Uid, "Searching...");
    }
    session.view.status.Repaint();
    if (page != nullptr) page->SetInventoryGauge(1);

    std::string text;
    const reader::TagResult result = session.reader.TagInventory(text);
    const Expected<TagInventory> parsed =
        result ? ParseInventoryText(text) : Failure("no inventory answer");
    Found<TagInventory> found;
    if (!parsed) {
        // A cancelled search found nothing either; the outcome says why.
        const bool cancelled = WasCancelled(session.reader);
        found.outcome = cancelled ? Outcome{Outcome::Cancelled,
                                            CancelText("Tag Inventory", "while searching for a tag",
                                                       "nothing was found")}
                                  : Outcome{Outcome::Failed, "Not Found"};
        if (page != nullptr) {
            page->SetInventoryText(InventoryField::Uid, cancelled ? "Cancelled" : "Not Found");
            page->SetInventoryText(InventoryField::Afi, "");
            page->SetInventoryText(InventoryField::Dsfid, "");
            page->SetInventoryIcon(InventoryIcon::Fail);
        }
    } else {
        // found.value is set only here, so a caller reads the tag only when the outcome reports
        // success.
        const TagInventory& tag = found.value = *parsed;
        if (page != nullptr) {
            page->SetInventoryText(InventoryField::Afi, HexByteText(tag.afi));
            page->SetInventoryText(InventoryField::Dsfid, HexByteText(tag.dsfid));
            page->SetInventoryText(InventoryField::Uid, UidGroups(tag.uid));
            page->SetInventoryIcon(InventoryIcon::Found);
        }
    }
    // The gauge reaches its end whether or not a tag was found.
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
    // When the link is not connected no reset is sent; the wait and the completed outcome still
    // follow.
    if (session.reader.GetLinkState() == reader::kLinkConnected) session.reader.Reset();
    // A reset cut short leaves the reader half configured: the person is told so, not "set".
    if (session.reader.IsCancelled()) {
        const std::string text = CancelText("Reader Default", "while resetting the reader",
                                            "the reader may not be in its default state");
        if (page != nullptr) page->SetInventoryText(InventoryField::Uid, text);
        session.view.status.Repaint();
        return {Outcome::Cancelled, text};
    }
    if (page != nullptr) page->SetInventoryGauge(1);
    Wait(session, kReaderDefaultWaitMs);
    const char* result = "Reader set to default status";
    if (page != nullptr) page->SetInventoryText(InventoryField::Uid, result);
    session.view.status.Repaint();
    if (page != nullptr) page->SetInventoryGauge(2);
    return {Outcome::Completed, result};
}

}  // namespace kest::monitor
