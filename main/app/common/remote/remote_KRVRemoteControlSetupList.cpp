/*
 * Caches the setup arrays of a parameter database as one SetupItem per array element and answers
 * look-ups from that cache. initialize resolves the seven array addresses into m_setup, sizes
 * m_items by the alias array and reads each item through refreshSetupCache, which refresh and
 * onFoundChangedParameter use as well. Three multimaps lead from alias, parameter address and
 * meter address to an item number, and that number is then used on m_items. An item has at most
 * one entry in each map, because its old entry is erased before a new one is added. The class
 * takes no lock of its own.
 */
#include "remote_KRVRemoteControlSetupList.h"

#include "hlib_cfg.h"
#include "pdb_ParameterDBCollection.h"

namespace KRV {

namespace {

constexpr const char* kSourceFile = "remote_KRVRemoteControlSetupList.cpp";
constexpr const char* kParameter = "Parameter";
constexpr const char* kMeter = "Meter";

// An unknown name still yields a reference, so the caller has to check: setParameterAddress asks
// isValid(), and initialize relies on the alias array having size 0.
PDB::IParameterDB& databaseNamed(const std::string& name) {
    return PDB::gPDBCollection[PDB::gPDBCollection._instanceId(name.c_str())];
}

// A whole unsigned decimal that fits 32 bits: no sign, blank or trailing character.
bool parseUniqId(const std::string& text, uint32& value) {
    // Ten digits are enough for 4294967295 and keep the sum far below the 64-bit limit. Leading
    // zeros count towards the ten.
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // Ten digits can still be too large: 4294967296 passes the length check and is refused here.
    // value is written only on success.
    if (v > 0xFFFFFFFFull)
        return false;
    value = static_cast<uint32>(v);
    return true;
}

// The type is checked first, so an invalid or numeric variant is simply no match. The comparison
// is case-sensitive.
bool isFunction(const HVariant& function, const char* name) {
    return function.getType() == HVariant::STR && function == name;
}

} // namespace

// The order must follow the SetupAddress enum, since its values index this table, m_setup and the
// variants read in refreshSetupCache.
const char* const KRVRemoteControlSetupList::m_AddressPostFix[SETUP_ADDRESS_COUNT] = {
    "Alias", "Function", "Parameter/Address", "Parameter/X", "Parameter/Y", "Parameter/Min", "Parameter/Max"};

void KRVRemoteControlSetupList::SetupItem::clear() {
    alias.clear();
    function.clear();
    (void)parameterAddress.clear();
    x = 0;
    y = 0;
    min.clear();
    max.clear();
    meterAddress.clear();
}

// Only the first two slashes separate, so the address part may contain more. For
// "RemoteTest/23/Level", first is 10 and second is 13, which gives the database "RemoteTest", the
// id text "23" and the address "Level".
uint32 KRVRemoteControlSetupList::SetupItem::setParameterAddress(const std::string& newAlias,
                                                                 const char* addressText, uint32 newX,
                                                                 uint32 newY, const HVariant& newMin,
                                                                 const HVariant& newMax) {
    if (addressText == nullptr)
        return E_FAIL;
    const std::string text(addressText);
    const size_t first = text.find('/');
    const size_t second = first == std::string::npos ? std::string::npos : text.find('/', first + 1);
    if (second == std::string::npos)
        return E_FAIL;
    PDB::IParameterDB& db = databaseNamed(text.substr(0, first));
    uint32 uid = 0;
    if (!db.isValid() || !parseUniqId(text.substr(first + 1, second - first - 1), uid))
        return E_FAIL;

    alias = newAlias;
    function = HVariant(kParameter);
    // The id only has to be a number that fits; a component with that id is not required for
    // success.
    parameterAddress = db.getAddressId(PDB::UniqId(uid), text.c_str() + second + 1);
    x = newX;
    y = newY;
    const PDB::ParameterInfo& info = db.paramInfo(parameterAddress);
    // Only an invalid variant falls back to the parameter's range. A setup value of 0 is valid and
    // is kept.
    min = newMin.isValid() ? newMin : info.minValue();
    max = newMax.isValid() ? newMax : info.maxValue();
    return 0;
}

// Accepts any text. The parameter fields keep their former values, and
// getDirectParamAddressByIndex hides them by checking function.
uint32 KRVRemoteControlSetupList::SetupItem::setMeterAddress(const std::string& newAlias,
                                                             const std::string& newMeterAddress) {
    alias = newAlias;
    function = HVariant(kMeter);
    meterAddress = newMeterAddress;
    return 0;
}

KRVRemoteControlSetupList::KRVRemoteControlSetupList() {}

// The maps are keyed by address or alias, so finding an item number takes a linear scan. It must
// return right after erase, which invalidates the iterator.
template <class Map> void KRVRemoteControlSetupList::eraseFirstOf(Map& map, uint32 index) {
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it->second == index) {
            map.erase(it);
            return;
        }
}

