/*
 * Keeps a detached, in-memory parameter database: components live in numbered slots, and an index
 * leads from uniq id to slot. Access by address first turns the id into slot and address numbers;
 * access by number goes straight to the component. An empty or missing slot is answered by a null
 * object, so the forwarding methods need no tests. Content comes from copying another database,
 * adding component types with their defaults, recalling values, or reading a #CT1 image as written
 * by the export methods. The slots own their components, and slots and index must change together.
 */
#include "pdb_LocalParameterDB.h"

#include "hlib_cfg.h"
#include "pdb_ByteOrder.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_ComponentNULL.h"
#include "pdb_Defs.h"
#include "pdb_ParameterDBNULL.h"

#include <cstring>
#include <new>

namespace PDB {

using detail::getBE32;
using detail::putBE32;

namespace {

const char kSrc[] = "lib/PDB/pdb_LocalParameterDB";

// Marks an index that was not found and an instance id that is not set yet. It lies above the slot
// numbers in use, so _getComponent answers it with the null object and removeAt rejects it.
constexpr uint32 kNone = 0xFFFFFFFFu;
// Three fields of four bytes stand ahead of the offset table: the magic at 0, the tag at 4 and the
// component count at 8.
constexpr uint32 kImageHeaderSize = 12;
// Four characters without a terminating zero, so they are copied and compared with an explicit
// length and must not be handed to string functions.
char const kImageMagic[4] = {'#', 'C', 'T', '1'};

// A whole decimal number of 1 to 10 digits that fits 32 bits.
bool parseDecimal(char const* begin, char const* end, uint32& value) {
    // The length limit keeps the 64-bit sum from overflowing, since ten digits reach at most
    // 9999999999. An empty range fails too, and value stays untouched on failure.
    if (begin == end || end - begin > 10) {
        return false;
    }
    uint64 v = 0;
    for (char const* p = begin; p != end; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        v = v * 10 + uint64(*p - '0');
    }
    // Ten digits can still be too large: 4294967295 passes, 4294967296 is refused.
    if (v > 0xFFFFFFFFu) {
        return false;
    }
    value = static_cast<uint32>(v);
    return true;
}

}  // namespace

// ---- construction and identity

LocalParameterDB::LocalParameterDB() : m_instanceId(kNone) {}

// Delegating first sets the instance id to kNone and completes the object, so the destructor frees
// the components if the copy throws. The result is dropped; when memory runs out, the new database
// has no components.
LocalParameterDB::LocalParameterDB(IParameterDB const& source) : LocalParameterDB() {
    (void)initialize(source);
}

// Needed because a copy made by the compiler would duplicate the raw pointers in m_slots, and both
// destructors would then delete the same components.
LocalParameterDB::LocalParameterDB(LocalParameterDB const& source) : LocalParameterDB() {
    (void)initialize(static_cast<IParameterDB const&>(source));
}

LocalParameterDB& LocalParameterDB::operator=(IParameterDB const& source) {
    if (this != &source) {
        (void)initialize(source);
    }
    return *this;
}

// The cast selects the overload for the interface; without it this operator would call itself
// without end.
LocalParameterDB& LocalParameterDB::operator=(LocalParameterDB const& source) {
    return *this = static_cast<IParameterDB const&>(source);
}

LocalParameterDB::~LocalParameterDB() {
    (void)clear();
}

// Deletes the owned components and empties the index, but leaves instance id and name as they are.
// References obtained from _getComponent dangle afterwards.
uint32 LocalParameterDB::clear() {
    for (LocalComponent* c : m_slots) {
        delete c;
    }
    m_slots.clear();
    m_index.clear();
    return PDB_OK;
}

// Starts an empty database under a new identity. A null name is stored as an empty one.
uint32 LocalParameterDB::initialize(uint32 instanceId, char const* name) {
    (void)clear();
    m_instanceId = instanceId;
    m_name = name != nullptr ? name : "";
    return PDB_OK;
}

// Replaces the content by a copy made slot by slot, so component indexes are the same as in the
// source. When one allocation fails, the copies made so far are deleted again and the database
// ends up empty.
uint32 LocalParameterDB::initialize(IParameterDB const& source) {
    // Must come before clear(), which would otherwise destroy the very components that are to be
    // copied.
    if (this == &source) {
        return PDB_OK;
    }
    // Held until the return, so that the count read below and the components copied in the loop
    // belong to one state of the source.
    MutexReadLocker const lock(source);
    (void)clear();
    uint32 const n = source.componentIndexNum();
    if (n == 0) {
        return PDB_OK;
    }
    m_instanceId = source.instanceId();
    m_name = source.name();
    // Starting with null slots lets clear() run on a half-filled vector, because deleting a null
    // pointer does nothing.
    m_slots.assign(n, nullptr);
    for (uint32 i = 0; i < n; ++i) {
        LocalComponent* copy = new (std::nothrow) LocalComponent();
        if (copy == nullptr) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            (void)clear();
            return PDB_E_NOMEM;
        }
        *copy = source._getComponent(i);
        m_slots[i] = copy;
        // A uniq id seen before keeps its first index.
        m_index.emplace(copy->componentInfo().uniqId(), i);
    }
    return PDB_OK;
}

