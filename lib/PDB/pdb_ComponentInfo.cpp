/*
 * Builds a component's ordered address list, copies and resizes it, and packs the instance data
 * into a 96-byte record. initialize sets the dimension ranges, the typed adders then append
 * addresses sized for the current counts, and resize recomputes those sizes later. The adders
 * funnel into addAddress, which wraps preAddAddress (choose a slot) and postAddAddress (register
 * the name). The record carries no address descriptions: importBinary looks up the name and
 * version in ComponentInfoRepository, copies the type found there and overlays the record's
 * instance data. The address vector owns its ParameterInfo objects, so copies clone them and moves
 * hand them over.
 */
#include "pdb_ComponentInfo.h"

#include "hlib_cfg.h"
#include "pdb_ByteOrder.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Defs.h"

#include <cstring>
#include <new>
#include <utility>

namespace PDB {

using detail::getBE16;
using detail::getBE32;
using detail::putBE16;
using detail::putBE32;

namespace {

const char kSrc[] = "lib/PDB/pdb_ComponentInfo";

// Upper bound for a dimension's maximum: the record keeps a count in a 16-bit field, and 65535 is
// the largest value that fits.
constexpr uint32 kMaxCount = 65535;
// Widths in bytes of the two text fields in the record. The writer fills at most width - 1 bytes
// so that a NUL remains: 23 of 24 for the name, 47 of 48 for the user name.
constexpr uint32 kNameField = 24;
constexpr uint32 kUserNameField = 48;

// Constructing a std::string from a null pointer is undefined, so optional text arguments pass
// through here and null becomes the empty string.
std::string textOf(char const* s) { return s != nullptr ? std::string(s) : std::string(); }

// Bytes up to the first NUL, at most n.
std::string fieldText(uint8 const* p, uint32 n) {
    uint32 len = 0;
    // The bound is tested before the byte is read, so a field without a NUL yields n bytes and the
    // scan stays inside it.
    while (len < n && p[len] != 0) {
        ++len;
    }
    return std::string(reinterpret_cast<char const*>(p), len);
}

}  // namespace

ComponentInfo const& ComponentInfo::getEmptyObject() {
    // Created once on first use and never deleted, so the reference stays usable while static
    // objects are being destroyed at exit.
    static ComponentInfo const* const instance = new ComponentInfo();
    return *instance;
}

// The empty state has no addresses, hence is not valid, and has generation -1 where initialize and
// importBinary set 0. Counts and ranges start at 1, so 1 <= min <= count <= max holds even here.
ComponentInfo::ComponentInfo()
    : m_attribute(0), m_strategy(ParameterStrategy::getNullObject()), m_version(0), m_generation(-1), m_numX(1),
      m_numY(1), m_minX(1), m_minY(1), m_maxX(1), m_maxY(1) {}

// Delegating first gives copyFrom a complete, empty object to fill, and lets the destructor
// release clones already made if copying throws.
ComponentInfo::ComponentInfo(ComponentInfo const& other) : ComponentInfo() {
    copyFrom(other);
}

// Starts from the empty state because the move assignment begins by freeing the addresses this
// object holds.
ComponentInfo::ComponentInfo(ComponentInfo&& other) noexcept : ComponentInfo() {
    *this = std::move(other);
}

ComponentInfo& ComponentInfo::operator=(ComponentInfo const& other) {
    // Self-assignment must be skipped: copyFrom frees the destination's addresses before it reads
    // the source's.
    if (this != &other) {
        copyFrom(other);
    }
    return *this;
}

// Takes over the address pointers without cloning them. Scalars and texts are copied, so the
// source keeps its name and counts but ends with no addresses, and its isValid() turns false.
ComponentInfo& ComponentInfo::operator=(ComponentInfo&& other) noexcept {
    // A self-move would delete the very addresses it is about to take.
    if (this == &other) {
        return *this;
    }
    freeAddresses();
    copyScalars(other);
    m_addresses = std::move(other.m_addresses);
    m_addressIndex = std::move(other.m_addressIndex);
    // The source must not keep pointers now owned here, or both destructors would delete them. The
    // explicit clear also settles the map, whose moved-from contents the standard leaves
    // unspecified.
    other.m_addresses.clear();
    other.m_addressIndex.clear();
    return *this;
}

ComponentInfo::~ComponentInfo() {
    freeAddresses();
}

// Empties both containers together, because a name left in the map would refer to a position that
// no longer exists.
void ComponentInfo::freeAddresses() {
    for (ParameterInfo* p : m_addresses) {
        delete p;
    }
    m_addresses.clear();
    m_addressIndex.clear();
}

// The strategy is copied as a bare pointer, so source and copy share one strategy object. A new
// data member needs a line here, or copies, moves and clear() would miss it.
void ComponentInfo::copyScalars(ComponentInfo const& other) {
    m_uniqId = other.m_uniqId;
    m_userName = other.m_userName;
    m_attribute = other.m_attribute;
    m_strategy = other.m_strategy;
    m_name = other.m_name;
    m_version = other.m_version;
    m_generation = other.m_generation;
    m_numX = other.m_numX;
    m_numY = other.m_numY;
    m_minX = other.m_minX;
    m_minY = other.m_minY;
    m_maxX = other.m_maxX;
    m_maxY = other.m_maxY;
    m_commentX = other.m_commentX;
    m_commentY = other.m_commentY;
}

// Clones the addresses in the same order, since the position is the address index. The caller must
// rule out a self-copy.
void ComponentInfo::copyFrom(ComponentInfo const& other) {
    freeAddresses();
    copyScalars(other);
    // With the space reserved, push_back does not reallocate in the loop, so it cannot throw while
    // a clone is held only by the local pointer.
    m_addresses.reserve(other.m_addresses.size());
    for (ParameterInfo const* p : other.m_addresses) {
        ParameterInfo* copy = new (std::nothrow) ParameterInfo(*p);
        // A failed allocation ends the copy but keeps the clones made so far, which form a prefix
        // of the source list.
        if (copy == nullptr) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            break;
        }
        m_addresses.push_back(copy);
    }
    for (auto const& entry : other.m_addressIndex) {
        // Drops names whose clone is missing after an early stop: with 5 source addresses and 3
        // clones, the entries for positions 3 and 4 are left out.
        if (entry.second < m_addresses.size()) {
            m_addressIndex.emplace(entry.first, entry.second);
        }
    }
}

