// Start-up: builds the global environment before any user input runs.
#pragma once

namespace tovan {

// Runs the boot sequence; an untrapped error ends the process with status 1.
void boot();

} // namespace tovan
