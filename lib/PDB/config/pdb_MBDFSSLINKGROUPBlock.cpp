/*
 * Fills and reads a snapshot block that carries one link-group record under a sub-tag. Writing
 * starts the record, looks up "Component" and lets the item measure and then write itself; both
 * readers check the block and its sub-tag before they hand the stored bytes to the item's static
 * parsers.
 */
#include "pdb_MBDFSSLINKGROUPBlock.h"

#include "fcache_MBDF.h"
#include "pdb_Defs.h"
#include "pdb_LinkGroupContentsItem.h"
#include "pdb_ParameterDBCollection.h"

namespace PDB {

uint32 MBDFSSLINKGROUPBlock::useThisBlock() {
    return FILECACHE::MBDF::installKind<MBDFSSLINKGROUPBlock>(TAG);
}

uint32 MBDFSSLINKGROUPBlock::initialize(char const* subTag, uint32 g, uint32 exportOption) {
    uint32 const r = startRecord(TAG, subTag);
    if (HLIB_FAILED(r)) {
        return r;
    }
    LinkGroupContentsItem const item(g);
    IParameterDB const* db = findPDB("Component", gPDBCollection);
    // startRecord has already run, so a missing database must clear the block again before the
    // error goes out.
    if (db == nullptr) {
        (void)clear();
        return PDB_E_ARG;
    }
    return fillRecord(
        *db, [&]() { return item.exportBinarySize(); },
        [&](void* buffer, uint32 size) { return item.exportBinary(buffer, size, exportOption); });
}

// PDB_E_FAIL means there is no valid record, PDB_E_ARG that a valid one carries another sub-tag.
uint32 MBDFSSLINKGROUPBlock::checkSubTag(char const* subTag) const {
    if (!isValid()) {
        return PDB_E_FAIL;
    }
    if (blockSubTag() != (subTag != nullptr ? subTag : "")) {
        return PDB_E_ARG;
    }
    return PDB_OK;
}

uint32 MBDFSSLINKGROUPBlock::exportIndex(char const* subTag, uint32* g) const {
    // Zeroed first, so a failed check leaves 0 and not a stale group.
    if (g != nullptr) {
        *g = 0;
    }
    uint32 const r = checkSubTag(subTag);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return HLIB_FAILED(LinkGroupContentsItem::exportLinkGroupIndex(data(), dataSize(false), g)) ? PDB_E_FAIL
                                                                                                : PDB_OK;
}

uint32 MBDFSSLINKGROUPBlock::exportContentsList(char const* subTag, SnapshotContentsList& list) const {
    uint32 const r = checkSubTag(subTag);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return LinkGroupContentsItem::exportContentsList(data(), dataSize(false), list);
}

bool MBDFSSLINKGROUPBlock::isValid() const {
    return isRecordValid(TAG);
}

}  // namespace PDB
