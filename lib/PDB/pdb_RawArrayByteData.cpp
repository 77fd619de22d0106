/*
 * Keeps text and binary items in one flat block, each item starting at a multiple of four bytes.
 * The base class manages the block, its shape and its ownership, and performs the copies, while
 * the text and binary subclasses add their type code and the access that fits their kind. Values
 * written one at a time pass through storeItem, which cuts or zero-fills them; recalls check the
 * type, clip the range and then use copyItems. Memory must be attached by an initialize, an
 * assignment or a duplicate before items are accessed, and item positions are not checked here.
 */
#include "hlib_cfg.h"
#include "pdb_RawArray.h"
#include "pdb_RawArrayInternal.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace PDB {

namespace {

// Passed with the line number to each debug break to identify the place that refused a call.
const char kSrc[] = "lib/PDB/pdb_RawArrayByteData";

// Works in 64 bits so that size checks see the true value: an item size of 0xFFFFFFFD gives
// 0x100000000 here, where 32-bit arithmetic would give 0.
uint64 strideOf(uint64 itemSize) {
    return (itemSize + 3) & ~uint64(3);
}

// Copies n items between two item layouts: each destination item gets the source's bytes up to
// the shorter item size, then zeros up to its own item size.
void copyItems(uint8* dst, uint32 dstItemSize, uint8 const* src, uint32 srcItemSize, uint32 n) {
    uint64 const dstStride = strideOf(dstItemSize);
    uint64 const srcStride = strideOf(srcItemSize);
    if (dstItemSize == srcItemSize) {
        // With equal item sizes the layouts match and the padding can be moved along in one block.
        // It has to be memmove, because a storage may recall from itself with overlapping ranges.
        std::memmove(dst, src, size_t(dstStride * n));
        return;
    }
    // Going from 6-byte to 4-byte items copies 4 bytes of each and drops 2; going from 4 to 6
    // copies 4 and writes 2 zeros. Strides are 8 and 4, so each side advances by its own.
    uint32 const common = dstItemSize < srcItemSize ? dstItemSize : srcItemSize;
    for (uint32 i = 0; i < n; ++i) {
        uint8* d = dst + size_t(dstStride * i);
        std::memmove(d, src + size_t(srcStride * i), common);
        std::memset(d + common, 0, dstItemSize - common);
    }
}

}  // namespace

// Delegation sets the fields first, which is required because initialize begins with clear(), and
// that reads m_owns and may delete m_data.
RawArrayAbstractByteData::RawArrayAbstractByteData(uint32 count, uint32 itemSize) : RawArrayAbstractByteData() {
    // Virtual dispatch does not reach a subclass from here; the base's initialize is meant.
    (void)RawArrayAbstractByteData::initialize(count, itemSize);
}

// Starts from the empty state so that the assignment has no old block to release. If the
// allocation fails, the new object simply stays empty.
RawArrayAbstractByteData::RawArrayAbstractByteData(RawArrayAbstractByteData const& other)
    : RawArrayAbstractByteData() {
    *this = other;
}

RawArrayAbstractByteData::RawArrayAbstractByteData(RawArrayAbstractByteData&& other) noexcept
    : m_data(other.m_data), m_itemSize(other.m_itemSize), m_count(other.m_count), m_owns(other.m_owns) {
    // The source has to give up the pointer and the ownership flag, or both destructors would
    // delete the same block.
    other.m_data = nullptr;
    other.m_itemSize = 0;
    other.m_count = 0;
    other.m_owns = false;
}

RawArrayAbstractByteData& RawArrayAbstractByteData::operator=(RawArrayAbstractByteData const& other) {
    // Without this test a self-assignment would clear the block in initialize before copying from
    // it.
    if (this == &other) {
        return *this;
    }
    // An empty source has count 0, which initialize would refuse with a debug break, so it is
    // handled as a plain clear.
    if (!other.isValid()) {
        clear();
    } else if (RawArrayAbstractByteData::initialize(other.m_count, other.m_itemSize) == PDB_OK) {
        std::memcpy(m_data, other.m_data, totalSize());
    }
    return *this;
}

RawArrayAbstractByteData& RawArrayAbstractByteData::operator=(RawArrayAbstractByteData&& other) noexcept {
    if (this != &other) {
        // Releasing the old block first means the swaps hand the empty state to other, which is
        // then left valid to destroy or reuse.
        clear();
        std::swap(m_data, other.m_data);
        std::swap(m_itemSize, other.m_itemSize);
        std::swap(m_count, other.m_count);
        std::swap(m_owns, other.m_owns);
    }
    return *this;
}

