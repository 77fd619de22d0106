/*
 * Tells whether a block device saw traffic by comparing two readings of its kernel statistics
 * line. A StorageStats derives its path once and takes a first snapshot; update then reads a new
 * line, compares it with the snapshot and replaces the snapshot. The parser tells the line layouts
 * apart by the number of fields converted.
 */
#include "common_StorageStats.h"

#include <cinttypes>
#include <cstdio>

namespace BASALT {

namespace {

// The slash stays in the result: "/dev/sda1" gives "/sda1", ready to be appended to a folder.
std::string lastComponent(const std::string& name) {
    std::string::size_type slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash);
}

}  // namespace

StorageStatsInfo::StorageStatsInfo()
    : readSectors(0), writeSectors(0), discardSectors(0), readIOs(0), readMerges(0), writeIOs(0), writeMerges(0),
      discardIOs(0), discardMerges(0), flushIOs(0), readTicks(0), writeTicks(0), discardTicks(0), flushTicks(0),
      inFlight(0), ioTicks(0), timeInQueue(0) {}

uint32 StorageStatsInfo::read(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return E_READ;
    uint64 v[17] = {};
    unsigned int t[17] = {};
    // Counters the kernel prints as unsigned long go to 64-bit fields, the others to 32-bit ones.
    int n = std::fscanf(file,
                        "%" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64
                        " %u %u %u %u %" SCNu64 " %" SCNu64 " %" SCNu64 " %u %" SCNu64 " %u",
                        &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &t[7], &t[8], &t[9], &t[10], &v[11],
                        &v[12], &v[13], &t[14], &v[15], &t[16]);
    std::fclose(file);
    *this = StorageStatsInfo();
    // fscanf stops at the first field it cannot convert, so n gives the layout: 11 basic fields,
    // 15 with discards, 17 with flushes. A count below 11 other than 4 leaves the fields at 0, and
    // the call still returns 0.
    if (n >= 11) {
        readIOs = v[0];
        readMerges = v[1];
        readSectors = v[2];
        readTicks = static_cast<uint32>(v[3]);
        writeIOs = v[4];
        writeMerges = v[5];
        writeSectors = v[6];
        writeTicks = t[7];
        inFlight = t[8];
        ioTicks = t[9];
        timeInQueue = t[10];
        if (n >= 15) {
            discardIOs = v[11];
            discardMerges = v[12];
            discardSectors = v[13];
            discardTicks = t[14];
        }
        if (n >= 17) {
            flushIOs = v[15];
            flushTicks = t[16];
        }
    } else if (n == 4) {
        // A partition's short line: read I/Os, read sectors, write I/Os, write sectors.
        readIOs = v[0];
        readSectors = v[1];
        writeIOs = v[2];
        writeSectors = v[3];
    }
    return 0;
}

// Not symmetric: requests in flight count on the right-hand side alone, so update passes the new
// reading there.
bool StorageStatsInfo::operator==(const StorageStatsInfo& other) const {
    return readSectors == other.readSectors && writeSectors == other.writeSectors &&
           discardSectors == other.discardSectors && other.inFlight == 0;
}

StorageStats::StorageStats(const std::string& diskName, const std::string& partitionName)
    : m_diskName(diskName), m_partitionName(partitionName), m_path("/sys/block") {
    // "/dev/sda" with "/dev/sda1" gives "/sys/block/sda/sda1/stat"; equal names give the disk's
    // own "/sys/block/sda/stat".
    if (diskName != partitionName) m_path += lastComponent(diskName);
    m_path += lastComponent(partitionName);
    m_path += "/stat";
    (void)m_last.read(m_path);
}

uint32 StorageStats::read(StorageStatsInfo& info) const { return info.read(m_path); }

uint32 StorageStats::update(bool& changed) {
    StorageStatsInfo now;
    uint32 r = read(now);
    if (r == StorageStatsInfo::E_READ) return r;
    changed = m_last != now;
    m_last = now;
    return 0;
}

}  // namespace BASALT
