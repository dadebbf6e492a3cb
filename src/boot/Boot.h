// Start-up: builds the global environment before any user input runs.
#pragma once

#include <string>

#include "core/Cell.h"

namespace tovan {

// Runs the boot sequence; an untrapped error ends the process with status 1.
void boot();

// Evaluates a module's block in the current context under a trap. An error
// prints "** module <name> stopped: ..." and gives 0; success gives 1.
int run_module(const Cell& block, const std::string& name);

} // namespace tovan