RawArrayAbstractByteData::~RawArrayAbstractByteData() {
    // Named with its class because virtual dispatch no longer reaches a subclass during
    // destruction.
    RawArrayAbstractByteData::clear();
}

uint32 RawArrayAbstractByteData::clear() {
    // Memory supplied by a caller is only forgotten, not freed. Resetting the fields makes a
    // second call, such as the one from the destructor, harmless.
    if (m_owns) {
        delete[] m_data;
    }
    m_data = nullptr;
    m_itemSize = 0;
    m_count = 0;
    m_owns = false;
    return PDB_OK;
}

uint32 RawArrayAbstractByteData::initialize(uint32 count, uint32 itemSize) {
    // Runs before the arguments are checked, so a refused call also loses the previous contents
    // and leaves the storage empty.
    clear();
    // The product cannot overflow 64 bits, as the stride is at most 0x100000000 and count is below
    // that. The limit keeps totalSize() exact in 32 bits.
    if (count == 0 || !detail::isItemSizeUsable(itemSize) || strideOf(itemSize) * count > 0xFFFFFFFFu) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_FAIL;
    }
    // The trailing parentheses zero the block, so new items read as empty text or zero bytes and
    // the padding starts at zero. With nothrow a failed allocation arrives as null instead of an
    // exception.
    m_data = new (std::nothrow) uint8[size_t(strideOf(itemSize) * count)]();
    if (m_data == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_FAIL;
    }
    m_itemSize = itemSize;
    m_count = count;
    m_owns = true;
    return PDB_OK;
}

uint32 RawArrayAbstractByteData::initialize(uint32 count, uint32 itemSize, void const* data, uint32 size) {
    uint32 const r = initialize(count, itemSize);
    if (r == PDB_OK && data != nullptr) {
        // Copies at most the block size; a shorter input leaves the rest at zero. For two 5-byte
        // items the block is 16 bytes, so 12 bytes of input fill the first item and the first 4
        // bytes of the second.
        std::memcpy(m_data, data, size < totalSize() ? size : totalSize());
    }
    return r;
}

uint32 RawArrayAbstractByteData::initializeWithExistMemory(uint32 count, uint32 itemSize, void* mem, uint32 size) {
    clear();
    // The memory must hold all strides, including the padding of the last item: three 5-byte items
    // need 24 bytes, not 21. A larger block is accepted.
    if (mem == nullptr || count == 0 || !detail::isItemSizeUsable(itemSize) || strideOf(itemSize) * count > size) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_FAIL;
    }
    // The contents are not zeroed, so whatever the memory already holds becomes the items' values.
    m_data = static_cast<uint8*>(mem);
    m_itemSize = itemSize;
    m_count = count;
    m_owns = false;
    return PDB_OK;
}

uint32 RawArrayAbstractByteData::storeItem(uint32 pos, uint8 const* bytes, uint32 len) {
    uint8* item = static_cast<uint8*>(dataPtr(pos));
    // With an item size of 5 and a stride of 8, a 3-byte value is followed by 5 zeros, and a
    // 7-byte value is cut to 5, followed by 3 zeros and reported as PDB_S_PARTIAL.
    uint32 const n = len < m_itemSize ? len : m_itemSize;
    // Callers empty an item by passing a null pointer with length 0, and memcpy must not be given
    // a null pointer even for zero bytes.
    if (n != 0) {
        std::memcpy(item, bytes, n);
    }
    std::memset(item + n, 0, stride() - n);
    return len > m_itemSize ? PDB_S_PARTIAL : PDB_OK;
}

// The kind-specific operations: each subclass replaces the ones of its kind.

uint32 RawArrayAbstractByteData::getVariant(HVariant& out, uint32) const {
    // Clears the output first, so the caller does not go on using an older value after the
    // refusal.
    out.clear();
    return PDB_E_STATE;
}

uint32 RawArrayAbstractByteData::setVariant(uint32, HVariant const&) {
    return PDB_E_STATE;
}

uint32 RawArrayAbstractByteData::print() const {
    return PDB_E_STATE;
}

// Operations that do not apply to items.

