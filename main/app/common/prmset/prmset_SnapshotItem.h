// One entry of a parameter set's snapshot list, and the 1-based snapshot numbers.
#ifndef PRMSET_SNAPSHOTITEM_H
#define PRMSET_SNAPSHOTITEM_H

#include "hlib_defs.h"

#include <string>

namespace PRMSET {

struct SnapshotItem {
    uint16 number = 0;
    // The file inside the snapshot folder.
    std::string fileName;

    bool operator==(const SnapshotItem& other) const {
        return number == other.number && fileName == other.fileName;
    }
};

// index + 1, in 16 bits.
inline uint16 indexToNumber(uint32 index) { return static_cast<uint16>(index + 1u); }
// number - 1; 0 for 0.
inline uint32 numberToIndex(uint16 number) { return number == 0 ? 0u : number - 1u; }

}  // namespace PRMSET

#endif  // PRMSET_SNAPSHOTITEM_H
