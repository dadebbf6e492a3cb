/*
 * Turns a host instant into calendar fields, a day number and seconds since midnight, and finds
 * the zone by breaking the same instant down a second time in UTC.
 */
#include "core/HostTime.h"

#include "core/Calendar.h"

namespace tovan {

namespace {

bool break_down(const std::time_t& t, std::tm* out, bool utc) {
#ifdef _WIN32
    // Success is 0 here, but a non-null pointer from the POSIX calls below, which also take their
    // arguments the other way round.
    return (utc ? gmtime_s(out, &t) : localtime_s(out, &t)) == 0;
#else
    return (utc ? gmtime_r(&t, out) : localtime_r(&t, out)) != nullptr;
#endif
}

void fill(LocalInstant& in, const std::tm& tm) {
    in.year = static_cast<int64_t>(tm.tm_year) + 1900;
    in.month = tm.tm_mon + 1;
    in.month_day = tm.tm_mday;
    in.day = days_from_civil(in.year, in.month, in.month_day);
    in.seconds = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

} // namespace

LocalInstant break_down_instant(std::time_t t, bool utc) {
    LocalInstant local;
    std::tm tm{};
    local.known = break_down(t, &tm, utc);
    // Without a breakdown the instant reads day 0 of January 1900 at midnight.
    if (!local.known) tm = std::tm{};
    fill(local, tm);
    std::tm universal{};
    if (local.known && !utc && break_down(t, &universal, true)) {
        LocalInstant u;
        fill(u, universal);
        // The day difference keeps the zone right across midnight: 01:00 local against 23:00 UTC
        // the day before gives (86400 + 3600 - 82800) / 60 = 120.
        local.zone_minutes = ((local.day - u.day) * 86400 + local.seconds - u.seconds) / 60;
    }
    return local;
}

} // namespace tovan
