// The "Tag Inventory" page: look for a tag on the reader, or set the reader back to its
// default state.
#pragma once

#include <string>

#include "monitor/Sequence.h"

namespace kest::monitor {

// The tag an inventory found, as the reader reported it: two hex digits each.
struct TagInventory {
    std::string afi;
    std::string dsfid;
    std::string uid;  // 16 hex digits, most significant byte first

    // The UID as the page shows it: every group of two digits followed by one blank.
    std::string UidGroups() const;
};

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
