// Container block "#PrmSet LST": a parameter set's snapshot list. Little-endian: a u16 count, then
// per entry the u16 number and the file name in 40 zero-filled bytes (longer names are cut).
#ifndef PRMSET_MBDFPRMSETSSLISTBLOCK_H
#define PRMSET_MBDFPRMSETSSLISTBLOCK_H

#include "hlib_defs.h"
#include "pdb_MBDFPDBBlock.h"
#include "prmset_SnapshotItem.h"

#include <vector>

namespace PRMSET {

class MBDFPrmSetSSListBlock : public PDB::MBDFRecordBlock {
public:
    static constexpr const char* TAG = "#PrmSet LST";
    static constexpr uint32 kNameSize = 40;
    static constexpr uint32 kEntrySize = 2 + kNameSize;

    static uint32 useThisBlock();

    // The list's length is taken in 16 bits. 0x80000001 for a tag that cannot be set or data that
    // cannot be stored, 0x80000005 out of memory.
    HLIB_NODISCARD uint32 initialize(const char* subTag, const std::vector<SnapshotItem>& list);
    // Empties out first. 0x80000000 for a block that is not valid, 0x80000001 for another sub-tag
    // (null reads as empty), 0x80000003 for data shorter than the count; a count running past the
    // data keeps the entries read (with a debug break) and gives 0.
    HLIB_NODISCARD uint32 exportList(const char* subTag, std::vector<SnapshotItem>& out) const;

    bool isValid() const override;
};

}  // namespace PRMSET

#endif  // PRMSET_MBDFPRMSETSSLISTBLOCK_H
