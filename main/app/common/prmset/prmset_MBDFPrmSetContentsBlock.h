// Container block "#PrmSet DB": one item of a parameter set's contents, its record without values.
#ifndef PRMSET_MBDFPRMSETCONTENTSBLOCK_H
#define PRMSET_MBDFPRMSETCONTENTSBLOCK_H

#include "hlib_defs.h"
#include "pdb_MBDFPDBBlock.h"
#include "pdb_SnapshotContentsList.h"

namespace PRMSET {

class MBDFPrmSetContentsBlock : public PDB::MBDFRecordBlock {
public:
    static constexpr const char* TAG = "#PrmSet DB";

    // Registers the block factory of the tag once; 0.
    static uint32 useThisBlock();

    // 0x80000001 for an item that is not valid (block untouched), a tag that cannot be set or an item
    // whose database is not in the collection; 0x80000005 out of memory; 0x80000003 a record that
    // cannot be exported. A failure after the check leaves the block cleared.
    HLIB_NODISCARD uint32 initialize(const char* subTag, const PDB::SnapshotContentsItem& item, uint32 dataVersion);

    bool isValid() const override;
};

}  // namespace PRMSET

#endif  // PRMSET_MBDFPRMSETCONTENTSBLOCK_H
