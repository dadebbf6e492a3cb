// Era-based civil date conversion. Intermediate values use 128-bit integers
// so that the whole signed 64-bit range converts without overflow.
#include "core/Calendar.h"

namespace tovan {

using i128 = __int128;

// C++ division truncates toward zero, so a negative quotient with a remainder is lowered by one:
// -1 / 400 gives -1, not 0. This keeps the offset within an era non-negative for years and days
// before the epoch.
static i128 floor_div(i128 a, i128 b) {
    i128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
    return q;
}

static int64_t clamp64(i128 v) {
    if (v > INT64_MAX) return INT64_MAX;
    if (v < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(v);
}

int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
    i128 y = year;
    i128 m = month;
    if (m <= 2) y -= 1;
    i128 era = floor_div(y, 400);
    i128 yoe = y - era * 400;
    // Years start in March here, so a leap day falls at the year's end. 1 January 1970 becomes
    // month 10 of 1969, with doy 306.
    i128 doy = (153 * (m <= 2 ? m + 9 : m - 3) + 2) / 5 + day - 1;
    i128 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return clamp64(era * 146097 + doe - 719468);
}

CivilDate civil_from_days(int64_t days) {
    i128 z = static_cast<i128>(days) + 719468;
    i128 era = floor_div(z, 146097);
    i128 doe = z - era * 146097;
    // The subtractions take out leap days before dividing by 365. The last one keeps the era's
    // final day, doe 146096, in year 399 instead of 400.
    i128 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    i128 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    i128 mp = (5 * doy + 2) / 153;
    i128 d = doy - (153 * mp + 2) / 5 + 1;
    i128 m = mp < 10 ? mp + 3 : mp - 9;
    i128 y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return CivilDate{clamp64(y), static_cast<int>(m), static_cast<int>(d)};
}

int weekday_from_days(int64_t days) {
    // Day 0 (1-Jan-1970) is a Thursday, weekday 4.
    i128 w = (static_cast<i128>(days) + 3) % 7;
    // The remainder is negative before day -3: day -4 gives -1, then 6, and returns 7, Sunday.
    if (w < 0) w += 7;
    return static_cast<int>(w) + 1;
}

} // namespace tovan
