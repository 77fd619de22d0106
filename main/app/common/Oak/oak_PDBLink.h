// Link sets: per component, the table of link entries whose handlers take part in linked writes
// (the link pass) and recompute derived parameters (the update pass).
#ifndef OAK_PDBLINK_H
#define OAK_PDBLINK_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"

#include <array>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace PDB {
class IParameterDB;
}

namespace OAK {

// Entry numbers of a link table; a concrete table names the numbers it uses.
enum CATEGORY_OF_LinkPrm : uint32 {};

enum CATEGORY_OF_LinkUpdateFactor : uint32 {
    SceneRecalled = 0,
    Refresh = 1,
};

struct T_LINK_PRM;
typedef std::map<CATEGORY_OF_LinkPrm, T_LINK_PRM> LinkPrmMap;
typedef std::pair<const CATEGORY_OF_LinkPrm, T_LINK_PRM> LinkPrmEntry;

// Returns 1 for a write it carried out itself, 0 to leave it to the setter, 0x80000000 to refuse.
typedef std::function<uint32(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& written,
                             uint32 x, uint32 y, std::vector<HVariant> const& values, uint8 factor)>
    LinkHandler;
typedef std::function<uint32(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& address,
                             CATEGORY_OF_LinkUpdateFactor factor)>
    UpdateHandler;

struct T_LINK_PRM {
    // 1: only names a parameter that other entries' handlers write; its handlers never run.
    uint32 targetOnly = 0;
    bool partialUpdate = false;
    // Static text; a vector parameter is named by its first element.
    char const* name = nullptr;
    PDB::AddressId address;
    LinkHandler linkHandler;
    std::list<CATEGORY_OF_LinkPrm> relatedCategories;
    UpdateHandler updateHandler;
};

// Which entries name which parameter in one component, kept from one link pass to the next while
// that component's slot, generation and type stay and the entry map is not replaced. A copy starts
// empty: its entry pointers would lead into another set's map.
class LinkResolution {
public:
    LinkResolution() = default;
    LinkResolution(LinkResolution const&) {}
    LinkResolution& operator=(LinkResolution const&) {
        clear();
        return *this;
    }

    void clear() { m_valid = false; }
    // The entries (ascending number) whose name resolves to the written parameter in its component;
    // resolved afresh when that component's slot, generation or type is not the one resolved for.
    // Call under db's lock.
    std::pair<size_t, size_t> matching(PDB::IParameterDB& db, LinkPrmMap const& links, PDB::AddressId const& written);
    LinkPrmEntry const& entry(size_t i) const { return *m_entries[i].second; }

private:
    bool m_valid = false;
    PDB::IParameterDB const* m_db = nullptr;
    uint32 m_uid = 0;
    uint32 m_componentIndex = 0;
    int32 m_generation = -1;
    std::string m_type;
    size_t m_linkCount = 0;
    // By identity key, then entry number.
    std::vector<std::pair<uint32, LinkPrmEntry const*>> m_entries;
    // One bit per low 10 bits of the keys present: most writes that no entry names end on it.
    static constexpr uint32 kFilterBits = 1024;
    std::array<uint64, kFilterBits / 64> m_filter{};
};

class PDBLink {
public:
    PDBLink() = default;
    virtual ~PDBLink() = default;

    uint32 setLinks(LinkPrmMap const& map);
    uint32 initialize(uint32 componentId);
    // Stops at the first name the component lacks (0x80000000); later entries keep their address.
    uint32 addComponent(uint32 componentId);
    // 0: no handler took the write; odd: a handler carried it out; even negative: refused. Called
    // under the component database's write lock, as the linked setters do.
    uint32 linkPrm(PDB::AddressId const& written, uint32 x, uint32 y, std::vector<HVariant> const& values,
                   uint8 factor);
    // 1 when any handler answered 1; handler failures are dropped.
    uint32 update(CATEGORY_OF_LinkUpdateFactor factor, bool partialOnly);

    LinkPrmMap links;

private:
    LinkResolution m_resolution;
};

}  // namespace OAK

#endif  // OAK_PDBLINK_H
