// The application-side handle of one node of a parameter memory.
#include "mmsf_MMSAddress.h"

#include "hlib_cfg.h"
#include "mms_Collection.h"
#include "mms_IField.h"
#include "mms_IMutex.h"
#include "mms_Result.h"
#include "mmsf_FieldCollection.h"

#include <cstring>

namespace DIVOZAV {

namespace {

constexpr const char* kSource = "lib/DIVOzav/mmsf_MMSAddress";

// Control lock, then the read or write lock; released in reverse. A field without a mutex runs
// unlocked.
class FieldLock {
public:
    // The field is dereferenced at once, so callers check it for null first. Write mode takes the
    // setPrm lock, read mode the getPrm lock.
    FieldLock(MMS::IField* field, bool write) : m_mutex(field->getMutex()), m_write(write) {
        if (m_mutex != nullptr) {
            (void)m_mutex->ctrlLock();
            (void)(m_write ? m_mutex->setPrmLock() : m_mutex->getPrmLock());
        }
    }
    ~FieldLock() {
        if (m_mutex != nullptr) {
            (void)(m_write ? m_mutex->setPrmUnlock() : m_mutex->getPrmUnlock());
            (void)m_mutex->ctrlUnlock();
        }
    }
    // A copy would release the same locks a second time.
    FieldLock(const FieldLock&) = delete;
    FieldLock& operator=(const FieldLock&) = delete;

private:
    MMS::IMutex* m_mutex;
    bool m_write;
};

// A null collection becomes a null field, which bindText and bindFast refuse before they change
// anything.
MMS::IField* fieldOf(FieldCollection* collection, unsigned int fieldIndex) {
    return collection != nullptr ? collection->field(fieldIndex) : nullptr;
}

} // namespace

MMSAddress::MMSAddress() = default;

// The result is dropped, so a caller checks depth() to see whether the address resolved. While a
// constructor runs, virtual calls reach this class's own cacheAttribute and onSetAddress; a
// derived class's overrides do not run for an address bound here.
MMSAddress::MMSAddress(FieldCollection* collection, unsigned int fieldIndex, const char* root,
                       const char* address) {
    (void)setAddress(collection, fieldIndex, root, address);
}

MMSAddress::MMSAddress(MMS::IField* field, const char* root, const char* address) {
    (void)setAddress(field, root, address);
}

MMSAddress::MMSAddress(FieldCollection* collection, unsigned int fieldIndex, const char* root,
                       const unsigned int* fastAddress, unsigned int depth) {
    (void)setAddress(collection, fieldIndex, root, fastAddress, depth);
}

MMSAddress::MMSAddress(MMS::IField* field, const char* root, const unsigned int* fastAddress,
                       unsigned int depth) {
    (void)setAddress(field, root, fastAddress, depth);
}

MMSAddress::~MMSAddress() = default;

// Clears the position but not the field, root or cached attributes. With depth 0 the attribute
// getters refuse, so attributes left from an earlier node are not handed out.
void MMSAddress::clearVectors() {
    m_depth = 0;
    std::memset(m_fastAddress, 0, sizeof m_fastAddress);
    std::memset(m_channels, 0, sizeof m_channels);
    std::memset(m_chNum, 0, sizeof m_chNum);
}

// Arguments are checked before anything is stored, so a null field or address leaves the former
// binding whole. After that the old binding is gone, even if the conversion fails.
uint32 MMSAddress::bindText(MMS::IField* field, const char* root, const char* address) {
    if (field == nullptr || address == nullptr) {
        return E_FAIL;
    }
    m_field = field;
    m_root = root;
    clearVectors();
    uint32 depth = 0;
    const uint32 rc = field->cnvStrToFastAddr(m_fastAddress, &depth, MAX_DEPTH, root, address,
                                              static_cast<uint32>(std::strlen(address)) + 1);
    // The depth is checked as well as the code, because later loops index the five-element vectors
    // up to m_depth. Clearing again removes whatever the conversion had already stored.
    if (MMS::mmsFailed(rc) || depth > MAX_DEPTH) {
        clearVectors();
        return E_FAIL;
    }
    // The depth has to be set before cacheAttribute, which loops over it. The result of caching is
    // ignored, so binding succeeds even when the field cannot supply the attributes.
    m_depth = depth;
    (void)cacheAttribute();
    (void)onSetAddress();
    return 0;
}

// Here a refused call, whether for a null pointer or a depth above 5, changes nothing. The entries
// are taken as they are; an index unknown to the field shows up only as channel counts of 0 or as
// failing reads later.
uint32 MMSAddress::bindFast(MMS::IField* field, const char* root, const unsigned int* fastAddress,
                            unsigned int depth) {
    if (field == nullptr || fastAddress == nullptr || depth > MAX_DEPTH) {
        return E_FAIL;
    }
    m_field = field;
    m_root = root;
    clearVectors();
    // Copies only the given levels: depth 3 copies 12 bytes, and levels 3 and 4 keep the 0 from
    // clearVectors.
    std::memcpy(m_fastAddress, fastAddress, depth * sizeof(uint32));
    m_depth = depth;
    (void)cacheAttribute();
    (void)onSetAddress();
    return 0;
}

uint32 MMSAddress::setAddress(FieldCollection* collection, unsigned int fieldIndex, const char* root,
                              const char* address) {
    return bindText(fieldOf(collection, fieldIndex), root, address);
}

uint32 MMSAddress::setAddress(MMS::IField* field, const char* root, const char* address) {
    return bindText(field, root, address);
}

uint32 MMSAddress::setAddress(FieldCollection* collection, unsigned int fieldIndex, const char* root,
                              const unsigned int* fastAddress, unsigned int depth) {
    return bindFast(fieldOf(collection, fieldIndex), root, fastAddress, depth);
}

uint32 MMSAddress::setAddress(MMS::IField* field, const char* root, const unsigned int* fastAddress,
                              unsigned int depth) {
    return bindFast(field, root, fastAddress, depth);
}

// Reuses the stored field and root pointer, so the root text must still be alive. Without a bound
// field there is nothing to resolve against.
uint32 MMSAddress::setAddress(const char* address) {
    return m_field == nullptr ? E_FAIL : bindText(m_field, m_root, address);
}

uint32 MMSAddress::setAddress(const unsigned int* fastAddress, unsigned int depth) {
    return m_field == nullptr ? E_FAIL : bindFast(m_field, m_root, fastAddress, depth);
}

// Goes further than clearVectors: field, root and cached attributes are dropped too, leaving the
// object as if default-constructed.
uint32 MMSAddress::clear() {
    m_field = nullptr;
    m_root = nullptr;
    clearVectors();
    m_type = 0;
    (void)m_minimum.clear();
    (void)m_maximum.clear();
    (void)m_step.clear();
    (void)m_nominal.clear();
    m_scale = 0;
    m_kind = 0;
    return 0;
}

// The field's own code is passed on unchanged, so a failure may be something other than E_FAIL.
// Test it with mmsFailed rather than by comparison.
uint32 MMSAddress::getAddress(char* buffer, unsigned int size) const {
    if (m_field == nullptr || buffer == nullptr || size == 0) {
        return E_FAIL;
    }
    return m_field->cnvFastToStrAddr(buffer, size, m_root, m_fastAddress, m_depth, 0);
}

unsigned int MMSAddress::getAddressBuffSize() const {
    uint32 size = 0;
    if (m_field == nullptr ||
        MMS::mmsFailed(m_field->getStrAddrSize(&size, m_root, m_fastAddress, m_depth, 0))) {
        return 0;
    }
    return size;
}

// Only a field is required, not a resolved node: at depth 0 the question still goes to the field
// with an empty fast address.
unsigned int MMSAddress::getChildNodeNum() const {
    uint32 count = 0;
    if (m_field == nullptr ||
        MMS::mmsFailed(m_field->getNumOfChildNodesFast(&count, m_root, m_fastAddress, m_depth))) {
        return 0;
    }
    return count;
}

MMSAddress MMSAddress::getChildAddress(unsigned int index) const {
    MMSAddress child;
    // Must come first, since the new index is written at position m_depth and position 5 lies
    // outside the vectors.
    if (m_depth >= MAX_DEPTH) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return child;
    }
    if (m_field == nullptr || index >= getChildNodeNum()) {
        return child;
    }
    // The copy keeps the parent's channels, wildcards included. For depth 2 and index 3, entry 2
    // becomes 3 and the depth becomes 3. The child is a plain MMSAddress even when the parent is
    // of a derived class, so cacheAttribute runs in its base form.
    child = *this;
    child.m_fastAddress[m_depth] = index;
    // The slot may hold a wildcard, since setAnyChAll and setCh can store one beyond the depth.
    child.m_channels[m_depth] = 0;
    child.m_depth = m_depth + 1;
    (void)child.cacheAttribute();
    return child;
}

