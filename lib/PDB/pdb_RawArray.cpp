/*
 * Holds arrays of one element type behind the common IRawArray interface: seven numeric types,
 * packed bits and a shared null object. The createRawArray functions turn a type code into a
 * storage in two steps, newStorage() for the object and initializeStorage() or
 * initializeStorageOver() for its memory. A numeric or bit storage either owns its buffer or views
 * memory of its caller, and m_owns decides whether clear() frees it. Element accessors convert
 * between the stored type and the requested one without checking the position, so callers must
 * stay below the element count. Whole-array transfers go through duplicate() and recall(), which
 * check type and validity first.
 */
#include "pdb_RawArray.h"

#include "hlib_cfg.h"
#include "pdb_RawArrayInternal.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace PDB {

using detail::truncToInt32;
using detail::truncToInt64;

namespace {

const char kSrc[] = "lib/PDB/pdb_RawArray";

// Element conversions of the numeric storages: integers widen by their own signedness and narrow
// by keeping low bits; floats truncate toward zero.
template <typename T> struct Conv {
    // Selects the conversion branch at compile time, so the truncation helpers are compiled in for
    // float storage only.
    static constexpr bool kFloat = std::is_floating_point_v<T>;

    static int32 toI32(T v) {
        if constexpr (kFloat) {
            return truncToInt32(v);
        } else {
            return static_cast<int32>(v);
        }
    }
    static uint32 toU32(T v) {
        if constexpr (kFloat) {
            // Goes through 64 bits because the upper half of the uint32 range does not fit an
            // int32: 3000000000.0 stays 3000000000. A negative value keeps its low 32 bits, so
            // -1.0 becomes 4294967295.
            return static_cast<uint32>(static_cast<uint64>(truncToInt64(v)));
        } else if constexpr (std::is_signed_v<T>) {
            // Widening through int32 extends the sign: a signed char of -1 reads as 0xFFFFFFFF,
            // not as 0xFF.
            return static_cast<uint32>(static_cast<int32>(v));
        } else {
            return static_cast<uint32>(v);
        }
    }
    // A float has 24 significant bits, so large 32-bit integers are rounded: 16777217 reads back
    // as 16777216.
    static float toF(T v) { return static_cast<float>(v); }
    static T fromU32(uint32 v) { return static_cast<T>(v); }
    static T fromI32(int32 v) { return static_cast<T>(v); }
    static T fromF(float f) {
        if constexpr (kFloat) {
            return f;
        } else if constexpr (std::is_same_v<T, unsigned int>) {
            // Only the 32-bit unsigned type needs the 64-bit route, to take values from 2147483648
            // upwards. The narrower types fit in an int32 and then keep the low bits, so -1.0
            // stored as unsigned short becomes 65535.
            return static_cast<T>(static_cast<uint64>(truncToInt64(f)));
        } else {
            return static_cast<T>(truncToInt32(f));
        }
    }
};

// Maps an element type to the type code that duplicate() and recall() compare with the source's
// code. It runs at compile time and fills kType.
template <typename T> constexpr uint8 typeCodeOf() {
    if constexpr (std::is_same_v<T, unsigned char>) {
        return PDB_TYPE_UINT8;
    } else if constexpr (std::is_same_v<T, unsigned short>) {
        return PDB_TYPE_UINT16;
    } else if constexpr (std::is_same_v<T, unsigned int>) {
        return PDB_TYPE_UINT32;
    } else if constexpr (std::is_same_v<T, signed char>) {
        return PDB_TYPE_SINT8;
    } else if constexpr (std::is_same_v<T, short>) {
        return PDB_TYPE_SINT16;
    } else if constexpr (std::is_same_v<T, int>) {
        return PDB_TYPE_SINT32;
    } else {
        // Stops the build for an element type without a branch above, instead of labelling it as
        // float.
        static_assert(std::is_same_v<T, float>);
        return PDB_TYPE_FLOAT;
    }
}

// Shared answer of the numeric and bit storages to string and binary reads: the caller's buffer is
// cleared so it holds no stale bytes, and the state error is returned. A null buffer or a size of
// 0 is left alone.
uint32 zeroBuffer(void* buf, uint32 size) {
    if (buf != nullptr && size != 0) {
        std::memset(buf, 0, size);
    }
    return PDB_E_STATE;
}

// Bytes for count bits, rounded up to a whole number of 4-byte words: 9 bits take 2 bytes and so
// 4, 33 bits take 5 and so 8. The 64-bit parameter keeps count + 7 from wrapping for counts close
// to 0xFFFFFFFF.
uint64 boolBytes(uint64 count) {
    return ((count + 7) / 8 + 3) & ~uint64(3);
}

}  // namespace

