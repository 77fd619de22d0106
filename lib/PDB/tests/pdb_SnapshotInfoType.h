// The "SnapshotInfo" component type of the snapshot tests and benchmarks: the info addresses a
// snapshot reads and writes, and one fade setting.
#ifndef PDB_SNAPSHOTINFOTYPE_H
#define PDB_SNAPSHOTINFOTYPE_H

#include "pdb_ComponentInfo.h"

namespace pdb_test {

// Builds the type anew on each call and returns it by value. The fixture registers it first and
// then adds component 0 of this type to the live info database.
inline PDB::ComponentInfo snapshotInfoType() {
    // Shared by all addresses below, Fade/Time included, so each of them is recallable and
    // non-volatile.
    PDB::ParamAttr const attr(PDB::ParamAttr::RECALLABLE | PDB::ParamAttr::NON_VOLATILE, 0);
    PDB::ComponentInfo t;
    (void)t.initialize("SnapshotInfo", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr);
    for (char const* name : {"Info/ProductName", "Info/ProductSubName", "Info/Title", "Info/Comment", "Info/OwnerName"}) {
        (void)t.addAddressSTRING(name, 1, 1, nullptr, nullptr, 32, "", attr, nullptr, nullptr, nullptr);
    }
    (void)t.addAddressUINT32("Info/DataType", 1, 1, nullptr, nullptr, 0, 100, 0, 0, 1, 1, attr, nullptr, nullptr,
                             nullptr);
    (void)t.addAddressBOOL("Info/Protect", 1, 1, nullptr, nullptr, 0, 1, 0, attr, nullptr, nullptr, nullptr);
    // One range of 0 to 9999 serves all six parts: it has to be wide enough for a year, so it does
    // not limit a month or an hour to its calendar range.
    for (char const* name : {"Info/TimeStamp/Year", "Info/TimeStamp/Month", "Info/TimeStamp/Day", "Info/TimeStamp/Hour",
                             "Info/TimeStamp/Minute", "Info/TimeStamp/Second"}) {
        (void)t.addAddressUINT32(name, 1, 1, nullptr, nullptr, 0, 9999, 0, 0, 1, 1, attr, nullptr, nullptr, nullptr);
    }
    (void)t.addAddressUINT32("Fade/Time", 1, 1, nullptr, nullptr, 0, 100000, 5, 0, 1, 1, attr, nullptr, nullptr,
                             nullptr);
    return t;
}

}  // namespace pdb_test

#endif  // PDB_SNAPSHOTINFOTYPE_H
