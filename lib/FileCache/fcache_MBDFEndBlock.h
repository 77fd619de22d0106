// Last block of every container file: the tag "#END" over the whole tag area, nothing else.
#ifndef FCACHE_MBDFENDBLOCK_H
#define FCACHE_MBDFENDBLOCK_H

#include "fcache_MBDFAbstractBlock.h"

namespace FILECACHE {

class MBDFEndBlock : public MBDFAbstractBlock {
public:
    static constexpr const char* TAG = "#END";

    static uint32 useThisBlock();

    bool isValid() const override;
    unsigned blockTagLength() const override { return TAG_AREA_SIZE; }
    uint32 initialize();
};

}  // namespace FILECACHE

#endif  // FCACHE_MBDFENDBLOCK_H
