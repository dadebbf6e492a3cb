// An instant of the host clock broken down into the language's calendar:
// day number, seconds since midnight and the zone in minutes east of UTC.
#pragma once

#include <cstdint>
#include <ctime>

namespace tovan {

struct LocalInstant {
    bool known = false;    // false when the host could not break the instant down
    int64_t day = 0;       // day number
    int64_t seconds = 0;   // seconds since midnight
    int64_t year = 0;
    int month = 1;
    int month_day = 1;
    int64_t zone_minutes = 0; // local minus UTC; 0 for a UTC breakdown
};

// Local time (or UTC) of a host instant. The zone is the difference between
// the local and the UTC breakdown of the same instant, so it follows
// daylight saving.
LocalInstant break_down_instant(std::time_t t, bool utc);

} // namespace tovan
