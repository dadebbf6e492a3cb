/*
 * Keeps one process-wide hook table, all null until an install replaces it whole.
 */
#include "core/ExternalHooks.h"

namespace tovan {

namespace {
ExternalHooks installed{};
}

void install_external_hooks(const ExternalHooks& hooks) { installed = hooks; }
const ExternalHooks& external_hooks() { return installed; }

} // namespace tovan
