// Byte layouts of export blobs and dumps, and unaligned reads and writes of their numbers.
#ifndef MMS_EXPORTFORMAT_H
#define MMS_EXPORTFORMAT_H

#include "hlib_defs.h"

#include <cstddef>
#include <cstring>

namespace MMS {

// Byte-order tags, each stored with its zero byte.
inline constexpr char STR_ENDIAN_BIG[4] = {'B', 'I', 'G', '\0'};
inline constexpr char STR_ENDIAN_LITTLE[4] = {'L', 'I', 'T', '\0'};

// Byte-order options and reported orders.
inline constexpr uint8 MMS_ORDER_HOST = 0;
inline constexpr uint8 MMS_ORDER_LITTLE = 1;
inline constexpr uint8 MMS_ORDER_BIG = 2;

struct T_EXPORT_TAG {
    char magic[3];     // "MMS"
    uint8 headerSize;  // 88
    char endian[4];    // "BIG" or "LIT"
    char name[24];
    char version[12];
    char uuid[36];     // 32 hexadecimal characters of the tag area's MD5, then zeros
    uint32 tagSize;
    uint32 dataSize;
};
static_assert(sizeof(T_EXPORT_TAG) == 88 && offsetof(T_EXPORT_TAG, tagSize) == 80, "blob header layout");

struct T_COLLECTION_TAG {
    char magic[3];  // "COL"
    uint8 size;     // 48
    char name[24];
    uint32 prmTagsSize;    // 32 per parameter
    uint32 childTagsSize;  // every child's tag subtree
    uint32 dataOffset;     // from the start of the parent's channel block
    uint32 channelSize;    // bytes of one channel block
    uint32 channels;
};
static_assert(sizeof(T_COLLECTION_TAG) == 48 && offsetof(T_COLLECTION_TAG, prmTagsSize) == 28, "COL layout");

struct T_PARAMETER_TAG {
    char magic[2];  // "PR"
    uint8 size;     // 32
    uint8 typeClass;
    uint16 elementSize;  // 0 for a bit parameter
    uint16 count;
    char name[24];
};
static_assert(sizeof(T_PARAMETER_TAG) == 32 && offsetof(T_PARAMETER_TAG, name) == 8, "PR layout");

struct T_DUMP_FIELD_HEADER {
    char magic[3];  // "MDF"
    uint8 size;     // 48
    char endian[4];
    char productName[24];
    char productVersion[12];
    uint32 rootCount;
};
static_assert(sizeof(T_DUMP_FIELD_HEADER) == 48 && offsetof(T_DUMP_FIELD_HEADER, rootCount) == 44, "MDF layout");

struct T_DUMP_ROOT_HEADER {
    char magic[3];  // "MDR"
    uint8 size;     // 32
    char name[24];
    uint32 blobSize;
};
static_assert(sizeof(T_DUMP_ROOT_HEADER) == 32 && offsetof(T_DUMP_ROOT_HEADER, blobSize) == 28, "MDR layout");

inline constexpr uint32 kExportHeaderSize = 88;
inline constexpr uint32 kCollectionTagSize = 48;
inline constexpr uint32 kParameterTagSize = 32;
inline constexpr uint32 kDumpFieldHeaderSize = 48;
inline constexpr uint32 kDumpRootHeaderSize = 32;

// Field offsets inside a "COL" tag and a "PR" tag.
inline constexpr uint32 kColPrmTags = 28;
inline constexpr uint32 kColChildTags = 32;
inline constexpr uint32 kColDataOffset = 36;
inline constexpr uint32 kColChannelSize = 40;
inline constexpr uint32 kColChannels = 44;
inline constexpr uint32 kPrClass = 3;
inline constexpr uint32 kPrElementSize = 4;
inline constexpr uint32 kPrCount = 6;

// Type classes of a "PR" tag.
inline constexpr uint8 MMS_CLASS_STRING = 0;
inline constexpr uint8 MMS_CLASS_SIGNED = 1;
inline constexpr uint8 MMS_CLASS_UNSIGNED = 2;  // with element size 0: a bit
inline constexpr uint8 MMS_CLASS_FLOAT = 3;

[[nodiscard]] inline uint32 mmsLoad32(void const* p, bool swap) {
    uint32 v;
    std::memcpy(&v, p, 4);
    return swap ? __builtin_bswap32(v) : v;
}
[[nodiscard]] inline uint16 mmsLoad16(void const* p, bool swap) {
    uint16 v;
    std::memcpy(&v, p, 2);
    return swap ? __builtin_bswap16(v) : v;
}
inline void mmsStore32(void* p, uint32 v) {
    std::memcpy(p, &v, 4);
}
inline void mmsStore16(void* p, uint16 v) {
    std::memcpy(p, &v, 2);
}
inline void mmsSwap32At(void* p) {
    mmsStore32(p, mmsLoad32(p, true));
}
inline void mmsSwap16At(void* p) {
    mmsStore16(p, mmsLoad16(p, true));
}

} // namespace MMS

#endif // MMS_EXPORTFORMAT_H
