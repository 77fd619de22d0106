// Container block "#PDB PS": one preset record ("#PC1").
#ifndef PDB_MBDFPDBPSBLOCK_H
#define PDB_MBDFPDBPSBLOCK_H

#include "hlib_defs.h"
#include "pdb_MBDFPDBBlock.h"
#include "pdb_IParameterDB.h"
#include "pdb_PresetContentsList.h"
#include "pdb_UniqId.h"

namespace PDB {

class MBDFPDBPSBlock : public MBDFRecordBlock {
public:
    static constexpr char const* TAG = "#PDB PS";

    static uint32 useThisBlock();

    // The item's database is the first of the process collection with its name; PDB_E_ARG when none.
    HLIB_NODISCARD uint32 initialize(char const* subTag, PresetContentsItem const& item, uint32 version,
                                     bool withValues);
    // An item that is not valid leaves the block untouched (PDB_E_ARG); other failures clear it.
    HLIB_NODISCARD uint32 initialize(char const* subTag, PresetContentsItem const& item, uint32 version,
                                     bool withValues, IParameterDB const& db, UniqId const& uid);

    bool isValid() const override;
};

}  // namespace PDB

#endif  // PDB_MBDFPDBPSBLOCK_H