// Accepts the same codes that newStorage() can create and calcTotalSize64() can measure; a new
// type code has to be added in all three places.
bool isKnownType(uint8 type) {
    switch (type) {
        case PDB_TYPE_UINT8:
        case PDB_TYPE_UINT16:
        case PDB_TYPE_UINT32:
        case PDB_TYPE_SINT8:
        case PDB_TYPE_SINT16:
        case PDB_TYPE_SINT32:
        case PDB_TYPE_FLOAT:
        case PDB_TYPE_BOOL:
        case PDB_TYPE_STRING:
        case PDB_TYPE_BINARY:
            return true;
        default:
            return false;
    }
}

// ---- numeric storage

template <typename T> uint8 const RawArray<T>::kType = typeCodeOf<T>();

// The default constructor has to run first, because initialize() starts with clear(), which reads
// m_owns and may delete m_data. The result is dropped, so a failure shows only as an array that is
// not valid.
template <typename T> RawArray<T>::RawArray(uint32 count) : RawArray() {
    (void)initialize(count);
}

// Delegates first for the same reason: the assignment may call clear() on the members.
template <typename T> RawArray<T>::RawArray(RawArray const& other) : RawArray() {
    *this = other;
}

// Takes over the buffer together with its ownership flag, so a moved view remains a view. The
// source is emptied, otherwise both destructors would delete the same buffer.
template <typename T>
RawArray<T>::RawArray(RawArray&& other) noexcept : m_data(other.m_data), m_count(other.m_count), m_owns(other.m_owns) {
    other.m_data = nullptr;
    other.m_count = 0;
    other.m_owns = false;
}

// Makes a deep copy: the result owns its buffer even when the source is a view. An invalid source
// empties this array, and a failed allocation also leaves it empty without reporting an error.
template <typename T> RawArray<T>& RawArray<T>::operator=(RawArray const& other) {
    // Without this test initialize() would free the very buffer that is about to be copied.
    if (this == &other) {
        return *this;
    }
    if (!other.isValid()) {
        clear();
    } else if (initialize(other.m_count) == PDB_OK) {
        std::memcpy(m_data, other.m_data, totalSize());
    }
    return *this;
}

template <typename T> RawArray<T>& RawArray<T>::operator=(RawArray&& other) noexcept {
    if (this != &other) {
        // Clearing before the swaps means the source receives the empty state and the old buffer
        // is released at once.
        clear();
        std::swap(m_data, other.m_data);
        std::swap(m_count, other.m_count);
        std::swap(m_owns, other.m_owns);
    }
    return *this;
}

template <typename T> RawArray<T>::~RawArray() {
    clear();
}

// Frees the buffer only when it is owned; memory given to initializeWithExistMemory() stays with
// its caller. Resetting all three members makes a repeated call harmless.
template <typename T> uint32 RawArray<T>::clear() {
    if (m_owns) {
        delete[] m_data;
    }
    m_data = nullptr;
    m_count = 0;
    m_owns = false;
    return PDB_OK;
}

// Allocates count zeroed elements. The old contents are released before the checks, so a refused
// call leaves the array empty rather than unchanged.
template <typename T> uint32 RawArray<T>::initialize(uint32 count) {
    clear();
    // The byte size must fit in 32 bits, hence the 64-bit product: 0x40000000 elements of 4 bytes
    // give 0x100000000 and are refused, while 0x3FFFFFFF pass.
    if (count == 0 || uint64(count) * sizeof(T) > 0xFFFFFFFFu) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_FAIL;
    }
    m_data = new (std::nothrow) T[count]();
    if (m_data == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_FAIL;
    }
    m_count = count;
    m_owns = true;
    return PDB_OK;
}

// Copies at most the array's own size; with shorter data the remaining elements stay zero from the
// allocation. A null data pointer gives an all-zero array. The data must not lie in this array's
// own buffer, which is freed first.
template <typename T> uint32 RawArray<T>::initialize(uint32 count, void const* data, uint32 size) {
    uint32 const r = initialize(count);
    if (r == PDB_OK && data != nullptr) {
        std::memcpy(m_data, data, size < totalSize() ? size : totalSize());
    }
    return r;
}

