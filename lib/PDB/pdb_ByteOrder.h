// Big-endian numbers of the database's records and images.
#ifndef PDB_BYTEORDER_H
#define PDB_BYTEORDER_H

#include "hlib_defs.h"

namespace PDB {
namespace detail {

inline void putBE32(uint8* p, uint32 v) {
    p[0] = static_cast<uint8>(v >> 24);
    p[1] = static_cast<uint8>(v >> 16);
    p[2] = static_cast<uint8>(v >> 8);
    p[3] = static_cast<uint8>(v);
}

// Only the low 16 bits are stored: 0x00012345 becomes the bytes 0x23 0x45.
inline void putBE16(uint8* p, uint32 v) {
    p[0] = static_cast<uint8>(v >> 8);
    p[1] = static_cast<uint8>(v);
}

inline uint32 getBE32(uint8 const* p) {
    // Each byte is widened to uint32 before the shift; left as a promoted int, a first byte of
    // 0x80 or more would be shifted into the sign bit.
    return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | uint32(p[3]);
}

inline uint32 getBE16(uint8 const* p) {
    return (uint32(p[0]) << 8) | uint32(p[1]);
}

}  // namespace detail
}  // namespace PDB

#endif  // PDB_BYTEORDER_H
