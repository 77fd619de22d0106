// The shared empty block that a container hands out in place of a null pointer.
#ifndef FCACHE_MBDFNULLBLOCK_H
#define FCACHE_MBDFNULLBLOCK_H

#include "fcache_MBDFAbstractBlock.h"

namespace FILECACHE {

class MBDFNullBlock : public MBDFAbstractBlock {
public:
    // One per process, made on first use and destroyed at exit.
    static MBDFNullBlock& getInstance();

    uint32 importData(const MBDFAbstractBlock&, bool) override { return MBDF_OK; }
    uint32 importData(const void*, unsigned, unsigned& used) override {
        used = 0;
        return MBDF_OK;
    }
    uint32 setOption(const void*, unsigned) override { return MBDF_OK; }
    uint32 setData(const void*, unsigned) override { return MBDF_OK; }
    uint32 clear() override { return MBDF_OK; }
    bool isNull() const override { return true; }
    uint32 uncache() override { return MBDF_OK; }
    uint32 readFromFile(const FileAccessor&, bool, bool volatile*) override { return MBDF_OK; }
    uint32 writeToFile(const FileAccessor&) override { return MBDF_OK; }

private:
    MBDFNullBlock() = default;
};

}  // namespace FILECACHE

#endif  // FCACHE_MBDFNULLBLOCK_H