// Makes the array a view over mem, keeping the bytes found there instead of zeroing them. Later
// writes go straight into that memory, so it must be aligned for T and outlive the view. The size
// may be larger than needed: 5 shorts require at least 10 bytes.
template <typename T> uint32 RawArray<T>::initializeWithExistMemory(uint32 count, void* mem, uint32 size) {
    clear();
    if (mem == nullptr || count == 0 || uint64(count) * sizeof(T) > size) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_FAIL;
    }
    m_data = static_cast<T*>(mem);
    m_count = count;
    m_owns = false;
    return PDB_OK;
}

// The variant receives one of three kinds: float, int32 for the signed types or uint32 for the
// unsigned ones. The narrower width is not kept.
template <typename T> uint32 RawArray<T>::getVariant(HVariant& out, uint32 pos) const {
    T const v = m_data[pos];
    if constexpr (Conv<T>::kFloat) {
        out.setFloat(v);
    } else if constexpr (std::is_signed_v<T>) {
        out.setInt32(Conv<T>::toI32(v));
    } else {
        out.setUInt32(Conv<T>::toU32(v));
    }
    return PDB_OK;
}

template <typename T> uint32 RawArray<T>::getUInt32(uint32 pos) const {
    return Conv<T>::toU32(m_data[pos]);
}
template <typename T> uint16 RawArray<T>::getUInt16(uint32 pos) const {
    // The narrow getters convert to int32 first and then keep the low bits: a float of 70000.0
    // reads as 4464, which is 70000 - 65536.
    return static_cast<uint16>(Conv<T>::toI32(m_data[pos]));
}
template <typename T> uint8 RawArray<T>::getUInt8(uint32 pos) const {
    return static_cast<uint8>(Conv<T>::toI32(m_data[pos]));
}
template <typename T> int32 RawArray<T>::getSInt32(uint32 pos) const {
    return Conv<T>::toI32(m_data[pos]);
}
template <typename T> int16 RawArray<T>::getSInt16(uint32 pos) const {
    return static_cast<int16>(Conv<T>::toI32(m_data[pos]));
}
template <typename T> int8 RawArray<T>::getSInt8(uint32 pos) const {
    return static_cast<int8>(Conv<T>::toI32(m_data[pos]));
}
template <typename T> float RawArray<T>::getFloat(uint32 pos) const {
    return Conv<T>::toF(m_data[pos]);
}
template <typename T> bool RawArray<T>::getBool(uint32 pos) const {
    // Compares in the element type without truncating, so a float of 0.5 counts as true.
    return m_data[pos] != T(0);
}
template <typename T> uint32 RawArray<T>::getString(uint32, char* buf, uint32 size) const {
    return zeroBuffer(buf, size);
}
template <typename T> uint32 RawArray<T>::getBinary(uint32, void* buf, uint32 size) const {
    return zeroBuffer(buf, size);
}

// Asks the variant for the same kind that getVariant() produces for this element type, then
// narrows it to T.
template <typename T> uint32 RawArray<T>::setVariant(uint32 pos, HVariant const& value) {
    if constexpr (Conv<T>::kFloat) {
        m_data[pos] = value.toFloat();
    } else if constexpr (std::is_signed_v<T>) {
        m_data[pos] = Conv<T>::fromI32(value.toInt32());
    } else {
        m_data[pos] = Conv<T>::fromU32(value.toUInt32());
    }
    return PDB_OK;
}

template <typename T> uint32 RawArray<T>::setUInt32(uint32 pos, uint32 value) {
    m_data[pos] = Conv<T>::fromU32(value);
    return PDB_OK;
}
template <typename T> uint32 RawArray<T>::setUInt16(uint32 pos, uint16 value) {
    m_data[pos] = Conv<T>::fromU32(value);
    return PDB_OK;
}
template <typename T> uint32 RawArray<T>::setUInt8(uint32 pos, uint8 value) {
    // The value arrives zero-extended, so 200 stored in a signed char array becomes -56, while an
    // int or float array keeps 200.
    m_data[pos] = Conv<T>::fromU32(value);
    return PDB_OK;
}
template <typename T> uint32 RawArray<T>::setSInt32(uint32 pos, int32 value) {
    m_data[pos] = Conv<T>::fromI32(value);
    return PDB_OK;
}
template <typename T> uint32 RawArray<T>::setSInt16(uint32 pos, int16 value) {
    m_data[pos] = Conv<T>::fromI32(value);
    return PDB_OK;
}
template <typename T> uint32 RawArray<T>::setSInt8(uint32 pos, int8 value) {
    m_data[pos] = Conv<T>::fromI32(value);
    return PDB_OK;
}
template <typename T> uint32 RawArray<T>::setFloat(uint32 pos, float value) {
    m_data[pos] = Conv<T>::fromF(value);
    return PDB_OK;
}
template <typename T> uint32 RawArray<T>::setBool(uint32 pos, bool value) {
    m_data[pos] = value ? T(1) : T(0);
    return PDB_OK;
}
template <typename T> uint32 RawArray<T>::setString(uint32, char const*) {
    // Text and binary values have no numeric form here: the write is refused and the elements are
    // unchanged.
    return PDB_E_STATE;
}
template <typename T> uint32 RawArray<T>::setBinary(uint32, void const*, uint32) {
    return PDB_E_STATE;
}

