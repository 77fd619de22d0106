// Parameter link groups: the parameters of the link-group component of "Component" read and
// edited as groups, and the links that make the members follow their group's master.
#ifndef LINKGROUP_LINKGROUPAPI_H
#define LINKGROUP_LINKGROUPAPI_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_ComponentInfo.h"
#include "pdb_IParameterDB.h"
#include "pdb_ParameterInfo.h"

#include <atomic>
#include <string>
#include <vector>

namespace KRV {

// The link-group component's addresses, in the order the API keeps their ids.
enum LinkGroupAddress : uint32 {
    LINKGROUP_VALID = 0,
    LINKGROUP_NAME = 1,
    LINKGROUP_TYPE = 2,
    LINKGROUP_ACTIVE = 3,
    LINKGROUP_MODE = 4,
    LINKGROUP_LEVEL = 5,
    LINKGROUP_GAIN = 6,
    LINKGROUP_ON = 7,
    LINKGROUP_PARAMETER_COMPONENTID = 8,
    LINKGROUP_PARAMETER_ADDRESS = 9,
    LINKGROUP_PARAMETER_X = 10,
    LINKGROUP_PARAMETER_Y = 11,
    LINKGROUP_PARAMETER_LEVELOFFSET = 12,
    LINKGROUP_ADDRESS_NUM = 13,
};

class LinkGroupAPI {
public:
    static constexpr uint32 kComponentDBInstance = 10;
    static constexpr uint32 kLinkGroupUniqId = 61701;
    // The level rule's minus-infinity code.
    static constexpr int32 kLevelMinusInfinity = -13801;
    // Factor of the relative link's member writes; a member change carrying it is the link's own.
    static constexpr uint8 kRelativeLinkFactor = 176;
    static constexpr uint32 E_FAIL = 0x80000000u;

    enum TypeCode : uint32 { TYPE_LEVEL = 0, TYPE_GAIN = 1, TYPE_ON = 2, TYPE_OTHER = 3 };

    static LinkGroupAPI& getInstance();
    // "Level +10dB" and "Level 0dB" share one code.
    static uint32 typeCode(std::string const& type);

    // Binds to component 61701 of "Component" as it is now; unbound when it has none.
    uint32 onLinkGroupComponentAdded();
    bool isValid() const;
    uint32 clear();
    uint32 refresh() { return 0; }

    // Valid while the caller holds "Component"'s lock; beyond the table a shared empty id.
    PDB::AddressId const& addressRef(LinkGroupAddress address) const;
    // Groups and slots of the bound type; 0 when unbound.
    uint32 groupNum() const;
    uint32 slotNum() const;

    HLIB_NODISCARD uint32 createLinkGroup(uint32 g);
    HLIB_NODISCARD uint32 deleteLinkGroup(uint32 g);
    HLIB_NODISCARD uint32 duplicateLinkGroup(uint32 source, uint32 destination);
    HLIB_NODISCARD uint32 addLinkParameter(uint32 g, uint32 componentId, char const* address, uint32 x, uint32 y);
    HLIB_NODISCARD uint32 removeLinkParameter(uint32 g, uint32 componentId, char const* address, uint32 x,
                                              uint32 y);

    std::vector<uint32> groupIndexList() const;
    std::vector<uint32> parameterIndexList(uint32 g) const;
    bool compareParameterContents(uint32 g, uint32 s, uint32 componentId, char const* address, uint32 x,
                                  uint32 y) const;

    uint32 updateLevelOffset(uint32 g, uint32 s, int32 value);
    uint32 updateLevelOffsetAll(uint32 g);
    HLIB_NODISCARD uint32 matchValue(uint32 g);

    // A master write of the link-group component; runs inside the writer's write path.
    uint32 linkParameterProc(PDB::IParameterDB& db, uint32 component, uint32 address, uint32 x, uint32 y,
                             PDB::ParameterInfo const& info, HVariant const& newValue, HVariant const& oldValue,
                             uint8 factor);
    // A changed position of "Component", as its dirty scan finds it.
    HLIB_NODISCARD uint32 onFoundChangedParameter(PDB::IParameterDB& db, uint32 component, uint32 address, uint32 x,
                                                  uint32 y);
    bool isOnlineClient() const;

private:
    typedef uint32 (LinkGroupAPI::*LinkFunc)(PDB::IParameterDB& db, uint32 g, uint32 s, uint32 c, uint32 a,
                                             uint32 x, uint32 y, HVariant const& value);

    LinkGroupAPI();

    uint32 linkCore(LinkFunc function, uint32 g, HVariant const& value);
    uint32 linkFuncAbsolute(PDB::IParameterDB& db, uint32 g, uint32 s, uint32 c, uint32 a, uint32 x, uint32 y,
                            HVariant const& value);
    uint32 linkFuncRelative(PDB::IParameterDB& db, uint32 g, uint32 s, uint32 c, uint32 a, uint32 x, uint32 y,
                            HVariant const& value);
    uint32 linkFuncOpposite(PDB::IParameterDB& db, uint32 g, uint32 s, uint32 c, uint32 a, uint32 x, uint32 y,
                            HVariant const& value);

    // Readers of one field; the caller holds "Component"'s lock.
    PDB::IParameterDB& componentDB() const;
    PDB::AddressId const& id(uint32 address) const { return m_ids[address]; }
    bool boolOf(uint32 address, uint32 x, uint32 y) const;
    uint32 uintOf(uint32 address, uint32 x, uint32 y) const;
    int32 sintOf(uint32 address, uint32 x, uint32 y) const;
    std::string textOf(uint32 address, uint32 x, uint32 y) const;
    bool bound() const { return m_type.isValid(); }
    std::vector<uint32> usedSlots(uint32 g) const;
    bool holds(uint32 g, uint32 s, uint32 componentId, std::string const& address, uint32 x, uint32 y) const;

    // A used slot of a group as one link saw it.
    struct SlotRef {
        uint32 group;
        uint32 slot;
        uint32 componentId;
        uint32 x;
        uint32 y;
        std::string address;
    };
    // The used slots of every valid group but g. Membership cannot change while a link runs: it
    // holds the write lock and the member writes start no link.
    std::vector<SlotRef> otherSlots(uint32 g) const;

    PDB::ComponentInfo m_type;
    // Set by linkCore for the link functions it calls.
    std::vector<SlotRef> const* m_linkScope = nullptr;
    PDB::AddressId m_ids[LINKGROUP_ADDRESS_NUM];
    std::atomic<bool> m_editor;
    // bound(), for a look without the lock; written with m_type.
    std::atomic<bool> m_isBound{false};
};

} // namespace KRV

#endif // LINKGROUP_LINKGROUPAPI_H
