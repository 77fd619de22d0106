// Fixed-layout fields of container blocks: integers in either byte order, zero-filled texts, masks.
#ifndef FCACHE_BINARYACCESSOR_H
#define FCACHE_BINARYACCESSOR_H

#include "hlib_defs.h"

namespace FILECACHE {

class BinaryAccessor {
public:
    BinaryAccessor() = delete;

    // Widths 1, 2 and 4; bigEndian chooses the byte order per call.
    static uint32 getUInt(const unsigned char* p, unsigned width, bool bigEndian);
    // Width 1 is read unsigned (0 to 255), width 2 is sign-extended.
    static int32 getInt(const unsigned char* p, unsigned width, bool bigEndian);
    HLIB_NODISCARD static uint32 setUInt(unsigned char* p, unsigned width, unsigned value, bool bigEndian);
    HLIB_NODISCARD static uint32 setInt(unsigned char* p, unsigned width, int value, bool bigEndian);

    // Copies min(srcLen, dstSize - 1) bytes, zero bytes included, and terminates dst.
    HLIB_NODISCARD static uint32 getString(char* dst, unsigned dstSize, const unsigned char* src, unsigned srcLen);
    // Copies srcLen bytes and zero-fills the rest of dst; a source larger than dst is cut and fails.
    HLIB_NODISCARD static uint32 getBinary(unsigned char* dst, unsigned dstSize, const unsigned char* src,
                                           unsigned srcLen);
    // Stores s without terminator when it fills the field; the rest of the field is zero-filled.
    HLIB_NODISCARD static uint32 setString(unsigned char* field, unsigned fieldLen, const char* s);
    // Writes nothing when a size is zero or srcLen exceeds dstSize.
    HLIB_NODISCARD static uint32 setBinary(unsigned char* dst, unsigned dstSize, const unsigned char* src,
                                           unsigned srcLen);
    static bool isSameString(const unsigned char* field, unsigned fieldLen, const char* s);
    static bool isSameBinary(const unsigned char* a, unsigned aLen, const unsigned char* b, unsigned bLen);

    HLIB_NODISCARD static uint32 fillData(unsigned char* p, unsigned n, unsigned char value);
    // XOR with one byte: applying it twice restores the bytes, and any slice can be done alone.
    HLIB_NODISCARD static uint32 scrambleData(void* p, unsigned n, unsigned char mask);
    HLIB_NODISCARD static uint32 unscrambleData(void* p, unsigned n, unsigned char mask);

    static unsigned getPaddingSize(unsigned n) { return (4u - (n & 3u)) & 3u; }
    // Wraps above 0xFFFFFFFC: callers bound sizes before padding them.
    static unsigned getAlignedSize(unsigned n) { return n + getPaddingSize(n); }
};

}  // namespace FILECACHE

#endif  // FCACHE_BINARYACCESSOR_H