// Makes this array equal to src in count and contents. The heap id is only checked for range and
// does not affect where memory comes from.
template <typename T> uint32 RawArray<T>::duplicate(IRawArray const& src, HLIB::HeapId heap) {
    if (heap >= HLIB::kHeapIdCount) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    if (!src.isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    if (src.type() != kType) {
        // A copy across types has no meaning: refused rather than reading the source's bytes.
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_TYPE;
    }
    // With equal counts the buffer is reused, so pointers into it stay good and a view passes the
    // new values on to the memory it covers. With a different count initialize() replaces the
    // buffer by an owned one, which ends a view.
    if (src.totalNum() != m_count) {
        if (initialize(src.totalNum()) != PDB_OK) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            return PDB_E_NOMEM;
        }
    }
    // Uses memmove because src may be this array itself or share its memory.
    std::memmove(m_data, src.dataPtr(0), totalSize());
    return PDB_OK;
}

// Copies a run of num elements from srcPos in src to dstPos here; the array is never resized.
// clipBlock() sets n, the number of elements to copy, and its code is returned whether or not
// something was copied.
template <typename T> uint32 RawArray<T>::recall(IRawArray const& src, uint32 dstPos, uint32 srcPos, uint32 num) {
    if (!isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_NOTVALID;
    }
    if (!src.isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    if (src.type() != kType) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_TYPE;
    }
    uint32 n = 0;
    uint32 const r = detail::clipBlock(m_count, dstPos, src.totalNum(), srcPos, num, n);
    if (n != 0) {
        // Source and destination runs may overlap when src is this array, which memcpy does not
        // allow.
        std::memmove(m_data + dstPos, src.dataPtr(srcPos), size_t(n) * sizeof(T));
    }
    return r;
}