uint32 KRVRemoteControlSetupList::initialize(const char* databaseName, const char* prefix) {
    if (databaseName == nullptr || prefix == nullptr) {
        (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return E_FAIL;
    }
    (void)clear();
    PDB::IParameterDB& db = databaseNamed(databaseName);
    for (uint32 k = 0; k < SETUP_ADDRESS_COUNT; ++k) {
        const std::string address = std::string(prefix) + "/" + m_AddressPostFix[k];
        m_setup[k] = db.getAddressId(PDB::UniqId(0), address.c_str());
    }
    // The width of the alias array alone decides the number of items.
    const uint32 n = db.paramInfo(m_setup[ALIAS]).xSize();
    if (n == 0) {
        (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return E_FAIL;
    }
    m_items.resize(n);
    for (uint32 i = 0; i < n; ++i)
        (void)refreshSetupCache(i);
    return 0;
}

// Empties the items but does not remove them, so numOfSetupList keeps its value.
uint32 KRVRemoteControlSetupList::clear() {
    for (SetupItem& item : m_items)
        item.clear();
    m_aliasIndex.clear();
    m_parameterIndex.clear();
    m_meterIndex.clear();
    return 0;
}

uint32 KRVRemoteControlSetupList::clear(uint32 index) {
    if (index < m_items.size())
        m_items[index].clear();
    eraseFirstOf(m_aliasIndex, index);
    eraseFirstOf(m_parameterIndex, index);
    eraseFirstOf(m_meterIndex, index);
    return 0;
}

uint32 KRVRemoteControlSetupList::refresh() {
    for (uint32 i = 0; i < m_items.size(); ++i)
        (void)refreshSetupCache(i);
    return 0;
}

uint32 KRVRemoteControlSetupList::refreshSetupCache(uint32 index) {
    if (index >= m_items.size())
        return E_FAIL;
    // initialize resolves all seven arrays in one database, so the name held by the alias address
    // serves for each.
    PDB::IParameterDB& db = databaseNamed(m_setup[ALIAS].pdbName());
    HVariant v[SETUP_ADDRESS_COUNT];
    // An array that cannot be read leaves its variant invalid, which for min and max later selects
    // the parameter's own range.
    for (uint32 k = 0; k < SETUP_ADDRESS_COUNT; ++k)
        (void)db.getVariant(v[k], m_setup[k], index, 0, nullptr, 0);

    const std::string alias = v[ALIAS].toStdString();
    // An empty alias is not indexed, so looking up "" finds nothing. For an unknown function the
    // clear(index) below takes the new entry out again.
    if (!alias.empty()) {
        eraseFirstOf(m_aliasIndex, index);
        m_aliasIndex.emplace(alias, index);
    }
    const std::string address = v[PARAMETER_ADDRESS].toStdString();
    if (isFunction(v[FUNCTION], kParameter)) {
        (void)setParameterAddress(index, alias, address.c_str(), v[PARAMETER_X].toUInt32(),
                                  v[PARAMETER_Y].toUInt32(), v[PARAMETER_MIN], v[PARAMETER_MAX]);
    } else if (isFunction(v[FUNCTION], kMeter)) {
        (void)setMeterAddress(index, alias, address);
    } else {
        (void)clear(index);
    }
    return 0;
}

uint32 KRVRemoteControlSetupList::onFoundChangedParameter(PDB::IParameterDB& db, uint32 c, uint32 a, uint32 x,
                                                          uint32) {
    // The arrays run along x, so the x of the changed element is the item number. One match is
    // enough, because a refresh reads all seven arrays again.
    for (const PDB::AddressId& s : m_setup)
        if (s.isCached() && db.instanceId() == s.instanceId() && c == s.componentIndex() &&
            a == s.addressIndex()) {
            (void)refreshSetupCache(x);
            break;
        }
    return 0;
}

uint32 KRVRemoteControlSetupList::setParameterAddress(uint32 index, const std::string& alias,
                                                      const char* addressText, uint32 x, uint32 y,
                                                      const HVariant& min, const HVariant& max) {
    if (index >= m_items.size()) {
        (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return E_FAIL;
    }
    const uint32 r = m_items[index].setParameterAddress(alias, addressText, x, y, min, max);
    // Indexed only on success and under the address the item now stores, so a refused text leaves
    // item and map in step. The alias is not indexed here; refreshSetupCache does that.
    if (!HLIB_FAILED(r)) {
        eraseFirstOf(m_parameterIndex, index);
        m_parameterIndex.emplace(m_items[index].parameterAddress, index);
    }
    return r;
}

uint32 KRVRemoteControlSetupList::setMeterAddress(uint32 index, const std::string& alias,
                                                  const std::string& meterAddress) {
    if (index >= m_items.size()) {
        (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return E_FAIL;
    }
    (void)m_items[index].setMeterAddress(alias, meterAddress);
    eraseFirstOf(m_meterIndex, index);
    m_meterIndex.emplace(meterAddress, index);
    return 0;
}

// If several items share an alias, which of them is returned is unspecified.
uint32 KRVRemoteControlSetupList::getIndexFromTag(const std::string& alias) const {
    auto it = m_aliasIndex.find(alias);
    return it != m_aliasIndex.end() ? it->second : kNoIndex;
}

uint32 KRVRemoteControlSetupList::getTypeByIndex(uint32 index) const {
    if (index >= m_items.size())
        return 0;
    const HVariant& f = m_items[index].function;
    return isFunction(f, kParameter) ? 1 : isFunction(f, kMeter) ? 2 : 0;
}

// The wildcard belongs to the item: one stored with x = kAny and y = 2 matches (3, 2) but not (1,
// 3). A failed search sets index to 0, which is also a valid item number, so only the return value
// tells them apart.
bool KRVRemoteControlSetupList::findParameter(uint32& index, const PDB::IParameterDB& db, uint32 c, uint32 a,
                                              uint32 x, uint32 y) const {
    index = 0;
    const PDB::AddressId key = db.getAddressId(c, a);
    const auto range = m_parameterIndex.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        const SetupItem& item = m_items[it->second];
        if ((item.x == x || item.x == kAny) && (item.y == y || item.y == kAny)) {
            index = it->second;
            return true;
        }
    }
    return false;
}

bool KRVRemoteControlSetupList::findMeter(uint32& index, const std::string& meterAddress) const {
    auto it = m_meterIndex.find(meterAddress);
    index = it != m_meterIndex.end() ? it->second : 0;
    return it != m_meterIndex.end();
}

uint32 KRVRemoteControlSetupList::getDirectParamAddressByIndex(PDB::AddressId& address, uint32& x, uint32& y,
                                                               HVariant& min, HVariant& max,
                                                               uint32 index) const {
    if (index < m_items.size() && isFunction(m_items[index].function, kParameter)) {
        const SetupItem& item = m_items[index];
        address = item.parameterAddress;
        x = item.x;
        y = item.y;
        min = item.min;
        max = item.max;
        return 0;
    }
    (void)address.clear();
    x = 0;
    y = 0;
    // The failure outputs differ: min and max become invalid beyond the items, but 0 for an
    // existing item that is not a parameter.
    if (index >= m_items.size()) {
        min.clear();
        max.clear();
    } else {
        min = HVariant(0);
        max = HVariant(0);
    }
    return E_FAIL;
}

uint32 KRVRemoteControlSetupList::getDirectMeterAddressByIndex(std::string& meterAddress,
                                                               uint32 index) const {
    if (index < m_items.size() && isFunction(m_items[index].function, kMeter)) {
        meterAddress = m_items[index].meterAddress;
        return 0;
    }
    meterAddress.clear();
    return E_FAIL;
}

} // namespace KRV
