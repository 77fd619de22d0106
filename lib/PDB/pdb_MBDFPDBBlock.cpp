/*
 * Builds container blocks from database records. An initialize() first calls startRecord(), which
 * empties the block and sets its tags, then fillRecord(), which asks for the size, allocates the
 * buffer and has the record written into it. The caller supplies sizing and writing as two
 * functions, so other record kinds share the same steps.
 */
#include "pdb_MBDFPDBBlock.h"

#include "fcache_MBDF.h"
#include "pdb_Defs.h"
#include "pdb_Mutex.h"

namespace PDB {

uint32 MBDFRecordBlock::startRecord(char const* tag, char const* subTag) {
    (void)clear();
    if (HLIB_FAILED(setBlockTag(tag)) || HLIB_FAILED(setBlockSubTag(subTag))) {
        (void)clear();
        return PDB_E_ARG;
    }
    return PDB_OK;
}

uint32 MBDFRecordBlock::fillRecord(IParameterDB const& db, std::function<uint32()> const& size,
                                   std::function<uint32(void*, uint32)> const& write) {
    uint32 r = PDB_OK;
    {
        MutexReadLocker lock(db);
        uint32 const n = size();
        // What the container's reader would refuse is never written.
        if (n == 0 || n > MAX_READ_SIZE) {
            r = PDB_E_ARG;
        } else {
            // The block's own buffer, padding zeroed: the record is written once, not copied.
            unsigned char* buffer = makeAlignedBuffer(n);
            if (buffer == nullptr) {
                r = PDB_E_BLOCKMEM;
            } else if (HLIB_FAILED(write(buffer, n))) {
                // The buffer belongs to this function until adoptData() takes it, so a failed
                // write has to free it here.
                delete[] buffer;
                r = PDB_E_EXPORT;
            } else {
                adoptData(buffer, n);
            }
        }
    }
    // startRecord() has already set the tags; clearing keeps a failed block from retaining them
    // without data.
    if (HLIB_FAILED(r)) {
        (void)clear();
    }
    return r;
}

bool MBDFRecordBlock::isRecordValid(char const* tag) const {
    return blockTag() == tag && dataSize(false) != 0;
}

uint32 MBDFPDBBlock::useThisBlock() {
    return FILECACHE::MBDF::installKind<MBDFPDBBlock>(TAG);
}

uint32 MBDFPDBBlock::initialize(char const* subTag, IParameterDB& db, uint32 version) {
    uint32 const r = startRecord(TAG, subTag);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return fillRecord(
        db, [&db]() { return db.exportBinarySize(); },
        [&db, version](void* buffer, uint32 size) { return db.exportBinary(buffer, size, version); });
}

bool MBDFPDBBlock::isValid() const {
    return isRecordValid(TAG);
}

}  // namespace PDB