template <typename T>
uint32 RawArray<T>::recall(void const* data, uint32 size, uint8 type, uint32 itemSize, uint32 start, uint32 num) {
    if (!isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_NOTVALID;
    }
    if (data == nullptr || size == 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    if (type != kType) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_TYPE;
    }
    if (itemSize != sizeof(T)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    // Counts only complete elements: 10 bytes of a 4-byte type hold 2, and the last 2 bytes are
    // ignored. The smaller of this and m_count then limits the run, so neither the image nor the
    // array is overrun.
    uint32 const inImage = size / static_cast<uint32>(sizeof(T));
    uint32 n = 0;
    uint32 const r = detail::clipImage(inImage < m_count ? inImage : m_count, start, num, n);
    if (n != 0) {
        std::memcpy(m_data + start, static_cast<uint8 const*>(data) + size_t(start) * sizeof(T), size_t(n) * sizeof(T));
    }
    return r;
}

template <typename T> uint32 RawArray<T>::print() const {
    if (m_data == nullptr) {
        std::printf("null\n");
        return PDB_OK;
    }
    std::printf("{ ");
    for (uint32 i = 0; i < m_count; ++i) {
        if constexpr (Conv<T>::kFloat) {
            std::printf("%f", static_cast<double>(m_data[i]));
        } else {
            std::printf("%d", Conv<T>::toI32(m_data[i]));
        }
        std::printf(i + 1 < m_count ? ", " : " ");
    }
    std::printf("}\n");
    return PDB_OK;
}

// The member templates are defined in this source file, so other sources can link only against the
// element types instantiated here. A further type also needs a branch in typeCodeOf() and cases in
// the storage switches below.
template class RawArray<unsigned char>;
template class RawArray<unsigned short>;
template class RawArray<unsigned int>;
template class RawArray<signed char>;
template class RawArray<short>;
template class RawArray<int>;
template class RawArray<float>;

// ---- boolean storage

RawArrayBool::RawArrayBool(uint32 count) : RawArrayBool() {
    (void)initialize(count);
}

RawArrayBool::RawArrayBool(RawArrayBool const& other) : RawArrayBool() {
    *this = other;
}

// Same transfer of buffer and ownership as in the numeric storage; m_count counts bits, not bytes.
RawArrayBool::RawArrayBool(RawArrayBool&& other) noexcept
    : m_data(other.m_data), m_count(other.m_count), m_owns(other.m_owns) {
    other.m_data = nullptr;
    other.m_count = 0;
    other.m_owns = false;
}

RawArrayBool& RawArrayBool::operator=(RawArrayBool const& other) {
    if (this == &other) {
        return *this;
    }
    if (!other.isValid()) {
        clear();
    } else if (initialize(other.m_count) == PDB_OK) {
        std::memcpy(m_data, other.m_data, totalSize());
    }
    return *this;
}

RawArrayBool& RawArrayBool::operator=(RawArrayBool&& other) noexcept {
    if (this != &other) {
        clear();
        std::swap(m_data, other.m_data);
        std::swap(m_count, other.m_count);
        std::swap(m_owns, other.m_owns);
    }
    return *this;
}

RawArrayBool::~RawArrayBool() {
    clear();
}

uint32 RawArrayBool::clear() {
    if (m_owns) {
        delete[] m_data;
    }
    m_data = nullptr;
    m_count = 0;
    m_owns = false;
    return PDB_OK;
}

// No limit on the byte size is needed here: even 4294967295 bits take only 536870912 bytes. The
// bits start as 0, including the padding up to the 4-byte boundary.
uint32 RawArrayBool::initialize(uint32 count) {
    clear();
    if (count == 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_FAIL;
    }
    m_data = new (std::nothrow) uint8[boolBytes(count)]();
    if (m_data == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_FAIL;
    }
    m_count = count;
    m_owns = true;
    return PDB_OK;
}

uint32 RawArrayBool::initialize(uint32 count, void const* data, uint32 size) {
    uint32 const r = initialize(count);
    if (r == PDB_OK && data != nullptr) {
        std::memcpy(m_data, data, size < totalSize() ? size : totalSize());
    }
    return r;
}

// The memory must cover the rounded size, not just the bits in use: 9 bits need 4 bytes, although
// 2 would hold them.
uint32 RawArrayBool::initializeWithExistMemory(uint32 count, void* mem, uint32 size) {
    clear();
    if (mem == nullptr || count == 0 || boolBytes(count) > size) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_FAIL;
    }
    m_data = static_cast<uint8*>(mem);
    m_count = count;
    m_owns = false;
    return PDB_OK;
}

uint32 RawArrayBool::itemSize() const {
    // Elements are bits: a caller asking for their byte size has the wrong storage in mind.
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    // Execution may go on past the break, so a nonzero value is still returned; the real memory
    // size comes from totalSize().
    return 1;
}

uint32 RawArrayBool::totalSize() const {
    return static_cast<uint32>(boolBytes(m_count));
}

uint32 RawArrayBool::getVariant(HVariant& out, uint32 pos) const {
    out.setUInt32(bit(pos));
    return PDB_OK;
}

uint32 RawArrayBool::getString(uint32, char* buf, uint32 size) const {
    return zeroBuffer(buf, size);
}

uint32 RawArrayBool::getBinary(uint32, void* buf, uint32 size) const {
    return zeroBuffer(buf, size);
}

namespace {

// Copies n bits between distinct buffers, most significant bit of each byte first; whole bytes at
// once where both runs start on a byte.
void copyBits(uint8* dst, uint32 dstPos, uint8 const* src, uint32 srcPos, uint32 n) {
    uint32 i = 0;
    // The shortcut needs both runs on a byte boundary, as otherwise the bits would have to be
    // shifted. For n = 20 it copies 2 bytes and sets i to 16, leaving 4 bits for the loop so that
    // the rest of the last destination byte is preserved.
    if (dstPos % 8 == 0 && srcPos % 8 == 0 && n >= 8) {
        std::memcpy(dst + dstPos / 8, src + srcPos / 8, n / 8);
        i = n / 8 * 8;
    }
    for (; i < n; ++i) {
        uint32 const s = srcPos + i;
        uint32 const d = dstPos + i;
        // Bit 0 is the top bit of byte 0. Position 10 lies in byte 1 with mask 0x80 >> 2 = 0x20,
        // and reading it shifts the source byte right by 7 - 2 = 5.
        uint8 const mask = static_cast<uint8>(0x80u >> (d % 8));
        if (((src[s / 8] >> (7 - s % 8)) & 1u) != 0) {
            dst[d / 8] |= mask;
        } else {
            dst[d / 8] &= static_cast<uint8>(~mask);
        }
    }
}

}  // namespace

