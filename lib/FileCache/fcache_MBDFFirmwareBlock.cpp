/*
 * Packs a firmware file into a block whose option holds, after the name, two texts masked with the
 * name's mask byte. initialize builds that option and hands it over before takeContents handles
 * the file itself; target and version walk the same layout back through readText. Directories go
 * to the base class, so the getters also meet options without the texts.
 */
#include "fcache_MBDFFirmwareBlock.h"

#include "fcache_BinaryAccessor.h"
#include "fcache_MBDF.h"
#include "hlib_cfg.h"

#include <cstring>

namespace FILECACHE {

namespace {
const char kSrc[] = "lib/FileCache/fcache_MBDFFirmwareBlock";
// Three zero separators around the two texts.
constexpr unsigned kSeparators = 3;
}  // namespace

uint32 MBDFFirmwareBlock::useThisBlock() {
    return MBDF::installKind<MBDFFirmwareBlock>(TAG);
}

bool MBDFFirmwareBlock::isValid() const {
    if (MBDFFileBlock::isValid()) {
        return true;
    }
    // With both texts empty, a 5-byte name needs at least 8 + 5 + 3 = 16 option bytes.
    return blockTag() == TAG && hasWholeName() && !isDir() &&
           uint64{FIXED_OPTION_SIZE} + nameLength() + kSeparators <= optionSize();
}

uint32 MBDFFirmwareBlock::initialize(const char* subTag, bool isDir, const char* baseDir, const char* relName,
                                     bool loadData, CompressionLevel level, unsigned char mask,
                                     const void* options) {
    if (isDir) {
        return MBDFFileBlock::initialize(subTag, isDir, baseDir, relName, loadData, level, mask, options);
    }
    (void)clear();
    if (relName == nullptr || options == nullptr || level > MAX_COMPRESSION_LEVEL) {
        return MBDF_E_ARG;
    }
    uint32 attributes = 0;
    if (HLIB_FAILED(sourceAttributes(makeFullPath(baseDir, relName), false, level, attributes))) {
        return MBDF_E_ACCESS;
    }
    const Options& texts = *static_cast<const Options*>(options);
    const unsigned n = static_cast<unsigned>(strnlen(relName, MAX_NAME_LENGTH));
    // Under a nonzero mask each text gains a trailing zero, which masking turns into the mask byte
    // that stops readText. Name "a.bin", target "AB" and version "1.0" then take 8 + 5 + 3 + 3 + 4
    // = 23 bytes, with target at 14 and version at 18.
    const uint64 t = uint64{texts.target.size()} + (mask != 0 ? 1 : 0);
    const uint64 v = uint64{texts.version.size()} + (mask != 0 ? 1 : 0);
    const uint64 size = FIXED_OPTION_SIZE + n + kSeparators + t + v;
    if (n == 0 || size > MAX_READ_SIZE || HLIB_FAILED(setBlockTag(TAG)) || HLIB_FAILED(setBlockSubTag(subTag))) {
        (void)clear();
        return MBDF_E_ARG;
    }
    unsigned char* option = makeOption(relName, n, mask, attributes, static_cast<unsigned>(size));
    if (option == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        (void)clear();
        return MBDF_E_NOMEM;
    }
    unsigned char* targetField = option + FIXED_OPTION_SIZE + n + 1;
    unsigned char* versionField = targetField + t + 1;
    std::memcpy(targetField, texts.target.data(), texts.target.size());
    std::memcpy(versionField, texts.version.data(), texts.version.size());
    if (t > 0) {
        (void)BinaryAccessor::scrambleData(targetField, static_cast<unsigned>(t), mask);
    }
    if (v > 0) {
        (void)BinaryAccessor::scrambleData(versionField, static_cast<unsigned>(v), mask);
    }
    adoptOption(option, static_cast<unsigned>(size));
    return takeContents(baseDir, relName, loadData, level);
}

std::string MBDFFirmwareBlock::readText(unsigned& pos) const {
    const unsigned end = optionSize();
    const unsigned char mask = scrambleMask();
    std::string text;
    // The bound is tested first, so a pos past the end gives an empty text. With mask 0 the zero
    // separator is the stop byte.
    while (pos < end && m_option[pos] != mask) {
        text.push_back(static_cast<char>(m_option[pos] ^ mask));
        ++pos;
    }
    return text;
}

std::string MBDFFirmwareBlock::target() const {
    if (!isValid() || !hasWholeName()) {
        return std::string();
    }
    try {
        unsigned pos = FIXED_OPTION_SIZE + nameLength() + 1;
        return readText(pos);
    } catch (...) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return std::string();
    }
}

std::string MBDFFirmwareBlock::version() const {
    if (!isValid() || !hasWholeName()) {
        return std::string();
    }
    try {
        unsigned pos = FIXED_OPTION_SIZE + nameLength() + 1;
        (void)readText(pos);
        ++pos;
        // Under a mask a zero separator follows the stop byte: in the 23-byte example, 16 stops
        // the target, 17 is skipped and version starts at 18.
        if (pos < optionSize() && m_option[pos] == 0) {
            ++pos;
        }
        return readText(pos);
    } catch (...) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return std::string();
    }
}

}  // namespace FILECACHE
