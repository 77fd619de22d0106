/*
 * Reads and writes fixed-size fields in raw byte buffers: integers, texts, binary data and a
 * one-byte XOR mask. The functions are static and keep no state, so they can be called in any
 * order. Setters fill the unused tail of a text or binary field with zeros, and isSameString()
 * relies on that tail when it compares. Lengths come from the caller and are checked only against
 * each other, never against the real size of the buffer.
 */
#include "fcache_BinaryAccessor.h"

#include "hlib_cfg.h"

#include <cstring>

namespace FILECACHE {

namespace {

const char kSrc[] = "lib/FileCache/fcache_BinaryAccessor";

// Takes the most significant byte first and shifts it up. Bytes 12 34 give 0x1234 in big-endian
// order and 0x3412 in little-endian order. Working bytewise makes the result independent of the
// host's byte order and of alignment.
uint32 readRaw(const unsigned char* p, unsigned width, bool bigEndian) {
    uint32 v = 0;
    for (unsigned i = 0; i < width; ++i) {
        const unsigned idx = bigEndian ? i : width - 1 - i;
        v = (v << 8) | p[idx];
    }
    return v;
}

// Mirror of readRaw that starts from the least significant byte. Bits beyond the width are dropped
// without notice: 0x12345 in two big-endian bytes is stored as 23 45.
void writeRaw(unsigned char* p, unsigned width, uint32 value, bool bigEndian) {
    for (unsigned i = 0; i < width; ++i) {
        const unsigned idx = bigEndian ? width - 1 - i : i;
        p[idx] = static_cast<unsigned char>(value & 0xFFu);
        value >>= 8;
    }
}

bool isSupportedWidth(unsigned width) {
    return width == 1 || width == 2 || width == 4;
}

}  // namespace

uint32 BinaryAccessor::getUInt(const unsigned char* p, unsigned width, bool bigEndian) {
    // Zero is also a valid stored value, so a caller cannot tell a null pointer from a field
    // holding 0.
    if (p == nullptr) {
        return 0;
    }
    if (!isSupportedWidth(width)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return 0;
    }
    return readRaw(p, width, bigEndian);
}

int32 BinaryAccessor::getInt(const unsigned char* p, unsigned width, bool bigEndian) {
    if (p == nullptr) {
        return 0;
    }
    if (!isSupportedWidth(width)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return 0;
    }
    const uint32 raw = readRaw(p, width, bigEndian);
    if (width == 2) {
        // The step through int16 carries the sign: raw 0xFFFE becomes -2. A direct cast to int32
        // would give 65534.
        return static_cast<int16>(static_cast<uint16>(raw));
    }
    return static_cast<int32>(raw);
}

uint32 BinaryAccessor::setUInt(unsigned char* p, unsigned width, unsigned value, bool bigEndian) {
    if (p == nullptr) {
        return HLIB_E_FAIL;
    }
    if (!isSupportedWidth(width)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_OK;
    }
    writeRaw(p, width, value, bigEndian);
    return HLIB_OK;
}

uint32 BinaryAccessor::setInt(unsigned char* p, unsigned width, int value, bool bigEndian) {
    // The conversion to unsigned keeps the low bytes: -2 is 0xFFFFFFFE and is stored as FF FE in
    // two big-endian bytes, which getInt() reads back as -2. In one byte it becomes FE and reads
    // back as 254.
    return setUInt(p, width, static_cast<unsigned>(value), bigEndian);
}

uint32 BinaryAccessor::getString(char* dst, unsigned dstSize, const unsigned char* src, unsigned srcLen) {
    if (dst == nullptr || src == nullptr || dstSize == 0 || srcLen == 0) {
        return HLIB_E_FAIL;
    }
    // Leaves one byte for the terminator: with dstSize 4 and srcLen 10, three bytes are copied and
    // the call still succeeds. The zero test above keeps dstSize - 1 from wrapping around.
    const unsigned n = srcLen < dstSize - 1 ? srcLen : dstSize - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return HLIB_OK;
}

uint32 BinaryAccessor::getBinary(unsigned char* dst, unsigned dstSize, const unsigned char* src,
                                 unsigned srcLen) {
    if (dst == nullptr || src == nullptr || dstSize == 0 || srcLen == 0) {
        return HLIB_E_FAIL;
    }
    // With 6 source bytes and room for 4, the first 4 are delivered along with the failure.
    // setBinary() differs: it refuses the same sizes and leaves dst untouched.
    if (srcLen > dstSize) {
        std::memcpy(dst, src, dstSize);
        return HLIB_E_FAIL;
    }
    std::memcpy(dst, src, srcLen);
    std::memset(dst + srcLen, 0, dstSize - srcLen);
    return HLIB_OK;
}

uint32 BinaryAccessor::setString(unsigned char* field, unsigned fieldLen, const char* s) {
    if (field == nullptr || fieldLen == 0) {
        return HLIB_E_FAIL;
    }
    unsigned i = 0;
    // A null string is stored as an empty one, so the whole field becomes zero. Text that is too
    // long is cut and still succeeds: "abcdef" in a field of 4 is stored as "abcd".
    if (s != nullptr) {
        for (; i < fieldLen && s[i] != '\0'; ++i) {
            field[i] = static_cast<unsigned char>(s[i]);
        }
    }
    std::memset(field + i, 0, fieldLen - i);
    return HLIB_OK;
}

uint32 BinaryAccessor::setBinary(unsigned char* dst, unsigned dstSize, const unsigned char* src,
                                 unsigned srcLen) {
    if (dst == nullptr || src == nullptr || dstSize == 0 || srcLen == 0 || srcLen > dstSize) {
        return HLIB_E_FAIL;
    }
    std::memcpy(dst, src, srcLen);
    std::memset(dst + srcLen, 0, dstSize - srcLen);
    return HLIB_OK;
}

bool BinaryAccessor::isSameString(const unsigned char* field, unsigned fieldLen, const char* s) {
    if (field == nullptr || fieldLen == 0 || s == nullptr) {
        return false;
    }
    unsigned i = 0;
    for (; i < fieldLen && s[i] != '\0'; ++i) {
        if (field[i] != static_cast<unsigned char>(s[i])) {
            return false;
        }
    }
    // The text has ended, so the rest of the field must be zero. A field holding "abc" does not
    // equal "ab". If the text is longer than the field, only the field's length is compared, which
    // matches how setString() cuts it.
    for (; i < fieldLen; ++i) {
        if (field[i] != 0) {
            return false;
        }
    }
    return true;
}

bool BinaryAccessor::isSameBinary(const unsigned char* a, unsigned aLen, const unsigned char* b, unsigned bLen) {
    // Two empty ranges count as different. The null and length tests come first, so memcmp runs
    // only on two non-null ranges of equal size.
    return a != nullptr && b != nullptr && aLen == bLen && aLen != 0 && std::memcmp(a, b, aLen) == 0;
}

uint32 BinaryAccessor::fillData(unsigned char* p, unsigned n, unsigned char value) {
    if (p == nullptr || n == 0) {
        return HLIB_E_FAIL;
    }
    std::memset(p, value, n);
    return HLIB_OK;
}

uint32 BinaryAccessor::scrambleData(void* p, unsigned n, unsigned char mask) {
    if (p == nullptr || n == 0) {
        return HLIB_E_FAIL;
    }
    // XOR with zero changes nothing, so the loop is skipped and the call still succeeds. With mask
    // 0x0F, byte 0x41 becomes 0x4E, and a second pass gives 0x41 again.
    if (mask != 0) {
        unsigned char* b = static_cast<unsigned char*>(p);
        for (unsigned i = 0; i < n; ++i) {
            b[i] ^= mask;
        }
    }
    return HLIB_OK;
}

uint32 BinaryAccessor::unscrambleData(void* p, unsigned n, unsigned char mask) {
    return scrambleData(p, n, mask);
}

}  // namespace FILECACHE
