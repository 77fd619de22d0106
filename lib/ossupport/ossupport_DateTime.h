// Local and UTC date and time of the host, and time settings that change nothing on this platform.
#ifndef OSSUPPORT_DATETIME_H
#define OSSUPPORT_DATETIME_H

#include <string>

#include "hlib_defs.h"

namespace OSSUPPORT {

// A daylight-saving rule; nothing reads it on this platform.
struct DstInfo {
    enum { kStartMonth, kStartDay, kStartDayOfWeek, kStartWeek, kStartHour, kStartMinute, kEndMonth, kEndDay,
           kEndDayOfWeek, kEndWeek, kEndHour, kEndMinute, kOffsetHour, kOffsetMinute, kFieldCount };
    bool enable = false;
    uint8 type = 0;
    std::string texts[kFieldCount];
    uint32 typeValue = 0;
    int32 values[kFieldCount] = {};
};

// Every output may be null. Year in full, month 1 to 12, day 1 to 31, weekday 0 (Sunday) to 6.
// Both read the clock once; safe for concurrent callers. Return 0.
uint32 GetLocalDateTime(unsigned int* year, unsigned int* month, unsigned int* day, unsigned int* weekday,
                        unsigned int* hour, unsigned int* minute, unsigned int* second);
uint32 GetUTCDateTime(unsigned int* year, unsigned int* month, unsigned int* day, unsigned int* weekday,
                      unsigned int* hour, unsigned int* minute, unsigned int* second);

// Minutes east of UTC that the device reports; fixed on this platform, whatever the host's zone.
int GetTimeZone();

// Do nothing and return 0 on this platform.
uint32 SetTimeZone(int minutesEast);
uint32 SetDST(DstInfo const& rule);
uint32 SetLocalDateTime(unsigned int year, unsigned int month, unsigned int day, unsigned int hour,
                        unsigned int minute, unsigned int second);
uint32 SetUTCDateTime(unsigned int year, unsigned int month, unsigned int day, unsigned int hour,
                      unsigned int minute, unsigned int second);
uint32 SetNTPConfig(char const* server);

}  // namespace OSSUPPORT

#endif  // OSSUPPORT_DATETIME_H
