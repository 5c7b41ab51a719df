// The "Tag Inventory" page: look for a tag on the reader, or set the reader
// back to its default state.
#pragma once

#include "monitor/Sequence.h"

namespace kest::monitor {

// Fields empty, the search icon, gauge 0 of 2.
void ResetInventoryPage(MonitorView& view);

// Inventories the tag in the field: AFI, DSFID and UID on the page, or
// "Not Found". Does not look at the connected flag: without a link the
// reader sends nothing and the page shows "Not Found".
Outcome RunInventory(MonitorSession& session);

// Resets the reader when its link is up, waits a second and says so. The
// reset's own exchange shows only in the console.
Outcome RunReaderDefault(MonitorSession& session);

}  // namespace kest::monitor