// Changes one bit and keeps the other seven of its byte. The same bit order as in copyBits() is
// required, since both work on the same buffers.
uint32 RawArrayBool::setBit(uint32 pos, bool on) {
    uint8 const mask = static_cast<uint8>(0x80u >> (pos % 8));
    if (on) {
        m_data[pos / 8] |= mask;
    } else {
        m_data[pos / 8] &= static_cast<uint8>(~mask);
    }
    return PDB_OK;
}

uint32 RawArrayBool::setVariant(uint32 pos, HVariant const& value) {
    return setBit(pos, value.toUInt32() != 0);
}

uint32 RawArrayBool::setFloat(uint32 pos, float value) {
    // Truncates before the test, so 0.5 stores false while 1.0 and -1.0 store true.
    return setBit(pos, truncToInt32(value) != 0);
}

uint32 RawArrayBool::setString(uint32, char const*) {
    return PDB_E_STATE;
}

uint32 RawArrayBool::setBinary(uint32, void const*, uint32) {
    return PDB_E_STATE;
}

uint32 RawArrayBool::duplicate(IRawArray const& src, HLIB::HeapId heap) {
    if (heap >= HLIB::kHeapIdCount) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    if (!src.isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    if (src.type() != PDB_TYPE_BOOL) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_TYPE;
    }
    // Equal bit counts mean equal byte sizes, so the buffer can be kept; otherwise it is replaced
    // by an owned one.
    if (src.totalNum() != m_count) {
        if (initialize(src.totalNum()) != PDB_OK) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            return PDB_E_NOMEM;
        }
    }
    // Copies whole bytes including the padding bits, which is possible because both arrays start
    // at bit 0.
    std::memmove(m_data, src.dataPtr(0), totalSize());
    return PDB_OK;
}

// Works like the numeric recall() but with positions and counts in bits, so a run may start and
// end inside a byte.
uint32 RawArrayBool::recall(IRawArray const& src, uint32 dstPos, uint32 srcPos, uint32 num) {
    if (!isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_NOTVALID;
    }
    if (!src.isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    if (src.type() != PDB_TYPE_BOOL) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_TYPE;
    }
    uint32 n = 0;
    uint32 const r = detail::clipBlock(m_count, dstPos, src.totalNum(), srcPos, num, n);
    uint8 const* bytes = static_cast<uint8 const*>(src.dataPtr(0));
    // Going upwards would overwrite source bits before they are read: with srcPos 0 and dstPos 1,
    // bit 0 would spread over the whole run.
    if (bytes == m_data && dstPos > srcPos) {
        // Overlapping copy within one storage: from the end backwards.
        for (uint32 i = n; i-- > 0;) {
            uint32 const s = srcPos + i;
            (void)setBit(dstPos + i, ((bytes[s / 8] >> (7 - s % 8)) & 1u) != 0);
        }
        return r;
    }
    copyBits(m_data, dstPos, bytes, srcPos, n);
    return r;
}

// The item size is ignored, as bits have none. As in the numeric version, start applies to both
// the image and this array.
uint32 RawArrayBool::recall(void const* data, uint32 size, uint8 type, uint32, uint32 start, uint32 num) {
    if (!isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_NOTVALID;
    }
    if (data == nullptr || size == 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    if (type != PDB_TYPE_BOOL) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_TYPE;
    }
    // Widened before multiplying, because size * 8 would wrap in 32 bits from 0x20000000 bytes on.
    // The smaller of this and m_count limits the run.
    uint64 const inImage = uint64(size) * 8;
    uint32 n = 0;
    uint32 const r = detail::clipImage(inImage < m_count ? inImage : m_count, start, num, n);
    uint8 const* bytes = static_cast<uint8 const*>(data);
    copyBits(m_data, start, bytes, start, n);
    return r;
}

uint32 RawArrayBool::print() const {
    if (m_data == nullptr) {
        std::printf("null\n");
        return PDB_OK;
    }
    std::printf("{ ");
    for (uint32 i = 0; i < m_count; ++i) {
        std::printf("%c%s", bit(i) != 0 ? '1' : '0', i + 1 < m_count ? ", " : " ");
    }
    std::printf("}\n");
    return PDB_OK;
}

// ---- null storage

