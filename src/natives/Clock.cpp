// `now`: one reading of the host clock broken down as local time (or UTC
// with /utc).
#include "natives/Clock.h"

#include <ctime>

#include "core/Calendar.h"
#include "core/HostTime.h"

namespace tovan {

namespace {

// Slots of now's refinement flags, in argument-text order.
enum NowSlot { Year, Month, Day, Time, Zone, Date, Weekday, Yearday, Precise, Utc };

// One reading of the clock: whole seconds and the nanoseconds past them.
std::timespec read_clock() {
    std::timespec ts{};
    if (std::timespec_get(&ts, TIME_UTC) != TIME_UTC) {
        ts.tv_sec = std::time(nullptr);
        ts.tv_nsec = 0;
    }
    return ts;
}

// The first refinement in the order year, month, day, weekday, yearday,
// zone, time, date decides the result; /precise adds the fraction of the
// second to a full date.
void native_now(Cell& out, Cell* args, int count) {
    auto used = [&](NowSlot slot) { return refinement_used(args, count, slot); };
    bool utc = used(Utc);
    std::timespec clock = read_clock();
    int32_t nanos = used(Precise) ? static_cast<int32_t>(clock.tv_nsec) : 0;
    LocalInstant now = break_down_instant(clock.tv_sec, utc);
    int64_t zone = now.zone_minutes;
    if (used(Year))
        out = make_integer(now.year);
    else if (used(Month))
        out = make_integer(now.month);
    else if (used(Day))
        out = make_integer(now.month_day);
    else if (used(Weekday))
        out = make_integer(weekday_from_days(now.day));
    else if (used(Yearday))
        out = make_integer(now.day - days_from_civil(now.year, 1, 1) + 1);
    else if (used(Zone))
        out = make_time(zone * 60, 0);
    else if (used(Time))
        out = make_time(now.seconds, 0);
    else if (used(Date))
        out = make_date(now.day, false, 0, 0, 0);
    else
        out = make_date(now.day, true, now.seconds, nanos, zone);
}

const NativeBinding bindings[] = {{"now", native_now}};

} // namespace

NativeGroup clock_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
