// "#FIRMWARE" block: a "#FILE" file item whose option also carries a target and a version text.
#ifndef FCACHE_MBDFFIRMWAREBLOCK_H
#define FCACHE_MBDFFIRMWAREBLOCK_H

#include "fcache_MBDFFileBlock.h"
#include "hlib_defs.h"

#include <string>

namespace FILECACHE {

class MBDFFirmwareBlock : public MBDFFileBlock {
public:
    static constexpr const char* TAG = "#FIRMWARE";

    // What the options argument of initialize points to.
    struct Options {
        std::string target;
        std::string version;
    };

    static uint32 useThisBlock();

    bool isValid() const override;
    // A directory becomes a "#FILE" directory item; options must point to an Options record.
    HLIB_NODISCARD uint32 initialize(const char* subTag, bool isDir, const char* baseDir, const char* relName,
                                     bool loadData, CompressionLevel level, unsigned char mask,
                                     const void* options) override;
    std::string target() const;
    std::string version() const;

private:
    // Reads one text from pos to the next byte equal to the mask (or the option's end); pos ends
    // on the byte that stopped it.
    std::string readText(unsigned& pos) const;
};

}  // namespace FILECACHE

#endif  // FCACHE_MBDFFIRMWAREBLOCK_H
