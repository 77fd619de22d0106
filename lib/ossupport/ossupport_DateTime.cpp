/*
 * Reports the system clock as separate calendar fields, in local time or UTC. Both getters go
 * through one helper and differ only in the conversion function they hand it. The setters accept
 * their arguments, change nothing and return HLIB_OK, so no call here affects a later reading.
 */
#include "ossupport_DateTime.h"

#include <time.h>

namespace OSSUPPORT {

namespace {

// Reads the clock once and converts it with convert (local or UTC rules; both re-entrant).
uint32 readClock(struct tm* (*convert)(time_t const*, struct tm*), unsigned int* year, unsigned int* month,
                 unsigned int* day, unsigned int* weekday, unsigned int* hour, unsigned int* minute,
                 unsigned int* second) {
    // One reading serves all the fields, so they can't straddle a change of second or day.
    time_t const now = time(nullptr);
    struct tm t = {};
    convert(&now, &t);
    // tm_year counts from 1900, so 124 gives 2024. A null pointer skips its field.
    if (year != nullptr) *year = static_cast<unsigned int>(t.tm_year + 1900);
    // tm_mon runs from 0 to 11; callers get 1 to 12.
    if (month != nullptr) *month = static_cast<unsigned int>(t.tm_mon + 1);
    if (day != nullptr) *day = static_cast<unsigned int>(t.tm_mday);
    // Passed on unchanged: 0 is Sunday, 6 Saturday.
    if (weekday != nullptr) *weekday = static_cast<unsigned int>(t.tm_wday);
    if (hour != nullptr) *hour = static_cast<unsigned int>(t.tm_hour);
    if (minute != nullptr) *minute = static_cast<unsigned int>(t.tm_min);
    if (second != nullptr) *second = static_cast<unsigned int>(t.tm_sec);
    return HLIB_OK;
}

}  // namespace

uint32 GetLocalDateTime(unsigned int* year, unsigned int* month, unsigned int* day, unsigned int* weekday,
                        unsigned int* hour, unsigned int* minute, unsigned int* second) {
    return readClock(localtime_r, year, month, day, weekday, hour, minute, second);
}

uint32 GetUTCDateTime(unsigned int* year, unsigned int* month, unsigned int* day, unsigned int* weekday,
                      unsigned int* hour, unsigned int* minute, unsigned int* second) {
    return readClock(gmtime_r, year, month, day, weekday, hour, minute, second);
}

// A constant: neither SetTimeZone() nor the zone rules GetLocalDateTime() applies alter it.
int GetTimeZone() { return 540; }

uint32 SetTimeZone(int) { return HLIB_OK; }
uint32 SetDST(DstInfo const&) { return HLIB_OK; }
uint32 SetLocalDateTime(unsigned int, unsigned int, unsigned int, unsigned int, unsigned int, unsigned int) {
    return HLIB_OK;
}
uint32 SetUTCDateTime(unsigned int, unsigned int, unsigned int, unsigned int, unsigned int, unsigned int) {
    return HLIB_OK;
}
uint32 SetNTPConfig(char const*) { return HLIB_OK; }

}  // namespace OSSUPPORT
