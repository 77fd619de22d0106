/*
 * Compares sets of file counts and publishes one to the parameter database, where a constant table
 * pairs each count with the tail of its address.
 */
#include "velum_SyncStatusInfo.h"

#include "pdb_ParameterDBCollection.h"

#include <string>

namespace BASALT {

namespace {

constexpr unsigned kStatusDbInstance = 1;

// setToPDB indexes m_counts with index unchecked, so a row must use a value below COUNT.
struct StatusRow {
    unsigned index;
    const char* address;  // after "DirSyncFrom/" or "DirSyncTo/"
};

// The order in which the counts are written.
constexpr StatusRow kStatusRows[] = {
    {SyncStatusInfo::PARAMETERSET_INIT, "ParameterSet/InitSyncNum"},
    {SyncStatusInfo::PARAMETERSET_REQUESTED, "ParameterSet/RequestedNum"},
    {SyncStatusInfo::SNAPSHOT_INIT, "Snapshot/InitSyncNum"},
    {SyncStatusInfo::SNAPSHOT_REQUESTED, "Snapshot/RequestedNum"},
    {SyncStatusInfo::FILESTORAGE_INIT, "FileStorage/InitSyncNum"},
    {SyncStatusInfo::FILESTORAGE_REQUESTED, "FileStorage/RequestedNum"},
    {SyncStatusInfo::LIBRARY_INIT, "Library/InitSyncNum"},
    {SyncStatusInfo::LIBRARY_REQUESTED, "Library/RequestedNum"},
};

}  // namespace

bool SyncStatusInfo::operator==(const SyncStatusInfo& o) const {
    for (unsigned k = 0; k < COUNT; ++k) {
        if (m_counts[k] != o.m_counts[k]) return false;
    }
    return true;
}

uint32 SyncStatusInfo::setToPDB(unsigned x, bool from) const {
    PDB::IParameterDB& db = PDB::gPDBCollection[kStatusDbInstance];
    if (!db.isValid()) return 0;
    const std::string prefix = from ? "DirSyncFrom/" : "DirSyncTo/";
    for (const StatusRow& row : kStatusRows) {
        // The address is looked up by name on every call: with from true, the SNAPSHOT_INIT row
        // goes to "DirSyncFrom/Snapshot/InitSyncNum".
        const PDB::AddressId id = db.getAddressId(PDB::UniqId(0), (prefix + row.address).c_str());
        (void)db.setUInt32(0, id.addressIndex(), x, 0, m_counts[row.index], 255);
    }
    // The result of each write is dropped, so 0 does not tell whether the counts were stored.
    return 0;
}

}  // namespace BASALT
