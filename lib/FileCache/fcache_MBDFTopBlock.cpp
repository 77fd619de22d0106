/*
 * Builds and reads the fixed 36-byte option of the top block: name at 0 to 15, version at 16 to
 * 19, UUID at 20 to 35. initialize fills a zeroed local copy and passes it to setOption; the
 * getters read the stored option, each after isValid has confirmed its length.
 */
#include "fcache_MBDFTopBlock.h"

#include "fcache_BinaryAccessor.h"
#include "fcache_MBDF.h"

namespace FILECACHE {

namespace {
constexpr unsigned kVersionOffset = 16;
constexpr unsigned kUuidOffset = 20;
}  // namespace

uint32 MBDFTopBlock::useThisBlock() {
    return MBDF::installKind<MBDFTopBlock>(TAG);
}

bool MBDFTopBlock::isValid() const {
    return blockTag() == TAG && m_option != nullptr && optionSize() >= OPTION_SIZE;
}

uint32 MBDFTopBlock::initialize(const char* fileType, const char* productName, unsigned productVersion,
                                const unsigned char* uuid, unsigned uuidSize) {
    clear();
    bool ok = !HLIB_FAILED(setBlockTag(TAG));
    if (fileType != nullptr) {
        // The call stands left of && so that it runs even when the tag was refused.
        ok = !HLIB_FAILED(setBlockSubTag(fileType)) && ok;
    }
    unsigned char option[OPTION_SIZE] = {};
    (void)BinaryAccessor::setString(option, PRODUCT_NAME_SIZE, productName);
    (void)BinaryAccessor::setUInt(option + kVersionOffset, 4, productVersion, true);
    if (uuid != nullptr && uuidSize > 0 && uuidSize <= UUID_SIZE) {
        (void)BinaryAccessor::setBinary(option + kUuidOffset, UUID_SIZE, uuid, uuidSize);
    } else {
        ok = false;
    }
    if (HLIB_FAILED(setOption(option, OPTION_SIZE))) {
        ok = false;
    }
    return ok ? MBDF_OK : MBDF_E_ARG;
}

std::string MBDFTopBlock::productName() const {
    if (!isValid()) {
        return std::string();
    }
    unsigned len = 0;
    // A name that fills all 16 bytes has no NUL, so the field size also ends the scan.
    while (len < PRODUCT_NAME_SIZE && m_option[len] != 0) {
        ++len;
    }
    return std::string(reinterpret_cast<const char*>(m_option), len);
}

unsigned MBDFTopBlock::productVersion() const {
    return isValid() ? BinaryAccessor::getUInt(m_option + kVersionOffset, 4, true) : 0;
}

const unsigned char* MBDFTopBlock::uuid() const {
    // Points into the block's own option, so it must not be used after that option is replaced or
    // cleared.
    return isValid() ? m_option + kUuidOffset : nullptr;
}

}  // namespace FILECACHE
