// A rectangle of elements of one parameter array, named by database, component and address.
#ifndef FADETIME_ADDRESS_H
#define FADETIME_ADDRESS_H

#include "hlib_defs.h"
#include "pdb_IParameterDB.h"

namespace FADETIME {

struct Address {
    static constexpr uint32 kAll = 0xFFFFFFFFu;

    uint32 database = kAll;
    uint32 component = kAll;
    uint32 address = kAll;
    bool fadingTarget = false;
    uint32 x = 0;
    uint32 y = 0;
    uint32 numX = 0;  // kAll: every column
    uint32 numY = 0;  // kAll: every row

    bool isValid() const { return database != kAll; }
    uint32 clear() {
        *this = Address();
        return 0;
    }
    bool isSameAddress(Address const& other) const {
        return database == other.database && component == other.component && address == other.address;
    }
    bool isSameAddress(PDB::IParameterDB const& db, uint32 c, uint32 a) const {
        return db.instanceId() == database && c == component && a == address;
    }
    // The sums wrap, so a range of every column from 0 admits every column below all-ones.
    bool isInRange(uint32 px, uint32 py) const {
        return px >= x && px < x + numX && py >= y && py < y + numY;
    }
    bool isIncluded(Address const& other, uint32 px, uint32 py) const {
        return isSameAddress(other) && isInRange(px, py);
    }
    bool isWholeParameter() const { return numX == kAll && numY == kAll; }
};

}  // namespace FADETIME

#endif  // FADETIME_ADDRESS_H
