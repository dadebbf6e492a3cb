// Modification natives: insert, append, change, remove, copy, reverse and
// the line-marker natives.
#pragma once

#include "natives/Native.h"

namespace tovan {

// insert append change remove copy reverse new-line new-line?
NativeGroup series_modify_natives();

// Inserting into an object goes to the port layer once it is installed; the
// hook answers false for objects that are not ports it serves.
using PortInsert = bool (*)(Cell& out, const Cell& port, const Cell& value);
void install_port_insert(PortInsert hook);

} // namespace tovan
