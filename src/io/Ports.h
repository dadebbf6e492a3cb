// Ports: open, close and insert over the sound port, the SMTP port and the
// inert port every other spec gives.
#pragma once

#include "natives/Native.h"

namespace tovan {

// open close (insert into ports goes through the series insert's port hook,
// and WAVE loading through the loader's sound hook; both are installed here)
NativeGroup port_natives();
void install_ports();

} // namespace tovan