unsigned int MMSAddress::getCh(unsigned int level) const {
    return level < m_depth ? m_channels[level] : 0;
}

unsigned int MMSAddress::getChMin(unsigned int /*level*/) const {
    return 0;
}

// The test for 0 keeps count - 1 from wrapping to 0xFFFFFFFF. Four channels give 3; one channel
// and no channels both give 0, so use getChNum to tell them apart.
unsigned int MMSAddress::getChMax(unsigned int level) const {
    const uint32 count = getChNum(level);
    return count == 0 ? 0 : count - 1;
}

unsigned int MMSAddress::getChNum(unsigned int level) const {
    return level < m_depth ? m_chNum[level] : 0;
}

// Beyond the depth getChNum is 0, so only the wildcard passes there. With four channels, 0 to 3
// and CH_ANY are valid. Overriding this changes what setCh and both setChVector forms accept.
bool MMSAddress::isValidCh(unsigned int level, unsigned int channel) const {
    return channel == CH_ANY || channel < getChNum(level);
}

uint32 MMSAddress::setCh(unsigned int level, unsigned int channel) {
    // The wildcard is valid on any level, but only five levels have room for a channel.
    if (level >= MAX_DEPTH || !isValidCh(level, channel)) {
        return E_FAIL;
    }
    m_channels[level] = channel;
    return 0;
}

