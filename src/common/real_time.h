#pragma once

#include <cstdint>

/// The local calendar time, with the meanings that the C library gives these fields.
struct gtime_t {
    int32_t tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
};
static_assert(sizeof(gtime_t) == 36);

/// Returns the seconds since 1970, and fills `local` if it is given.
int64_t Com_RealTime(gtime_t* local = nullptr);
