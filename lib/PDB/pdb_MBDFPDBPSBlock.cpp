/*
 * Builds the block for one preset item, using the shared start and fill steps of MBDFRecordBlock.
 * The shorter initialize() finds the database by the item's name and passes it on with the item's
 * own uniq id.
 */
#include "pdb_MBDFPDBPSBlock.h"

#include "fcache_MBDF.h"
#include "pdb_Defs.h"
#include "pdb_ParameterDBCollection.h"

namespace PDB {

uint32 MBDFPDBPSBlock::useThisBlock() {
    return FILECACHE::MBDF::installKind<MBDFPDBPSBlock>(TAG);
}

uint32 MBDFPDBPSBlock::initialize(char const* subTag, PresetContentsItem const& item, uint32 version,
                                  bool withValues) {
    IParameterDB const* db = findPDB(item.pdbName(), gPDBCollection);
    if (db == nullptr) {
        return PDB_E_ARG;
    }
    return initialize(subTag, item, version, withValues, *db, item.uniqId());
}

uint32 MBDFPDBPSBlock::initialize(char const* subTag, PresetContentsItem const& item, uint32 version,
                                  bool withValues, IParameterDB const& db, UniqId const& uid) {
    // Checked before startRecord(), because that call clears the block and an unusable item must
    // not cost the caller its old content.
    if (!item.isValid()) {
        return PDB_E_ARG;
    }
    uint32 const r = startRecord(TAG, subTag);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return fillRecord(
        db, [&]() { return item.exportBinarySize(db, uid, withValues); },
        [&](void* buffer, uint32 size) { return item.exportBinary(db, uid, buffer, size, version, withValues); });
}

bool MBDFPDBPSBlock::isValid() const {
    return isRecordValid(TAG);
}

}  // namespace PDB
