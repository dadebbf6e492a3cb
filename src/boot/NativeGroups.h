// The master list of native binding groups: every natives file exposes one
// group, and start-up attaches them all to the native table in one place.
#pragma once

namespace tovan {

// Attaches every group to the native table. Returns the number of bindings
// whose name is not a table name (0 when the groups and the table agree).
int attach_all_native_groups();

} // namespace tovan