RawArrayNull& RawArrayNull::getNullObject() {
    // Created on first use and never deleted, so references to it stay usable even while other
    // static objects are being destroyed. All callers share this one instance.
    static RawArrayNull* const instance = new RawArrayNull();
    return *instance;
}

uint32 RawArrayNull::getVariant(HVariant& out, uint32) const {
    out.clear();
    return PDB_OK;
}

// Clears the buffer like the other storages but reports success: reading from the null object
// counts as an empty value, not as an error.
uint32 RawArrayNull::getString(uint32, char* buf, uint32 size) const {
    (void)zeroBuffer(buf, size);
    return PDB_OK;
}

uint32 RawArrayNull::getBinary(uint32, void* buf, uint32 size) const {
    (void)zeroBuffer(buf, size);
    return PDB_OK;
}

uint32 RawArrayNull::print() const {
    std::printf("null\n");
    return PDB_OK;
}

// ---- sizes and creation

uint64 calcTotalSize64(uint8 type, uint64 itemSize, uint64 count) {
    switch (type) {
        case PDB_TYPE_UINT8:
        case PDB_TYPE_SINT8:
            // Bytes are packed and only the total is rounded: 5 elements take 8 bytes.
            return (count + 3) & ~uint64(3);
        case PDB_TYPE_UINT16:
        case PDB_TYPE_SINT16:
            return (2 * count + 3) & ~uint64(3);
        case PDB_TYPE_UINT32:
        case PDB_TYPE_SINT32:
        case PDB_TYPE_FLOAT:
            return 4 * count;
        case PDB_TYPE_BOOL:
            return boolBytes(count);
        case PDB_TYPE_STRING:
        case PDB_TYPE_BINARY:
            // Here each item is rounded, not the total: 3 items of 10 bytes take 3 * 12 = 36. This
            // is the only case that uses itemSize. The product is not checked, but 32-bit inputs
            // such as those from calcTotalSize() cannot overflow it.
            return ((itemSize + 3) & ~uint64(3)) * count;
        default:
            return 0;
    }
}

// Returns 0 for an unknown type and for a size beyond 32 bits, such as 0x40000000 floats. A count
// of 0 gives 0 as well, so the result alone does not tell failure from an empty array.
uint32 calcTotalSize(uint8 type, uint32 itemSize, uint32 count) {
    if (!isKnownType(type)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return 0;
    }
    uint64 const size = calcTotalSize64(type, itemSize, count);
    if (size > 0xFFFFFFFFu) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return 0;
    }
    return static_cast<uint32>(size);
}

