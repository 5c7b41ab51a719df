// The "Tag Inventory" page: look for a tag on the reader, or set the reader back to its
// default state.
#pragma once

#include <cstdint>
#include <string>

#include "base/Expected.h"
#include "monitor/Sequence.h"

namespace kest::monitor {

// The tag an inventory found, as numbers; the views format them (UidGroups, HexByteText).
struct TagInventory {
    std::uint64_t uid = 0;  // the first byte the reader reports is the most significant
    std::uint8_t afi = 0;
    std::uint8_t dsfid = 0;
};

// The reader's inventory text (ten groups of two hex digits, one blank between them: AFI,
// DSFID, then the UID's eight bytes) as numbers, or why it is not one.
Expected<TagInventory> ParseInventoryText(const std::string& text);

// How the "Tag Inventory" page and tmxctl show them: two upper-case hex digits for a byte; the
// UID as its eight bytes so, each followed by one blank; the UID as sixteen digits in a row.
std::string HexByteText(std::uint8_t value);
std::string UidGroups(std::uint64_t uid);
std::string UidHex(std::uint64_t uid);

// Fields empty, the search icon, gauge 0 of 2.
void ResetInventoryPage(InventoryView& page);

// Inventories the tag in the field: AFI, DSFID and UID on the page and as the value, or
// "Not Found". Does not look at the connected flag: without a link the reader sends nothing
// and the page shows "Not Found".
Found<TagInventory> RunInventory(MonitorSession& session);

// Resets the reader when its link is up, waits a second and says so (the outcome's text).
// The reset's own exchange shows only in the console.
Outcome RunReaderDefault(MonitorSession& session);

}  // namespace kest::monitor
