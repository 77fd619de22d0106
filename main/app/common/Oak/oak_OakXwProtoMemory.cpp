#include "oak_OakXwProtoMemory.h"

#include "hlib_cfg.h"
#include "oak_OakOscAddress.h"
#include "oak_OakPDB.h"
#include "oak_OakThreadCommon.h"
#include "oak_OakValueHelpers.h"
#include "pdb_Defs.h"
#include "pdb_Mutex.h"
#include "tms_TMSMutex.h"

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
    for (uint32 i = 0; i < kMemoryIndexCount; ++i) {
        MemoryItem const& row = sMemoryItemTable[i];
        (void)g_MemoryItemMap.emplace(static_cast<MemoryIndex>(row.index), &row);
    }
    return 0;
}

uint32 OakXwProtoMemory::finalize() {
    std::lock_guard<std::mutex> const guard(m_lifecycle);
    g_MemoryItemMap.clear();
    delete m_mutex.exchange(nullptr, std::memory_order_acq_rel);
    return 0;
}

MemoryItem const* OakXwProtoMemory::findItem(MemoryIndex i) {
    auto const it = g_MemoryItemMap.find(i);
    if (it == g_MemoryItemMap.end()) {
        return nullptr;
    }
    // The placeholder row between the discovery and target-device rows names no parameter.
    MemoryItem const* item = it->second;
    if (item->index >= kMemoryIndexCount || sParameterItemTable[item->index].name[0] == '\0') {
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
    PDB::ParameterInfo const* found = pdb_currentParamInfo(db, a);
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

uint32 OakXwProtoMemory::setValues(uint8 factor, MemoryIndex i, uint32 componentId, std::string const& name,
                                   uint32 x, uint32 y, std::vector<HVariant> const& values,
                                   IExpression const* expression) {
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
    uint32 const r =
        setValuesInternal(factor, i, componentId, name, x, y, expression != nullptr ? converted : values);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return validateValues(i, componentId, name, x, y, values, expression);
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
        if (copy.size() == item->elements) {
            copy.emplace_back(0);
        } else if (copy.size() == item->elements + 1) {
            bool const pair = copy.back() == "Pair";
            copy.back() = HVariant(pair ? 1u : 0u);
        } else {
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

uint32 OakXwProtoMemory::getValues(std::vector<HVariant>& out, uint8, MemoryIndex i, uint32 componentId,
                                   std::string const& name, uint32 x, uint32 y) const {
    MemoryItem const* item = findItem(i);
    if (item == nullptr) {
        return kUnknownAddress;
    }
    for (uint32 e = 0; e < item->elements; ++e) {
        MemoryAttribute const attr = getMemoryAttribute(i, componentId, e);
        if (x >= attr.numX || y >= attr.numY) {
            return kBadArgument;
        }
    }
    TMS::TMSScopedLock const lock(m_mutex.load(std::memory_order_acquire));
    uint32 const r =
        pdb_getParams(componentId, oscToPdb(name).c_str(), item->postFix, item->elements, x, y, out);
    return HLIB_FAILED(r) ? r : 0;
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