// Arguments beyond the depth are ignored. A refused level keeps its former channel while the
// others are still set, so E_FAIL can mean a partly changed vector.
uint32 MMSAddress::setChVector(unsigned int c0, unsigned int c1, unsigned int c2, unsigned int c3,
                               unsigned int c4) {
    const unsigned int given[MAX_DEPTH] = {c0, c1, c2, c3, c4};
    uint32 rc = 0;
    for (uint32 level = 0; level < m_depth; ++level) {
        if (setCh(level, given[level]) != 0) {
            rc = E_FAIL;
        }
    }
    return rc;
}

uint32 MMSAddress::setChVector(const unsigned int* channels, unsigned int count) {
    uint32 rc = 0;
    for (uint32 level = 0; level < m_depth; ++level) {
        // With depth 3 and two channels {1, 2} the levels get 1, 2 and 0. The filled-in 0 is
        // checked like any other channel and fails on a level that has none.
        const unsigned int channel = (channels != nullptr && level < count) ? channels[level] : 0;
        if (setCh(level, channel) != 0) {
            rc = E_FAIL;
        }
    }
    return rc;
}

// A level beyond the depth is ignored and still answers 0, unlike setCh, which can store the
// wildcard there.
uint32 MMSAddress::setAnyCh(unsigned int level) {
    if (level < m_depth) {
        m_channels[level] = CH_ANY;
    }
    return 0;
}

// Fills all five slots, also those beyond the depth. These have no effect, because getCh, isAnyCh
// and the walks stop at m_depth.
uint32 MMSAddress::setAnyChAll() {
    for (uint32& channel : m_channels) {
        channel = CH_ANY;
    }
    return 0;
}

bool MMSAddress::isAnyCh(unsigned int level) const {
    return level < m_depth && m_channels[level] == CH_ANY;
}

bool MMSAddress::isAnyCh() const {
    for (uint32 level = 0; level < m_depth; ++level) {
        if (m_channels[level] == CH_ANY) {
            return true;
        }
    }
    return false;
}

// Compares this address as a prefix of other. Indices {2, 1} cover {2, 1, 4} but not the reverse,
// and depth 0 covers everything. A wildcard in other is covered only by a wildcard here. Field and
// root are not compared.
bool MMSAddress::match(const MMSAddress& other) const {
    if (m_depth > other.m_depth) {
        return false;
    }
    for (uint32 level = 0; level < m_depth; ++level) {
        if (m_fastAddress[level] != other.m_fastAddress[level]) {
            return false;
        }
        if (m_channels[level] != CH_ANY && m_channels[level] != other.m_channels[level]) {
            return false;
        }
    }
    return true;
}

