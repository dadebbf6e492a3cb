// The display back end as the window layer sees it: a table that answers
// off-screen until the first window, message box or file dialog, then opens
// the module tovan-fltk.so (beside the executable) and, when the display
// opens, goes on there. Start-up maps neither the toolkit nor X.
#pragma once

#include "view/WindowSystem.h"

namespace tovan {

// The back end to use when DISPLAY names a display; it falls back to the
// off-screen one for good when the module or the display cannot be opened
// (silently, unless TV2_VIEW_DEBUG is set).
const WsBackend* display_backend();

} // namespace tovan
