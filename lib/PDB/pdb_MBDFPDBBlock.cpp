#include "pdb_MBDFPDBBlock.h"

#include "fcache_MBDF.h"
#include "hlib_HBuffer.h"
#include "pdb_Defs.h"
#include "pdb_Mutex.h"

namespace PDB {

uint32 MBDFPDBBlock::useThisBlock() {
    return FILECACHE::MBDF::installKind<MBDFPDBBlock>(TAG);
}

uint32 MBDFPDBBlock::initialize(char const* subTag, IParameterDB& db, uint32 version) {
    uint32 const r = detail::startRecordBlock(*this, TAG, subTag);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return detail::fillRecordBlock(
        *this, db, [&db]() { return db.exportBinarySize(); },
        [&db, version](void* buffer, uint32 size) { return db.exportBinary(buffer, size, version); });
}

bool MBDFPDBBlock::isValid() const {
    return detail::isRecordBlockValid(*this, TAG);
}

namespace detail {

uint32 startRecordBlock(FILECACHE::MBDFAbstractBlock& block, char const* tag, char const* subTag) {
    (void)block.clear();
    if (HLIB_FAILED(block.setBlockTag(tag)) || HLIB_FAILED(block.setBlockSubTag(subTag))) {
        (void)block.clear();
        return PDB_E_ARG;
    }
    return PDB_OK;
}

uint32 fillRecordBlock(FILECACHE::MBDFAbstractBlock& block, IParameterDB const& db,
                       std::function<uint32()> const& size, std::function<uint32(void*, uint32)> const& write) {
    uint32 r = PDB_OK;
    {
        MutexReadLocker lock(db);
        uint32 const n = size();
        // What the container's reader would refuse is never written.
        if (n == 0 || n > FILECACHE::MBDFAbstractBlock::MAX_READ_SIZE) {
            r = PDB_E_ARG;
        } else {
            HLIB::HBuffer<uint8> buffer(0, "PDB block", n);
            if (buffer.data() == nullptr) {
                r = PDB_E_BLOCKMEM;
            } else if (HLIB_FAILED(write(buffer.data(), n))) {
                r = PDB_E_EXPORT;
            } else if (HLIB_FAILED(block.setData(buffer.data(), n))) {
                r = PDB_E_ARG;
            }
        }
    }
    if (HLIB_FAILED(r)) {
        (void)block.clear();
    }
    return r;
}

bool isRecordBlockValid(FILECACHE::MBDFAbstractBlock const& block, char const* tag) {
    return block.blockTag() == tag && block.dataSize(false) != 0;
}

}  // namespace detail

}  // namespace PDB