// Asks the field on each call instead of using cached values. The factor, clear flag and
// subscriber are empty because getMMSValueDeligate passes them on only for OPE_VALUE.
uint32 MMSAddress::readAttribute(GetOpeType type, HVariant& value) const {
    if (m_field == nullptr || m_depth == 0) {
        return E_FAIL;
    }
    return MMS::mmsFailed(getMMSValueDeligate(type, value, *this, nullptr, 0, 0)) ? E_FAIL : 0;
}

uint32 MMSAddress::getMinimum(HVariant& value) const {
    return readAttribute(OPE_MINIMUM, value);
}

uint32 MMSAddress::getMaximum(HVariant& value) const {
    return readAttribute(OPE_MAXIMUM, value);
}

uint32 MMSAddress::getDefault(HVariant& value) const {
    return readAttribute(OPE_DEFAULT, value);
}

// Answered from the cache without a field call, so the value is as old as the last cacheAttribute.
// Step, scale and type work the same way.
uint32 MMSAddress::getNominal(HVariant& value) const {
    if (m_field == nullptr || m_depth == 0) {
        return E_FAIL;
    }
    value = m_nominal;
    return 0;
}

uint32 MMSAddress::getScale(unsigned int& scale) const {
    // Preset before the check, so a caller that ignores the result still gets a neutral factor.
    scale = 1;
    if (m_field == nullptr || m_depth == 0) {
        return E_FAIL;
    }
    scale = m_scale;
    return 0;
}

uint32 MMSAddress::getStep(HVariant& value) const {
    if (m_field == nullptr || m_depth == 0) {
        return E_FAIL;
    }
    value = m_step;
    return 0;
}

uint32 MMSAddress::getKind(unsigned int& kind) const {
    kind = 0;
    if (m_field == nullptr || m_depth == 0) {
        return E_FAIL;
    }
    kind = m_kind;
    return m_kind;
}

uint32 MMSAddress::getType(unsigned int& type) const {
    type = 0;
    if (m_field == nullptr || m_depth == 0) {
        return E_FAIL;
    }
    type = m_type;
    return 0;
}

namespace {

// Turns a getter that fills a reference into one that returns the value. The value starts
// value-initialised, so a failing getter that stores nothing yields an empty HVariant or 0;
// getScale stores 1 first and so yields 1. A null result pointer discards the code.
template <typename T, typename Get> T answer(unsigned int* result, Get get) {
    T value{};
    const uint32 rc = get(value);
    if (result != nullptr) {
        *result = rc;
    }
    return value;
}

} // namespace

unsigned int MMSAddress::getType(unsigned int* result) const {
    return answer<unsigned int>(result, [this](unsigned int& v) { return getType(v); });
}

// The lambda's reference argument selects the other overload, which is virtual, so overriding that
// one changes this form as well.
HVariant MMSAddress::getMinimum(unsigned int* result) const {
    return answer<HVariant>(result, [this](HVariant& v) { return getMinimum(v); });
}

HVariant MMSAddress::getMaximum(unsigned int* result) const {
    return answer<HVariant>(result, [this](HVariant& v) { return getMaximum(v); });
}

HVariant MMSAddress::getDefault(unsigned int* result) const {
    return answer<HVariant>(result, [this](HVariant& v) { return getDefault(v); });
}

HVariant MMSAddress::getNominal(unsigned int* result) const {
    return answer<HVariant>(result, [this](HVariant& v) { return getNominal(v); });
}

unsigned int MMSAddress::getScale(unsigned int* result) const {
    return answer<unsigned int>(result, [this](unsigned int& v) { return getScale(v); });
}

HVariant MMSAddress::getStep(unsigned int* result) const {
    return answer<HVariant>(result, [this](HVariant& v) { return getStep(v); });
}

unsigned int MMSAddress::getKind(unsigned int* result) const {
    return answer<unsigned int>(result, [this](unsigned int& v) { return getKind(v); });
}

uint32 MMSAddress::getValue(HVariant& value, unsigned char* factor, unsigned char clear,
                            unsigned int subscriberId) const {
    // One output cannot hold several instances, so a wildcard at any level within the depth is
    // refused; getValues is the call for those.
    if (m_field == nullptr || m_depth == 0 || isAnyCh()) {
        return E_FAIL;
    }
    return MMS::mmsFailed(getMMSValueDeligate(OPE_VALUE, value, *this, factor, clear, subscriberId)) ? E_FAIL
                                                                                                     : 0;
}

