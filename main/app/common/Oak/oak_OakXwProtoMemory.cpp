#include "oak_OakXwProtoMemory.h"

#include "hlib_cfg.h"
#include "oak_OakOscAddress.h"
#include "oak_OakPDB.h"
#include "oak_OakThreadCommon.h"
#include "oak_OakValueHelpers.h"
#include "pdb_Defs.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"
#include "tms_TMSMutex.h"

#include <array>
#include <cmath>
#include <new>
#include <tuple>
#include <utility>

namespace OAK {

namespace {

constexpr char const* kFile = "main/app/common/Oak/OakXwProtoMemory";
constexpr unsigned kLineUnknownType = 1137;
constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kBadCount = 0x80000003u;
constexpr uint32 kBadArgument = 0x80000004u;
constexpr uint32 kUnknownAddress = 0x80000005u;
constexpr uint32 kReadOnly = 0x80000006u;
constexpr float kTolerance = 0.005f;

bool isResolved(PDB::AddressId const& a) {
    return static_cast<int32>(a.componentIndex()) >= 0 && static_cast<int32>(a.addressIndex()) >= 0;
}

// The map's rows by memory index, filled and emptied with it: found without a tree walk.
std::array<std::atomic<MemoryItem const*>, kMemoryIndexCount> gItemByIndex{};

// Elements of the widest memory item ("xyz", "LMH").
constexpr uint32 kMaxElements = 3;

} // namespace

// The calling thread's addresses of one parameter of one component, resolved by name the first
// time and checked against the component whenever the database's layout has changed since.
struct ResolvedParameter {
    PDB::IParameterDB const* db = nullptr;
    uint32 componentId = 0;
    uint32 index = 0xFFFFFFFFu;
    std::string name;
    // name is the row's own text, so a caller passing that text is known without comparing it.
    bool nameIsRow = false;
    // Element 0 of the written name: where the elements are written and read.
    PDB::AddressId first;
    // Each element by the row's parameter name: whose sizes bound a read. Element 0 is first itself
    // when the names agree, as they do for every caller of the table.
    std::array<PDB::AddressId, kMaxElements> element;
    bool firstIsElement0 = false;
    // How many values a linked write to first stores at most.
    size_t writable = 0;
    // The layout all ids above were last found current in (0: none), and their descriptions then.
    uint64 layout = 0;
    std::array<PDB::ParameterInfo const*, kMaxElements> infos{};
    // What a write that reads nothing needs of those descriptions, copied while the lock was held:
    // good without it for as long as the layout stays.
    std::array<uint8, kMaxElements> types{};
    std::array<uint32, kMaxElements> xSizes{};
    std::array<uint32, kMaxElements> ySizes{};
};

namespace {

// The calling thread's entry slot of a parameter of a component.
ResolvedParameter& resolvedSlot(MemoryItem const* item, uint32 componentId) {
    // A few parameters of a few components are in use at a time; a clash resolves again.
    thread_local std::array<ResolvedParameter, 32> table;
    return table[(item->index * 7u + componentId) & 31u];
}

// Whether the entry is the one of (db, component, item, name).
bool resolvedFor(ResolvedParameter const& e, PDB::IParameterDB const& db, MemoryItem const* item,
                 uint32 componentId, std::string_view name) {
    char const* const rowName = sParameterItemTable[item->index].name;
    // The table's texts are constants: the same place and length is the same text.
    bool const sameName =
        (e.nameIsRow && name.data() == rowName && name.size() == e.name.size()) || e.name == name;
    return e.db == &db && e.componentId == componentId && e.index == item->index && sameName;
}

// Appends a value of the type a storage of the type code reads as; false for a type without one.
bool appendTyped(std::vector<HVariant>& out, uint8 type) {
    switch (type) {
    case PDB::PDB_TYPE_FLOAT:
        out.emplace_back(0.0f);
        return true;
    case PDB::PDB_TYPE_SINT8:
    case PDB::PDB_TYPE_SINT16:
    case PDB::PDB_TYPE_SINT32:
        out.emplace_back(0);
        return true;
    case PDB::PDB_TYPE_UINT8:
    case PDB::PDB_TYPE_UINT16:
    case PDB::PDB_TYPE_UINT32:
    case PDB::PDB_TYPE_BOOL:
        out.emplace_back(0u);
        return true;
    case PDB::PDB_TYPE_STRING:
        out.emplace_back(std::string());
        return true;
    default:
        return false;
    }
}

// The live description of a's address when a is resolved in db and current, re-resolved by its
// name first when not; null when it does not resolve. Call under db's lock.
PDB::ParameterInfo const* currentIn(PDB::IParameterDB& db, PDB::AddressId& a) {
    if (PDB::ParameterInfo const* info = pdb_heldParamInfo(db, a)) {
        return a.isCached() && a.instanceId() == db.instanceId() ? info : nullptr;
    }
    PDB::UniqId const uid = a.uniqId();
    std::string const address = a.address();
    a = db.getAddressId(uid, address.c_str());
    return a.isCached() && a.instanceId() == db.instanceId() ? pdb_heldParamInfo(db, a) : nullptr;
}

// The entry for (db, component, item, name), its ids current; null when one does not resolve.
// infos, when given, receives the live description of every element by the row's name. Call under
// db's lock.
ResolvedParameter* resolvedParameter(PDB::ParameterDB& db, MemoryItem const* item, uint32 componentId,
                                     std::string_view name, PDB::ParameterInfo const** infos) {
    ResolvedParameter& e = resolvedSlot(item, componentId);
    char const* const rowName = sParameterItemTable[item->index].name;
    if (!resolvedFor(e, db, item, componentId, name)) {
        PDB::UniqId const uid(componentId);
        e.db = nullptr;
        e.layout = 0;
        e.name = name;
        e.nameIsRow = e.name == rowName;
        e.first = db.getAddressId(uid, getPdbAddressWithPostFix(oscToPdb(e.name), item->postFix, 0).c_str());
        for (uint32 k = 0; k < item->elements; ++k) {
            e.element[k] = db.getAddressId(uid, getPdbAddressWithPostFix(rowName, item->postFix, k).c_str());
        }
        e.firstIsElement0 = item->elements != 0 && e.element[0].address() == e.first.address();
        e.writable = pdb_writableElements(e.first);
        e.db = &db;
        e.componentId = componentId;
        e.index = item->index;
    }
    uint64 const layout = db.layoutEpoch();
    if (e.layout != layout) {
        e.layout = 0;
        PDB::ParameterInfo const* const first = currentIn(db, e.first);
        if (first == nullptr) {
            return nullptr;
        }
        bool all = true;
        for (uint32 k = 0; k < item->elements && all; ++k) {
            e.infos[k] = k == 0 && e.firstIsElement0 ? first : currentIn(db, e.element[k]);
            all = e.infos[k] != nullptr && e.element[k].componentIndex() == e.first.componentIndex();
        }
        if (!all) {
            // The write needs element 0 only; a read needs them all.
            return infos == nullptr ? &e : nullptr;
        }
        for (uint32 k = 0; k < item->elements; ++k) {
            e.types[k] = e.infos[k]->type();
            e.xSizes[k] = e.infos[k]->xSize();
            e.ySizes[k] = e.infos[k]->ySize();
        }
        e.layout = layout;
    }
    for (uint32 k = 0; infos != nullptr && k < item->elements; ++k) {
        infos[k] = e.infos[k];
    }
    return &e;
}

// Marks the calling thread as inside the fast paths, whose per-thread scratch and entries a nested
// call must leave alone.
class FastPathGuard {
public:
    FastPathGuard() : m_entered(!inside()) { inside() = true; }
    ~FastPathGuard() {
        if (m_entered) {
            inside() = false;
        }
    }
    FastPathGuard(FastPathGuard const&) = delete;
    FastPathGuard& operator=(FastPathGuard const&) = delete;
    bool entered() const { return m_entered; }

private:
    static bool& inside() {
        thread_local bool flag = false;
        return flag;
    }
    bool m_entered;
};

// A paired item's values end in its pair flag: 1 when the caller gave "Pair", else 0 (also when left out).
// False when the count fits neither form.
bool normalizePairFlag(std::vector<HVariant>& values, size_t elements) {
    if (values.size() == elements) {
        values.emplace_back(0);
    } else if (values.size() == elements + 1) {
        bool const pair = values.back() == "Pair";
        values.back() = HVariant(pair ? 1u : 0u);
    } else {
        return false;
    }
    return true;
}

} // namespace

MemoryItemMap g_MemoryItemMap;

OakXwProtoMemory* OakXwProtoMemory::getInstance() {
    static OakXwProtoMemory instance;
    return &instance;
}

uint32 OakXwProtoMemory::initialize() {
    std::lock_guard<std::mutex> const guard(m_lifecycle);
    if (m_mutex.load(std::memory_order_relaxed) != nullptr) {
        return 0;
    }
    TMS::TMSMutex* mutex = new (std::nothrow) TMS::TMSMutex("ProtoMemory");
    if (mutex == nullptr || !mutex->isValid()) {
        delete mutex;
        return kFail;
    }
    (void)createMap();
    // Published last: a thread that sees the mutex sees the whole map.
    m_mutex.store(mutex, std::memory_order_release);
    return 0;
}

uint32 OakXwProtoMemory::createMap() {
    g_MemoryItemMap.clear();
    for (auto& slot : gItemByIndex) {
        slot.store(nullptr, std::memory_order_relaxed);
    }
    for (uint32 i = 0; i < kMemoryIndexCount; ++i) {
        MemoryItem const& row = sMemoryItemTable[i];
        bool const added = g_MemoryItemMap.emplace(static_cast<MemoryIndex>(row.index), &row).second;
        if (added && row.index < kMemoryIndexCount) {
            gItemByIndex[row.index].store(&row, std::memory_order_release);
        }
    }
    return 0;
}

uint32 OakXwProtoMemory::finalize() {
    std::lock_guard<std::mutex> const guard(m_lifecycle);
    g_MemoryItemMap.clear();
    for (auto& slot : gItemByIndex) {
        slot.store(nullptr, std::memory_order_relaxed);
    }
    delete m_mutex.exchange(nullptr, std::memory_order_acq_rel);
    return 0;
}

MemoryItem const* OakXwProtoMemory::findItem(MemoryIndex i) {
    // Rows with an index past the table name no parameter, so the table holds every other row.
    uint32 const key = static_cast<uint32>(i);
    MemoryItem const* item =
        key < kMemoryIndexCount ? gItemByIndex[key].load(std::memory_order_acquire) : nullptr;
    // The placeholder row between the discovery and target-device rows names no parameter.
    if (item == nullptr || item->index >= kMemoryIndexCount || sParameterItemTable[item->index].name[0] == '\0') {
        return nullptr;
    }
    return item;
}

PDB::AddressId& OakXwProtoMemory::resolvedAddress(PDB::IParameterDB& db, MemoryItem const* item,
                                                  uint32 componentId, unsigned long element) {
    // Per thread: an AddressId fills its cache through const calls and is never shared.
    struct Key {
        PDB::IParameterDB const* db;
        uint32 componentId;
        uint32 index;
        unsigned long element;
        bool operator<(Key const& o) const {
            return std::tie(db, componentId, index, element) < std::tie(o.db, o.componentId, o.index, o.element);
        }
    };
    // Ids come from outside: the table is emptied rather than let grow without bound.
    constexpr size_t kMaxEntries = 4096;
    thread_local std::map<Key, PDB::AddressId> cache;
    Key const key{&db, componentId, static_cast<uint32>(item->index), element};
    auto it = cache.find(key);
    if (it != cache.end()) {
        return it->second;
    }
    std::string const address =
        getPdbAddressWithPostFix(sParameterItemTable[item->index].name, item->postFix, element);
    PDB::AddressId resolved = db.getAddressId(PDB::UniqId(componentId), address.c_str());
    if (cache.size() >= kMaxEntries) {
        cache.clear();
    }
    return cache.emplace(key, std::move(resolved)).first->second;
}

uint32 OakXwProtoMemory::isValidComponentID(uint32 componentId) {
    return OAK::isValidComponentID(componentId);
}

std::string OakXwProtoMemory::getParameterPostFixByMemoryIndex(MemoryIndex i) const {
    MemoryItem const* item = findItem(i);
    return item != nullptr ? std::string(item->postFix) : std::string();
}

MemoryAttribute OakXwProtoMemory::getMemoryAttribute(MemoryIndex i, uint32 componentId,
                                                     unsigned long element) const {
    MemoryAttribute attr;
    MemoryItem const* item = findItem(i);
    if (item == nullptr || element >= item->elements) {
        return attr;
    }
    PDB::IParameterDB& db = getOakPDB();
    // Held while the description is read: a component resized or removed by another thread would
    // otherwise free it under the reader.
    PDB::MutexReadLocker const hold(db);
    PDB::AddressId& a = resolvedAddress(db, item, componentId, element);
    // The plain database's description is read in the slot under the hold already taken.
    PDB::ParameterInfo const* found =
        hold.isLocked() && pdb_isPlainDatabase(db) ? pdb_heldParamInfo(db, a) : pdb_currentParamInfo(db, a);
    if (found == nullptr) {
        std::string const address = a.address();
        a = db.getAddressId(PDB::UniqId(componentId), address.c_str());
        if (!isResolved(a)) {
            return attr;
        }
        found = &db.paramInfo(a.componentIndex(), a.addressIndex());
    }
    PDB::ParameterInfo const& info = *found;
    attr.elements = item->elements;
    attr.numX = info.xSize();
    attr.numY = info.ySize();
    attr.valueType = toOAKValueType(info.type());
    attr.min = info.minValue().toInt32();
    attr.max = info.maxValue().toInt32();
    attr.scaling = info.scaling();
    attr.oscReadOnly = item->oscReadOnly;
    attr.minValue = info.minValue().toDouble();
    attr.maxValue = info.maxValue().toDouble();
    return attr;
}

uint32 OakXwProtoMemory::isValidXYRange(MemoryIndex i, uint32 componentId, uint32 x, uint32 y) {
    MemoryAttribute const attr = getMemoryAttribute(i, componentId, 0);
    return x < attr.numX && y < attr.numY ? 0 : kUnknownAddress;
}

namespace {

// The scratch lists of the held write, kept by the thread.
struct HeldScratch {
    std::vector<HVariant> copy;
    std::vector<HVariant> stored;
};
HeldScratch& heldScratch() {
    thread_local HeldScratch scratch;
    return scratch;
}

} // namespace

int OakXwProtoMemory::prepareHeld(uint32& result, std::vector<HVariant>& copy, MemoryItem const* item,
                                  std::vector<HVariant> const& values, IExpression const* expression) {
    if (item->elements > kMaxElements) {
        return -1;
    }
    if (expression != nullptr) {
        if (values.size() < item->elements) {
            result = kBadCount;
            return 1;
        }
        copy.assign(values.begin(), values.begin() + item->elements);
        uint32 const r = expression->toInt(copy);
        if (HLIB_FAILED(r)) {
            result = r;
            return 1;
        }
        copy.insert(copy.end(), values.begin() + item->elements, values.end());
    } else {
        copy.assign(values.begin(), values.end());
    }
    if (item->oscReadOnly != 0 && !OakThreadCommon::getInstance()->HOSCWritable()) {
        result = kReadOnly;
        return 1;
    }
    (void)round_n_forHVariantList(copy);
    size_t count = item->elements;
    if (item->hasPairFlag != 0) {
        if (!normalizePairFlag(copy, item->elements)) {
            result = kBadArgument;
            return 1;
        }
        ++count;
    }
    return copy.size() == count ? 0 : -1;
}

uint32 OakXwProtoMemory::writeHeld(PDB::ParameterDB& db, ResolvedParameter& e, uint8 factor, MemoryItem const* item,
                                   uint32 componentId, std::string_view name, uint32 x, uint32 y,
                                   std::vector<HVariant> const& copy, std::vector<HVariant> const& values,
                                   IExpression const* expression) {
    uint64 const layout = db.layoutEpoch();
    // Whatever the write answers, the read-back decides.
    (void)pdb_setParamWithLinkHeld(db, e.first, x, y, copy, factor, e.writable);
    // A link set may have changed the layout.
    if (db.layoutEpoch() != layout && currentIn(db, e.first) == nullptr) {
        (void)db.writeUnlock();
        return validateValues(static_cast<MemoryIndex>(item->index), componentId, std::string(name), x, y, values,
                              expression);
    }
    std::vector<HVariant>& stored = heldScratch().stored;
    stored.clear();
    PDB::IComponent const& component = db._getComponent(e.first.componentIndex());
    uint32 const first = e.first.addressIndex();
    for (uint32 k = 0; k < item->elements; ++k) {
        stored.emplace_back();
        if (HLIB_FAILED(component.getVariant(stored.back(), first + k, x, y, nullptr, 0))) {
            stored.pop_back();
            (void)db.writeUnlock();
            return 1;
        }
    }
    (void)db.writeUnlock();
    return compareStored(stored, values, expression);
}

bool OakXwProtoMemory::setValuesHeld(uint32& result, uint8 factor, MemoryItem const* item, uint32 componentId,
                                     std::string_view name, uint32 x, uint32 y,
                                     std::vector<HVariant> const& values, IExpression const* expression) {
    // The same steps as below, on scratch lists kept by the thread, with the write and its read-back
    // under one hold of the database's write lock and the component called directly. Anything out
    // of the ordinary is left to the steps below.
    std::vector<HVariant>& copy = heldScratch().copy;
    int const prepared = prepareHeld(result, copy, item, values, expression);
    if (prepared != 0) {
        return prepared > 0;
    }
    PDB::IParameterDB& any = getOakPDB();
    if (!pdb_isPlainDatabase(any)) {
        return false;
    }
    auto& db = static_cast<PDB::ParameterDB&>(any);
    if (HLIB_FAILED(db.writeLock())) {
        return false;
    }
    ResolvedParameter* e = resolvedParameter(db, item, componentId, name, nullptr);
    if (e == nullptr) {
        (void)db.writeUnlock();
        return false;
    }
    result = writeHeld(db, *e, factor, item, componentId, name, x, y, copy, values, expression);
    return true;
}

bool OakXwProtoMemory::setValuesFilled(uint32& result, bool& refused, std::vector<HVariant>& values, uint8 factor,
                                       MemoryIndex i, uint32 componentId, std::string_view name, uint32 x, uint32 y,
                                       uint32 first, uint32 count, IExpression const* expression,
                                       ElementFill const& fill) {
    refused = false;
    MemoryItem const* item = findItem(i);
    if (item == nullptr || m_mutex.load(std::memory_order_acquire) == nullptr || item->elements > kMaxElements) {
        return false;
    }
    PDB::IParameterDB& any = getOakPDB();
    FastPathGuard const guard;
    if (!guard.entered() || !pdb_isPlainDatabase(any)) {
        return false;
    }
    auto& db = static_cast<PDB::ParameterDB&>(any);
    if (HLIB_FAILED(db.writeLock())) {
        return false;
    }
    // What getValuesForWrite would give, read under the write's own hold: the kept elements read,
    // the replaced ones in their stored type. Everything the separate steps would answer otherwise
    // (an element that does not resolve, a position outside one, a failed read) is left to them.
    ResolvedParameter* e = resolvedParameter(db, item, componentId, name, nullptr);
    bool whole = e != nullptr && e->layout != 0;
    size_t const from = values.size();
    if (whole) {
        PDB::IComponent const& component = db._getComponent(e->first.componentIndex());
        uint32 const at = e->first.addressIndex();
        for (uint32 k = 0; k < item->elements && whole; ++k) {
            if (x >= e->xSizes[k] || y >= e->ySizes[k]) {
                whole = false;
            } else if (k >= first && k - first < count) {
                whole = appendTyped(values, e->types[k]);
            } else {
                values.emplace_back();
                whole = !HLIB_FAILED(component.getVariant(values.back(), at + k, x, y, nullptr, 0));
            }
        }
    }
    if (!whole) {
        values.resize(from);
        (void)db.writeUnlock();
        return false;
    }
    uint32 const filled = fill.call(fill.context, values, toOAKValueType(e->types[0]));
    if (filled != 0) {
        (void)db.writeUnlock();
        result = filled;
        refused = true;
        return true;
    }
    std::vector<HVariant>& copy = heldScratch().copy;
    int const prepared = prepareHeld(result, copy, item, values, expression);
    if (prepared != 0) {
        (void)db.writeUnlock();
        if (prepared < 0) {
            // Nested: the guard above sends it the general way.
            result = setValues(factor, i, componentId, name, x, y, values, expression);
        }
        return true;
    }
    result = writeHeld(db, *e, factor, item, componentId, name, x, y, copy, values, expression);
    return true;
}

uint32 OakXwProtoMemory::setValues(uint8 factor, MemoryIndex i, uint32 componentId, std::string const& name,
                                   uint32 x, uint32 y, std::vector<HVariant> const& values,
                                   IExpression const* expression) {
    return setValues(factor, i, componentId, std::string_view(name), x, y, values, expression);
}

uint32 OakXwProtoMemory::setValues(uint8 factor, MemoryIndex i, uint32 componentId, std::string_view name, uint32 x,
                                   uint32 y, std::vector<HVariant> const& values, IExpression const* expression) {
    if (MemoryItem const* item = findItem(i)) {
        FastPathGuard const guard;
        uint32 result = 0;
        if (guard.entered() && setValuesHeld(result, factor, item, componentId, name, x, y, values, expression)) {
            return result;
        }
    }
    std::vector<HVariant> converted;
    if (expression != nullptr) {
        MemoryItem const* item = findItem(i);
        if (item == nullptr) {
            return kUnknownAddress;
        }
        if (values.size() < item->elements) {
            return kBadCount;
        }
        converted.assign(values.begin(), values.begin() + item->elements);
        uint32 const r = expression->toInt(converted);
        if (HLIB_FAILED(r)) {
            return r;
        }
        // A trailing pair flag stays as given.
        converted.insert(converted.end(), values.begin() + item->elements, values.end());
    }
    std::string const text(name);
    uint32 const r =
        setValuesInternal(factor, i, componentId, text, x, y, expression != nullptr ? converted : values);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return validateValues(i, componentId, text, x, y, values, expression);
}

uint32 OakXwProtoMemory::setValuesInternal(uint8 factor, MemoryIndex i, uint32 componentId,
                                           std::string const& name, uint32 x, uint32 y,
                                           std::vector<HVariant> const& values) {
    MemoryItem const* item = findItem(i);
    if (item == nullptr) {
        return kUnknownAddress;
    }
    if (item->oscReadOnly != 0 && !OakThreadCommon::getInstance()->HOSCWritable()) {
        return kReadOnly;
    }
    std::vector<HVariant> copy = values;
    (void)round_n_forHVariantList(copy);
    std::string const address = oscToPdb(name);
    uint32 count = item->elements;
    if (item->hasPairFlag != 0) {
        if (!normalizePairFlag(copy, item->elements)) {
            return kBadArgument;
        }
        ++count;
    }
    uint32 const r = pdb_setParams(componentId, address.c_str(), item->postFix, count, x, y, copy, factor);
    return HLIB_FAILED(r) ? 1 : 0;
}

uint32 OakXwProtoMemory::validateValues(MemoryIndex i, uint32 componentId, std::string const& name, uint32 x,
                                        uint32 y, std::vector<HVariant> const& expected,
                                        IExpression const* expression) {
    MemoryItem const* item = findItem(i);
    if (item == nullptr) {
        return kUnknownAddress;
    }
    std::vector<HVariant> stored;
    if (HLIB_FAILED(pdb_getParams(componentId, oscToPdb(name).c_str(), item->postFix, item->elements, x, y,
                                  stored))) {
        return 1;
    }
    return compareStored(stored, expected, expression);
}

uint32 OakXwProtoMemory::compareStored(std::vector<HVariant>& stored, std::vector<HVariant> const& expected,
                                       IExpression const* expression) {
    if (expression != nullptr && HLIB_FAILED(expression->toFloat(stored))) {
        return 1;
    }
    if (expected.size() < stored.size()) {
        return 1;
    }
    for (size_t k = 0; k < stored.size(); ++k) {
        // Compared as written: a float rounded to the step the write stored it at.
        HVariant const& e = expected[k];
        bool const same = e.getType() == HVariant::FLT
                              ? isSame(HVariant(round_n(e.toFloat())), stored[k], kTolerance)
                              : isSame(e, stored[k], kTolerance);
        if (!same) {
            return 1;
        }
    }
    return 0;
}

bool OakXwProtoMemory::getValuesHeld(uint32& result, std::vector<HVariant>& out, MemoryItem const* item,
                                     uint32 componentId, std::string_view name, uint32 x, uint32 y, uint32 typedFirst,
                                     uint32 typedCount) {
    // The steps below under one hold of the read lock, the component called directly.
    if (item->elements > kMaxElements) {
        return false;
    }
    PDB::IParameterDB& any = getOakPDB();
    if (!pdb_isPlainDatabase(any)) {
        return false;
    }
    auto& db = static_cast<PDB::ParameterDB&>(any);
    PDB::MutexReadLocker const hold(db);
    if (!hold.isLocked()) {
        return false;
    }
    PDB::ParameterInfo const* infos[kMaxElements] = {};
    ResolvedParameter* e = resolvedParameter(db, item, componentId, name, infos);
    if (e == nullptr) {
        return false;
    }
    for (uint32 k = 0; k < item->elements; ++k) {
        if (x >= infos[k]->xSize() || y >= infos[k]->ySize()) {
            result = kBadArgument;
            return true;
        }
    }
    PDB::IComponent const& component = db._getComponent(e->first.componentIndex());
    uint32 const first = e->first.addressIndex();
    size_t const from = out.size();
    result = 0;
    for (uint32 k = 0; k < item->elements; ++k) {
        if (k >= typedFirst && k - typedFirst < typedCount) {
            if (!appendTyped(out, infos[k]->type())) {
                out.resize(from);
                return false;
            }
            continue;
        }
        out.emplace_back();
        uint32 const r = component.getVariant(out.back(), first + k, x, y, nullptr, 0);
        if (HLIB_FAILED(r)) {
            out.pop_back();
            result = r;
            break;
        }
    }
    return true;
}

uint32 OakXwProtoMemory::getValues(std::vector<HVariant>& out, uint8 factor, MemoryIndex i, uint32 componentId,
                                   std::string const& name, uint32 x, uint32 y) const {
    return getValues(out, factor, i, componentId, std::string_view(name), x, y);
}

uint32 OakXwProtoMemory::getValues(std::vector<HVariant>& out, uint8, MemoryIndex i, uint32 componentId,
                                   std::string_view name, uint32 x, uint32 y) const {
    MemoryItem const* item = findItem(i);
    if (item == nullptr) {
        return kUnknownAddress;
    }
    if (TMS::TMSMutex const* mutex = m_mutex.load(std::memory_order_acquire)) {
        // Locked before the database, as below. A read outside the parameter is refused under the
        // lock here but before it below, the same answer either way.
        TMS::TMSScopedLock const lock(mutex);
        FastPathGuard const guard;
        uint32 result = 0;
        if (guard.entered() && getValuesHeld(result, out, item, componentId, name, x, y)) {
            return result;
        }
    }
    for (uint32 e = 0; e < item->elements; ++e) {
        MemoryAttribute const attr = getMemoryAttribute(i, componentId, e);
        if (x >= attr.numX || y >= attr.numY) {
            return kBadArgument;
        }
    }
    TMS::TMSScopedLock const lock(m_mutex.load(std::memory_order_acquire));
    uint32 const r =
        pdb_getParams(componentId, oscToPdb(std::string(name)).c_str(), item->postFix, item->elements, x, y, out);
    return HLIB_FAILED(r) ? r : 0;
}

bool OakXwProtoMemory::typesForWrite(std::vector<HVariant>& out, MemoryItem const* item, uint32 componentId,
                                     std::string_view name, uint32 x, uint32 y) {
    PDB::IParameterDB& any = getOakPDB();
    if (!pdb_isPlainDatabase(any)) {
        return false;
    }
    auto const& db = static_cast<PDB::ParameterDB const&>(any);
    ResolvedParameter const& e = resolvedSlot(item, componentId);
    // Only the entry's own copies are read: a layout that changes after this look is the write's
    // to meet, as it would meet one that changed after a read.
    if (e.layout == 0 || e.layout != db.layoutEpoch() || !resolvedFor(e, db, item, componentId, name) ||
        item->elements > kMaxElements) {
        return false;
    }
    size_t const from = out.size();
    for (uint32 k = 0; k < item->elements; ++k) {
        if (x >= e.xSizes[k] || y >= e.ySizes[k] || !appendTyped(out, e.types[k])) {
            out.resize(from);
            return false;
        }
    }
    return true;
}

bool OakXwProtoMemory::getValuesForWrite(std::vector<HVariant>& out, MemoryIndex i, uint32 componentId,
                                         std::string_view name, uint32 x, uint32 y, uint32 first,
                                         uint32 count) const {
    MemoryItem const* item = findItem(i);
    TMS::TMSMutex const* mutex = m_mutex.load(std::memory_order_acquire);
    if (item == nullptr || mutex == nullptr) {
        return false;
    }
    // A write of every element reads nothing: the types it needs were copied when last resolved.
    if (first == 0 && count >= item->elements && typesForWrite(out, item, componentId, name, x, y)) {
        return true;
    }
    // Locked as getValues locks. Only a whole answer is taken: anything else is getValues's to give.
    TMS::TMSScopedLock const lock(mutex);
    FastPathGuard const guard;
    size_t const from = out.size();
    uint32 result = 0;
    if (guard.entered() && getValuesHeld(result, out, item, componentId, name, x, y, first, count) && result == 0) {
        return true;
    }
    out.resize(from);
    return false;
}

uint32 OakXwProtoMemory::showAllValues(char const*) {
    return kFail;
}
uint32 OakXwProtoMemory::setAllValues(CATEGORY_OF_SetType, uint8) {
    return kFail;
}
uint32 OakXwProtoMemory::setValuesFromPDB(uint8, MemoryIndex, std::string const&, uint32, uint32,
                                          std::vector<HVariant> const&) {
    return 0;
}
uint32 OakXwProtoMemory::updateMemory(uint8, std::string const&, int) {
    return 0;
}
void OakXwProtoMemory::setParametersInitialize(unsigned long) {}
uint32 OakXwProtoMemory::restorePluginFromMemory() {
    return 0;
}
uint32 OakXwProtoMemory::restoreMemoryFromPlugin() {
    return kFail;
}
uint32 OakXwProtoMemory::setSystemName(std::string const&) {
    return kFail;
}
uint32 OakXwProtoMemory::setOBANum(uint32) {
    return kFail;
}

float round_n(float v) {
    return std::round(v * 200.0f) / 200.0f;
}

uint32 round_n_forHVariantList(std::vector<HVariant>& values) {
    for (HVariant& v : values) {
        if (v.getType() == HVariant::FLT) {
            v = round_n(v.toFloat());
        }
    }
    return 0;
}

uint32 toOAKValueType(uint8 typeCode) {
    switch (typeCode >> 4) {
    case PDB::PDB_KIND_SINT:
    case PDB::PDB_KIND_UINT:
    case PDB::PDB_KIND_BOOL:
        return kValueInteger;
    case PDB::PDB_KIND_FLOAT:
        return kValueFloat;
    case PDB::PDB_KIND_STRING:
        return kValueText;
    default:
        hlib_cfg_dbgbrk(kFile, kLineUnknownType);
        return kValueInteger;
    }
}

uint32 nameToOBANum(std::string const& name) {
    std::string::size_type const i = name.find('i');
    if (i == std::string::npos) {
        return 0;
    }
    std::string::size_type const x = name.find('X', i);
    if (x == std::string::npos) {
        return 0;
    }
    uint64 n = 0;
    for (std::string::size_type k = i + 1; k < x && name[k] >= '0' && name[k] <= '9'; ++k) {
        n = n * 10 + static_cast<uint64>(name[k] - '0');
        if (n > 0xFFFFFFFFu) {
            n = 0xFFFFFFFFu;
        }
    }
    return static_cast<uint32>(n);
}

} // namespace OAK
