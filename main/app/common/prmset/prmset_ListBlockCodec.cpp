/*
 * Stores a list's bytes in a block and opens such a block for reading, turning block failures into
 * database error codes.
 */
#include "prmset_ListBlockCodec.h"

#include "hlib_cfg.h"
#include "pdb_Defs.h"

namespace PRMSET {
namespace detail {

namespace {
const char kSrc[] = "main/app/common/prmset/prmset_ListBlockCodec";
}

uint32 storeListData(FILECACHE::MBDFAbstractBlock& block, const std::vector<uint8>& bytes) {
    return HLIB_FAILED(block.setData(bytes.data(), static_cast<unsigned>(bytes.size()))) ? PDB::PDB_E_ARG
                                                                                          : PDB::PDB_OK;
}

// The outputs are cleared first, so a failed open leaves no stale pointer. Count is not compared
// with room here; that is left to the caller.
uint32 openList(const FILECACHE::MBDFAbstractBlock& block, bool valid, const char* subTag, uint16& count,
                const uint8*& entries, uint32& room) {
    count = 0;
    entries = nullptr;
    room = 0;
    if (!valid) {
        return PDB::PDB_E_FAIL;
    }
    if (block.blockSubTag() != (subTag != nullptr ? subTag : "")) {
        return PDB::PDB_E_ARG;
    }
    const uint32 size = block.dataSize(false);
    if (size < 2 || block.data() == nullptr) {
        return PDB::PDB_E_EXPORT;
    }
    // For six bytes starting 02 00, count is 2, entries points at the third byte and room is 4.
    count = getLE16(block.data());
    entries = block.data() + 2;
    room = size - 2;
    return PDB::PDB_OK;
}

void reportShortList(unsigned line) {
    (void)hlib_cfg_dbgbrk(kSrc, line);
}

}  // namespace detail
}  // namespace PRMSET
