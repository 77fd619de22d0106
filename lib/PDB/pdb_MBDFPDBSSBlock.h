// Container block "#PDB SS": one snapshot record ("#SC1").
#ifndef PDB_MBDFPDBSSBLOCK_H
#define PDB_MBDFPDBSSBLOCK_H

#include "hlib_defs.h"
#include "pdb_MBDFPDBBlock.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_SnapshotContentsList.h"

namespace PDB {

class MBDFPDBSSBlock : public MBDFRecordBlock {
public:
    static constexpr char const* TAG = "#PDB SS";

    static uint32 useThisBlock();

    // With the process collection.
    HLIB_NODISCARD uint32 initialize(char const* subTag, SnapshotContentsItem const& item, uint32 version,
                                     bool withValues);
    // An item that is not valid leaves the block untouched (PDB_E_ARG); a database not in the
    // collection (PDB_E_ARG) and other failures leave it cleared.
    HLIB_NODISCARD uint32 initialize(char const* subTag, SnapshotContentsItem const& item, uint32 version,
                                     bool withValues, ParameterDBCollection& collection);

    bool isValid() const override;
};

}  // namespace PDB

#endif  // PDB_MBDFPDBSSBLOCK_H
