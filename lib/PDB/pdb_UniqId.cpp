/*
 * Converts an id to and from its four-byte form with explicit shifts, so the bytes come out the
 * same whatever the host's byte order.
 */
#include "pdb_UniqId.h"

#include "pdb_Defs.h"

namespace PDB {

namespace {

// Each byte is widened before shifting because a promoted int could not hold 0x80 << 24; 00 00 01
// 02 reads as 258.
uint32 readBE32(unsigned char const* p) {
    return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | uint32(p[3]);
}

}  // namespace

UniqId::UniqId(unsigned char const* data, unsigned int size) : m_value(kInvalid) {
    if (data != nullptr && size >= 4) {
        m_value = readBE32(data);
    }
}

uint32 UniqId::importData(unsigned char const* data, unsigned int size) {
    if (data == nullptr || size < 4) {
        return PDB_E_ARG;
    }
    // FF FF FF FF is accepted with PDB_OK yet yields kInvalid.
    m_value = readBE32(data);
    return PDB_OK;
}

uint32 UniqId::exportData(unsigned char* buffer, unsigned int size) const {
    if (buffer == nullptr || size < 4) {
        return PDB_E_ARG;
    }
    buffer[0] = static_cast<unsigned char>(m_value >> 24);
    buffer[1] = static_cast<unsigned char>(m_value >> 16);
    buffer[2] = static_cast<unsigned char>(m_value >> 8);
    buffer[3] = static_cast<unsigned char>(m_value);
    return PDB_OK;
}

}  // namespace PDB