HVariant MMSAddress::getValue(unsigned int* result, unsigned char* factor, unsigned char clear,
                              unsigned int subscriberId) const {
    return answer<HVariant>(result, [&](HVariant& v) { return getValue(v, factor, clear, subscriberId); });
}

// Skips fixed levels up to the first wildcard, then tries each channel there on a copy and
// recurses one level deeper. Past the last level every channel is concrete and one value is read.
// Channels {CH_ANY, 1} with counts {3, 2} read (0,1), (1,1) and (2,1).
uint32 MMSAddress::walkRead(GetOpeType type, HVariantList& values, unsigned char* factor, unsigned char clear,
                            unsigned int subscriberId, unsigned int level) const {
    while (level < m_depth && m_channels[level] != CH_ANY) {
        ++level;
    }
    if (level >= m_depth) {
        HVariant value;
        if (MMS::mmsFailed(getMMSValueDeligate(type, value, *this, factor, clear, subscriberId))) {
            return E_FAIL;
        }
        // Only a successful read adds an entry. Below a wildcard the code of a failed instance is
        // dropped and the walk goes on, so the list may be shorter than the number of instances
        // and positions after a failure move up.
        values.push_back(std::move(value));
        return 0;
    }
    MMSAddress copy(*this);
    for (uint32 channel = 0; channel < m_chNum[level]; ++channel) {
        copy.m_channels[level] = channel;
        (void)copy.walkRead(type, values, factor, clear, subscriberId, level + 1);
    }
    return 0;
}

uint32 MMSAddress::getValues(GetOpeType type, HVariantList& values, unsigned char* factor,
                             unsigned char clear, unsigned int subscriberId) const {
    if (m_field == nullptr || m_depth == 0) {
        return E_FAIL;
    }
    // Emptied only after the checks, so a refused call leaves the caller's list as it was.
    values.clear();
    // Held over the whole walk instead of per value; walkRead takes no lock itself.
    const FieldLock lock(m_field, false);
    return walkRead(type, values, factor, clear, subscriberId, 0);
}

// Visits instances in the same order as walkRead. next is shared by reference through the
// recursion, so each instance takes the following value: counts {2, 2} with three values write
// (0,0), (0,1) and (1,0), while (1,1) stays as it was. Below a wildcard the single codes are
// dropped and the answer is 0.
uint32 MMSAddress::walkWrite(const HVariantList& values, size_t& next, unsigned char factor,
                             unsigned char notifySetter, unsigned short checkMode, unsigned char option,
                             unsigned int setterId, unsigned int level) {
    while (level < m_depth && m_channels[level] != CH_ANY) {
        ++level;
    }
    if (level >= m_depth) {
        if (next >= values.size()) {
            return E_FAIL;
        }
        const uint32 rc =
            m_field->setPrmFast(values[next], m_root, m_fastAddress, m_channels, m_depth, factor,
                                notifySetter, checkMode, option, setterId, nullptr, 0, nullptr);
        // Advances even after a failed write, which keeps the later values matched to their
        // instances.
        ++next;
        return MMS::mmsFailed(rc) ? E_FAIL : 0;
    }
    MMSAddress copy(*this);
    for (uint32 channel = 0; channel < m_chNum[level]; ++channel) {
        copy.m_channels[level] = channel;
        (void)copy.walkWrite(values, next, factor, notifySetter, checkMode, option, setterId, level + 1);
    }
    return 0;
}

uint32 MMSAddress::setValue(const HVariant& value, unsigned char factor, unsigned char notifySetter,
                            unsigned short checkMode, unsigned char option, unsigned int setterId) {
    if (m_field == nullptr || m_depth == 0) {
        return E_FAIL;
    }
    // A list of one lets walkWrite do the work; once it is used up, further instances return
    // before reaching the field.
    const HVariantList one{value};
    size_t next = 0;
    const FieldLock lock(m_field, true);
    return walkWrite(one, next, factor, notifySetter, checkMode, option, setterId, 0);
}