namespace {

// A new empty storage of the type code; null for an unknown code, a refused item size or no memory.
IRawArray* newStorage(uint8 type, uint32 itemSize) {
    switch (type) {
        case PDB_TYPE_UINT8:
            return new (std::nothrow) RawArray<unsigned char>();
        case PDB_TYPE_UINT16:
            return new (std::nothrow) RawArray<unsigned short>();
        case PDB_TYPE_UINT32:
            return new (std::nothrow) RawArray<unsigned int>();
        case PDB_TYPE_SINT8:
            return new (std::nothrow) RawArray<signed char>();
        case PDB_TYPE_SINT16:
            return new (std::nothrow) RawArray<short>();
        case PDB_TYPE_SINT32:
            return new (std::nothrow) RawArray<int>();
        case PDB_TYPE_FLOAT:
            return new (std::nothrow) RawArray<float>();
        case PDB_TYPE_BOOL:
            return new (std::nothrow) RawArrayBool();
        case PDB_TYPE_STRING:
        case PDB_TYPE_BINARY:
            // Checked before allocating, so a refused item size leaves nothing to free. The caller
            // sees the same null as for lack of memory.
            if (!detail::isItemSizeUsable(itemSize)) {
                hlib_cfg_dbgbrk(kSrc, __LINE__);
                return nullptr;
            }
            if (type == PDB_TYPE_STRING) {
                return new (std::nothrow) RawArrayString();
            }
            return new (std::nothrow) RawArrayBinary();
        default:
            return nullptr;
    }
}

// An unchecked cast: the type code passed along with the storage must be the one it was created
// with.
template <typename T> T* as(IRawArray* a) {
    return static_cast<T*>(a);
}

uint32 initializeStorage(IRawArray* a, uint8 type, uint32 itemSize, uint32 count) {
    switch (type) {
        case PDB_TYPE_UINT8:
            return as<RawArray<unsigned char>>(a)->initialize(count);
        case PDB_TYPE_UINT16:
            return as<RawArray<unsigned short>>(a)->initialize(count);
        case PDB_TYPE_UINT32:
            return as<RawArray<unsigned int>>(a)->initialize(count);
        case PDB_TYPE_SINT8:
            return as<RawArray<signed char>>(a)->initialize(count);
        case PDB_TYPE_SINT16:
            return as<RawArray<short>>(a)->initialize(count);
        case PDB_TYPE_SINT32:
            return as<RawArray<int>>(a)->initialize(count);
        case PDB_TYPE_FLOAT:
            return as<RawArray<float>>(a)->initialize(count);
        case PDB_TYPE_BOOL:
            return as<RawArrayBool>(a)->initialize(count);
        default:
            // String and binary storages share this base class, which takes the item size too.
            // Other codes do not get here, because newStorage() has already returned null for
            // them.
            return as<RawArrayAbstractByteData>(a)->initialize(count, itemSize);
    }
}

// Must list the same types as initializeStorage(), with the same cast for each code.
uint32 initializeStorageOver(IRawArray* a, uint8 type, uint32 itemSize, uint32 count, void* mem, uint32 size) {
    switch (type) {
        case PDB_TYPE_UINT8:
            return as<RawArray<unsigned char>>(a)->initializeWithExistMemory(count, mem, size);
        case PDB_TYPE_UINT16:
            return as<RawArray<unsigned short>>(a)->initializeWithExistMemory(count, mem, size);
        case PDB_TYPE_UINT32:
            return as<RawArray<unsigned int>>(a)->initializeWithExistMemory(count, mem, size);
        case PDB_TYPE_SINT8:
            return as<RawArray<signed char>>(a)->initializeWithExistMemory(count, mem, size);
        case PDB_TYPE_SINT16:
            return as<RawArray<short>>(a)->initializeWithExistMemory(count, mem, size);
        case PDB_TYPE_SINT32:
            return as<RawArray<int>>(a)->initializeWithExistMemory(count, mem, size);
        case PDB_TYPE_FLOAT:
            return as<RawArray<float>>(a)->initializeWithExistMemory(count, mem, size);
        case PDB_TYPE_BOOL:
            return as<RawArrayBool>(a)->initializeWithExistMemory(count, mem, size);
        default:
            return as<RawArrayAbstractByteData>(a)->initializeWithExistMemory(count, itemSize, mem, size);
    }
}

}  // namespace

// On success the caller owns the object in out. PDB_E_NOMEM also covers an unknown type code and a
// refused item size, and then out is null. The heap id is not used.
uint32 createRawArray(IRawArray*& out, uint8 type, uint32 itemSize, uint32 count, HLIB::HeapId) {
    out = newStorage(type, itemSize);
    if (out == nullptr) {
        return PDB_E_NOMEM;
    }
    if (initializeStorage(out, type, itemSize, count) != PDB_OK) {
        // An empty storage is still handed out; its caller sees isValid() false.
        hlib_cfg_dbgbrk(kSrc, __LINE__);
    }
    return PDB_OK;
}

// Unlike the overload without data, a failed initialization deletes the storage and sets out to
// null, so success means that the array has its memory.
uint32 createRawArray(IRawArray*& out, uint8 type, uint32 itemSize, uint32 count, void const* data, uint32 size,
                      HLIB::HeapId) {
    out = newStorage(type, itemSize);
    if (out == nullptr) {
        return PDB_E_NOMEM;
    }
    if (initializeStorage(out, type, itemSize, count) != PDB_OK) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        delete out;
        out = nullptr;
        return PDB_E_NOMEM;
    }
    if (data != nullptr) {
        uint32 const total = out->totalSize();
        // Limited to the smaller size, so longer data is cut off and shorter data leaves the
        // remaining bytes as initialization set them.
        std::memcpy(out->dataPtr(0), data, size < total ? size : total);
    }
    return PDB_OK;
}

// The caller owns the object in out, while a numeric or bit storage leaves mem to its provider,
// who must keep it alive as long as the object is used. Memory that is null or too small for those
// storages gives PDB_E_NOMEM and a null out.
uint32 createRawArrayWithExistingMemory(IRawArray*& out, uint8 type, uint32 itemSize, uint32 count, void* mem,
                                        uint32 size) {
    out = newStorage(type, itemSize);
    if (out == nullptr) {
        return PDB_E_NOMEM;
    }
    if (initializeStorageOver(out, type, itemSize, count, mem, size) != PDB_OK) {
        delete out;
        out = nullptr;
        return PDB_E_NOMEM;
    }
    return PDB_OK;
}

}  // namespace PDB
