// Container block "#Snapshot": one link-group record ("#LC1"), its use named by the sub-tag.
#ifndef PDB_MBDFSSLINKGROUPBLOCK_H
#define PDB_MBDFSSLINKGROUPBLOCK_H

#include "hlib_defs.h"
#include "pdb_MBDFPDBBlock.h"
#include "pdb_SnapshotContentsList.h"

namespace PDB {

class MBDFSSLINKGROUPBlock : public MBDFRecordBlock {
public:
    static constexpr char const* TAG = "#Snapshot";

    static uint32 useThisBlock();

    // The record of group g from the process collection; a failure leaves the block cleared.
    HLIB_NODISCARD uint32 initialize(char const* subTag, uint32 g, uint32 exportOption);
    // A null sub-tag counts as empty text.
    HLIB_NODISCARD uint32 exportIndex(char const* subTag, uint32* g) const;
    HLIB_NODISCARD uint32 exportContentsList(char const* subTag, SnapshotContentsList& list) const;

    bool isValid() const override;

private:
    uint32 checkSubTag(char const* subTag) const;
};

}  // namespace PDB

#endif  // PDB_MBDFSSLINKGROUPBLOCK_H
