// Runs of named data blocks in a byte area: a 40-byte header (name, two values, element count and
// size, big-endian) followed by the data, each block 4-byte aligned, ended by an "END TAG" block.
#ifndef HLIB_FILETAG_H
#define HLIB_FILETAG_H

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

#define HLIB_FILETAG_E_ARG ((uint32)0x80000001u)
#define HLIB_FILETAG_E_RANGE ((uint32)0x80000002u)    // ran past the end of the area
#define HLIB_FILETAG_E_NOTFOUND ((uint32)0x80000003u) // reached the "END TAG" block

#define HLIB_FILETAG_NAME_SIZE 24
#define HLIB_FILETAG_HEADER_SIZE 40
#define HLIB_FILETAG_END_NAME "END TAG"

// The header in host order.
typedef struct {
    char name[HLIB_FILETAG_NAME_SIZE];
    uint32 first;
    uint32 second;
    uint32 count;
    uint32 size;
} T_FILETAG_INFO;

HLIB_NODISCARD uint32 hlib_fileTagMake(T_FILETAG_INFO* tag, const char* name, uint32 first, uint32 second,
                                       uint32 count, uint32 size);
// Writes the header (an "END TAG" header for a null tag) at pos rounded up to 4; next = after the header.
HLIB_NODISCARD uint32 hlib_fileTagWrite(uint8** next, uint8* pos, const T_FILETAG_INFO* tag);
HLIB_NODISCARD uint32 hlib_fileTagFind(uint8** data, const uint8* begin, const uint8* end, const char* name,
                                       T_FILETAG_INFO* out);
// Copies element index (or the whole data when index >= count) into the block, at most n bytes.
HLIB_NODISCARD uint32 hlib_fileTagWriteData(uint8* begin, uint8* end, const char* name, uint32 index,
                                            const void* source, uint32 n);
// Copies element index (or the whole data when index >= count) out of the block, at most n bytes.
HLIB_NODISCARD uint32 hlib_fileTagFindData(const uint8* begin, const uint8* end, const char* name,
                                           uint32 index, void* target, uint32 n);

HLIB_EXTERN_C_END

#endif // HLIB_FILETAG_H
