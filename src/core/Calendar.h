// Proleptic Gregorian calendar over signed 64-bit day numbers
// (day 0 = 1 January 1970). Days out of range for their month count on.
#pragma once

#include <cstdint>

namespace tovan {

struct CivilDate {
    int64_t year;
    int month; // 1..12
    int day;   // 1..31
};

int64_t days_from_civil(int64_t year, int64_t month, int64_t day);
CivilDate civil_from_days(int64_t days);
// 1 = Monday .. 7 = Sunday; day 0 is a Thursday.
int weekday_from_days(int64_t days);

} // namespace tovan