uint32 ComponentInfo::clear() {
    // Saved first because the assignment from a fresh object below replaces m_strategy with the
    // null strategy; it is put back afterwards.
    ParameterStrategy const* const strategy = m_strategy;
    freeAddresses();
    *this = ComponentInfo();
    m_strategy = strategy;
    return PDB_OK;
}

// Empties the object before checking the ranges, so a refused call still loses the earlier
// contents. Success also leaves no addresses: the object stays invalid, and resize refuses it,
// until one is added.
uint32 ComponentInfo::initialize(char const* name, uint32 version, uint32 minX, uint32 minY, uint32 maxX,
                                 uint32 maxY, char const* commentX, char const* commentY,
                                 ParameterStrategy const* strategy) {
    (void)clear();
    // A minimum of at least 1 that does not exceed the maximum also forces the maximum to be at
    // least 1. For example 1 to 32 passes, 4 to 2 fails on order, and a maximum of 65536 fails on
    // kMaxCount.
    if (minX < 1 || minX > maxX || maxX > kMaxCount || minY < 1 || minY > maxY || maxY > kMaxCount) {
        return PDB_E_ARG;
    }
    m_uniqId.clear();
    m_userName.clear();
    m_attribute = 0;
    // Replaces the strategy that clear() preserved. Null is accepted; parameterStrategy()
    // substitutes the null object on reading.
    m_strategy = strategy;
    m_name = textOf(name);
    m_version = version;
    m_generation = 0;
    m_numX = minX;
    m_numY = minY;
    m_minX = minX;
    m_minY = minY;
    m_maxX = maxX;
    m_maxY = maxY;
    m_commentX = textOf(commentX);
    m_commentY = textOf(commentY);
    return PDB_OK;
}