// Gives the null object in place of a null pointer for kNone, an index past the end or an emptied
// slot. The forwarding methods below rely on this and chain their calls without testing.
IComponent& LocalParameterDB::_getComponent(unsigned int c) {
    if (c < m_slots.size() && m_slots[c] != nullptr) {
        return *m_slots[c];
    }
    return ComponentNULL::getNullObject();
}

IComponent const& LocalParameterDB::_getComponent(unsigned int c) const {
    if (c < m_slots.size() && m_slots[c] != nullptr) {
        return *m_slots[c];
    }
    return ComponentNULL::getNullObject();
}

// ---- what a detached database does not serve

uint32 LocalParameterDB::addDirtyFlag(unsigned int, IParameterDBCallback*, SubscribeAttr const&) {
    // This stub and the others in this section touch no component: they pass their place to
    // hlib_cfg_dbgbrk and return a fixed answer.
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalParameterDB::getDirtyFlagSet(unsigned int) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return kNone;
}

uint32 LocalParameterDB::captureDirtyFlag(int) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalParameterDB::checkNextDirty(int, unsigned int&, unsigned int&, unsigned int&, unsigned int&,
                                        bool) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalParameterDB::checkNextDirties(int, unsigned int&, unsigned int&, unsigned int&, unsigned int&,
                                          DirtyPosition*, uint32, uint32& count) {
    // Zeroed first, so a caller that walks count entries without looking at the result reads none
    // of them. The position arguments stay as they were.
    count = 0;
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalParameterDB::clearAllDirty(int) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalParameterDB::reevaluate(unsigned char) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

UniqId LocalParameterDB::makeNewId() const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    // There is no status to return here, so the refusal shows only as a default-constructed id.
    return UniqId();
}

uint32 LocalParameterDB::reqRemoveComponent(UniqId const&) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalParameterDB::useComponent(UniqId const&) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalParameterDB::useComponent() {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalParameterDB::releaseComponent(UniqId const&, bool) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalParameterDB::releaseComponent(bool) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

bool LocalParameterDB::isComponentUsed(UniqId const&) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    // Answers true even for an id that is not in the index, so a caller that drops only unused
    // components leaves them alone.
    return true;
}

bool LocalParameterDB::isComponentUsed() const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return true;
}

uint32 LocalParameterDB::newComponentList(std::list<UniqId>&) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalParameterDB::removingComponentList(std::list<UniqId>&) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalParameterDB::setDirty(unsigned int, unsigned int, unsigned int, unsigned int, unsigned char) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

bool LocalParameterDB::getDirty(int, unsigned int, unsigned int, unsigned int, unsigned int) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    // The refusal reads like a plain "not dirty", since a bool has no room for a status.
    return false;
}

uint8 LocalParameterDB::getFactor(unsigned int, unsigned int, unsigned int, unsigned int) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    // The same factor that fillDefaults passes with its values. The position is not looked at.
    return 255;
}

uint32 LocalParameterDB::setDirty(AddressId const&, unsigned int, unsigned int, unsigned char) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

bool LocalParameterDB::getDirty(int, AddressId const&, unsigned int, unsigned int) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return false;
}

uint8 LocalParameterDB::getFactor(AddressId const&, unsigned int, unsigned int) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return 255;
}

uint32 LocalParameterDB::registerManualCallbackSetPDBParameter(ThreadId const&) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

// ---- components

void LocalParameterDB::fillDefaults(uint32 c) {
    // Walks address, x and y and writes each element through the component. The slot must hold an
    // initialized component before the call, since it is dereferenced untested and the strategy
    // receives this database together with the slot number.
    LocalComponent& comp = *m_slots[c];
    ParameterStrategy const* strategy = comp.componentInfo().parameterStrategy();
    HVariant value;
    for (uint32 a = 0; a < comp.addressNum(); ++a) {
        ParameterInfo const& info = comp.paramInfo(a);
        for (uint32 x = 0; x < info.xSize(); ++x) {
            for (uint32 y = 0; y < info.ySize(); ++y) {
                // Set anew for each element, so that a value left by the strategy for one element
                // cannot carry over to the next. The described default stands where the strategy
                // changes nothing.
                value = info.defaultValue();
                (void)strategy->getDefaultValueProc(*this, c, a, x, y, info, value);
                (void)comp.setVariant(a, x, y, value, 255);
            }
        }
    }
}