// Wraps the text, terminator included, as a string HVariant and hands it to the virtual setValue.
// No conversion to the node's type happens here.
uint32 MMSAddress::setValueStr(const char* text, unsigned char factor, unsigned char notifySetter,
                               unsigned short checkMode, unsigned char option, unsigned int setterId) {
    if (text == nullptr) {
        return E_FAIL;
    }
    HVariant value;
    if (MMS::mmsFailed(value.setString(text, static_cast<unsigned int>(std::strlen(text)) + 1))) {
        return E_FAIL;
    }
    return setValue(value, factor, notifySetter, checkMode, option, setterId);
}

uint32 MMSAddress::setValues(const HVariantList& values, unsigned char factor, unsigned char notifySetter,
                             unsigned short checkMode, unsigned char option, unsigned int setterId) {
    if (m_field == nullptr || m_depth == 0) {
        return E_FAIL;
    }
    // Without wildcards there is one instance: it takes the first value, the rest are ignored, and
    // an empty list gives E_FAIL.
    size_t next = 0;
    const FieldLock lock(m_field, true);
    return walkWrite(values, next, factor, notifySetter, checkMode, option, setterId, 0);
}

// A failing field call also reads as not changed, so false does not prove that the value is the
// same.
bool MMSAddress::isChanged(bool clear, unsigned int subscriberId) const {
    if (m_field == nullptr) {
        return false;
    }
    if (isAnyCh()) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return false;
    }
    uint8 changed = 0;
    if (MMS::mmsFailed(m_field->isChangedFast(&changed, m_root, m_fastAddress, m_channels, m_depth,
                                              clear ? 1 : 0, subscriberId))) {
        return false;
    }
    return changed != 0;
}

// Refreshes everything that depends on the node. The result covers the deepest level's count and
// the attribute record; a failure at a higher level shows only as a count of 0 there.
uint32 MMSAddress::cacheAttribute() {
    if (m_field == nullptr) {
        return E_FAIL;
    }
    const FieldLock lock(m_field, false);
    uint32 lastCount = 0;
    for (uint32 level = 0; level < m_depth; ++level) {
        uint32 count = 0;
        // Asks with the first level + 1 entries of the fast address, so depth 3 makes calls with
        // lengths 1, 2 and 3. A failed count becomes 0, which leaves only the wildcard valid on
        // that level and gives the walks nothing to visit.
        lastCount = m_field->getNodeArraySizeFast(&count, m_root, m_fastAddress, level + 1);
        m_chNum[level] = MMS::mmsFailed(lastCount) ? 0 : count;
    }
    MMS::T_PRM_ATTRIB attrib{};
    const uint32 rc = m_field->getPrmAttribFast(&attrib, m_root, m_fastAddress, m_depth);
    // Copied whatever the code says, from a record that started out value-initialised, so the
    // former node's attributes do not linger after a failure.
    m_type = attrib.type;
    m_minimum = attrib.min;
    m_maximum = attrib.max;
    m_step = attrib.step;
    m_nominal = attrib.nominal;
    m_scale = attrib.scaling;
    m_kind = attrib.kind;
    return (MMS::mmsFailed(rc) || MMS::mmsFailed(lastCount)) ? E_FAIL : 0;
}

// Does nothing here; a derived class can override it to react once the depth and attributes are in
// place. Both bind functions ignore its result.
uint32 MMSAddress::onSetAddress() {
    return 0;
}

// Checks only for a field; depth and wildcards are the callers' business. Minimum and maximum are
// asked without channels, so they do not depend on the channel selected, whereas value and default
// do.
uint32 getMMSValueDeligate(MMSAddress::GetOpeType type, HVariant& value, const MMSAddress& address,
                           unsigned char* factor, unsigned char clear, unsigned int subscriberId) {
    MMS::IField* field = address.field();
    if (field == nullptr) {
        return MMSAddress::E_FAIL;
    }
    switch (type) {
    case MMSAddress::OPE_VALUE:
        return field->getPrmFast(&value, factor, address.root(), address.fastAddress(), address.channels(),
                                 address.depth(), clear, subscriberId);
    case MMSAddress::OPE_DEFAULT:
        return field->getPrmDefFast(&value, address.root(), address.fastAddress(), address.channels(),
                                    address.depth());
    case MMSAddress::OPE_MINIMUM:
        return field->getPrmMinFast(&value, address.root(), address.fastAddress(), address.depth());
    case MMSAddress::OPE_MAXIMUM:
        return field->getPrmMaxFast(&value, address.root(), address.fastAddress(), address.depth());
    }
    return MMSAddress::E_FAIL;
}

} // namespace DIVOZAV
