// Container block "#PrmSet LNK": a parameter set's link-group indexes. Little-endian: a u16 count,
// then one u32 per index.
#ifndef PRMSET_MBDFPRMSETLINKGROUPLISTBLOCK_H
#define PRMSET_MBDFPRMSETLINKGROUPLISTBLOCK_H

#include "hlib_defs.h"
#include "pdb_MBDFPDBBlock.h"

#include <vector>

namespace PRMSET {

class MBDFPrmSetLinkGroupListBlock : public PDB::MBDFRecordBlock {
public:
    static constexpr const char* TAG = "#PrmSet LNK";
    static constexpr uint32 kEntrySize = 4;

    static uint32 useThisBlock();

    // As the snapshot-list block's.
    HLIB_NODISCARD uint32 initialize(const char* subTag, const std::vector<uint32>& list);
    HLIB_NODISCARD uint32 exportList(const char* subTag, std::vector<uint32>& out) const;

    bool isValid() const override;
};

}  // namespace PRMSET

#endif  // PRMSET_MBDFPRMSETLINKGROUPLISTBLOCK_H