uint32 RawArrayAbstractByteData::getUInt32(uint32) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return 0;
}
uint16 RawArrayAbstractByteData::getUInt16(uint32) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return 0;
}
uint8 RawArrayAbstractByteData::getUInt8(uint32) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return 0;
}
int32 RawArrayAbstractByteData::getSInt32(uint32) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return 0;
}
int16 RawArrayAbstractByteData::getSInt16(uint32) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return 0;
}
int8 RawArrayAbstractByteData::getSInt8(uint32) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return 0;
}
float RawArrayAbstractByteData::getFloat(uint32) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return 0.0f;
}
bool RawArrayAbstractByteData::getBool(uint32) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return false;
}
uint32 RawArrayAbstractByteData::getString(uint32, char*, uint32) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return 0;
}
uint32 RawArrayAbstractByteData::getBinary(uint32, void*, uint32) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return 0;
}
// The numeric and bool setters refuse in the same way and leave the item unchanged, because items
// have no numeric interpretation.
uint32 RawArrayAbstractByteData::setUInt32(uint32, uint32) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}
uint32 RawArrayAbstractByteData::setUInt16(uint32, uint16) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}
uint32 RawArrayAbstractByteData::setUInt8(uint32, uint8) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}
uint32 RawArrayAbstractByteData::setSInt32(uint32, int32) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}
uint32 RawArrayAbstractByteData::setSInt16(uint32, int16) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}
uint32 RawArrayAbstractByteData::setSInt8(uint32, int8) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}
uint32 RawArrayAbstractByteData::setFloat(uint32, float) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}
uint32 RawArrayAbstractByteData::setBool(uint32, bool) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}
// Still in effect for binary storages; RawArrayString replaces it.
uint32 RawArrayAbstractByteData::setString(uint32, char const*) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}
// Still in effect for text storages; RawArrayBinary replaces it.
uint32 RawArrayAbstractByteData::setBinary(uint32, void const*, uint32) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

// Copies.

uint32 RawArrayAbstractByteData::duplicate(IRawArray const& src, HLIB::HeapId heap) {
    if (heap >= HLIB::kHeapIdCount) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    if (!src.isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    if (src.type() != type()) {
        // A copy across types has no meaning: refused rather than reading the source's bytes.
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_TYPE;
    }
    // When the shape matches, the existing block is filled in place, including memory supplied by
    // a caller. Otherwise initialize drops the old block and allocates an owned one, so such
    // memory is no longer written to.
    if (src.totalNum() != m_count || src.itemSize() != m_itemSize) {
        if (initialize(src.totalNum(), src.itemSize()) != PDB_OK) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            return PDB_E_NOMEM;
        }
    }
    // Copies whole strides, which fit because count and item size are equal by now. memmove allows
    // for a source that is this storage or shares its memory.
    std::memmove(m_data, src.dataPtr(0), totalSize());
    return PDB_OK;
}

