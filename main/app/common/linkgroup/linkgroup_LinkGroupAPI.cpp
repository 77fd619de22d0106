/*
 * Links groups of database parameters: a write to a group's master moves its members, and a change
 * to a member corrects its stored offset. Binding caches the component info and address ids that
 * the field readers use, and edits fail until it has run. Master writes enter through
 * linkParameterProc, which picks a link function by type and mode and has linkCore run it on the
 * used slots. Member changes enter through onFoundChangedParameter. The factor stored with a
 * member write tells the two paths apart, and the database lock guards the binding and the group
 * fields.
 */
#include "linkgroup_LinkGroupAPI.h"

#include "info_BasaltProductInfo.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <algorithm>
#include <cstdint>

namespace KRV {

namespace {

// The order must match LinkGroupAddress, because the id of entry i is stored in m_ids[i]: "Gain"
// at index 6 is reached through LINKGROUP_GAIN = 6. The names up to "On" hold one element per
// group, used at y = 0; the "Parameter/" names hold one per slot, with y as the slot number.
char const* const kAddressNames[LINKGROUP_ADDRESS_NUM] = {
    "Valid",
    "Name",
    "Type",
    "Active",
    "Mode",
    "Level",
    "Gain",
    "On",
    "Parameter/ComponentId",
    "Parameter/Address",
    "Parameter/X",
    "Parameter/Y",
    "Parameter/LevelOffset",
};

// Must stay different from kRelativeLinkFactor, or onFoundChangedParameter would take ordinary
// member writes for those of the relative link and leave the offsets stale.
constexpr uint8 kFactor = 255;
constexpr uint32 kEditorSynchronised = 10;

// Saturates instead of wrapping, so callers must do their arithmetic in 64 bits first. A master of
// 2147483647 plus an offset of 5 is 2147483652 in 64 bits and ends as 2147483647.
int32 clampToInt32(int64_t v) {
    return static_cast<int32>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

LinkGroupAPI& LinkGroupAPI::getInstance() {
    static LinkGroupAPI instance;
    return instance;
}

// m_isBound starts false, so master writes and scanned changes return early until
// onLinkGroupComponentAdded has run.
LinkGroupAPI::LinkGroupAPI() : m_editor(false) {}

// The match is exact and case-sensitive. Any other text, an empty one included, gives TYPE_OTHER,
// for which no link function is chosen, offsets become 0 and matchValue fails.
uint32 LinkGroupAPI::typeCode(std::string const& type) {
    if (type == "Level +10dB" || type == "Level 0dB") {
        return TYPE_LEVEL;
    }
    if (type == "Gain") {
        return TYPE_GAIN;
    }
    if (type == "On") {
        return TYPE_ON;
    }
    return TYPE_OTHER;
}

PDB::IParameterDB& LinkGroupAPI::componentDB() const {
    return PDB::gPDBCollection[kComponentDBInstance];
}

// The binding changes only under the write lock, which every writer of "Component" holds while
// its strategy reads the binding.
uint32 LinkGroupAPI::onLinkGroupComponentAdded() {
    PDB::IParameterDB& db = componentDB();
    PDB::MutexWriteLocker guard(db);
    if (!guard.isLocked()) {
        return E_FAIL;
    }
    PDB::UniqId const uid(kLinkGroupUniqId);
    m_type = db.componentInfo(db.getComponentIndex(uid));
    for (uint32 i = 0; i < LINKGROUP_ADDRESS_NUM; ++i) {
        m_ids[i] = db.getAddressId(uid, kAddressNames[i]);
    }
    // The application type is sampled here and kept, so a later change of it counts only after the
    // next binding.
    m_editor.store(BASALT::BasaltProductInfo::getInstance().applicationType() == BASALT::APP_EDITOR);
    // Stored after m_type and the ids are filled. A reader that sees true without the lock must
    // still take the lock and ask bound() again, as the binding may be gone by then.
    m_isBound.store(bound());
    return 0;
}

bool LinkGroupAPI::isValid() const {
    PDB::MutexReadLocker guard(componentDB());
    return bound();
}

// Drops only the cached binding; the groups stay in the database and can be used again after the
// next onLinkGroupComponentAdded. The write lock makes a link that is still reading m_type and
// m_ids finish first.
uint32 LinkGroupAPI::clear() {
    PDB::IParameterDB& db = componentDB();
    PDB::MutexWriteLocker guard(db);
    if (!guard.isLocked()) {
        return E_FAIL;
    }
    m_type = PDB::ComponentInfo();
    m_isBound.store(false);
    for (PDB::AddressId& i : m_ids) {
        (void)i.clear();
    }
    return 0;
}

PDB::AddressId const& LinkGroupAPI::addressRef(LinkGroupAddress address) const {
    static PDB::AddressId const empty;
    return address < LINKGROUP_ADDRESS_NUM ? m_ids[address] : empty;
}

// The X size of the bound type is the number of groups and its Y size the number of slots in a
// group. The lock is needed because a rebinding replaces m_type.
uint32 LinkGroupAPI::groupNum() const {
    PDB::MutexReadLocker guard(componentDB());
    return bound() ? m_type.numX() : 0;
}

uint32 LinkGroupAPI::slotNum() const {
    PDB::MutexReadLocker guard(componentDB());
    return bound() ? m_type.numY() : 0;
}

// ---- field access

bool LinkGroupAPI::boolOf(uint32 address, uint32 x, uint32 y) const {
    return componentDB().getBool(id(address), x, y, nullptr, 0, nullptr);
}

uint32 LinkGroupAPI::uintOf(uint32 address, uint32 x, uint32 y) const {
    return componentDB().getUInt32(id(address), x, y, nullptr, 0, nullptr);
}

int32 LinkGroupAPI::sintOf(uint32 address, uint32 x, uint32 y) const {
    return componentDB().getSInt32(id(address), x, y, nullptr, 0, nullptr);
}

// A failed read gives an empty string, which typeCode maps to TYPE_OTHER and which equals no real
// member address in holds.
std::string LinkGroupAPI::textOf(uint32 address, uint32 x, uint32 y) const {
    HVariant v;
    if (HLIB_FAILED(componentDB().getVariant(v, id(address), x, y, nullptr, 0))) {
        return std::string();
    }
    return v.toStdString();
}

// A slot is in use when its component id is not 0, which is why addLinkParameter refuses component
// 0. The slots come in ascending order and may have gaps: with slot 3 of 8 removed the result is
// 0, 1, 2, 4, 5, 6, 7. An unbound API or an invalid group gives an empty list, so callers can loop
// without checking first.
std::vector<uint32> LinkGroupAPI::usedSlots(uint32 g) const {
    std::vector<uint32> out;
    if (!bound() || !boolOf(LINKGROUP_VALID, g, 0)) {
        return out;
    }
    for (uint32 s = 0; s < m_type.numY(); ++s) {
        if (uintOf(LINKGROUP_PARAMETER_COMPONENTID, g, s) != 0) {
            out.push_back(s);
        }
    }
    return out;
}

// Compares the numbers first, so the address text is read only when all three match. It does not
// look at the group's "Valid"; callers that care go through usedSlots or check it themselves.
bool LinkGroupAPI::holds(uint32 g, uint32 s, uint32 componentId, std::string const& address, uint32 x,
                         uint32 y) const {
    return uintOf(LINKGROUP_PARAMETER_COMPONENTID, g, s) == componentId && uintOf(LINKGROUP_PARAMETER_X, g, s) == x &&
           uintOf(LINKGROUP_PARAMETER_Y, g, s) == y && textOf(LINKGROUP_PARAMETER_ADDRESS, g, s) == address;
}

// ---- lists

std::vector<uint32> LinkGroupAPI::groupIndexList() const {
    PDB::MutexReadLocker guard(componentDB());
    std::vector<uint32> out;
    if (!bound()) {
        return out;
    }
    for (uint32 g = 0; g < m_type.numX(); ++g) {
        if (boolOf(LINKGROUP_VALID, g, 0)) {
            out.push_back(g);
        }
    }
    return out;
}

// The result is a copy made under the lock, so the slots may have changed by the time the caller
// uses it.
std::vector<uint32> LinkGroupAPI::parameterIndexList(uint32 g) const {
    PDB::MutexReadLocker guard(componentDB());
    return usedSlots(g);
}

bool LinkGroupAPI::compareParameterContents(uint32 g, uint32 s, uint32 componentId, char const* address, uint32 x,
                                            uint32 y) const {
    // Must come before the call of holds, which takes a std::string: building one from a null
    // pointer is undefined.
    if (address == nullptr) {
        return false;
    }
    PDB::MutexReadLocker guard(componentDB());
    return bound() && holds(g, s, componentId, address, x, y);
}

// ---- editing

uint32 LinkGroupAPI::createLinkGroup(uint32 g) {
    PDB::IParameterDB& db = componentDB();
    PDB::MutexWriteLocker guard(db);
    // The order of the tests matters: m_type counts only with the lock held and the binding
    // present, and the range is checked before "Valid" is read. A group already in use is refused,
    // not reset. Only "Valid" is written afterwards, so the other fields keep what they held,
    // which after deleteLinkGroup is their reset state.
    if (!guard.isLocked() || !bound() || g >= m_type.numX() || boolOf(LINKGROUP_VALID, g, 0)) {
        return E_FAIL;
    }
    (void)db.setBool(id(LINKGROUP_VALID), g, 0, true, kFactor);
    return 0;
}

uint32 LinkGroupAPI::deleteLinkGroup(uint32 g) {
    PDB::IParameterDB& db = componentDB();
    PDB::MutexWriteLocker guard(db);
    if (!guard.isLocked() || !bound()) {
        return E_FAIL;
    }
    // A group beyond the table counts as already deleted and succeeds, while an unbound API fails
    // above.
    if (g >= m_type.numX()) {
        return 0;
    }
    // "Valid" is reset first, so that a link call raised by the later resets of "Level", "Gain" or
    // "On" finds an invalid group and moves no member.
    for (uint32 a : {LINKGROUP_VALID, LINKGROUP_ACTIVE, LINKGROUP_MODE, LINKGROUP_LEVEL, LINKGROUP_GAIN, LINKGROUP_ON}) {
        (void)db.setDefault(id(a), g, 0, kFactor);
    }
    (void)db.setString(id(LINKGROUP_NAME), g, 0, "", kFactor);
    (void)db.setString(id(LINKGROUP_TYPE), g, 0, "", kFactor);
    // Runs over all slots rather than usedSlots, which is empty now that the group is no longer
    // valid.
    for (uint32 s = 0; s < m_type.numY(); ++s) {
        for (uint32 a : {LINKGROUP_PARAMETER_COMPONENTID, LINKGROUP_PARAMETER_X, LINKGROUP_PARAMETER_Y,
                         LINKGROUP_PARAMETER_LEVELOFFSET}) {
            (void)db.setDefault(id(a), g, s, kFactor);
        }
        (void)db.setString(id(LINKGROUP_PARAMETER_ADDRESS), g, s, "", kFactor);
    }
    return 0;
}

uint32 LinkGroupAPI::duplicateLinkGroup(uint32 source, uint32 destination) {
    PDB::IParameterDB& db = componentDB();
    PDB::MutexWriteLocker guard(db);
    // Both groups are checked before the first write, so a refused call leaves the destination as
    // it was.
    if (!guard.isLocked() || !bound() || !boolOf(LINKGROUP_VALID, source, 0) || destination >= m_type.numX() ||
        boolOf(LINKGROUP_VALID, destination, 0)) {
        return E_FAIL;
    }
    (void)db.setBool(id(LINKGROUP_VALID), destination, 0, true, kFactor);
    // Invalid while its contents arrive: a master copied before its members links nothing.
    (void)db.setBool(id(LINKGROUP_VALID), destination, 0, false, kFactor);
    // Going through HVariant lets one lambda copy flags, numbers and text alike.
    auto copy = [&](uint32 a, uint32 y) {
        HVariant v;
        (void)db.getVariant(v, id(a), source, y, nullptr, 0);
        (void)db.setVariant(id(a), destination, y, v, kFactor);
    };
    for (uint32 a : {LINKGROUP_NAME, LINKGROUP_TYPE, LINKGROUP_ACTIVE, LINKGROUP_MODE, LINKGROUP_LEVEL, LINKGROUP_GAIN,
                     LINKGROUP_ON}) {
        copy(a, 0);
    }
    for (uint32 s = 0; s < m_type.numY(); ++s) {
        // Relies on the five "Parameter/" addresses being consecutive in LinkGroupAddress, 8 to
        // 12. An address added between them would be copied as a slot field too. Offsets are
        // copied, not recomputed, which holds because the masters are copied as well.
        for (uint32 a = LINKGROUP_PARAMETER_COMPONENTID; a <= LINKGROUP_PARAMETER_LEVELOFFSET; ++a) {
            copy(a, s);
        }
    }
    // Comes last: the source was checked to be valid, so this copy writes true and puts the
    // finished group into use.
    copy(LINKGROUP_VALID, 0);
    return 0;
}

uint32 LinkGroupAPI::addLinkParameter(uint32 g, uint32 componentId, char const* address, uint32 x, uint32 y) {
    PDB::IParameterDB& db = componentDB();
    PDB::MutexWriteLocker guard(db);
    if (!guard.isLocked() || !bound() || componentId == 0 || address == nullptr || *address == '\0' ||
        !boolOf(LINKGROUP_VALID, g, 0)) {
        return E_FAIL;
    }
    // The same component, address, x and y may stand only once in a group; other groups may hold
    // the same parameter.
    for (uint32 s : usedSlots(g)) {
        if (holds(g, s, componentId, address, x, y)) {
            return E_FAIL;
        }
    }
    // numY() is one past the last slot and stands for "none free". The lowest free slot is taken,
    // so a slot emptied by removeLinkParameter is filled again before higher ones.
    uint32 slot = m_type.numY();
    for (uint32 s = 0; s < m_type.numY(); ++s) {
        if (uintOf(LINKGROUP_PARAMETER_COMPONENTID, g, s) == 0) {
            slot = s;
            break;
        }
    }
    if (slot == m_type.numY()) {
        return E_FAIL;
    }
    (void)db.setUInt32(id(LINKGROUP_PARAMETER_COMPONENTID), g, slot, componentId, kFactor);
    (void)db.setString(id(LINKGROUP_PARAMETER_ADDRESS), g, slot, address, kFactor);
    (void)db.setUInt32(id(LINKGROUP_PARAMETER_X), g, slot, x, kFactor);
    (void)db.setUInt32(id(LINKGROUP_PARAMETER_Y), g, slot, y, kFactor);
    // The offset starts from the member's present value, so joining a group does not move the
    // member: a member at -10 under a master of 100 gets the offset -110.
    int32 const value = db.getSInt32(db.getAddressId(PDB::UniqId(componentId), address), x, y, nullptr, 0, nullptr);
    (void)updateLevelOffset(g, slot, value);
    return 0;
}

uint32 LinkGroupAPI::removeLinkParameter(uint32 g, uint32 componentId, char const* address, uint32 x, uint32 y) {
    PDB::IParameterDB& db = componentDB();
    PDB::MutexWriteLocker guard(db);
    if (!guard.isLocked() || !bound() || address == nullptr || !boolOf(LINKGROUP_VALID, g, 0)) {
        return E_FAIL;
    }
    // Empties the matching slot without moving later ones up, so the slot numbers of the other
    // members stay the same. A parameter that is not in the group gives E_FAIL.
    for (uint32 s : usedSlots(g)) {
        if (!holds(g, s, componentId, address, x, y)) {
            continue;
        }
        for (uint32 a : {LINKGROUP_PARAMETER_COMPONENTID, LINKGROUP_PARAMETER_X, LINKGROUP_PARAMETER_Y,
                         LINKGROUP_PARAMETER_LEVELOFFSET}) {
            (void)db.setDefault(id(a), g, s, kFactor);
        }
        (void)db.setString(id(LINKGROUP_PARAMETER_ADDRESS), g, s, "", kFactor);
        return 0;
    }
    return E_FAIL;
}

// ---- offsets

uint32 LinkGroupAPI::updateLevelOffset(uint32 g, uint32 s, int32 value) {
    PDB::IParameterDB& db = componentDB();
    // Callers such as addLinkParameter and linkFuncRelative already hold this lock, so the code
    // depends on a thread being able to take it again.
    PDB::MutexWriteLocker guard(db);
    if (!guard.isLocked()) {
        return E_FAIL;
    }
    // Stays 0 for "On" and unknown types, which have no numeric master to measure against.
    int32 offset = 0;
    switch (typeCode(textOf(LINKGROUP_TYPE, g, 0))) {
        case TYPE_LEVEL:
            // The rule for offsets is member minus master, which linkFuncRelative inverts by
            // adding the new master. The subtraction runs in 64 bits because two int32 values can
            // differ by more than an int32 holds.
            offset = clampToInt32(int64_t(value) - sintOf(LINKGROUP_LEVEL, g, 0));
            break;
        case TYPE_GAIN:
            offset = clampToInt32(int64_t(value) - sintOf(LINKGROUP_GAIN, g, 0));
            break;
        default:
            break;
    }
    return db.setSInt32(id(LINKGROUP_PARAMETER_LEVELOFFSET), g, s, offset, kFactor);
}

// Needed when the type changes, since another master then becomes the reference. Members at 50 and
// 5 under a "Level" of 10 get the offsets 40 and -5.
uint32 LinkGroupAPI::updateLevelOffsetAll(uint32 g) {
    PDB::IParameterDB& db = componentDB();
    PDB::MutexWriteLocker guard(db);
    if (!guard.isLocked()) {
        return E_FAIL;
    }
    for (uint32 s : usedSlots(g)) {
        PDB::UniqId const uid(uintOf(LINKGROUP_PARAMETER_COMPONENTID, g, s));
        std::string const address = textOf(LINKGROUP_PARAMETER_ADDRESS, g, s);
        int32 const value = db.getSInt32(db.getAddressId(uid, address.c_str()), uintOf(LINKGROUP_PARAMETER_X, g, s),
                                         uintOf(LINKGROUP_PARAMETER_Y, g, s), nullptr, 0, nullptr);
        (void)updateLevelOffset(g, s, value);
    }
    return 0;
}

// Pushes the master's present value to the members without looking at "Active" or "Mode", so it
// also works on an inactive group. The type alone decides which of the three masters is read.
uint32 LinkGroupAPI::matchValue(uint32 g) {
    PDB::IParameterDB& db = componentDB();
    PDB::MutexWriteLocker guard(db);
    if (!guard.isLocked() || !bound() || !boolOf(LINKGROUP_VALID, g, 0)) {
        return E_FAIL;
    }
    uint32 master = 0;
    switch (typeCode(textOf(LINKGROUP_TYPE, g, 0))) {
        case TYPE_LEVEL:
            master = LINKGROUP_LEVEL;
            break;
        case TYPE_GAIN:
            master = LINKGROUP_GAIN;
            break;
        case TYPE_ON:
            master = LINKGROUP_ON;
            break;
        default:
            return E_FAIL;
    }
    HVariant value;
    (void)db.getVariant(value, id(master), g, 0, nullptr, 0);
    // Stops before linkCore, so an unreadable master never reaches the members.
    if (!value.isValid()) {
        return E_FAIL;
    }
    (void)linkCore(&LinkGroupAPI::linkFuncAbsolute, g, value);
    return 0;
}

// ---- links

std::vector<LinkGroupAPI::SlotRef> LinkGroupAPI::otherSlots(uint32 g) const {
    std::vector<SlotRef> out;
    for (uint32 h = 0; h < m_type.numX(); ++h) {
        if (h == g) {
            continue;
        }
        for (uint32 t : usedSlots(h)) {
            // Copies the fields out, so linkFuncRelative can compare a member with the slots of
            // other groups without reading them again.
            out.push_back(SlotRef{h, t, uintOf(LINKGROUP_PARAMETER_COMPONENTID, h, t), uintOf(LINKGROUP_PARAMETER_X, h, t),
                                  uintOf(LINKGROUP_PARAMETER_Y, h, t), textOf(LINKGROUP_PARAMETER_ADDRESS, h, t)});
        }
    }
    return out;
}

uint32 LinkGroupAPI::linkCore(LinkFunc function, uint32 g, HVariant const& value) {
    PDB::IParameterDB& db = componentDB();
    PDB::MutexWriteLocker guard(db);
    if (!guard.isLocked()) {
        return E_FAIL;
    }
    // A group with no members, or an invalid one, is a success with nothing to do; a master can
    // therefore be set before members are added.
    std::vector<uint32> const slots = usedSlots(g);
    if (slots.empty()) {
        return 0;
    }
    // Read once for all members instead of once per member.
    std::vector<SlotRef> const others =
        function == &LinkGroupAPI::linkFuncRelative ? otherSlots(g) : std::vector<SlotRef>();
    // Points at a local vector, so it must be set back to null before this function returns. The
    // write lock keeps other threads from seeing it.
    m_linkScope = &others;
    // Component and address indexes are looked up for each slot because members may belong to
    // different components. The result of each link is dropped, so one failing member does not
    // stop the rest.
    for (uint32 s : slots) {
        PDB::UniqId const uid(uintOf(LINKGROUP_PARAMETER_COMPONENTID, g, s));
        std::string const address = textOf(LINKGROUP_PARAMETER_ADDRESS, g, s);
        uint32 const c = db.getComponentIndex(uid);
        uint32 const a = db.getAddressIndex(uid, address.c_str());
        (void)(this->*function)(db, g, s, c, a, uintOf(LINKGROUP_PARAMETER_X, g, s),
                                uintOf(LINKGROUP_PARAMETER_Y, g, s), value);
    }
    m_linkScope = nullptr;
    return 0;
}

// Leaves the offsets alone. The write carries kFactor, so onFoundChangedParameter recomputes them
// once the change is reported.
uint32 LinkGroupAPI::linkFuncAbsolute(PDB::IParameterDB& db, uint32, uint32, uint32 c, uint32 a, uint32 x, uint32 y,
                                      HVariant const& value) {
    return db.setVariant(c, a, x, y, value, kFactor);
}

// Sets the member to its offset plus the new master: offset -10 and master 3 give -7. The member's
// offset in this group is not rewritten, so repeated links do not drift.
uint32 LinkGroupAPI::linkFuncRelative(PDB::IParameterDB& db, uint32 g, uint32 s, uint32 c, uint32 a, uint32 x,
                                      uint32 y, HVariant const& value) {
    int32 const v = value.toInt32();
    // Minus infinity is a code, not an amount, and is passed on as it is; adding the offset -10
    // would give -13811. Since the offset survives, a later master of 3 brings that member back to
    // -7.
    int32 const target = v == kLevelMinusInfinity
                             ? kLevelMinusInfinity
                             : clampToInt32(int64_t(sintOf(LINKGROUP_PARAMETER_LEVELOFFSET, g, s)) + v);
    uint32 const r = db.setSInt32(c, a, x, y, target, kRelativeLinkFactor);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // The member's other groups keep their own offsets true against the value it now has.
    int32 const now = db.getSInt32(c, a, x, y, nullptr, 0, nullptr);
    uint32 const memberId = db.uniqId(c).value();
    std::string const& name = db.paramInfo(c, a).name();
    // Collects the other groups' slots itself only when linkCore has not supplied them.
    std::vector<SlotRef> const scope = m_linkScope != nullptr ? std::vector<SlotRef>() : otherSlots(g);
    for (SlotRef const& other : m_linkScope != nullptr ? *m_linkScope : scope) {
        if (other.componentId == memberId && other.x == x && other.y == y && other.address == name) {
            (void)updateLevelOffset(other.group, other.slot, now);
        }
    }
    return r;
}

// Ignores the master's value and flips each member from its own state, so members that differ
// before the link still differ after it.
uint32 LinkGroupAPI::linkFuncOpposite(PDB::IParameterDB& db, uint32, uint32, uint32 c, uint32 a, uint32 x, uint32 y,
                                      HVariant const&) {
    bool const current = db.getBool(c, a, x, y, nullptr, 0, nullptr);
    return db.setBool(c, a, x, y, !current, kFactor);
}

uint32 LinkGroupAPI::linkParameterProc(PDB::IParameterDB&, uint32, uint32, uint32 x, uint32,
                                       PDB::ParameterInfo const& info, HVariant const& newValue,
                                       HVariant const& oldValue, uint8) {
    // Without the component there is nothing to link, and no need to ask "Sync" its state.
    if (!m_isBound.load() || isOnlineClient()) {
        return 0;
    }
    std::string const& name = info.name();
    // Other fields of the component end here, among them the offsets and "Valid" that this class
    // writes itself, so those writes start no link and wait for no lock.
    bool const isOn = name == "On";
    if (name != "Level" && name != "Gain" && !isOn) {
        return 0;
    }
    PDB::IParameterDB& db = componentDB();
    PDB::MutexWriteLocker guard(db);
    // Asks again under the lock, because the binding may have been cleared since m_isBound was
    // read.
    if (!guard.isLocked() || !bound()) {
        return 0;
    }
    // The x position of a master write is the group number.
    uint32 const g = x;
    if (!boolOf(LINKGROUP_VALID, g, 0)) {
        return 0;
    }
    if (!boolOf(LINKGROUP_ACTIVE, g, 0)) {
        // Members keep their values; their offsets follow the new master.
        if (!isOn) {
            // Old minus new master, since the member stays while its reference moves: a master
            // going from 0 to 3 gives -3 and turns the offset -10 into -13.
            int64_t const delta = int64_t(oldValue.toInt32()) - newValue.toInt32();
            for (uint32 s : usedSlots(g)) {
                int32 const offset = sintOf(LINKGROUP_PARAMETER_LEVELOFFSET, g, s);
                (void)db.setSInt32(id(LINKGROUP_PARAMETER_LEVELOFFSET), g, s, clampToInt32(offset + delta), kFactor);
            }
        }
        return 0;
    }
    uint32 const mode = uintOf(LINKGROUP_MODE, g, 0);
    // Stays null for a mode other than 0 or 1 and for an unknown type, and then nothing is linked.
    // The choice follows the group's type, not the name written: "Level" set to 4 in a relative
    // "Gain" group moves a member with offset -10 to -6.
    LinkFunc function = nullptr;
    switch (typeCode(textOf(LINKGROUP_TYPE, g, 0))) {
        case TYPE_LEVEL:
        case TYPE_GAIN:
            function = mode == 0 ? &LinkGroupAPI::linkFuncAbsolute
                                 : (mode == 1 ? &LinkGroupAPI::linkFuncRelative : nullptr);
            break;
        case TYPE_ON:
            function = mode == 0 ? &LinkGroupAPI::linkFuncAbsolute
                                 : (mode == 1 ? &LinkGroupAPI::linkFuncOpposite : nullptr);
            break;
        default:
            break;
    }
    if (function != nullptr) {
        (void)linkCore(function, g, newValue);
    }
    return 0;
}

uint32 LinkGroupAPI::onFoundChangedParameter(PDB::IParameterDB& db, uint32 component, uint32 address, uint32 x,
                                             uint32 y) {
    // Every changed element of every component comes here, mostly with no link group component:
    // that answer needs no wait for the write lock.
    if (!m_isBound.load()) {
        return E_FAIL;
    }
    PDB::MutexWriteLocker guard(componentDB());
    if (!guard.isLocked() || !bound()) {
        return E_FAIL;
    }
    if (isOnlineClient()) {
        return 0;
    }
    uint32 const uid = db.uniqId(component).value();
    std::string const name = db.paramInfo(component, address).name();
    if (uid != kLinkGroupUniqId) {
        // Goes through every group, because one parameter may be a member of several and has an
        // offset in each.
        for (uint32 g = 0; g < m_type.numX(); ++g) {
            for (uint32 s : usedSlots(g)) {
                if (!holds(g, s, uid, name, x, y)) {
                    continue;
                }
                uint8 factor = 0;
                int32 const value = db.getSInt32(component, address, x, y, &factor, 0, nullptr);
                // A relative link has already brought the other groups up to date, and its own
                // offset must stay. With master and member both at -13801, recomputing would store
                // 0 and lose the old distance.
                if (factor != kRelativeLinkFactor) {
                    (void)updateLevelOffset(g, s, value);
                }
            }
        }
        return 0;
    }
    // For this address x is the group number. The new type may select another master, so all
    // offsets of the group are measured again.
    if (name == "Type") {
        (void)updateLevelOffsetAll(x);
    }
    return 0;
}

// The stored editor flag is tested first, so other applications never look up the "Sync" thread.
// In an editor the state is asked anew on each call, so going online or offline takes effect at
// once.
bool LinkGroupAPI::isOnlineClient() const {
    if (!m_editor.load()) {
        return false;
    }
    HVariant state;
    (void)TMS::getThreadByName("Sync").getSysParam(state, "EditorState", 0);
    return state.toUInt32() == kEditorSynchronised;
}

} // namespace KRV
