#include "oak_OakPDB.h"

#include "fsw.h"
#include "fsw_atomic.h"
#include "hlib_cfg.h"
#include "oak_OakXwPresetPEQ.h"
#include "oak_PDBLink.h"
#include "pdb_Component.h"
#include "pdb_Defs.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"
#include "pdb_ParameterDBCollection.h"

#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <memory>
#include <new>
#include <string_view>
#include <typeinfo>

namespace OAK {

namespace {

constexpr const char* kFile = "main/app/common/Oak/OakPDB";
constexpr unsigned kLineBadComponent = 452;
constexpr unsigned kLineBadAddress = 456;
constexpr uint32 kComponentDB = 10;
constexpr uint32 kSnapshotInfoDB = 8;
constexpr uint32 kFail = 0x80000000u;

// Written once at start by the operations facade, read without a lock afterwards.
PDBLinkRegistry* gl_pdbLink = nullptr;

uint32 successOrFailure(uint32 r) { return HLIB_FAILED(r) ? r : 0; }

bool isTextType(uint8 type) { return (type >> 4) == PDB::PDB_KIND_STRING; }

// Elements a write to a may set: the post-fix length of an element address, else 1.
size_t elementsOf(PDB::AddressId const& a) {
    unsigned long argNo = 0;
    unsigned long argNum = 0;
    return getArgNoFromPdbAddressWithPostFix(a.address(), argNo, argNum) == 1 ? argNum : 1;
}

}  // namespace

PDB::IParameterDB& getOakPDB() { return PDB::gPDBCollection[kComponentDB]; }

PDB::IParameterDB& getSnapshotInfoPDB() { return PDB::gPDBCollection[kSnapshotInfoDB]; }

uint32 pdb_lock() { return getOakPDB().writeLock(); }

uint32 pdb_unlock() { return getOakPDB().writeUnlock(); }

uint32 isValidComponentID(uint32 componentId) {
    return getOakPDB().getComponentIndex(PDB::UniqId(componentId)) != 0xFFFFFFFFu ? 0 : kFail;
}

uint32 pdb_addressCheck(PDB::AddressId const& a) {
    if (static_cast<int32>(a.componentIndex()) < 0) {
        hlib_cfg_dbgbrk(kFile, kLineBadComponent);
        return kFail;
    }
    if (static_cast<int32>(a.addressIndex()) < 0) {
        hlib_cfg_dbgbrk(kFile, kLineBadAddress);
        return kFail;
    }
    return 0;
}

uint32 pdb_setLink(PDBLinkRegistry* registry) {
    gl_pdbLink = registry;
    return 0;
}

std::string getPdbAddressWithPostFix(std::string const& name, char const* postFix, unsigned long e) {
    if (postFix == nullptr || postFix[0] == '\0') {
        return name;
    }
    size_t const length = std::strlen(postFix);
    if (e >= length) {
        return std::string();
    }
    return name + "@" + postFix + "@" + postFix[e];
}

uint32 getArgNoFromPdbAddressWithPostFix(std::string const& address, unsigned long& argNo, unsigned long& argNum) {
    size_t const first = address.find('@');
    if (first == std::string::npos) {
        argNo = 0;
        argNum = 0;
        return 0;
    }
    size_t const second = address.find('@', first + 1);
    if (second == std::string::npos || second + 1 >= address.size()) {
        return kFail;
    }
    std::string_view const postFix = std::string_view(address).substr(first + 1, second - first - 1);
    size_t const position = postFix.find(address[second + 1]);
    if (position == std::string::npos) {
        return kFail;
    }
    argNo = position;
    argNum = postFix.size();
    return 1;
}

uint32 isAtomicParameter(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex, bool& isAtomic,
                         uint32& argNo, uint32& argNum) {
    unsigned long no = 0;
    unsigned long num = 0;
    uint32 r = 0;
    {
        // The name read in place under the lock: no address object (and its checksum) per write.
        PDB::MutexReadLocker const hold(db);
        r = getArgNoFromPdbAddressWithPostFix(db.paramInfo(componentIndex, addressIndex).name(), no, num);
    }
    if (HLIB_FAILED(r)) {
        return r;
    }
    if (r == 1) {
        isAtomic = true;
        argNo = static_cast<uint32>(no);
        argNum = static_cast<uint32>(num);
    } else {
        isAtomic = false;
    }
    return 0;
}

uint32 getFirstAddressIndexOfAtomicParameter(uint32, uint32 addressIndex, uint32 argNo) {
    return addressIndex - argNo;
}

uint32 getAddressIndexOfAtomicParameter(uint32, uint32 firstAddressIndex, uint32 argNo) {
    return firstAddressIndex + argNo;
}

namespace {

// db as the plain database when it is one, else null.
PDB::ParameterDB* plainOf(PDB::IParameterDB* db) {
    return pdb_isPlainDatabase(*db) ? static_cast<PDB::ParameterDB*>(db) : nullptr;
}

// The linked write over values[0..n) with db's write lock held; plain is plainOf(db); list is the
// same values as a list when the caller has one, so that a single value needs none unless a link
// set is offered it. elements is pdb_writableElements(a) when the caller has it at hand, else 0.
uint32 linkedWriteHeld(PDB::IParameterDB* db, PDB::ParameterDB* plain, PDB::AddressId const& a, uint32 x, uint32 y,
                       HVariant const* values, size_t n, std::vector<HVariant> const* list, uint8 factor,
                       size_t elements = 0) {
    uint32 r = 0;
    if (!gl_pdbLink->empty()) {
        auto const link = gl_pdbLink->find(a.uniqId().value());
        if (link != gl_pdbLink->end() && link->second != nullptr) {
            r = list != nullptr ? link->second->linkPrm(a, x, y, *list, factor)
                                : link->second->linkPrm(a, x, y, std::vector<HVariant>(values, values + n), factor);
        }
    }
    if (HLIB_FAILED(r) || (r & 1u) != 0) {
        return r;
    }

    uint32 const c = a.componentIndex();
    uint32 const first = a.addressIndex();
    // The database's own calls would only take the held lock again; the plain one's component and
    // arrays are reached without them.
    bool const direct = plain != nullptr;
    PDB::Component* const held = direct ? plain->heldComponent(c) : nullptr;
    if (n == 1 && held != nullptr) {
        // A single value that is not for a text goes straight to its array.
        PDB::ParameterArray* const array = held->liveArray(first);
        if (array != nullptr && !isTextType(array->paramInfo().type())) {
            return r | held->setVariantOf(*array, x, y, values[0], factor);
        }
    }
    size_t const count = n <= 1 ? n : std::min(n, elements != 0 ? elements : elementsOf(a));
    PDB::IComponent& component = direct ? plain->PDB::ParameterDB::_getComponent(c) : db->_getComponent(c);
    for (size_t i = 0; i < count; ++i) {
        PDB::ParameterArray const* const live = held != nullptr ? held->liveArray(first) : nullptr;
        PDB::ParameterInfo const& info =
            live != nullptr ? live->paramInfo() : direct ? component.paramInfo(first) : db->paramInfo(c, first);
        uint32 const element = first + static_cast<uint32>(i);
        if (!isTextType(info.type())) {
            r |= direct ? component.setVariant(element, x, y, values[i], factor)
                        : db->setVariant(c, element, x, y, values[i], factor);
            continue;
        }
        if (values[i].getType() != HVariant::STR) {
            continue;
        }
        HVariant const text(truncateUTF8(values[i].toStdString(), info.itemSize()));
        r |= direct ? component.setVariant(element, x, y, text, factor)
                    : db->setVariant(c, element, x, y, text, factor);
    }
    return r;
}

uint32 linkedWrite(PDB::IParameterDB* db, PDB::AddressId const& a, uint32 x, uint32 y, HVariant const* values,
                   size_t n, std::vector<HVariant> const* list, uint8 factor) {
    if (db == nullptr || gl_pdbLink == nullptr) {
        return kFail;
    }
    // The plain database's lock is taken without its virtual calls.
    PDB::ParameterDB* const plain = plainOf(db);
    uint32 const r = plain != nullptr ? plain->PDB::ParameterDB::writeLock() : db->writeLock();
    if (HLIB_FAILED(r)) {
        return r;  // not held: nothing to release
    }
    uint32 const written = linkedWriteHeld(db, plain, a, x, y, values, n, list, factor);
    return successOrFailure(written | (plain != nullptr ? plain->PDB::ParameterDB::writeUnlock() : db->writeUnlock()));
}

// The live description of id's address when id still leads to it: the component in its slot has
// the same uid and generation, and the name at its index is the address (a component of another
// type added back under the same uid); null otherwise. Call under db's lock; good while it is held.
PDB::ParameterInfo const* heldParamInfo(PDB::IParameterDB const& db, PDB::AddressId const& id) {
    if (static_cast<int32>(id.componentIndex()) < 0 || static_cast<int32>(id.addressIndex()) < 0) {
        return nullptr;
    }
    PDB::IComponent const& component = db._getComponent(id.componentIndex());
    PDB::ComponentInfo const& type = component.componentInfo();
    if (!(type.uniqId() == id.uniqId()) || type.generation() != id.generation()) {
        return nullptr;
    }
    PDB::ParameterInfo const& info = component.paramInfo(id.addressIndex());
    return info.isValid() && info.name() == id.address() ? &info : nullptr;
}

// text is the NUL-terminated name: read no further than the first difference or its terminator.
bool sameText(char const* text, std::string const& name) {
    char const* n = name.c_str();
    for (size_t i = 0, end = name.size(); i <= end; ++i) {
        if (text[i] != n[i]) {
            return false;
        }
    }
    return true;
}

// One thread's resolved address: the id, and the database's layout when it was last found good
// (0 for none).
struct CachedAddress {
    PDB::AddressId id;
    uint64 layout;
};

// The calling thread's table of resolved addresses per database and component id; entries are
// never erased, so a reference stays valid through nested writes on the thread.
std::map<std::string, CachedAddress, std::less<>>& addressTable(PDB::IParameterDB const& db, uint32 componentId,
                                                                 size_t*& entries) {
    using Key = std::pair<PDB::IParameterDB const*, uint32>;
    thread_local std::map<Key, std::map<std::string, CachedAddress, std::less<>>> cache;
    thread_local size_t count = 0;
    entries = &count;
    return cache[Key(&db, componentId)];
}

// The calling thread's id of address in the component: resolved by name once, then checked
// against the component in its slot (uid, generation and the name at the index) whenever the
// database's layout has changed since the last check; null once the table is full. layout is
// pdb_layoutEpoch(db). Call with the database's lock held.
PDB::AddressId* cachedAddressId(PDB::IParameterDB& db, uint32 componentId, char const* address, uint64 layout) {
    constexpr size_t kMaxEntries = 4096;
    // In front of the table: the entries last found by the text's location. Callers mostly pass
    // the same literal, so a hit costs one comparison of the text instead of two tree walks.
    struct Recent {
        PDB::IParameterDB const* db;
        uint32 componentId;
        char const* address;
        std::string const* name;
        CachedAddress* entry;
    };
    thread_local Recent recent[64] = {};
    Recent& memo = recent[((reinterpret_cast<uintptr_t>(address) >> 3) ^ (componentId * 0x9E3779B1u)) & 63u];
    PDB::UniqId const uid(componentId);
    CachedAddress* entry = nullptr;
    if (memo.db == &db && memo.componentId == componentId && memo.address == address &&
        sameText(address, *memo.name)) {
        entry = memo.entry;
    } else {
        size_t* entries = nullptr;
        auto& ofComponent = addressTable(db, componentId, entries);
        auto it = ofComponent.find(std::string_view(address));
        if (it == ofComponent.end()) {
            if (*entries >= kMaxEntries) {
                return nullptr;
            }
            ++*entries;
            it = ofComponent.emplace(address, CachedAddress{db.getAddressId(uid, address), layout}).first;
            memo = Recent{&db, componentId, address, &it->first, &it->second};
            return &it->second.id;
        }
        memo = Recent{&db, componentId, address, &it->first, &it->second};
        entry = &it->second;
    }
    if (layout == 0 || entry->layout != layout) {
        if (heldParamInfo(db, entry->id) == nullptr) {
            entry->id = db.getAddressId(uid, address);
        }
        entry->layout = layout;
    }
    return &entry->id;
}

PDB::AddressId* cachedAddressId(PDB::IParameterDB& db, uint32 componentId, char const* address) {
    return cachedAddressId(db, componentId, address, pdb_layoutEpoch(db));
}

// As cachedAddressId; scratch holds the answer once the table is full.
PDB::AddressId const& resolvedAddressId(PDB::IParameterDB& db, uint32 componentId, char const* address,
                                        PDB::AddressId& scratch) {
    if (PDB::AddressId* id = cachedAddressId(db, componentId, address)) {
        return *id;
    }
    scratch = db.getAddressId(PDB::UniqId(componentId), address);
    return scratch;
}

// The calling thread's resolved id of a name, taken under the read lock.
PDB::AddressId const& resolvedByName(uint32 componentId, char const* address, PDB::AddressId& scratch) {
    PDB::IParameterDB& db = getOakPDB();
    PDB::MutexReadLocker const hold(db);
    return resolvedAddressId(db, componentId, address, scratch);
}
}  // namespace

bool pdb_isPlainDatabase(PDB::IParameterDB const& db) { return typeid(db) == typeid(PDB::ParameterDB); }

PDB::ParameterInfo const* pdb_heldParamInfo(PDB::IParameterDB const& db, PDB::AddressId const& id) {
    return heldParamInfo(db, id);
}

uint32 pdb_setParamWithLinkHeld(PDB::IParameterDB& db, PDB::AddressId const& a, uint32 x, uint32 y,
                                std::vector<HVariant> const& values, uint8 factor, size_t elements) {
    if (gl_pdbLink == nullptr) {
        return kFail;
    }
    return successOrFailure(
        linkedWriteHeld(&db, plainOf(&db), a, x, y, values.data(), values.size(), &values, factor, elements));
}

size_t pdb_writableElements(PDB::AddressId const& a) { return elementsOf(a); }

PDB::ParameterInfo const* pdb_currentParamInfo(PDB::IParameterDB const& db, PDB::AddressId const& id) {
    if (static_cast<int32>(id.componentIndex()) < 0 || static_cast<int32>(id.addressIndex()) < 0) {
        return nullptr;
    }
    // The database re-checks the slot's uid and generation; a component of another type added back
    // under the same uid is caught by the name.
    PDB::ParameterInfo const& info = db.paramInfo(id);
    return info.isValid() && info.name() == id.address() ? &info : nullptr;
}

uint32 pdb_setParamWithLinkWithPDB(PDB::IParameterDB* db, PDB::AddressId const& a, uint32 x, uint32 y,
                                   std::vector<HVariant> const& values, uint8 factor) {
    return linkedWrite(db, a, x, y, values.data(), values.size(), &values, factor);
}

uint32 pdb_setParamWithLinkWithPDB(PDB::IParameterDB* db, PDB::AddressId const& a, uint32 x, uint32 y,
                                   HVariant const& value, uint8 factor) {
    return linkedWrite(db, a, x, y, &value, 1, nullptr, factor);
}

uint32 pdb_setParamWithLink(PDB::AddressId const& a, uint32 x, uint32 y, std::vector<HVariant> const& values,
                            uint8 factor) {
    return pdb_setParamWithLinkWithPDB(&PDB::gPDBCollection[a.instanceId()], a, x, y, values, factor);
}

uint32 pdb_setParam(uint32 componentId, char const* name, uint32 x, uint32 y, HVariant const& value, uint8 factor) {
    if (name == nullptr) {
        PDB::AddressId const a = getOakPDB().getAddressId(PDB::UniqId(componentId), name);
        return pdb_setParamWithLinkWithPDB(&PDB::gPDBCollection[a.instanceId()], a, x, y, value, factor);
    }
    PDB::IParameterDB& db = getOakPDB();
    if (PDB::ParameterDB* const plain = gl_pdbLink != nullptr ? plainOf(&db) : nullptr) {
        // Resolved and written under one hold of the write lock, taken without the virtual calls.
        uint32 const locked = plain->PDB::ParameterDB::writeLock();
        if (HLIB_FAILED(locked)) {
            return locked;
        }
        PDB::AddressId const* a = cachedAddressId(db, componentId, name, plain->layoutEpoch());
        if (a != nullptr && a->isCached() && a->instanceId() == plain->PDB::ParameterDB::instanceId()) {
            uint32 const written = linkedWriteHeld(&db, plain, *a, x, y, &value, 1, nullptr, factor);
            return successOrFailure(written | plain->PDB::ParameterDB::writeUnlock());
        }
        (void)plain->PDB::ParameterDB::writeUnlock();
    }
    PDB::AddressId scratch;
    PDB::AddressId const& a = resolvedByName(componentId, name, scratch);
    return pdb_setParamWithLinkWithPDB(&PDB::gPDBCollection[a.instanceId()], a, x, y, value, factor);
}

uint32 pdb_setParams(uint32 componentId, char const* name, char const* postFix, uint32 count, uint32 x, uint32 y,
                     std::vector<HVariant> const& values, uint8 factor) {
    if (name == nullptr || values.size() != count) {
        return kFail;
    }
    bool const whole = count >= 2;
    uint32 r = whole ? pdb_lock() : 0;
    std::string const address = getPdbAddressWithPostFix(name, postFix, 0);
    PDB::AddressId scratch;
    PDB::AddressId const& a = resolvedByName(componentId, address.c_str(), scratch);
    r |= pdb_setParamWithLinkWithPDB(&PDB::gPDBCollection[a.instanceId()], a, x, y, values, factor);
    if (whole) {
        r |= pdb_unlock();
    }
    return r;
}

uint32 pdb_setParamWithNoLink(PDB::AddressId const& a, uint32 x, uint32 y, HVariant const& value, uint8 factor) {
    return PDB::gPDBCollection[a.instanceId()].setVariant(a, x, y, value, factor);
}

uint32 oakpdb_setVariantWithAtomic(uint32 componentIndex, uint32 addressIndex, uint32 x, uint32 y,
                                   HVariant const& value, uint8 factor) {
    PDB::IParameterDB& db = getOakPDB();
    HVariant current;
    uint32 const read = db.getVariant(current, componentIndex, addressIndex, x, y, nullptr, 0);
    if (HLIB_FAILED(read)) {
        return read;
    }
    if (current.isValid() && current == value) {
        return read;
    }
    uint32 r = db.setVariant(componentIndex, addressIndex, x, y, value, factor);
    if (HLIB_FAILED(r)) {
        return r;
    }
    bool atomic = false;
    uint32 argNo = 0;
    uint32 argNum = 0;
    r = isAtomicParameter(db, componentIndex, addressIndex, atomic, argNo, argNum);
    if (HLIB_FAILED(r)) {
        return r;
    }
    if (!atomic || argNum == 0) {
        return 0;
    }
    uint32 const first = getFirstAddressIndexOfAtomicParameter(componentIndex, addressIndex, argNo);
    for (uint32 k = 0; k < argNum; ++k) {
        r = db.setDirty(componentIndex, getAddressIndexOfAtomicParameter(componentIndex, first, k), x, y, factor);
    }
    return successOrFailure(r);
}

uint32 oakpdb_setVariantWithAtomic(PDB::AddressId const& a, uint32 x, uint32 y, HVariant const& value,
                                   uint8 factor) {
    return oakpdb_setVariantWithAtomic(a.componentIndex(), a.addressIndex(), x, y, value, factor);
}

uint32 pdb_getParam(uint32 componentId, char const* name, uint32 x, uint32 y, HVariant& out) {
    PDB::IParameterDB& db = getOakPDB();
    if (name == nullptr) {
        PDB::AddressId const a = db.getAddressId(PDB::UniqId(componentId), name);
        return db.getVariant(out, a, x, y, nullptr, 0);
    }
    PDB::AddressId scratch;
    return db.getVariant(out, resolvedByName(componentId, name, scratch), x, y, nullptr, 0);
}

HVariant pdb_getParam(uint32 componentId, char const* name, uint32 x, uint32 y) {
    HVariant out;
    (void)pdb_getParam(componentId, name, x, y, out);
    return out;
}

uint32 pdb_getParams(uint32 componentId, char const* name, char const* postFix, uint32 count, uint32 x, uint32 y,
                     std::vector<HVariant>& out) {
    if (name == nullptr) {
        return kFail;
    }
    PDB::IParameterDB& db = getOakPDB();
    bool const whole = count >= 2;
    uint32 r = whole ? db.readLock() : 0;
    std::string const address = getPdbAddressWithPostFix(name, postFix, 0);
    PDB::UniqId const uid(componentId);
    uint32 const c = db.getComponentIndex(uid);
    PDB::AddressId scratch;
    uint32 first = 0;
    {
        PDB::MutexReadLocker const hold(db);
        first = resolvedAddressId(db, componentId, address.c_str(), scratch).addressIndex();
    }
    HVariant value;
    for (uint32 i = 0; i < count; ++i) {
        r |= db.getVariant(value, c, first + i, x, y, nullptr, 0);
        if (!HLIB_FAILED(r)) {
            out.push_back(value);
        }
    }
    if (whole) {
        r |= db.readUnlock();
    }
    return r;
}

uint32 pdb_save(char const* path) {
    PDB::IParameterDB& db = getOakPDB();
    uint32 const size = db.exportBinarySize();
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size == 0 ? 1 : size]);
    if (!buffer) {
        return kFail;
    }
    uint32 const exported = db.exportBinary(buffer.get(), size, 0);
    if (HLIB_FAILED(exported)) {
        return exported;  // never write an image the database did not produce
    }
    return fsw_atomicWriteFile(path, buffer.get(), size);
}

uint32 pdb_load(char const* path) {
    uint32 size = 0;
    uint32 r = fsw_getSize(&size, path);
    if (HLIB_FAILED(r)) {
        return r;
    }
    FSW_HANDLE file = FSW_INVALID_HANDLE;
    r = fsw_open(&file, path, FSW_READ | FSW_EXISTING);
    if (HLIB_FAILED(r)) {
        return r;
    }
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size == 0 ? 1 : size]);
    if (!buffer) {
        (void)fsw_close(&file);
        return kFail;
    }
    uint32 count = 0;
    r = fsw_read(buffer.get(), &count, size, &file);
    if (!HLIB_FAILED(r)) {
        if (r == 0 && count == size) {
            (void)getOakPDB().importBinary(buffer.get(), size, PDB::ImportAttr(0), kInternalFactor);
        } else {
            r = kFail;  // a file that ended early: a part of the buffer was never read
        }
    }
    (void)fsw_close(&file);
    return r;
}

uint64 pdb_layoutEpoch(PDB::IParameterDB const& db) {
    return pdb_isPlainDatabase(db) ? static_cast<PDB::ParameterDB const&>(db).layoutEpoch() : 0;
}

}  // namespace OAK
