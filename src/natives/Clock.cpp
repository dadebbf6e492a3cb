// `now`: one reading of the host clock broken down as local time (or UTC
// with /utc). The zone is the difference between the local and the UTC
// breakdown of the same instant, so it follows daylight saving.
#include "natives/Clock.h"

#include <ctime>

#include "core/Calendar.h"

namespace tovan {

namespace {

// Slots of now's refinement flags, in argument-text order.
enum NowSlot { Year, Month, Day, Time, Zone, Date, Weekday, Yearday, Precise, Utc };

bool break_down(const std::time_t& t, std::tm* out, bool utc) {
#ifdef _WIN32
    return (utc ? gmtime_s(out, &t) : localtime_s(out, &t)) == 0;
#else
    return (utc ? gmtime_r(&t, out) : localtime_r(&t, out)) != nullptr;
#endif
}

struct Instant {
    int64_t day;     // day number
    int64_t seconds; // seconds since midnight
    int64_t year;
};

Instant instant_of(const std::tm& tm) {
    int64_t year = static_cast<int64_t>(tm.tm_year) + 1900;
    return {days_from_civil(year, tm.tm_mon + 1, tm.tm_mday),
            tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, year};
}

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
    std::time_t t = clock.tv_sec;
    int32_t nanos = used(Precise) ? static_cast<int32_t>(clock.tv_nsec) : 0;
    std::tm local{};
    bool known = break_down(t, &local, utc);
    // Without a breakdown the clock reads day 0 of January 1900 at midnight.
    if (!known) local = std::tm{};
    Instant now = instant_of(local);
    int64_t zone = 0;
    std::tm universal{};
    if (known && !utc && break_down(t, &universal, true)) {
        Instant u = instant_of(universal);
        zone = ((now.day - u.day) * 86400 + now.seconds - u.seconds) / 60;
    }
    if (used(Year))
        out = make_integer(now.year);
    else if (used(Month))
        out = make_integer(local.tm_mon + 1);
    else if (used(Day))
        out = make_integer(local.tm_mday);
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
