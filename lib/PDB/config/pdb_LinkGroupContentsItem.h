// Link-group records ("#LC1"): one group's state, master and members with their offsets and
// values, written from and applied to the link-group component of "Component".
#ifndef PDB_LINKGROUPCONTENTSITEM_H
#define PDB_LINKGROUPCONTENTSITEM_H

#include "hlib_defs.h"
#include "pdb_Attributes.h"
#include "pdb_IParameterDB.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_SnapshotContentsList.h"

namespace PDB {

class LinkGroupContentsItem {
public:
    static constexpr uint32 kHeaderSize = 20;

    explicit LinkGroupContentsItem(uint32 group = 0) : m_group(group) {}

    uint32 group() const { return m_group; }
    bool isValid() const { return true; }

    // 0 when "Component" is missing or the group is not valid. Forms without a collection use the
    // process collection.
    uint32 exportBinarySize() const;
    uint32 exportBinarySize(ParameterDBCollection& collection) const;
    // exportOption goes into the member records as their version.
    HLIB_NODISCARD uint32 exportBinary(void* buffer, uint32 size, uint32 exportOption) const;
    HLIB_NODISCARD uint32 exportBinary(void* buffer, uint32 size, uint32 exportOption,
                                       ParameterDBCollection& collection) const;
    // Applies a record to the group it names, inside a recall bracket. A record that does not hold
    // together is refused whole before anything is written.
    HLIB_NODISCARD uint32 importBinary(void const* buffer, uint32 size, ImportAttr const& attr) const;
    HLIB_NODISCARD uint32 importBinary(void const* buffer, uint32 size, ImportAttr const& attr,
                                       ParameterDBCollection& collection) const;

    HLIB_NODISCARD static uint32 exportLinkGroupIndex(void const* buffer, uint32 size, uint32* group);
    // The group's "Active", "Mode" and master elements, then every member's element.
    HLIB_NODISCARD static uint32 exportContentsList(void const* buffer, uint32 size, SnapshotContentsList& list);

private:
    uint32 m_group;
};

// The slot of group g that holds the item's element in db, or 65535.
uint32 findIndex(IParameterDB& db, SnapshotContentsItem const& item, uint32 g);

}  // namespace PDB

#endif  // PDB_LINKGROUPCONTENTSITEM_H
