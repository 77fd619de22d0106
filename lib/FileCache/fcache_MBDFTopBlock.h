// First block of every container file: file type, product name, product version and UUID.
#ifndef FCACHE_MBDFTOPBLOCK_H
#define FCACHE_MBDFTOPBLOCK_H

#include "fcache_MBDFAbstractBlock.h"

#include <string>

namespace FILECACHE {

class MBDFTopBlock : public MBDFAbstractBlock {
public:
    static constexpr const char* TAG = "#ORVELL MBDF";
    static constexpr unsigned TAG_LENGTH = 12;
    static constexpr unsigned OPTION_SIZE = 36;
    static constexpr unsigned PRODUCT_NAME_SIZE = 16;
    static constexpr unsigned UUID_SIZE = 16;

    static uint32 useThisBlock();

    bool isValid() const override;
    unsigned blockTagLength() const override { return TAG_LENGTH; }

    // The steps that succeed stay in effect: a rejected UUID leaves a valid block with a zero UUID.
    HLIB_NODISCARD uint32 initialize(const char* fileType, const char* productName, unsigned productVersion,
                                     const unsigned char* uuid, unsigned uuidSize);
    std::string productName() const;
    unsigned productVersion() const;
    const unsigned char* uuid() const;
    unsigned uuidSize() const { return UUID_SIZE; }
};

}  // namespace FILECACHE

#endif  // FCACHE_MBDFTOPBLOCK_H
