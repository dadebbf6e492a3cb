// The top-level runner. Until blocks are evaluated it hands the loaded values
// back unchanged, so the console echoes what it read.
#include "boot/TopLevel.h"

#include <cstdio>

#include "boot/Version.h"
#include "core/Error.h"

namespace tovan {

void report_script_error(const ScriptError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, error_format, e.id.c_str(), e.arg1.c_str(), e.arg2.c_str());
    std::fflush(stderr);
}

Cell run_top_level(const Cell& block) {
    try {
        return block;
    } catch (const ScriptError& e) {
        report_script_error(e);
        return make_none();
    }
}

} // namespace tovan
