/*
 * Builds the block for one snapshot item, using the shared start and fill steps of
 * MBDFRecordBlock. The shorter initialize() only supplies the process collection.
 */
#include "pdb_MBDFPDBSSBlock.h"

#include "fcache_MBDF.h"
#include "pdb_Defs.h"

namespace PDB {

uint32 MBDFPDBSSBlock::useThisBlock() {
    return FILECACHE::MBDF::installKind<MBDFPDBSSBlock>(TAG);
}

uint32 MBDFPDBSSBlock::initialize(char const* subTag, SnapshotContentsItem const& item, uint32 version,
                                  bool withValues) {
    return initialize(subTag, item, version, withValues, gPDBCollection);
}

uint32 MBDFPDBSSBlock::initialize(char const* subTag, SnapshotContentsItem const& item, uint32 version,
                                  bool withValues, ParameterDBCollection& collection) {
    if (!item.isValid()) {
        return PDB_E_ARG;
    }
    uint32 const r = startRecord(TAG, subTag);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // The export functions get the collection, not this pointer; db is looked up so that
    // fillRecord() can hold its read lock. The block is already cleared and tagged here, so a miss
    // has to clear it again.
    IParameterDB const* db = findPDB(item.pdbName(), collection);
    if (db == nullptr) {
        (void)clear();
        return PDB_E_ARG;
    }
    return fillRecord(
        *db, [&]() { return item.exportBinarySize(withValues, collection); },
        [&](void* buffer, uint32 size) { return item.exportBinary(buffer, size, version, withValues, collection); });
}

bool MBDFPDBSSBlock::isValid() const {
    return isRecordValid(TAG);
}

}  // namespace PDB
