// Block-device statistics of one disk partition: whether the medium was written since the last look.
#ifndef COMMON_STORAGESTATS_H
#define COMMON_STORAGESTATS_H

#include "hlib_defs.h"

#include <string>

namespace BASALT {

struct StorageStatsInfo {
    static constexpr uint32 E_READ = 0xFFFFFFFFu;

    StorageStatsInfo();

    // Reads a kernel statistics line; fields the line lacks stay 0. E_READ when the file cannot
    // be opened.
    HLIB_NODISCARD uint32 read(const std::string& path);
    // Unchanged: the same sector counts and nothing in flight on the other side.
    bool operator==(const StorageStatsInfo& other) const;
    bool operator!=(const StorageStatsInfo& other) const { return !(*this == other); }

    uint64 readSectors, writeSectors, discardSectors;
    uint64 readIOs, readMerges, writeIOs, writeMerges, discardIOs, discardMerges, flushIOs;
    uint32 readTicks, writeTicks, discardTicks, flushTicks, inFlight, ioTicks, timeInQueue;
};

class StorageStats {
public:
    // Both names are device paths ("/dev/sda", "/dev/sda1"); takes a first snapshot.
    StorageStats(const std::string& diskName, const std::string& partitionName);

    const std::string& path() const { return m_path; }
    const StorageStatsInfo& last() const { return m_last; }

    HLIB_NODISCARD uint32 read(StorageStatsInfo& info) const;
    // changed: sectors moved or requests in flight since the last snapshot. On a failed read the
    // snapshot and changed stay as they were.
    HLIB_NODISCARD uint32 update(bool& changed);

private:
    std::string m_diskName;
    std::string m_partitionName;
    std::string m_path;
    StorageStatsInfo m_last;
};

}  // namespace BASALT

#endif  // COMMON_STORAGESTATS_H
