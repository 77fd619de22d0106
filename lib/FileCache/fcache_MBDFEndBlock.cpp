#include "fcache_MBDFEndBlock.h"

#include "fcache_MBDF.h"

namespace FILECACHE {

uint32 MBDFEndBlock::useThisBlock() {
    static MBDFBlockFactory<MBDFEndBlock> factory;
    static bool installed = false;
    if (!installed) {
        (void)MBDF::addFactory(TAG, factory);
        installed = true;
    }
    return MBDF_OK;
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
