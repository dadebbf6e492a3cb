// The window layer's process-wide record.
#include "view/ViewState.h"

#include <cstdlib>

namespace tovan {

ViewState& view_state() {
    static ViewState state;
    return state;
}

bool view_debug() {
    ViewState& s = view_state();
    if (s.debug < 0) s.debug = std::getenv("TV2_VIEW_DEBUG") ? 1 : 0;
    return s.debug == 1;
}

} // namespace tovan
