/*
 * Converts a date-time record by way of time_t: the record becomes a struct tm, timegm or mktime
 * turns that into seconds, and localtime_r or gmtime_r breaks them down for the other zone. The
 * output is written last, so both arguments may be the same record.
 */
#include "fsw_timeconv.h"

#include <string.h>
#include <time.h>

namespace {

// struct tm counts years from 1900 and months from 0: June 2021 becomes 121 and 5.
void toTm(FSW_DATETIME const* r, struct tm* t) {
    memset(t, 0, sizeof *t);
    t->tm_year = r->year - 1900;
    t->tm_mon = r->month - 1;
    t->tm_mday = r->day;
    t->tm_hour = r->hour;
    t->tm_min = r->minute;
    t->tm_sec = r->second;
}

void fromTm(struct tm const* t, FSW_DATETIME* r) {
    r->year = (uint16)(t->tm_year + 1900);
    r->month = (uint8)(t->tm_mon + 1);
    r->day = (uint8)t->tm_mday;
    r->hour = (uint8)t->tm_hour;
    r->minute = (uint8)t->tm_min;
    r->second = (uint8)t->tm_sec;
}

}  // namespace

extern "C" {

uint32 oswrap_UTCtoLocalTime(FSW_DATETIME* local, FSW_DATETIME const* utc) {
    if (local == nullptr || utc == nullptr) {
        return HLIB_E_FAIL;
    }
    struct tm t;
    toTm(utc, &t);
    time_t secs = timegm(&t);
    struct tm lt;
    if (localtime_r(&secs, &lt) == nullptr) {
        return HLIB_E_FAIL;
    }
    fromTm(&lt, local);
    return HLIB_OK;
}

uint32 oswrap_LocalTimetoUTC(FSW_DATETIME* utc, FSW_DATETIME const* local) {
    if (utc == nullptr || local == nullptr) {
        return HLIB_E_FAIL;
    }
    struct tm t;
    toTm(local, &t);
    t.tm_isdst = 0;
    time_t secs = mktime(&t);
    struct tm gt;
    if (gmtime_r(&secs, &gt) == nullptr) {
        return HLIB_E_FAIL;
    }
    fromTm(&gt, utc);
    return HLIB_OK;
}

}  // extern "C"
