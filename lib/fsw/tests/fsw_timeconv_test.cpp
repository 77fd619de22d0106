/*
 * Checks the conversion of date records between UTC and local time in fixed time zones, so the
 * results do not depend on the machine's own setting.
 */
#include "fsw_timeconv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Sets the process time zone for one test and puts the old one back.
class ZoneScope {
public:
    explicit ZoneScope(char const* tz) {
        // The value is copied into m_old because setenv may invalidate the pointer that getenv
        // returned.
        char const* old = std::getenv("TZ");
        m_had = old != nullptr;
        m_old = m_had ? old : "";
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneScope() {
        if (m_had) {
            setenv("TZ", m_old.c_str(), 1);
        } else {
            // An unset TZ selects the system's zone and an empty one does not, so a variable that
            // was missing is removed again.
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool m_had;
    std::string m_old;
};

// Compares whole records, so a wrong month or minute counts although the failure text shows only
// year, day and hour.
bool same(FSW_DATETIME const& a, FSW_DATETIME const& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(TimeRecord, ConvertsBetweenZones) {
    // The sign in a POSIX zone is reversed: JST-9 lies nine hours ahead of UTC. So 20:30:15 on 31
    // December becomes 05:30:15 on 1 January.
    ZoneScope zone("JST-9");
    struct Case {
        FSW_DATETIME utc;
        FSW_DATETIME local;
    };
    Case const cases[] = {
        {{2000, 1, 1, 0, 0, 0}, {2000, 1, 1, 9, 0, 0}},
        {{1999, 12, 31, 20, 30, 15}, {2000, 1, 1, 5, 30, 15}},
        {{2024, 2, 28, 23, 0, 0}, {2024, 2, 29, 8, 0, 0}},
    };
    for (auto const& c : cases) {
        FSW_DATETIME out = {};
        ASSERT_EQ(oswrap_UTCtoLocalTime(&out, &c.utc), HLIB_OK);
        EXPECT_TRUE(same(out, c.local)) << out.year << "-" << (int)out.day << " " << (int)out.hour;
        ASSERT_EQ(oswrap_LocalTimetoUTC(&out, &c.local), HLIB_OK);
        EXPECT_TRUE(same(out, c.utc)) << out.year << "-" << (int)out.day << " " << (int)out.hour;
    }
    FSW_DATETIME r = {};
    EXPECT_EQ(oswrap_UTCtoLocalTime(nullptr, &r), HLIB_E_FAIL);
    EXPECT_EQ(oswrap_LocalTimetoUTC(&r, nullptr), HLIB_E_FAIL);
}

TEST(TimeRecord, LocalToUtcIgnoresDaylightSaving) {
    ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    FSW_DATETIME summerLocal = {2023, 7, 1, 12, 0, 0};
    FSW_DATETIME utc = {};
    ASSERT_EQ(oswrap_LocalTimetoUTC(&utc, &summerLocal), HLIB_OK);
    FSW_DATETIME const standard = {2023, 7, 1, 11, 0, 0};
    // Only the standard offset of one hour is taken off, 12:00 to 11:00, although summer time
    // applies on that date.
    EXPECT_TRUE(same(utc, standard));
    FSW_DATETIME back = {};
    ASSERT_EQ(oswrap_UTCtoLocalTime(&back, &utc), HLIB_OK);
    FSW_DATETIME const withDst = {2023, 7, 1, 13, 0, 0};
    // The way back does add summer time, 11:00 + 2 = 13:00, so a summer time does not survive the
    // round trip unchanged.
    EXPECT_TRUE(same(back, withDst));
}
