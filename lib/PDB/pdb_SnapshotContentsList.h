// What a snapshot holds: an ordered list of pieces of databases (whole database, component,
// parameter array or elements) and the "#SC1" record of each piece, with or without its values.
#ifndef PDB_SNAPSHOTCONTENTSLIST_H
#define PDB_SNAPSHOTCONTENTSLIST_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_Attributes.h"
#include "pdb_IParameterDB.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_UniqId.h"

#include <string>
#include <vector>

namespace PDB {

class SnapshotContentsItem {
public:
    enum Kind : uint32 {
        KIND_PARAMETERDB = 0,
        KIND_COMPONENT = 1,
        KIND_PARAMETER_ARRAY = 2,
        KIND_PARAMETER = 3,
        KIND_NONE = 4,
    };
    // An x or y of a kind-3 item that stands for every position on that axis.
    static constexpr uint32 kAllPositions = 0xFFFFFFFFu;

    // Kind 4, empty texts, a cleared uniq id, x = y = 0.
    SnapshotContentsItem();
    uint32 clear();
    // Kinds above 3 (the empty item too) are always valid.
    bool isValid() const;
    bool operator==(SnapshotContentsItem const& other) const;
    bool operator!=(SnapshotContentsItem const& other) const { return !(*this == other); }

    uint32 kind() const { return m_kind; }
    std::string const& pdbName() const { return m_pdbName; }
    UniqId const& uniqId() const { return m_uniqId; }
    std::string const& componentName() const { return m_componentName; }
    std::string const& address() const { return m_address; }
    // Kind 2: the array's sizes when the item was made; kind 3: the position.
    uint32 x() const { return m_x; }
    uint32 y() const { return m_y; }

    // Record size with or without values; 0 when no record can be made (also for a database that is
    // not in the collection, with values).
    uint32 exportBinarySize(bool withValues) const;
    uint32 exportBinarySize(bool withValues, ParameterDBCollection& collection) const;
    HLIB_NODISCARD uint32 exportBinary(void* buffer, uint32 size, uint32 version, bool withValues) const;
    HLIB_NODISCARD uint32 exportBinary(void* buffer, uint32 size, uint32 version, bool withValues,
                                       ParameterDBCollection& collection) const;
    // Reads the record into this item and, with withValues, its values into the live database of
    // the record's name.
    HLIB_NODISCARD uint32 importBinary(void const* data, uint32 size, bool withValues, ImportAttr const& attr);
    HLIB_NODISCARD uint32 importBinary(void const* data, uint32 size, bool withValues, ImportAttr const& attr,
                                       ParameterDBCollection& collection);

    static IParameterDB* findPDB(std::string const& name, ParameterDBCollection& collection);
    HLIB_NODISCARD static uint32 exportOneData(uint8 type, uint32 elementSize, HVariant const& value, void* out,
                                               uint32 room);
    HLIB_NODISCARD static uint32 importOneData(uint8 type, uint32 elementSize, HVariant& value, void const* in,
                                               uint32 room);

private:
    friend class SnapshotContentsList;

    uint32 m_kind;
    std::string m_pdbName;
    UniqId m_uniqId;
    std::string m_componentName;
    std::string m_address;
    uint32 m_x;
    uint32 m_y;
};

class SnapshotContentsList {
public:
    SnapshotContentsList();
    virtual ~SnapshotContentsList();

    uint32 clear();
    // The adders check only the texts (1 to 255 bytes) and the uniq id: PDB_E_ARG and nothing
    // appended otherwise.
    HLIB_NODISCARD uint32 addParameterDB(IParameterDB const& db);
    HLIB_NODISCARD uint32 addComponent(IParameterDB const& db, UniqId const& uid);
    // x and y keep the address's current sizes in db.
    HLIB_NODISCARD uint32 addParameterArray(IParameterDB const& db, UniqId const& uid, char const* address);
    HLIB_NODISCARD uint32 addParameter(IParameterDB const& db, UniqId const& uid, char const* address, uint32 x,
                                       uint32 y);
    // The database is the process collection's entry of the address's database name.
    HLIB_NODISCARD uint32 addParameterArray(AddressId const& id);
    HLIB_NODISCARD uint32 addParameter(AddressId const& id, uint32 x, uint32 y);
    // PDB_E_ARG for an item that is not valid.
    HLIB_NODISCARD uint32 addItem(SnapshotContentsItem const& item);

    // At or past the end: one shared empty item.
    SnapshotContentsItem const& item(uint32 n) const;
    uint32 itemNum() const { return static_cast<uint32>(m_items.size()); }

    static bool isValidString(char const* text);
    static bool isValidString(std::string const& text);

private:
    uint32 append(uint32 kind, IParameterDB const& db, UniqId const& uid, char const* address, uint32 x, uint32 y);

    std::vector<SnapshotContentsItem> m_items;
};

}  // namespace PDB

#endif  // PDB_SNAPSHOTCONTENTSLIST_H
