// Result codes and type codes of the parameter database.
#ifndef PDB_DEFS_H
#define PDB_DEFS_H

#include "hlib_defs.h"

namespace PDB {

// Result codes: 0 success, small positive values are outcomes or-ed into a success, a set top
// bit is a failure.
enum : uint32 {
    PDB_OK = 0x00000000u,
    PDB_S_CLAMPED = 0x00000020u,
    PDB_S_PARTIAL = 0x00000040u,
    PDB_S_NOMORE = 0x00200000u,
    PDB_E_FAIL = 0x80000000u,
    PDB_E_ARG = 0x80000001u,
    PDB_E_NULLOBJECT = 0x80000002u,
    PDB_E_EXPORT = 0x80000003u,
    PDB_E_INUSE = 0x80000004u,
    PDB_E_BLOCKMEM = 0x80000005u,
    PDB_E_PROTECTED = 0x80000008u,
    PDB_E_DEFAULTS = 0x80000040u,
    PDB_E_WRITEFILE = 0x80000080u,
    PDB_E_DISABLED = 0x80000100u,
    PDB_E_NOTVALID = 0x80008000u,
    PDB_E_BADDATA = 0x80010000u,
    PDB_E_TYPE = 0x80020000u,
    PDB_E_NOMEM = 0x80040000u,
    PDB_E_STATE = 0x80080000u,
    PDB_E_DUPLICATE = 0x80100000u,
    PDB_E_NOTREGISTERED = 0x80200000u,
    PDB_E_SEARCHEND = 0x80200001u,
};

// Type codes: high nibble the kind, low nibble the element width of the fixed-width kinds.
enum : uint8 {
    PDB_TYPE_NULL = 0x00,
    PDB_TYPE_UINT8 = 0x11,
    PDB_TYPE_UINT16 = 0x12,
    PDB_TYPE_UINT32 = 0x14,
    PDB_TYPE_SINT8 = 0x21,
    PDB_TYPE_SINT16 = 0x22,
    PDB_TYPE_SINT32 = 0x24,
    PDB_TYPE_FLOAT = 0x34,
    PDB_TYPE_BOOL = 0x41,
    PDB_TYPE_STRING = 0x50,
    PDB_TYPE_BINARY = 0x60,
};

// Kinds (high nibble of a type code).
enum : uint8 {
    PDB_KIND_UINT = 1,
    PDB_KIND_SINT = 2,
    PDB_KIND_FLOAT = 3,
    PDB_KIND_BOOL = 4,
    PDB_KIND_STRING = 5,
    PDB_KIND_BINARY = 6,
};

inline uint8 typeKind(uint8 type) { return static_cast<uint8>(type >> 4); }

// True for the ten type codes that have a storage class.
bool isKnownType(uint8 type);

}  // namespace PDB

#endif  // PDB_DEFS_H
