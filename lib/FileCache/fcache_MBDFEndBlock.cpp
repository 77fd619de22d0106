/*
 * Registers the closing block kind, accepts one only with empty option and data, and resets a
 * block to that state.
 */
#include "fcache_MBDFEndBlock.h"

#include "fcache_MBDF.h"

namespace FILECACHE {

uint32 MBDFEndBlock::useThisBlock() {
    return MBDF::installKind<MBDFEndBlock>(TAG);
}

bool MBDFEndBlock::isValid() const {
    return blockTag() == TAG && optionSize() == 0 && dataSize() == 0;
}

uint32 MBDFEndBlock::initialize() {
    clear();
    (void)setBlockTag(TAG);
    return MBDF_OK;
}

}  // namespace FILECACHE