// The common last step of both addComponent overloads and of a rebuilding import. The type must
// already carry its final uniq id and sizes, because they are taken as they are.
uint32 LocalParameterDB::addPrepared(ComponentInfo const& type) {
    UniqId const uid = type.uniqId();
    // An id may lead to one slot only. A second emplace would leave the index as it is, and the
    // new component could not be found by its id.
    if (m_index.find(uid) != m_index.end()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    uint32 slot = 0;
    // Takes the lowest free slot, so places of removed components are used again: with 0 and 2
    // filled and 1 empty, the new component gets index 1.
    while (slot < m_slots.size() && m_slots[slot] != nullptr) {
        ++slot;
    }
    // Allocated before the vector grows, so a lack of memory leaves no additional slot behind.
    LocalComponent* comp = new (std::nothrow) LocalComponent();
    if (comp == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_NOMEM;
    }
    if (slot == m_slots.size()) {
        m_slots.push_back(nullptr);
    }
    // The component goes into its slot before the defaults are filled, because fillDefaults and
    // the strategy reach it by slot number.
    m_slots[slot] = comp;
    if (HLIB_FAILED(comp->initialize(type))) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        // The slot is emptied but not taken out of the vector, and a later addition can use it.
        // The id is not indexed yet, so nothing has to be undone there.
        delete comp;
        m_slots[slot] = nullptr;
        return PDB_E_BADDATA;
    }
    fillDefaults(slot);
    // Indexed last, so the new id can be found only once its component is initialized and has its
    // defaults.
    m_index.emplace(uid, slot);
    return PDB_OK;
}

uint32 LocalParameterDB::addComponent(UniqId const& uid, char const* typeName, unsigned int version,
                                      unsigned int xSize, unsigned int ySize, short generation) {
    // Checked before the repository is asked. The generation is a signed short, so a negative one
    // could be passed in and is refused here.
    if (typeName == nullptr || generation < 0) {
        return PDB_E_ARG;
    }
    // The id and the sizes are set on this local object. A name and version the repository cannot
    // serve show up as an invalid type.
    ComponentInfo type(ComponentInfoRepository::singleton().getComponentInfo(typeName, version));
    if (!type.isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_NOTREGISTERED;
    }
    (void)type.setUniqId(uid);
    // A refused size or generation ends here, before a component is allocated, and the code goes
    // to the caller unchanged.
    uint32 const r = type.resize(xSize, ySize, generation);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return addPrepared(type);
}

