// The remote-control setup list: a look-up table over the seven setup arrays of a parameter
// database (alias, function, address, x, y, min, max), by tag, by parameter position and by meter.
#ifndef REMOTE_KRVREMOTECONTROLSETUPLIST_H
#define REMOTE_KRVREMOTECONTROLSETUPLIST_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_IParameterDB.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace KRV {

class KRVRemoteControlSetupList {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;
    static constexpr uint32 kNoIndex = 0xFFFFFFFFu;
    static constexpr uint32 kAny = 0xFFFFFFFFu; // x or y matching any element in look-ups
    enum SetupAddress : uint32 {
        ALIAS = 0,
        FUNCTION,
        PARAMETER_ADDRESS,
        PARAMETER_X,
        PARAMETER_Y,
        PARAMETER_MIN,
        PARAMETER_MAX,
        SETUP_ADDRESS_COUNT
    };
    static const char* const m_AddressPostFix[SETUP_ADDRESS_COUNT];

    struct SetupItem {
        std::string alias;
        HVariant function; // "Parameter", "Meter", or invalid
        PDB::AddressId parameterAddress;
        uint32 x = 0;
        uint32 y = 0;
        HVariant min;
        HVariant max;
        std::string meterAddress;

        SetupItem() = default;
        SetupItem(const SetupItem&) = default;
        SetupItem& operator=(const SetupItem&) = default;
        void clear();
        // addressText is "database/uniq id/address"; 0x80000000 and the item unchanged when the
        // database is unknown or the text is not of that form. Invalid min or max take the
        // parameter's own.
        uint32 setParameterAddress(const std::string& alias, const char* addressText, uint32 x, uint32 y,
                                   const HVariant& min, const HVariant& max);
        uint32 setMeterAddress(const std::string& alias, const std::string& meterAddress);
    };

    KRVRemoteControlSetupList();

    // Resolves the setup arrays prefix/<postfix> of the database's component 0 and reads every
    // item. 0x80000000 for a null argument or a setup without items.
    uint32 initialize(const char* databaseName, const char* prefix);
    uint32 clear();
    uint32 clear(uint32 index);
    uint32 refresh();
    // Reads item index again from the setup arrays; 0x80000000 beyond the items.
    uint32 refreshSetupCache(uint32 index);
    // Refreshes item x when (db, c, a) is one of the setup arrays.
    uint32 onFoundChangedParameter(PDB::IParameterDB& db, uint32 c, uint32 a, uint32 x, uint32 y);
    uint32 setParameterAddress(uint32 index, const std::string& alias, const char* addressText, uint32 x,
                               uint32 y, const HVariant& min, const HVariant& max);
    uint32 setMeterAddress(uint32 index, const std::string& alias, const std::string& meterAddress);

    [[nodiscard]] uint32 numOfSetupList() const { return static_cast<uint32>(m_items.size()); }
    [[nodiscard]] uint32 getIndexFromTag(const std::string& alias) const;
    // 1 parameter item, 2 meter item, 0 otherwise.
    [[nodiscard]] uint32 getTypeByIndex(uint32 index) const;
    [[nodiscard]] bool findParameter(uint32& index, const PDB::IParameterDB& db, uint32 c, uint32 a, uint32 x,
                                     uint32 y) const;
    [[nodiscard]] bool findMeter(uint32& index, const std::string& meterAddress) const;
    uint32 getDirectParamAddressByIndex(PDB::AddressId& address, uint32& x, uint32& y, HVariant& min,
                                        HVariant& max, uint32 index) const;
    uint32 getDirectMeterAddressByIndex(std::string& meterAddress, uint32 index) const;

private:
    template <class Map> static void eraseFirstOf(Map& map, uint32 index);

    PDB::AddressId m_setup[SETUP_ADDRESS_COUNT];
    std::vector<SetupItem> m_items;
    std::unordered_multimap<std::string, uint32> m_aliasIndex;
    std::multimap<PDB::AddressId, uint32> m_parameterIndex;
    std::unordered_multimap<std::string, uint32> m_meterIndex;
};

} // namespace KRV

#endif // REMOTE_KRVREMOTECONTROLSETUPLIST_H
