// What a preset holds: an ordered list of pieces of databases (whole database, component,
// parameter array or single elements), each named by database, component and address, and the
// "#PC1" record of each piece, with or without its values.
#ifndef PDB_PRESETCONTENTSLIST_H
#define PDB_PRESETCONTENTSLIST_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_Attributes.h"
#include "pdb_IParameterDB.h"
#include "pdb_UniqId.h"

#include <string>
#include <vector>

namespace PDB {

class PresetContentsItem {
public:
    enum Kind : uint32 {
        KIND_PARAMETERDB = 0,
        KIND_COMPONENT = 1,
        KIND_PARAMETER_ARRAY = 2,
        KIND_PARAMETER = 3,
        KIND_NONE = 4,
    };
    // An x or y of a single-element item that stands for every position on that axis.
    static constexpr uint32 kAllPositions = 0xFFFFFFFFu;

    // Kind 4, empty texts, the invalid uniq id, x = y = 0.
    PresetContentsItem();
    uint32 clear();
    // Kinds above 3 (the empty item too) are always valid.
    bool isValid() const;

    uint32 kind() const { return m_kind; }
    std::string const& pdbName() const { return m_pdbName; }
    UniqId const& uniqId() const { return m_uniqId; }
    std::string const& componentName() const { return m_componentName; }
    std::string const& address() const { return m_address; }
    // Kind 2: the array's sizes when the item was made; kind 3: the position.
    uint32 x() const { return m_x; }
    uint32 y() const { return m_y; }

    // The "#PC1" record of this item's piece of component uid in db (uid names the component, not
    // the item's own uniq id). 0 when no record can be made.
    uint32 exportBinarySize(IParameterDB const& db, UniqId const& uid, bool withValues) const;
    HLIB_NODISCARD uint32 exportBinary(IParameterDB const& db, UniqId const& uid, void* buffer, uint32 size,
                                       uint32 version, bool withValues) const;
    // Reads the record into this item and, with withValues, its values into component uid of db.
    // Without noRecallBracket the writes are enclosed in one recall bracket of db.
    HLIB_NODISCARD uint32 importBinary(IParameterDB& db, UniqId const& uid, void const* data, uint32 size,
                                       bool withValues, ImportAttr const& attr, bool noRecallBracket);

    // One element of a kind-3 record in a field of elementSize bytes.
    HLIB_NODISCARD static uint32 exportOneData(uint8 type, uint32 elementSize, HVariant const& value, void* out,
                                               uint32 room);
    HLIB_NODISCARD static uint32 importOneData(uint8 type, uint32 elementSize, HVariant& value, void const* in,
                                               uint32 room);

private:
    friend class PresetContentsList;

    uint32 m_kind;
    std::string m_pdbName;
    UniqId m_uniqId;
    std::string m_componentName;
    std::string m_address;
    uint32 m_x;
    uint32 m_y;
};

class PresetContentsList {
public:
    PresetContentsList();
    virtual ~PresetContentsList();

    uint32 clear();
    // The adders check only the texts (1 to 255 bytes) and the uniq id: PDB_E_ARG and nothing
    // appended otherwise.
    HLIB_NODISCARD uint32 addComponent(IParameterDB const& db, UniqId const& uid);
    // x and y keep the address's current sizes in db.
    HLIB_NODISCARD uint32 addParameterArray(IParameterDB const& db, UniqId const& uid, char const* address);
    HLIB_NODISCARD uint32 addParameter(IParameterDB const& db, UniqId const& uid, char const* address,
                                       uint32 x, uint32 y);
    // The database is the process collection's entry of the address's database name.
    HLIB_NODISCARD uint32 addParameterArray(AddressId const& id);
    HLIB_NODISCARD uint32 addParameter(AddressId const& id, uint32 x, uint32 y);
    // PDB_E_ARG for an invalid item.
    HLIB_NODISCARD uint32 addItem(PresetContentsItem const& item);

    // At or past the end: one shared empty item.
    PresetContentsItem const& item(uint32 n) const;
    uint32 itemNum() const { return static_cast<uint32>(m_items.size()); }

    static bool isValidString(char const* text);
    static bool isValidString(std::string const& text);

private:
    // An item of kind 1 to 3 for component uid of db; address, x and y only for kinds 2 and 3.
    uint32 append(uint32 kind, IParameterDB const& db, UniqId const& uid, char const* address, uint32 x,
                  uint32 y);

    std::vector<PresetContentsItem> m_items;
};

} // namespace PDB

#endif // PDB_PRESETCONTENTSLIST_H