ParameterStrategy const* ComponentInfo::parameterStrategy() const {
    return m_strategy != nullptr ? m_strategy : ParameterStrategy::getNullObject();
}

// Tests both counts before storing either, so a refused count leaves the object as it was. With
// ranges of 1 to 32 in both dimensions, counts (0, 8) become 1 by 8, while (33, 8) returns
// PDB_E_ARG.
uint32 ComponentInfo::resize(uint32 numX, uint32 numY, int16 generation) {
    if (m_addresses.empty()) {
        return PDB_E_ARG;
    }
    // Zero is replaced ahead of the range tests; tested as it stands it would be refused, since
    // minimums are at least 1.
    if (numX == 0) {
        numX = m_minX;
    }
    if (numY == 0) {
        numY = m_minY;
    }
    if (numX < m_minX || numX > m_maxX) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] %d:%s %d %d Component invalid parameter(numX).\n", int(m_uniqId.value()),
                               m_name.c_str(), int(numX), int(numY));
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    if (numY < m_minY || numY > m_maxY) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] %d:%s %d %d Component invalid parameter(numY).\n", int(m_uniqId.value()),
                               m_name.c_str(), int(numX), int(numY));
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    m_generation = generation;
    m_numX = numX;
    m_numY = numY;
    for (ParameterInfo* p : m_addresses) {
        uint32 const r = p->refreshXY(numX, numY);
        // Stops at the first address that reports an error. The new counts are already stored and
        // earlier addresses already refreshed, and nothing is rolled back; importBinary answers
        // such a failure by clearing the object.
        if (r != PDB_OK) {
            return r;
        }
    }
    return PDB_OK;
}

// ---- addresses

