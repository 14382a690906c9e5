// The date limit.
#include "Pim/Main/DateLimit.h"

bool DateLimitReached(std::time_t now)
{
    // Compared as calendar fields, so no zone arithmetic can shift the limit.
    std::tm local{};
    if (!localtime_r(&now, &local))
        return true;  // beyond what the clock can express
    return local.tm_year + 1900 >= 2037;
}

bool DateLimitReached()
{
    return DateLimitReached(std::time(nullptr));
}
