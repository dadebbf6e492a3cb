// Value texts for diagnostics (the not-defined line, the error trace): the
// molded text with every password written into a URL masked, so a trace
// never shows a credential. mold itself is unchanged.
#pragma once

#include <string>

#include "core/Cell.h"

namespace tovan {

// The text with each "scheme://user:password@" turned into
// "scheme://user:***@".
std::string mask_credentials(const std::string& text);
// The molded text of a value, masked.
std::string diagnostic_mold(const Cell& value);

} // namespace tovan
