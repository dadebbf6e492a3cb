// The master list of native binding groups. A new natives file adds its
// header and one line here; table entries whose name no group supplies keep
// a null entry point and raise native-not-implemented when called.
#include "boot/NativeGroups.h"

#include "boot/Help.h"
#include "boot/NativeTable.h"
#include "eval/Control.h"
#include "eval/Errors.h"
#include "eval/FunctionNatives.h"
#include "io/Checksum.h"
#include "natives/Compare.h"
#include "natives/Math.h"
#include "natives/Output.h"
#include "natives/System.h"
#include "parse/Parse.h"

namespace tovan {

int attach_all_native_groups() {
    const NativeGroup groups[] = {
        output_natives(),  math_natives(),     compare_natives(), control_natives(),
        error_natives(),   function_natives(), system_natives(),  help_natives(),
        parse_natives(),   checksum_natives(),
    };
    int unknown = 0;
    for (const NativeGroup& group : groups) unknown += native_table_attach(group);
    return unknown;
}

} // namespace tovan