uint32 ComponentInfo::preAddAddress(char const* name, uint32& index) {
    // A failed call hands back 0, which is also a real position, so callers must go by the return
    // code and not by the index.
    index = 0;
    // Has to precede the lookup, which builds a std::string key from name.
    if (name == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    // First choice: a name already registered keeps its position and its map entry, and only the
    // description is emptied, so an index noted earlier still refers to the same name.
    auto const found = m_addressIndex.find(name);
    if (found != m_addressIndex.end()) {
        index = found->second;
        (void)m_addresses[index]->clear();
        return PDB_OK;
    }
    // Second choice: a slot without a name, such as a new one that was never named after an
    // earlier call, is reused before the list grows.
    for (uint32 i = 0; i < m_addresses.size(); ++i) {
        if (m_addresses[i]->name().empty()) {
            index = i;
            return PDB_OK;
        }
    }
    // Last choice: append. The new slot counts in addressNum() at once, but addressIndex() finds
    // it only after postAddAddress.
    ParameterInfo* fresh = new (std::nothrow) ParameterInfo();
    if (fresh == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_NOMEM;
    }
    index = static_cast<uint32>(m_addresses.size());
    m_addresses.push_back(fresh);
    return PDB_OK;
}

// Registers the name the slot carries now, so the name must be set between preAddAddress and this
// call. emplace leaves an existing entry alone, which suits a repeated name because its position
// has not changed.
uint32 ComponentInfo::postAddAddress(uint32 index) {
    if (index >= m_addresses.size()) {
        return PDB_E_ARG;
    }
    m_addressIndex.emplace(m_addresses[index]->name(), index);
    return PDB_OK;
}

// Shared path of the typed adders. If preAddAddress fails, no description is written and its code
// is returned; otherwise the slot is filled with the counts in force now, and a later resize
// refreshes it.
uint32 ComponentInfo::addAddress(char const* name, uint8 type, uint32 itemSize, uint32 patternX, uint32 patternY,
                                 char const* commentX, char const* commentY, HVariant const& min,
                                 HVariant const& max, HVariant const& def, HVariant const& nominal,
                                 HVariant const& step, uint32 scaling, ParamAttr const& attr, char const* unit,
                                 char const* kind, char const* defaultUI) {
    uint32 index = 0;
    uint32 const r = preAddAddress(name, index);
    if (r != PDB_OK) {
        return r;
    }
    ParameterInfo& info = *m_addresses[index];
    info.setName(name);
    info.setType(type);
    info.setAttr(attr);
    info.setItemSize(itemSize);
    info.setPatterns(patternX, patternY);
    info.setComments(textOf(commentX), textOf(commentY));
    // A zero count leaves the address invalid; it is still added.
    (void)info.refreshXY(m_numX, m_numY);
    info.setMinValue(min);
    info.setMaxValue(max);
    info.setDefaultValue(def);
    info.setNominalValue(nominal);
    info.setStepValue(step);
    info.setScaling(scaling);
    info.setUnit(textOf(unit));
    info.setParamKind(textOf(kind));
    info.setDefaultUI(textOf(defaultUI));
    return postAddAddress(index);
}

// The type tag, item size 4 and uint32 variants describe the same value type; the three have to
// agree in each typed adder.
uint32 ComponentInfo::addAddressUINT32(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                                       char const* commentY, uint32 min, uint32 max, uint32 def, uint32 nominal,
                                       uint32 step, uint32 scaling, ParamAttr const& attr, char const* unit,
                                       char const* kind, char const* defaultUI) {
    return addAddress(name, PDB_TYPE_UINT32, 4, patternX, patternY, commentX, commentY, HVariant(min),
                      HVariant(max), HVariant(def), HVariant(nominal), HVariant(step), scaling, attr, unit, kind,
                      defaultUI);
}

// Values are widened to uint32 before they enter an HVariant, as in the 32-bit form; the narrower
// width survives only in the type tag and item size 2.
uint32 ComponentInfo::addAddressUINT16(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                                       char const* commentY, uint16 min, uint16 max, uint16 def, uint16 nominal,
                                       uint32 step, uint32 scaling, ParamAttr const& attr, char const* unit,
                                       char const* kind, char const* defaultUI) {
    return addAddress(name, PDB_TYPE_UINT16, 2, patternX, patternY, commentX, commentY, HVariant(uint32(min)),
                      HVariant(uint32(max)), HVariant(uint32(def)), HVariant(uint32(nominal)), HVariant(step),
                      scaling, attr, unit, kind, defaultUI);
}

// Widened to uint32 like the 16-bit form, with item size 1.
uint32 ComponentInfo::addAddressUINT8(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                                      char const* commentY, uint8 min, uint8 max, uint8 def, uint8 nominal,
                                      uint32 step, uint32 scaling, ParamAttr const& attr, char const* unit,
                                      char const* kind, char const* defaultUI) {
    return addAddress(name, PDB_TYPE_UINT8, 1, patternX, patternY, commentX, commentY, HVariant(uint32(min)),
                      HVariant(uint32(max)), HVariant(uint32(def)), HVariant(uint32(nominal)), HVariant(step),
                      scaling, attr, unit, kind, defaultUI);
}

// Limits, default and nominal are passed as int32, while the step stays uint32 in the signed forms
// too.
uint32 ComponentInfo::addAddressSINT32(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                                       char const* commentY, int32 min, int32 max, int32 def, int32 nominal,
                                       uint32 step, uint32 scaling, ParamAttr const& attr, char const* unit,
                                       char const* kind, char const* defaultUI) {
    return addAddress(name, PDB_TYPE_SINT32, 4, patternX, patternY, commentX, commentY, HVariant(min),
                      HVariant(max), HVariant(def), HVariant(nominal), HVariant(step), scaling, attr, unit, kind,
                      defaultUI);
}

// Widening goes to int32 to keep the sign: a min of -5 arrives as -5, where a cast to uint32 would
// make it 4294967291.
uint32 ComponentInfo::addAddressSINT16(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                                       char const* commentY, int16 min, int16 max, int16 def, int16 nominal,
                                       uint32 step, uint32 scaling, ParamAttr const& attr, char const* unit,
                                       char const* kind, char const* defaultUI) {
    return addAddress(name, PDB_TYPE_SINT16, 2, patternX, patternY, commentX, commentY, HVariant(int32(min)),
                      HVariant(int32(max)), HVariant(int32(def)), HVariant(int32(nominal)), HVariant(step),
                      scaling, attr, unit, kind, defaultUI);
}

// Widened to int32 for the same reason as the 16-bit form, with item size 1.
uint32 ComponentInfo::addAddressSINT8(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                                      char const* commentY, int8 min, int8 max, int8 def, int8 nominal,
                                      uint32 step, uint32 scaling, ParamAttr const& attr, char const* unit,
                                      char const* kind, char const* defaultUI) {
    return addAddress(name, PDB_TYPE_SINT8, 1, patternX, patternY, commentX, commentY, HVariant(int32(min)),
                      HVariant(int32(max)), HVariant(int32(def)), HVariant(int32(nominal)), HVariant(step),
                      scaling, attr, unit, kind, defaultUI);
}

// Here the step is a float like the limits, so fractional steps are possible.
uint32 ComponentInfo::addAddressFLOAT(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                                      char const* commentY, float min, float max, float def, float nominal,
                                      float step, uint32 scaling, ParamAttr const& attr, char const* unit,
                                      char const* kind, char const* defaultUI) {
    return addAddress(name, PDB_TYPE_FLOAT, 4, patternX, patternY, commentX, commentY, HVariant(min),
                      HVariant(max), HVariant(def), HVariant(nominal), HVariant(step), scaling, attr, unit, kind,
                      defaultUI);
}

// The != 0 tests reduce min, max and def to 0 or 1, so a def of 5 is passed on as 1. With no
// nominal parameter, a default-constructed HVariant takes its place; step and scaling are fixed at
// 1.
uint32 ComponentInfo::addAddressBOOL(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                                     char const* commentY, uint32 min, uint32 max, uint32 def,
                                     ParamAttr const& attr, char const* unit, char const* kind,
                                     char const* defaultUI) {
    return addAddress(name, PDB_TYPE_BOOL, 1, patternX, patternY, commentX, commentY, HVariant(uint32(min != 0)),
                      HVariant(uint32(max != 0)), HVariant(uint32(def != 0)), HVariant(), HVariant(1u), 1, attr,
                      unit, kind, defaultUI);
}

// The default text is converted before the address list is touched, so a failed conversion leaves
// an existing address of the same name unchanged. A null def counts as the empty text.
uint32 ComponentInfo::addAddressSTRING(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                                       char const* commentY, uint32 itemSize, char const* def,
                                       ParamAttr const& attr, char const* unit, char const* kind,
                                       char const* defaultUI) {
    HVariant text;
    if (!HLIB_FAILED(text.setString(def != nullptr ? def : "", 0xFFFFFFFFu))) {
        return addAddress(name, PDB_TYPE_STRING, itemSize, patternX, patternY, commentX, commentY, HVariant(0u),
                          HVariant(0u), text, HVariant(), HVariant(0u), 0, attr, unit, kind, defaultUI);
    }
    // A setString failure is reported as PDB_E_NOMEM whatever code it returned.
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_NOMEM;
}

// The item size comes from the caller because the type does not fix it. No default can be given:
// limits, default, step and scaling are passed as 0.
uint32 ComponentInfo::addAddressBINARY(char const* name, uint32 patternX, uint32 patternY, char const* commentX,
                                       char const* commentY, uint32 itemSize, ParamAttr const& attr,
                                       char const* unit, char const* kind, char const* defaultUI) {
    return addAddress(name, PDB_TYPE_BINARY, itemSize, patternX, patternY, commentX, commentY, HVariant(0u),
                      HVariant(0u), HVariant(0u), HVariant(), HVariant(0u), 0, attr, unit, kind, defaultUI);
}

// The result refers to a separately allocated object, so it stays valid when the vector grows, but
// not after clear(), initialize or an assignment to this object.
ParameterInfo const& ComponentInfo::paramInfo(uint32 index) const {
    return index < m_addresses.size() ? *m_addresses[index] : ParameterInfo::getEmptyObject();
}

uint32 ComponentInfo::addressIndex(char const* name) const {
    auto const found = m_addressIndex.find(textOf(name));
    return found != m_addressIndex.end() ? found->second : kNoAddress;
}

// ---- the #CI1 record

uint32 ComponentInfo::exportBinary(void* buffer, uint32 size) const {
    // Refuses before writing anything. Offsets in the record: 0 tag, 4 id, 8 name, 32 version, 36
    // and 38 counts, 40 user name, 88 address count, 92 attribute. Ranges, comments and generation
    // are not stored.
    if (buffer == nullptr || size < kRecordSize) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    uint8* p = static_cast<uint8*>(buffer);
    // Zeroing first supplies the NUL after each text and gives bytes 90 and 91, which belong to no
    // field, a fixed value.
    std::memset(p, 0, kRecordSize);
    std::memcpy(p, "#CI1", 4);
    (void)m_uniqId.exportData(p + 4, 4);
    // Byte 31 stays zero as terminator. A 30-byte name is cut to 23 bytes and importBinary looks
    // up the cut text, so a type name must fit in 23 bytes to be matched in full.
    std::memcpy(p + 8, m_name.data(), m_name.size() < kNameField - 1 ? m_name.size() : kNameField - 1);
    putBE32(p + 32, m_version);
    putBE16(p + 36, m_numX);
    putBE16(p + 38, m_numY);
    // A 60-byte user name is cut to 47 bytes, filling offsets 40 to 86 and leaving byte 87 zero.
    std::memcpy(p + 40, m_userName.data(),
                m_userName.size() < kUserNameField - 1 ? m_userName.size() : kUserNameField - 1);
    putBE16(p + 88, addressNum());
    putBE32(p + 92, m_attribute);
    return PDB_OK;
}

uint32 ComponentInfo::importBinary(void const* data, uint32 size, uint32& addressCount) {
    // Stays 0 on each failing return. Null or short data is refused before the object changes;
    // failures after clear() leave it without addresses.
    addressCount = 0;
    if (data == nullptr || size < kRecordSize) {
        return PDB_E_ARG;
    }
    uint8 const* p = static_cast<uint8 const*>(data);
    (void)clear();
    // The id follows the tag directly, with no NUL between, so the tag is compared as 4 raw bytes.
    if (std::memcmp(p, "#CI1", 4) != 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_BADDATA;
    }
    std::string const name = fieldText(p + 8, kNameField);
    uint32 const version = getBE32(p + 32);
    // Name and version select the type together, and the result counts as found only if it has at
    // least one address.
    ComponentInfo const& type = ComponentInfoRepository::singleton().getComponentInfo(name, version);
    if (!type.isValid()) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] ComponentInfo::importBinary - Unknown ComponentInfo found. [name=%s, ver=%d]\n",
                               name.c_str(), int(version));
        return PDB_E_NULLOBJECT;
    }
    *this = type;
    // These must follow the assignment above, which also copies the registered type's own id, user
    // name and attribute.
    m_uniqId = UniqId(getBE32(p + 4));
    m_userName = fieldText(p + 40, kUserNameField);
    m_attribute = getBE32(p + 92);
    // The counts are checked against the registered type's ranges, and a stored 0 becomes that
    // type's minimum. The record holds no generation, so it restarts at 0.
    uint32 const r = resize(getBE16(p + 36), getBE16(p + 38), 0);
    if (r != PDB_OK) {
        (void)clear();
        return r;
    }
    // Handed out as read, without comparing it with addressNum(); a caller that needs the two to
    // match must compare them.
    addressCount = getBE16(p + 88);
    return PDB_OK;
}

}  // namespace PDB