// Takes the description from the caller instead of the repository. The id and the resize go to a
// copy, with zeros where the other overload passes sizes and generation.
uint32 LocalParameterDB::addComponent(UniqId const& uid, ComponentInfo const& type) {
    if (!type.isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    ComponentInfo copy(type);
    (void)copy.setUniqId(uid);
    uint32 const r = copy.resize(0, 0, 0);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return addPrepared(copy);
}

// Empties the slot but keeps it in the vector, so the indexes of the other components, and address
// ids that cache them, stay right. An already empty slot gives PDB_OK without effect.
uint32 LocalParameterDB::removeAt(uint32 c) {
    if (c >= m_slots.size()) {
        return PDB_E_ARG;
    }
    // The index leads from id to slot, so the entry for a given slot has to be searched for. A
    // slot has at most one entry, and erasing invalidates the iterator, hence the break.
    for (auto it = m_index.begin(); it != m_index.end(); ++it) {
        if (it->second == c) {
            m_index.erase(it);
            break;
        }
    }
    delete m_slots[c];
    m_slots[c] = nullptr;
    return PDB_OK;
}

// An unknown id gives kNone, which fails the range test in removeAt and comes back as PDB_E_ARG.
uint32 LocalParameterDB::removeComponent(UniqId const& uid) {
    return removeAt(getComponentIndex(uid));
}

uint32 LocalParameterDB::resizeComponent(unsigned int c, unsigned int xSize, unsigned int ySize, bool keep,
                                         unsigned char factor) {
    // Tested here instead of leaving it to the null object, because the slot is dereferenced below
    // and again in fillDefaults.
    if (c >= m_slots.size() || m_slots[c] == nullptr) {
        return PDB_E_ARG;
    }
    LocalComponent& comp = *m_slots[c];
    // Has to be copied before the resize, as it is the source from which kept values are recalled.
    // It is made even when keep is false.
    LocalComponent const old(comp);
    // Passes false for keep, since the old values come back from the copy further down.
    uint32 const r = comp.resizeComponent(xSize, ySize, false, factor);
    if (HLIB_FAILED(r)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return r;
    }
    // The defaults must be written before the recall; the other way round they would overwrite the
    // values that were to be kept.
    fillDefaults(c);
    if (keep) {
        for (uint32 a = 0; a < comp.addressNum(); ++a) {
            (void)comp.recall(a, old, ImportAttr(0), factor);
        }
    }
    return PDB_OK;
}

uint32 LocalParameterDB::setUserName(unsigned int c, std::string const& name) {
    return _getComponent(c).setUserName(name);
}

uint32 LocalParameterDB::setAttribute(unsigned int c, unsigned int attribute) {
    return _getComponent(c).setAttribute(attribute);
}

// ---- look-ups

uint32 LocalParameterDB::getComponentIndex(UniqId const& uid) const {
    // The number stays valid until the component is removed or the database is cleared or
    // refilled. After a removal the same number may go to another component.
    auto const found = m_index.find(uid);
    return found != m_index.end() ? found->second : kNone;
}

uint32 LocalParameterDB::getAddressIndex(UniqId const& uid, char const* address) const {
    uint32 const c = getComponentIndex(uid);
    return c != kNone ? _getComponent(c).addressIndex(address) : kNone;
}

// Splits at the first slash only: "12/net/port" gives uniq id 12 and address "net/port". Without a
// slash, or with anything but a 32-bit decimal number ahead of it, the result is a
// default-constructed id.
AddressId LocalParameterDB::getAddressId(char const* path) const {
    if (path == nullptr) {
        return AddressId();
    }
    char const* slash = std::strchr(path, '/');
    uint32 uid = 0;
    if (slash == nullptr || !parseDecimal(path, slash, uid)) {
        return AddressId();
    }
    return getAddressId(UniqId(uid), slash + 1);
}

// Builds the id and fills its cache in the same step. An unknown uniq id is not refused: its
// indexes are cached as kNone, and the generation comes from the null object.
AddressId LocalParameterDB::getAddressId(UniqId const& uid, char const* address) const {
    AddressId id(m_name.c_str(), uid, address);
    uint32 const c = getComponentIndex(uid);
    (void)id.updateCache(m_instanceId, c, _getComponent(c).componentInfo().generation(),
                         getAddressIndex(uid, address));
    return id;
}

// Translates the numbers into uniq id and parameter name first, so the id names its target
// independently of slot order.
AddressId LocalParameterDB::getAddressId(unsigned int c, unsigned int a) const {
    return getAddressId(uniqId(c), paramInfo(c, a).name().c_str());
}

// Updates the cache inside the id although the reference is const. The methods by address call it
// before they read componentIndex() and addressIndex(); an id that is already cached costs no
// look-up.
void LocalParameterDB::resolve(AddressId const& id) const {
    if (id.isCached()) {
        return;
    }
    uint32 const c = getComponentIndex(id.uniqId());
    (void)id.updateCache(m_instanceId, c, _getComponent(c).componentInfo().generation(),
                         getAddressIndex(id.uniqId(), id.address().c_str()));
}

// The small getters that follow, down to attribute(), read through this one, so a missing
// component shows the description of the null object. The returned reference lives no longer than
// the component.
ComponentInfo const& LocalParameterDB::componentInfo(unsigned int c) const {
    return _getComponent(c).componentInfo();
}

std::string const& LocalParameterDB::componentName(unsigned int c) const {
    return componentInfo(c).name();
}

uint32 LocalParameterDB::componentVersion(unsigned int c) const {
    return componentInfo(c).version();
}

int16 LocalParameterDB::generation(unsigned int c) const {
    return componentInfo(c).generation();
}

UniqId LocalParameterDB::uniqId(unsigned int c) const {
    return componentInfo(c).uniqId();
}

std::string const& LocalParameterDB::userName(unsigned int c) const {
    return componentInfo(c).userName();
}

uint32 LocalParameterDB::attribute(unsigned int c) const {
    return componentInfo(c).attribute();
}

uint32 LocalParameterDB::addressNum(unsigned int c) const {
    return _getComponent(c).addressNum();
}

ParameterInfo const& LocalParameterDB::paramInfo(unsigned int c, unsigned int a) const {
    return _getComponent(c).paramInfo(a);
}

// ---- values by indexes

uint32 LocalParameterDB::setVariant(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                                    HVariant const& value, unsigned char factor) {
    // Only the slot number is resolved here; a, x, y and the factor are passed on unexamined,
    // which leaves range checks to the component. The other methods in this section work the same
    // way.
    return _getComponent(c).setVariant(a, x, y, value, factor);
}

uint32 LocalParameterDB::setVariants(unsigned int c, unsigned int a, IParameterArray const& values,
                                     unsigned char factor) {
    return _getComponent(c).setVariants(a, values, factor);
}

uint32 LocalParameterDB::setUInt32(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                                   unsigned int value, unsigned char factor) {
    return _getComponent(c).setUInt32(a, x, y, value, factor);
}

uint32 LocalParameterDB::setSInt32(unsigned int c, unsigned int a, unsigned int x, unsigned int y, int value,
                                   unsigned char factor) {
    return _getComponent(c).setSInt32(a, x, y, value, factor);
}

uint32 LocalParameterDB::setFloat(unsigned int c, unsigned int a, unsigned int x, unsigned int y, float value,
                                  unsigned char factor) {
    return _getComponent(c).setFloat(a, x, y, value, factor);
}

uint32 LocalParameterDB::setBool(unsigned int c, unsigned int a, unsigned int x, unsigned int y, bool value,
                                 unsigned char factor) {
    return _getComponent(c).setBool(a, x, y, value, factor);
}

uint32 LocalParameterDB::setString(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                                   char const* text, unsigned char factor) {
    return _getComponent(c).setString(a, x, y, text, factor);
}

uint32 LocalParameterDB::setBinary(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                                   unsigned char const* data, unsigned int size, unsigned char factor) {
    return _getComponent(c).setBinary(a, x, y, data, size, factor);
}

uint32 LocalParameterDB::setDefault(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                                    unsigned char factor) {
    return _getComponent(c).setDefault(a, x, y, factor);
}

uint32 LocalParameterDB::setDefault(unsigned int c, unsigned int a, unsigned char factor) {
    return _getComponent(c).setDefault(a, factor);
}

// With two arguments the second is the factor: (3, 7) sets the defaults of component 3 with factor
// 7 and does not mean address 7.
uint32 LocalParameterDB::setDefault(unsigned int c, unsigned char factor) {
    return _getComponent(c).setDefault(factor);
}

uint32 LocalParameterDB::getVariant(HVariant& out, unsigned int c, unsigned int a, unsigned int x,
                                    unsigned int y, unsigned char* factor, unsigned int proxy) const {
    return _getComponent(c).getVariant(out, a, x, y, factor, proxy);
}

uint32 LocalParameterDB::getVariants(IParameterArray& out, unsigned int c, unsigned int a,
                                     unsigned int proxy) const {
    return _getComponent(c).getVariants(out, a, proxy);
}

// The return value is taken up by the parameter itself, so a status can only leave through result.
// The same holds for the other typed getters below.
uint32 LocalParameterDB::getUInt32(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                                   unsigned char* factor, unsigned int proxy, unsigned int* result) const {
    return _getComponent(c).getUInt32(a, x, y, factor, proxy, result);
}

int32 LocalParameterDB::getSInt32(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                                  unsigned char* factor, unsigned int proxy, unsigned int* result) const {
    return _getComponent(c).getSInt32(a, x, y, factor, proxy, result);
}

float LocalParameterDB::getFloat(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                                 unsigned char* factor, unsigned int proxy, unsigned int* result) const {
    return _getComponent(c).getFloat(a, x, y, factor, proxy, result);
}

bool LocalParameterDB::getBool(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                               unsigned char* factor, unsigned int proxy, unsigned int* result) const {
    return _getComponent(c).getBool(a, x, y, factor, proxy, result);
}

uint32 LocalParameterDB::getDefault(HVariant& out, unsigned int c, unsigned int a, unsigned int x,
                                    unsigned int y) const {
    return _getComponent(c).getDefault(out, a, x, y);
}

uint32 LocalParameterDB::getRange(HVariant& min, HVariant& max, unsigned int c, unsigned int a,
                                  unsigned int x, unsigned int y) const {
    return _getComponent(c).getRange(min, max, a, x, y);
}

bool LocalParameterDB::checkPosRange(unsigned int c, unsigned int a, unsigned int x, unsigned int y) const {
    return _getComponent(c).checkPosRange(a, x, y);
}

// ---- values by address

ParameterInfo const& LocalParameterDB::paramInfo(AddressId const& id) const {
    // Must run first, because both indexes are read from the cache it fills. The methods in this
    // section all do this and then hand over to their overload by index.
    resolve(id);
    return paramInfo(id.componentIndex(), id.addressIndex());
}

uint32 LocalParameterDB::setVariant(AddressId const& id, unsigned int x, unsigned int y,
                                    HVariant const& value, unsigned char factor) {
    resolve(id);
    return setVariant(id.componentIndex(), id.addressIndex(), x, y, value, factor);
}

uint32 LocalParameterDB::setVariants(AddressId const& id, IParameterArray const& values,
                                     unsigned char factor) {
    resolve(id);
    return setVariants(id.componentIndex(), id.addressIndex(), values, factor);
}

uint32 LocalParameterDB::setUInt32(AddressId const& id, unsigned int x, unsigned int y, unsigned int value,
                                   unsigned char factor) {
    resolve(id);
    return setUInt32(id.componentIndex(), id.addressIndex(), x, y, value, factor);
}

uint32 LocalParameterDB::setSInt32(AddressId const& id, unsigned int x, unsigned int y, int value,
                                   unsigned char factor) {
    resolve(id);
    return setSInt32(id.componentIndex(), id.addressIndex(), x, y, value, factor);
}

uint32 LocalParameterDB::setFloat(AddressId const& id, unsigned int x, unsigned int y, float value,
                                  unsigned char factor) {
    resolve(id);
    return setFloat(id.componentIndex(), id.addressIndex(), x, y, value, factor);
}

uint32 LocalParameterDB::setBool(AddressId const& id, unsigned int x, unsigned int y, bool value,
                                 unsigned char factor) {
    resolve(id);
    return setBool(id.componentIndex(), id.addressIndex(), x, y, value, factor);
}

uint32 LocalParameterDB::setString(AddressId const& id, unsigned int x, unsigned int y, char const* text,
                                   unsigned char factor) {
    resolve(id);
    return setString(id.componentIndex(), id.addressIndex(), x, y, text, factor);
}

uint32 LocalParameterDB::setBinary(AddressId const& id, unsigned int x, unsigned int y,
                                   unsigned char const* data, unsigned int size, unsigned char factor) {
    resolve(id);
    return setBinary(id.componentIndex(), id.addressIndex(), x, y, data, size, factor);
}

uint32 LocalParameterDB::setDefault(AddressId const& id, unsigned int x, unsigned int y,
                                    unsigned char factor) {
    resolve(id);
    return setDefault(id.componentIndex(), id.addressIndex(), x, y, factor);
}

uint32 LocalParameterDB::setDefault(AddressId const& id, unsigned char factor) {
    resolve(id);
    return setDefault(id.componentIndex(), id.addressIndex(), factor);
}

uint32 LocalParameterDB::getVariant(HVariant& out, AddressId const& id, unsigned int x, unsigned int y,
                                    unsigned char* factor, unsigned int proxy) const {
    resolve(id);
    return getVariant(out, id.componentIndex(), id.addressIndex(), x, y, factor, proxy);
}

uint32 LocalParameterDB::getVariants(IParameterArray& out, AddressId const& id, unsigned int proxy) const {
    resolve(id);
    return getVariants(out, id.componentIndex(), id.addressIndex(), proxy);
}

uint32 LocalParameterDB::getUInt32(AddressId const& id, unsigned int x, unsigned int y, unsigned char* factor,
                                   unsigned int proxy, unsigned int* result) const {
    resolve(id);
    return getUInt32(id.componentIndex(), id.addressIndex(), x, y, factor, proxy, result);
}

int32 LocalParameterDB::getSInt32(AddressId const& id, unsigned int x, unsigned int y, unsigned char* factor,
                                  unsigned int proxy, unsigned int* result) const {
    resolve(id);
    return getSInt32(id.componentIndex(), id.addressIndex(), x, y, factor, proxy, result);
}

float LocalParameterDB::getFloat(AddressId const& id, unsigned int x, unsigned int y, unsigned char* factor,
                                 unsigned int proxy, unsigned int* result) const {
    resolve(id);
    return getFloat(id.componentIndex(), id.addressIndex(), x, y, factor, proxy, result);
}

bool LocalParameterDB::getBool(AddressId const& id, unsigned int x, unsigned int y, unsigned char* factor,
                               unsigned int proxy, unsigned int* result) const {
    resolve(id);
    return getBool(id.componentIndex(), id.addressIndex(), x, y, factor, proxy, result);
}

uint32 LocalParameterDB::getDefault(HVariant& out, AddressId const& id, unsigned int x,
                                    unsigned int y) const {
    resolve(id);
    return getDefault(out, id.componentIndex(), id.addressIndex(), x, y);
}

uint32 LocalParameterDB::getRange(HVariant& min, HVariant& max, AddressId const& id, unsigned int x,
                                  unsigned int y) const {
    resolve(id);
    return getRange(min, max, id.componentIndex(), id.addressIndex(), x, y);
}

bool LocalParameterDB::checkPosRange(AddressId const& id, unsigned int x, unsigned int y) const {
    // When the uniq id is unknown here, the indexes come out as kNone and the answer is that of
    // the null object.
    resolve(id);
    return checkPosRange(id.componentIndex(), id.addressIndex(), x, y);
}

// ---- recall

uint32 LocalParameterDB::recallComponent(uint32 c, IParameterDB const& source, ImportAttr const& attr,
                                         uint8 factor) {
    // Source and target are paired by slot number, not by uniq id, so both databases need the
    // matching component at c. No lock is taken here; the callers hold the one on the source.
    IComponent const& from = source._getComponent(c);
    IComponent& to = _getComponent(c);
    // The address count of the source sets the range. The first failure ends the loop, and
    // addresses recalled before it keep their new values.
    for (uint32 a = 0; a < from.addressNum(); ++a) {
        uint32 const r = to.recall(a, from, attr, factor);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    return PDB_OK;
}

uint32 LocalParameterDB::recall(IParameterDB const& source, ImportAttr const& attr, unsigned char factor) {
    // One lock spans all components, so the source cannot change between two of them.
    MutexReadLocker const lock(source);
    for (uint32 c = 0; c < source.componentIndexNum(); ++c) {
        uint32 const r = recallComponent(c, source, attr, factor);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    return PDB_OK;
}

uint32 LocalParameterDB::recall(unsigned int c, IParameterDB const& source, ImportAttr const& attr,
                                unsigned char factor) {
    MutexReadLocker const lock(source);
    return recallComponent(c, source, attr, factor);
}

uint32 LocalParameterDB::recall(unsigned int c, unsigned int a, IParameterDB const& source,
                                ImportAttr const& attr, unsigned char factor) {
    MutexReadLocker const lock(source);
    return _getComponent(c).recall(a, source._getComponent(c), attr, factor);
}

uint32 LocalParameterDB::recall(AddressId const& id, IParameterDB const& source, ImportAttr const& attr,
                                unsigned char factor) {
    // The indexes are found in this database but used for the source as well, so component and
    // address must sit at the same places in both. The called overload takes the lock.
    resolve(id);
    return recall(id.componentIndex(), id.addressIndex(), source, attr, factor);
}

// ---- the #CT1 image

std::list<unsigned int> LocalParameterDB::indexesOf(std::list<UniqId> const& uids) const {
    // An unknown id becomes kNone and is not dropped, so the image has one entry for each
    // requested id, in the order requested, with the null object exported in the gap.
    std::list<unsigned int> indexes;
    for (UniqId const& uid : uids) {
        indexes.push_back(getComponentIndex(uid));
    }
    return indexes;
}

std::list<unsigned int> LocalParameterDB::allIndexes() const {
    // Reads the index and not the slots, which leaves out emptied slots. The order is that of
    // m_index, not of the slot numbers.
    std::list<unsigned int> indexes;
    for (auto const& entry : m_index) {
        indexes.push_back(entry.second);
    }
    return indexes;
}

uint32 LocalParameterDB::exportBinarySize(std::list<unsigned int> const& indexes) const {
    // Header, one 4-byte offset per component, then the records: two components of 100 and 60
    // bytes need 12 + 8 + 160 = 180. The sum has 64 bits so that a larger total is noticed and
    // does not wrap to a small one.
    uint64 size = kImageHeaderSize + 4 * uint64(indexes.size());
    for (unsigned int c : indexes) {
        size += _getComponent(c).exportSize();
    }
    // Beyond 32 bits no buffer can be given: the size that no buffer reaches.
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32>(size);
}

uint32 LocalParameterDB::exportBinary(void* buffer, unsigned int size, unsigned int tag,
                                      std::list<unsigned int> const& indexes) const {
    uint32 const needed = exportBinarySize(indexes);
    // A buffer size of 0xFFFFFFFF would pass the comparison with the too-large marker, so the
    // marker is refused separately.
    if (buffer == nullptr || size < needed || needed == 0xFFFFFFFFu) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    uint8* p = static_cast<uint8*>(buffer);
    std::memcpy(p, kImageMagic, 4);
    // The tag is stored as given; importBinary does not look at it.
    putBE32(p + 4, tag);
    putBE32(p + 8, static_cast<uint32>(indexes.size()));
    // The first record starts right behind the offset table, at 20 for two components. This is a
    // multiple of four, and exportSize() has to keep it so, because importBinary rejects other
    // offsets.
    uint32 offset = kImageHeaderSize + 4 * static_cast<uint32>(indexes.size());
    uint32 k = 0;
    for (unsigned int c : indexes) {
        IComponent const& comp = _getComponent(c);
        // Offsets count from the start of the image: records of 100 and 60 bytes are entered as 20
        // and 120.
        putBE32(p + kImageHeaderSize + 4 * k, offset);
        (void)comp.exportBinary(p + offset, size - offset);
        // exportSize() must give the same number as in the size calculation above, or the records
        // would no longer fit the buffer that was checked.
        offset += comp.exportSize();
        ++k;
    }
    return PDB_OK;
}

uint32 LocalParameterDB::exportBinary(void* buffer, unsigned int size, unsigned int tag) const {
    return exportBinary(buffer, size, tag, allIndexes());
}

// The result fits a later export only as long as the components and their sizes do not change in
// between.
uint32 LocalParameterDB::exportBinarySize() const {
    return exportBinarySize(allIndexes());
}

uint32 LocalParameterDB::exportBinary(void* buffer, unsigned int size, unsigned int tag,
                                      std::list<UniqId> const& uids) const {
    return exportBinary(buffer, size, tag, indexesOf(uids));
}

uint32 LocalParameterDB::exportBinarySize(std::list<UniqId> const& uids) const {
    return exportBinarySize(indexesOf(uids));
}

// Reads the image record by record. With REBUILD the present components are dropped and the
// records create new ones; without it a record only brings values to a component whose uniq id is
// already here.
uint32 LocalParameterDB::importBinary(void const* data, unsigned int size, ImportAttr const& attr,
                                      unsigned char factor) {
    // Stands ahead of the clearing, so a null pointer or a size below the header leaves the
    // present components alone even with REBUILD.
    if (data == nullptr || size < kImageHeaderSize) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    bool const rebuild = attr.has(ImportAttr::REBUILD);
    if (rebuild) {
        (void)clear();
    }
    uint8 const* image = static_cast<uint8 const*>(data);
    if (std::memcmp(image, kImageMagic, 4) != 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_BADDATA;
    }
    uint32 const n = getBE32(image + 8);
    // Calculated in 64 bits: in 32 bits a count of 0x40000000 would make 4 * n wrap to 0 and pass.
    // After this test the whole offset table is known to lie inside the data.
    if (kImageHeaderSize + 4 * uint64(n) > size) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    // This method does the rebuilding itself, so the components get the attributes without that
    // flag.
    ImportAttr valuesOnly(attr);
    (void)valuesOnly.remove(ImportAttr::REBUILD);
    for (uint32 k = 0; k < n; ++k) {
        uint32 const offset = getBE32(image + kImageHeaderSize + 4 * k);
        // An offset below size keeps the subtraction for room from wrapping. The room may still be
        // too short for a record, which is why it is passed along to both readers.
        if (offset % 4 != 0 || offset >= size) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            return PDB_E_BADDATA;
        }
        uint8 const* record = image + offset;
        uint32 const room = size - offset;
        ComponentInfo type;
        uint32 addressCount = 0;
        // The description is read first, because its uniq id decides which component receives the
        // values.
        uint32 r = type.importBinary(record, room, addressCount);
        // A record that stands for a null object is passed over and does not end the import.
        if (r == PDB_E_NULLOBJECT) {
            continue;
        }
        if (HLIB_FAILED(r)) {
            return PDB_E_BADDATA;
        }
        // In a rebuild the component has to exist before its values can be read. A type that
        // cannot be added, such as a second record with the same uniq id, is skipped and the
        // import goes on.
        if (rebuild && HLIB_FAILED(addPrepared(type))) {
            continue;
        }
        uint32 const c = getComponentIndex(type.uniqId());
        // Without REBUILD, an image may hold components this database does not have; their records
        // are ignored.
        if (c == kNone) {
            continue;
        }
        if (m_slots[c] == nullptr) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            return PDB_E_BADDATA;
        }
        // The component gets the record from its beginning, not from behind the description read
        // above.
        r = m_slots[c]->importBinary(ParameterDBNULL::getNullObject(), c, record, room, valuesOnly, factor,
                                     0);
        if (HLIB_FAILED(r)) {
            // A rebuilt component with a failed import is taken out again, while those finished
            // from earlier records stay. Without REBUILD the component existed before and is kept.
            if (rebuild) {
                (void)removeAt(c);
            }
            return r;
        }
    }
    return PDB_OK;
}

}  // namespace PDB
