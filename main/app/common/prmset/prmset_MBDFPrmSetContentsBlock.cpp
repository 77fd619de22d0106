/*
 * Fills a container block with the exported record of one contents item, using the database the
 * item names to build it.
 */
#include "prmset_MBDFPrmSetContentsBlock.h"

#include "fcache_MBDF.h"
#include "pdb_Defs.h"
#include "pdb_ParameterDBCollection.h"

namespace PRMSET {

uint32 MBDFPrmSetContentsBlock::useThisBlock() {
    return FILECACHE::MBDF::installKind<MBDFPrmSetContentsBlock>(TAG);
}

uint32 MBDFPrmSetContentsBlock::initialize(const char* subTag, const PDB::SnapshotContentsItem& item,
                                           uint32 dataVersion) {
    if (!item.isValid()) {
        return PDB::PDB_E_ARG;
    }
    const uint32 r = startRecord(TAG, subTag);
    if (HLIB_FAILED(r)) {
        return r;
    }
    const PDB::IParameterDB* db = PDB::SnapshotContentsItem::findPDB(item.pdbName(), PDB::gPDBCollection);
    // The record has already been started, so it is cleared before failing; the validity check
    // above comes earlier and leaves the block alone.
    if (db == nullptr) {
        (void)clear();
        return PDB::PDB_E_ARG;
    }
    // Both callbacks pass the same false, so the size and the export describe the same form of the
    // record.
    return fillRecord(
        *db, [&]() { return item.exportBinarySize(false); },
        [&](void* buffer, uint32 size) { return item.exportBinary(buffer, size, dataVersion, false); });
}

bool MBDFPrmSetContentsBlock::isValid() const {
    return isRecordValid(TAG);
}

}  // namespace PRMSET