uint32 RawArrayAbstractByteData::recall(IRawArray const& src, uint32 dstPos, uint32 srcPos, uint32 num) {
    if (!isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_NOTVALID;
    }
    if (!src.isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    if (src.type() != type()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_TYPE;
    }
    uint32 n = 0;
    // Limits the request by the counts of both storages; n receives the number of items to copy,
    // and the code it returns is passed on to the caller.
    uint32 const r = detail::clipBlock(m_count, dstPos, src.totalNum(), srcPos, num, n);
    // Addresses are formed only when there is something to copy, so a position outside the array
    // is not turned into a pointer.
    if (n != 0) {
        copyItems(static_cast<uint8*>(dataPtr(dstPos)), m_itemSize, static_cast<uint8 const*>(src.dataPtr(srcPos)),
                  src.itemSize(), n);
    }
    return r;
}

uint32 RawArrayAbstractByteData::recall(void const* data, uint32 size, uint8 type, uint32 itemSize, uint32 start,
                                        uint32 num) {
    if (!isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_NOTVALID;
    }
    if (data == nullptr || size == 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    if (type != this->type()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_TYPE;
    }
    if (!detail::isItemSizeUsable(itemSize)) {
        // The image's items could not be counted: nothing is read from it.
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    uint64 const srcStride = strideOf(itemSize);
    // Counts whole strides only: 20 bytes of 5-byte items are 2 items, and the last 4 bytes are
    // ignored. Since copyItems may move full strides, an item with missing padding must not be
    // counted.
    uint64 const inImage = size / srcStride;
    uint32 n = 0;
    // The smaller of the image's and the storage's item count is the limit, since start indexes
    // both sides alike.
    uint32 const r = detail::clipImage(inImage < m_count ? inImage : m_count, start, num, n);
    if (n != 0) {
        copyItems(static_cast<uint8*>(dataPtr(start)), m_itemSize,
                  static_cast<uint8 const*>(data) + size_t(srcStride * start), itemSize, n);
    }
    return r;
}

// ---- text

uint32 RawArrayString::textLength(uint32 pos) const {
    char const* item = static_cast<char const*>(dataPtr(pos));
    uint32 n = 0;
    // The length test has to come first: a full item has no terminator, and reading on would enter
    // the next item or leave the block.
    while (n < m_itemSize && item[n] != '\0') {
        ++n;
    }
    return n;
}

uint32 RawArrayString::getVariant(HVariant& out, uint32 pos) const {
    // The length is passed explicitly because the item may lack a terminator. A failure of the
    // variant is reported as PDB_E_NOMEM.
    uint32 const r = out.setString(static_cast<char const*>(dataPtr(pos)), textLength(pos));
    return HLIB_FAILED(r) ? PDB_E_NOMEM : PDB_OK;
}

uint32 RawArrayString::getString(uint32 pos, char* buf, uint32 size) const {
    // Requires room for the longest possible text plus terminator, however short the stored one
    // is: an item size of 8 needs a buffer of 9.
    if (buf == nullptr || uint64(size) < uint64(m_itemSize) + 1) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    uint32 const n = textLength(pos);
    std::memcpy(buf, dataPtr(pos), n);
    buf[n] = '\0';
    return PDB_OK;
}

uint32 RawArrayString::setVariant(uint32 pos, HVariant const& value) {
    // A variant of another type is not converted: it empties the item and the call returns PDB_OK.
    if (value.getType() != HVariant::STR) {
        return storeItem(pos, nullptr, 0);
    }
    char const* text = value.toString();
    // In this case the item keeps its old text, unlike the branch above.
    if (text == nullptr) {
        return PDB_E_ARG;
    }
    return storeItem(pos, reinterpret_cast<uint8 const*>(text), value.getStringLength());
}

uint32 RawArrayString::setString(uint32 pos, char const* text) {
    // Null and the empty string both mean an empty item, which storeItem writes as zeros over the
    // whole stride.
    if (text == nullptr || text[0] == '\0') {
        return storeItem(pos, nullptr, 0);
    }
    return storeItem(pos, reinterpret_cast<uint8 const*>(text), static_cast<uint32>(std::strlen(text)));
}

uint32 RawArrayString::print() const {
    if (m_data == nullptr) {
        std::printf("null\n");
        return PDB_OK;
    }
    std::printf("{ ");
    for (uint32 i = 0; i < m_count; ++i) {
        // The precision limits the output to the item's own characters, as printf would otherwise
        // run on past a full item.
        std::printf("%.*s%s", static_cast<int>(textLength(i)), static_cast<char const*>(dataPtr(i)),
                    i + 1 < m_count ? ", " : " ");
    }
    std::printf("}\n");
    return PDB_OK;
}

// ---- binary

uint32 RawArrayBinary::getVariant(HVariant& out, uint32 pos) const {
    uint32 const r = out.setBinary(static_cast<unsigned char const*>(dataPtr(pos)), m_itemSize);
    return HLIB_FAILED(r) ? PDB_E_NOMEM : PDB_OK;
}

uint32 RawArrayBinary::getBinary(uint32 pos, void* buf, uint32 size) const {
    if (buf == nullptr || size < m_itemSize) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    std::memcpy(buf, dataPtr(pos), m_itemSize);
    // The caller's whole buffer gets defined contents: a 5-byte item read into 8 bytes is followed
    // by 3 zeros.
    std::memset(static_cast<uint8*>(buf) + m_itemSize, 0, size - m_itemSize);
    return PDB_OK;
}

uint32 RawArrayBinary::setVariant(uint32 pos, HVariant const& value) {
    // Uses the length the variant reports: longer data is cut with PDB_S_PARTIAL, and a length of
    // 0 fills the item with zeros.
    return storeItem(pos, value.toBinary(), value.getBinaryLength());
}

uint32 RawArrayBinary::setBinary(uint32 pos, void const* data, uint32 size) {
    // Either a null pointer or a size of 0 is enough to zero the item; a size given together with
    // a null pointer is ignored.
    if (data == nullptr || size == 0) {
        return storeItem(pos, nullptr, 0);
    }
    return storeItem(pos, static_cast<uint8 const*>(data), size);
}

uint32 RawArrayBinary::print() const {
    if (m_data == nullptr) {
        std::printf("null\n");
        return PDB_OK;
    }
    std::printf("{ ");
    for (uint32 i = 0; i < m_count; ++i) {
        std::printf("0x");
        uint8 const* item = static_cast<uint8 const*>(dataPtr(i));
        // Prints the full item size, zero fill included, but not the stride padding: two 2-byte
        // items 01 02 and 03 appear as { 0x0102, 0x0300 }.
        for (uint32 b = 0; b < m_itemSize; ++b) {
            std::printf("%02X", item[b]);
        }
        std::printf(i + 1 < m_count ? ", " : " ");
    }
    std::printf("}\n");
    return PDB_OK;
}

}  // namespace PDB
