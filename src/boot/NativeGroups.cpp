// The master list of native binding groups. A new natives file adds its
// header and one line here; table entries whose name no group supplies keep
// a null entry point and raise native-not-implemented when called.
#include "boot/NativeGroups.h"

#include "boot/Help.h"
#include "boot/NativeTable.h"
#include "eval/Control.h"
#include "eval/Errors.h"
#include "eval/FunctionNatives.h"
#include "gfx/Draw.h"
#include "gfx/ImageNatives.h"
#include "io/Checksum.h"
#include "io/External.h"
#include "io/Files.h"
#include "io/Host.h"
#include "io/Load.h"
#include "io/Paths.h"
#include "io/Ports.h"
#include "io/Wait.h"
#include "natives/Binding.h"
#include "natives/Clock.h"
#include "natives/Compare.h"
#include "natives/Construct.h"
#include "natives/Convert.h"
#include "natives/Math.h"
#include "natives/Numeric.h"
#include "natives/Objects.h"
#include "natives/Output.h"
#include "natives/SeriesAccess.h"
#include "natives/SeriesModify.h"
#include "natives/SeriesSearch.h"
#include "natives/SetOps.h"
#include "natives/Sort.h"
#include "natives/Strings.h"
#include "natives/System.h"
#include "natives/TypeTests.h"
#include "parse/Parse.h"
#include "view/TextMetrics.h"
#include "view/Windows.h"

namespace tovan {

// Joins the native implementations to the native table by collecting the binding group of each
// area and attaching them in list order. register_natives calls this before it creates any native
// value, because those values copy the function pointers held by the table. The result adds up
// what the attach calls return.
int attach_all_native_groups() {
    // An element carries only a pointer to its group's bindings and a count, as help_natives
    // shows, so the local array is cheap to build and the bindings themselves must outlive it.
    const NativeGroup groups[] = {
        output_natives(),  math_natives(),     compare_natives(), control_natives(),
        error_natives(),   function_natives(), system_natives(),  help_natives(),
        parse_natives(),   checksum_natives(), file_natives(),    path_natives(),
        host_natives(),    load_natives(),    wait_natives(),    port_natives(),
        external_natives(),
        series_access_natives(), series_modify_natives(), series_search_natives(),
        sort_natives(), set_natives(), string_natives(),
        construct_natives(), convert_natives(), clock_natives(), numeric_natives(),
        type_test_natives(), object_natives(), binding_natives(),
        image_natives(), draw_natives(), text_metric_natives(), window_natives(),
    };
    int unknown = 0;
    // Attaching continues whatever a group reports, so one group's unknown names do not keep later
    // groups out of the table.
    for (const NativeGroup& group : groups) unknown += native_table_attach(group);
    return unknown;
}

} // namespace tovan
