/*
 * Reads the clock once, so the returned seconds and the local calendar time describe the same
 * moment.
 */
#include "common/real_time.h"

#include <ctime>

int64_t Com_RealTime(gtime_t* local) {
    std::time_t now = std::time(nullptr);
    // If the conversion fails, *local keeps its old contents.
    if (std::tm t; local && localtime_r(&now, &t))
        *local = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
    return now;
}
