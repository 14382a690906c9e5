// Calendar days of DATE values.
#include "Pim/Data/PIMDate.h"

std::chrono::year_month_day DayOfDATE(int32_t date)
{
    using namespace std::chrono;
    const seconds since{int64_t(date) + PIM_ZONE_SECONDS};
    return year_month_day{floor<days>(sys_seconds{since})};
}
