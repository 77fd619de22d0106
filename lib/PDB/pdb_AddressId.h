// Address of one parameter: database name, component identity and address name, with the
// resolved indexes cached on first use.
#ifndef PDB_ADDRESSID_H
#define PDB_ADDRESSID_H

#include "hlib_defs.h"
#include "pdb_UniqId.h"

#include <string>

namespace PDB {

class AddressId {
public:
    static constexpr uint32 kNotCached = 0xFFFFFFFFu;

    AddressId();
    // A null text counts as empty.
    AddressId(char const* pdbName, UniqId const& uniqId, char const* address);

    // PDB_E_STATE and nothing changed when either text is null; otherwise the cache is emptied.
    uint32 set(char const* pdbName, UniqId const& uniqId, char const* address);
    uint32 clear();

    std::string const& pdbName() const { return m_pdbName; }
    UniqId const& uniqId() const { return m_uniqId; }
    std::string const& address() const { return m_address; }

    uint32 instanceId() const { return m_instanceId; }
    uint32 componentIndex() const { return m_componentIndex; }
    int32 generation() const { return m_generation; }
    uint32 addressIndex() const { return m_addressIndex; }
    uint32 crc() const { return m_crc; }

    bool isCached() const { return m_instanceId != kNotCached && m_generation >= 0; }
    // Fills the cache of an id the database was given as a constant. PDB_E_FAIL with every field
    // kept when an index is 0xFFFFFFFF or the generation negative.
    uint32 updateCache(unsigned int instanceId, unsigned int componentIndex, int generation,
                       unsigned int addressIndex) const;

    // By the cached CRC; ids with one CRC are told apart by their names, so none is lost in an
    // ordered container.
    bool operator<(AddressId const& other) const;

private:
    friend struct AddressIdTestAccess;

    void emptyCache() const;

    std::string m_pdbName;
    UniqId m_uniqId;
    std::string m_address;
    mutable uint32 m_instanceId;
    mutable uint32 m_componentIndex;
    mutable int32 m_generation;
    mutable uint32 m_addressIndex;
    mutable uint32 m_crc;
};

}  // namespace PDB

#endif  // PDB_ADDRESSID_H
