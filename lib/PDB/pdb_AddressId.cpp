/*
 * Names a parameter by database, component id and address text, and keeps its resolved indices and
 * a checksum beside the name as a cache that const methods may change. Changing the name empties
 * the cache and updateCache fills it. The ordering compares the checksum first, so filling the
 * cache can change where an id sorts.
 */
#include "pdb_AddressId.h"

#include "hlib_crc32.h"
#include "pdb_Defs.h"

namespace PDB {

namespace {

uint32 crcOfText(uint32 crc, std::string const& text) {
    return hlib_updateCRC32(crc, reinterpret_cast<uint8 const*>(text.data()), static_cast<int32>(text.size()));
}

// Fixes the byte order, low byte first, so the checksum does not depend on the machine.
uint32 crcOfLE32(uint32 crc, uint32 v) {
    uint8 const bytes[4] = {static_cast<uint8>(v), static_cast<uint8>(v >> 8), static_cast<uint8>(v >> 16),
                            static_cast<uint8>(v >> 24)};
    return hlib_updateCRC32(crc, bytes, 4);
}

}  // namespace

AddressId::AddressId() {
    emptyCache();
}

AddressId::AddressId(char const* pdbName, UniqId const& uniqId, char const* address)
    : m_pdbName(pdbName != nullptr ? pdbName : ""), m_uniqId(uniqId), m_address(address != nullptr ? address : "") {
    emptyCache();
}

void AddressId::emptyCache() const {
    m_instanceId = kNotCached;
    m_componentIndex = kNotCached;
    m_generation = -1;
    m_addressIndex = kNotCached;
    // With 0 on both sides, two uncached ids are ordered by their names alone.
    m_crc = 0;
}

uint32 AddressId::set(char const* pdbName, UniqId const& uniqId, char const* address) {
    // Null is refused before anything changes, whereas the constructor turns it into empty text.
    if (pdbName == nullptr || address == nullptr) {
        return PDB_E_STATE;
    }
    m_pdbName = pdbName;
    m_uniqId = uniqId;
    m_address = address;
    emptyCache();
    return PDB_OK;
}

uint32 AddressId::clear() {
    m_pdbName.clear();
    m_uniqId.clear();
    m_address.clear();
    emptyCache();
    return PDB_OK;
}

uint32 AddressId::updateCache(unsigned int instanceId, unsigned int componentIndex, int generation,
                              unsigned int addressIndex) const {
    // These values mark an empty cache, so they are refused as content and the former cache stays.
    if (instanceId == kNotCached || componentIndex == kNotCached || addressIndex == kNotCached || generation < 0) {
        return PDB_E_FAIL;
    }
    m_instanceId = instanceId;
    m_componentIndex = componentIndex;
    m_generation = generation;
    m_addressIndex = addressIndex;
    uint32 crc = crcOfText(0, m_pdbName);
    crc = crcOfLE32(crc, m_uniqId.value());
    crc = crcOfText(crc, m_address);
    m_crc = crcOfLE32(crc, static_cast<uint32>(generation));
    return PDB_OK;
}

bool AddressId::operator<(AddressId const& other) const {
    // A cheap first key. Equal checksums fall through to the full names, so a collision cannot
    // make different ids equal.
    if (m_crc != other.m_crc) {
        return m_crc < other.m_crc;
    }
    if (int c = m_pdbName.compare(other.m_pdbName); c != 0) {
        return c < 0;
    }
    if (m_uniqId != other.m_uniqId) {
        return m_uniqId < other.m_uniqId;
    }
    return m_address < other.m_address;
}

}  // namespace PDB
