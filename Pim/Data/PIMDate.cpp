/*
 * Shifts a DATE by eight hours and counts whole days, and back again; a day whose start fits 32
 * bits survives the round trip unchanged.
 */
#include "Pim/Data/PIMDate.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kZoneSeconds = 8 * 3600;
constexpr int64_t kDaySeconds = 24 * 3600;

}  // namespace

std::chrono::year_month_day DayOfDATE(int32_t date)
{
    const int64_t shifted = int64_t(date) + kZoneSeconds;
    int64_t days = shifted / kDaySeconds;
    // DATE -28801 shifts to -1, giving quotient 0 and remainder -1, so the day becomes -1,
    // 1969-12-31.
    if (shifted % kDaySeconds < 0)
        --days;  // division truncates towards zero; the day starts below
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{days}}};
}

int32_t DATEOfDay(std::chrono::year_month_day day)
{
    const int64_t days = std::chrono::sys_days{day}.time_since_epoch().count();
    const int64_t seconds = days * kDaySeconds - kZoneSeconds;
    return int32_t(std::clamp<int64_t>(seconds, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}
