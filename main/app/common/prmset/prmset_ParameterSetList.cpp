/*
 * Holds the parameter sets as heap objects owned through the pointers in m_sets; the lookups are
 * linear searches that hand out bare pointers. initialize() stores the collaborators, starts the
 * watch and calls refresh(), which fills the list through load(). Each poll by cyclicCheck() comes
 * back through onDirStatusChanged() into handleDirChange(), which loads or erases the one set
 * concerned and then tells the observer. Edits change the set in memory, and save() is a separate
 * step. Reloading the list or erasing a set ends the life of pointers and references taken from it
 * earlier.
 */
#include "prmset_ParameterSetList.h"

#include "dbgc_stdapi.h"
#include "pdb_Defs.h"
#include "pdb_ParameterDBNULL.h"

#include <algorithm>
#include <functional>
#include <new>

namespace PRMSET {

namespace {

using ChangeReason = FILECACHE::IVDirTreeCallback::ChangeReason;
using Item = PDB::SnapshotContentsItem;

// The items that drop() refuses, in their order.
PDB::SnapshotContentsList without(const PDB::SnapshotContentsList& list, const std::function<bool(const Item&)>& drop) {
    // The kept items go into a new list, so the argument stays as it was and the caller assigns
    // the result back over it.
    PDB::SnapshotContentsList kept;
    for (uint32 i = 0; i < list.itemNum(); ++i) {
        if (!drop(list.item(i))) {
            (void)kept.addItem(list.item(i));
        }
    }
    return kept;
}

bool isWholeDevice(const Item& item) { return item.kind() == Item::KIND_PARAMETERDB; }
// The kind is tested as well as the id, because a single parameter carries the uniqId of its
// component too.
bool isComponentOf(const Item& item, const PDB::UniqId& uid) {
    return item.kind() == Item::KIND_COMPONENT && item.uniqId() == uid;
}
// x and y are part of the identity: the same address at x 0 and at x 1 counts as two different
// elements.
bool isElement(const Item& item, const PDB::UniqId& uid, const std::string& address, uint32 x, uint32 y) {
    return item.kind() == Item::KIND_PARAMETER && item.uniqId() == uid && item.address() == address &&
           item.x() == x && item.y() == y;
}

// Only the last dot counts, so "a.b.c" gives "a.b". A name without a dot comes back whole, and one
// whose only dot is in front gives an empty stem.
std::string stemOf(const std::string& fileName) {
    const std::string::size_type dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

}  // namespace

ParameterSetList::ParameterSetList() : m_dir(false), m_observer(nullptr), m_deviceDB(nullptr), m_mutex(nullptr) {
    // Room for kCapacity pointers is taken once, so push_back() does not reallocate until the list
    // grows beyond that number.
    m_sets.reserve(kCapacity);
}

// m_dir was given this object as its callback, so the watch is stopped and the sets are freed
// before the members are destroyed.
ParameterSetList::~ParameterSetList() {
    (void)finalize();
}

// The members have to be set before the closing refresh(), because load() passes m_mutex to each
// set it creates. The watch is started without a rescan of its own, as refresh() scans the folder
// straight afterwards.
uint32 ParameterSetList::initialize(const char* name, const char* basePath, PDB::IParameterDB& deviceDB,
                                    PDB::IMutex* mutex, IParameterSetObserver* observer) {
    if (name == nullptr || basePath == nullptr) {
        return E_FAIL;
    }
    (void)m_dir.setName(name);
    (void)m_dir.setBasePath(basePath, kCapacity, true);
    (void)m_dir.sort(true);
    (void)m_dir.startWatching(this, false);
    m_observer = observer;
    // Only the address is kept, so the database has to outlive this list or at least its
    // finalize(). The same holds for the mutex and the observer.
    m_deviceDB = &deviceDB;
    m_mutex = mutex;
    return refresh();
}

// Every ParameterSet is deleted and built anew, so pointers from get() are dead afterwards, while
// handles, being values, can be looked up again. The result is 0 even when single files fail to
// load.
uint32 ParameterSetList::refresh() {
    (void)m_dir.refresh(true);
    deleteSets();
    // The names are copied first, so that no iterator into m_dir is in use while the sets are
    // being loaded.
    std::vector<std::string> names;
    for (FILECACHE::VDir::const_iterator it = m_dir.begin(); it != m_dir.end(); ++it) {
        // Subfolders are passed over. The extension is not tested here; whether a file becomes a
        // set is decided by ParameterSet::initialize() in load().
        if ((*it)->type() == FILECACHE::VDirTreeItem::ITEM_FILE) {
            names.emplace_back((*it)->name());
        }
    }
    for (const std::string& name : names) {
        (void)load(name);
    }
    return 0;
}

// The watch goes on. Until the next refresh(), a modified file is ignored by handleDirChange()
// because its set is no longer known, while an added one is still loaded.
uint32 ParameterSetList::clear() {
    deleteSets();
    return 0;
}

// The watch ends first, so no folder change is delivered to a list that is being emptied. A second
// call does no harm, which the destructor needs after an explicit finalize(). With m_deviceDB
// null, editContents() fails from here on.
uint32 ParameterSetList::finalize() {
    if (m_dir.isWatching()) {
        (void)m_dir.stopWatching();
    }
    m_observer = nullptr;
    m_deviceDB = nullptr;
    m_mutex = nullptr;
    deleteSets();
    return 0;
}

uint32 ParameterSetList::load(const std::string& fileName) {
    // A stem that is not a UUID gives an invalid handle: such a file adds a set at every load.
    const ParameterSetHandle key(stemOf(fileName));
    // A known set is reloaded in place, which keeps its position and the pointers to it. When that
    // reload fails, the status goes to the caller and the set stays in the list.
    const uint32 i = indexOf(key);
    if (i < num()) {
        return m_sets[i]->load(fileName);
    }
    ParameterSet* set = new (std::nothrow) ParameterSet();
    if (set == nullptr) {
        return E_FAIL;
    }
    // The set enters m_sets only after it has been initialized, so until then this function is its
    // sole owner and has to delete it on failure.
    if (HLIB_FAILED(set->initialize(m_dir.currentDir().c_str(), fileName, m_mutex))) {
        delete set;
        return E_FAIL;
    }
    m_sets.push_back(set);
    return 0;
}

uint32 ParameterSetList::startCheck() {
    return m_dir.startWatching(this, true);
}

uint32 ParameterSetList::stopCheck() {
    return m_dir.stopWatching();
}

// The changes found run through handleDirChange(), which can delete sets, so a pointer from get()
// must not be kept across this call.
uint32 ParameterSetList::cyclicCheck() {
    return m_dir.checkModification();
}

// Both identities have to be free, since indexOf() and find() return the first match and would
// hide a second set. find() signals a free id by an invalid handle. The title is not tested, so
// two sets may share one.
uint32 ParameterSetList::add(const ParameterSetHandle& handle, uint32 id, const std::string& name) {
    if (hasParameterSet(handle) || find(id).isValid()) {
        return E_FAIL;
    }
    ParameterSet* set = new (std::nothrow) ParameterSet();
    if (set == nullptr) {
        return E_FAIL;
    }
    if (HLIB_FAILED(set->initialize(m_dir.currentDir().c_str(), handle, id, name, m_mutex))) {
        delete set;
        return E_FAIL;
    }
    m_sets.push_back(set);
    return 0;
}

// The source is checked before add(), so that an unknown source does not leave an empty set
// behind. Using the source's own handle as the new one fails in add(), where it is already taken.
uint32 ParameterSetList::duplicate(const ParameterSetHandle& source, const ParameterSetHandle& handle, uint32 id,
                                   const std::string& name) {
    if (get(source) == nullptr || HLIB_FAILED(add(handle, id, name))) {
        return E_FAIL;
    }
    // add() may have moved the vector, not the sets.
    const ParameterSet* from = get(source);
    // add() appends on success, so the last element is the new set.
    ParameterSet* to = m_sets.back();
    (void)to->setInfoPrm(ParameterSet::UUID, 0, 0, HVariant(handle.uuid(), handle.uuidSize()));
    (void)to->setInfoPrm(ParameterSet::TITLE, 0, 0, HVariant(name));
    (void)to->setInfoPrm(ParameterSet::ID, 0, 0, HVariant(id));
    // Both assignments copy, so later edits of one set do not show in the other.
    to->contents() = from->contents();
    to->linkGroupList() = from->linkGroupList();
    return 0;
}

// The file goes first, while the set that knows its name still exists. The pointer is then taken
// out of m_sets before the delete, so the list never holds a dead one. If the folder watch reports
// the deletion later, handleDirChange() finds no set and only notifies the observer.
uint32 ParameterSetList::remove(const ParameterSetHandle& handle) {
    ParameterSet* set = get(handle);
    if (set == nullptr) {
        return 0;
    }
    (void)set->deleteFile();
    m_sets.erase(std::remove(m_sets.begin(), m_sets.end(), set), m_sets.end());
    delete set;
    return 0;
}

uint32 ParameterSetList::save(const ParameterSetHandle& handle) {
    ParameterSet* set = get(handle);
    return set != nullptr ? set->save() : E_FAIL;
}

// num() serves as "not found", so callers compare the result with num() before using it as an
// index. The valid flag takes part in the comparison: an invalid handle can match only a set whose
// own handle is invalid.
uint32 ParameterSetList::indexOf(const ParameterSetHandle& handle) const {
    for (uint32 i = 0; i < num(); ++i) {
        if (m_sets[i] != nullptr && m_sets[i]->handle() == handle) {
            return i;
        }
    }
    return num();
}

// The list keeps ownership. The pointer lasts until the set is removed, its file is reported
// deleted, or refresh(), clear() or finalize() runs.
ParameterSet* ParameterSetList::get(const ParameterSetHandle& handle) {
    const uint32 i = indexOf(handle);
    return i < num() ? m_sets[i] : nullptr;
}

const ParameterSet* ParameterSetList::get(const ParameterSetHandle& handle) const {
    const uint32 i = indexOf(handle);
    return i < num() ? m_sets[i] : nullptr;
}

bool ParameterSetList::hasParameterSet(const ParameterSetHandle& handle) const {
    return indexOf(handle) < num();
}

ParameterSetHandle ParameterSetList::find(uint32 id) const {
    for (const ParameterSet* set : m_sets) {
        const HVariant v = set != nullptr ? set->infoPrm(ParameterSet::ID, 0, 0) : HVariant();
        bool ok = false;
        // The conversion has to stand before the test of ok, because it is what sets ok. With the
        // two swapped, ok would still be false and no id would ever match. A null entry is given a
        // default HVariant, so that isValid() turns it away before set is used.
        if (v.isValid() && v.toUInt32(&ok) == id && ok) {
            return set->handle();
        }
    }
    return ParameterSetHandle();
}

// Titles need not be unique; the first set in list order wins. The comparison is exact, including
// case.
ParameterSetHandle ParameterSetList::find(const std::string& title) const {
    for (const ParameterSet* set : m_sets) {
        const HVariant v = set != nullptr ? set->infoPrm(ParameterSet::TITLE, 0, 0) : HVariant();
        if (v.isValid() && v.toStdString() == title) {
            return set->handle();
        }
    }
    return ParameterSetHandle();
}

// An index is a position, not an identity: once the set at 2 is removed, the one formerly at 3
// answers at 2. Code that removes while it counts has to allow for this.
ParameterSetHandle ParameterSetList::handle(uint32 index) const {
    return index < num() && m_sets[index] != nullptr ? m_sets[index]->handle() : ParameterSetHandle();
}

ParameterSet* ParameterSetList::getByFileName(const char* name) {
    // The cast to const selects the const overload; without it the function would call itself
    // without end. Casting const away from the result is allowed because m_sets points to
    // non-const objects.
    return const_cast<ParameterSet*>(static_cast<const ParameterSetList*>(this)->getByFileName(name));
}

const ParameterSet* ParameterSetList::getByFileName(const char* name) const {
    // A null name is a regular input here: handleDirChange() reports a rescan through
    // notifyParameterSetAction() without a file name.
    if (name == nullptr) {
        return nullptr;
    }
    for (const ParameterSet* set : m_sets) {
        if (set != nullptr && set->fileName() == name) {
            return set;
        }
    }
    return nullptr;
}

// The contents form three levels: whole device, component, single element. An addition already
// covered by a higher level, or already present, changes nothing and returns 0. Link groups are
// kept in a separate vector, and the device, component and parameter edits do not touch it.
uint32 ParameterSetList::editContents(const ParameterSetHandle& handle, EditType type, const PDB::UniqId& uid,
                                      const std::string& address, uint32 x, uint32 y) {
    ParameterSet* set = get(handle);
    // The enumeration has a fixed underlying type, so a cast number can be outside its list; such
    // a value is refused here, before the switch.
    if (m_deviceDB == nullptr || set == nullptr || type > LinkGroupRemove) {
        return E_FAIL;
    }
    PDB::SnapshotContentsList& contents = set->contents();
    std::vector<uint32>& groups = set->linkGroupList();
    const uint32 group = uid.value();
    switch (type) {
        case DeviceAddition: {
            // The whole device covers everything, so it replaces all earlier items. The two
            // results are joined by OR, so that the error bits of either call reach the caller.
            const uint32 cleared = contents.clear();
            return cleared | contents.addParameterDB(*m_deviceDB);
        }
        case ComponentAddition:
            for (uint32 i = 0; i < contents.itemNum(); ++i) {
                if (isWholeDevice(contents.item(i)) || isComponentOf(contents.item(i), uid)) {
                    return 0;
                }
            }
            // No component item for uid exists at this point, so this drops the single parameters
            // that the new component covers. With parameters of components 5 and 7 in the list,
            // adding component 5 leaves the parameter of 7 and then appends component 5.
            contents = without(contents, [&](const Item& item) { return item.uniqId() == uid; });
            return contents.addComponent(*m_deviceDB, uid);
        case ParameterAddition:
            for (uint32 i = 0; i < contents.itemNum(); ++i) {
                const Item& item = contents.item(i);
                // Any one of the three levels is enough: the device, the element's component, or
                // the very same element.
                if (isWholeDevice(item) || isComponentOf(item, uid) || isElement(item, uid, address, x, y)) {
                    return 0;
                }
            }
            return contents.addParameter(*m_deviceDB, uid, address.c_str(), x, y);
        case LinkGroupAddition:
            // Each group is listed once, in the order in which it was first added.
            if (std::find(groups.begin(), groups.end(), group) == groups.end()) {
                groups.push_back(group);
            }
            return 0;
        // All contents go, including single components and parameters, not just a whole-device
        // item.
        case DeviceRemove: return contents.clear();
        case ComponentRemove:
            // The match is on the id alone, not through isComponentOf(), so the single parameters
            // of the component go with it.
            contents = without(contents, [&](const Item& item) { return item.uniqId() == uid; });
            return 0;
        case ParameterRemove:
            // Only an item for exactly this element is dropped. If the element is covered by a
            // component or whole-device item, that item stays and the result is still 0.
            contents = without(contents, [&](const Item& item) { return isElement(item, uid, address, x, y); });
            return 0;
        case LinkGroupRemove: groups.erase(std::remove(groups.begin(), groups.end(), group), groups.end()); return 0;
    }
    // Each enumerator returns inside the switch and other values were refused above; this line
    // gives the function a result on every path.
    return E_FAIL;
}

// The empty list is static, so the reference returned for an unknown set stays valid. An unknown
// set and a set without contents look the same here; hasParameterSet() tells them apart.
const PDB::SnapshotContentsList& ParameterSetList::contentsList(const ParameterSetHandle& handle) const {
    static const PDB::SnapshotContentsList empty;
    const ParameterSet* set = get(handle);
    return set != nullptr ? set->contents() : empty;
}

const std::vector<uint32>& ParameterSetList::linkGroupIndexList(const ParameterSetHandle& handle) const {
    static const std::vector<uint32> empty;
    const ParameterSet* set = get(handle);
    return set != nullptr ? set->linkGroupList() : empty;
}

const std::vector<SnapshotItem>& ParameterSetList::snapshotList(const ParameterSetHandle& handle) const {
    static const std::vector<SnapshotItem> empty;
    const ParameterSet* set = get(handle);
    return set != nullptr ? set->snapshotList() : empty;
}

PDB::IParameterDB& ParameterSetList::parameterSetInfo(const ParameterSetHandle& handle) {
    ParameterSet* set = get(handle);
    if (set == nullptr) {
        // The null database lets callers use the result without a test for an unknown set.
        return PDB::ParameterDBNULL::getNullObject();
    }
    return set->info();
}

uint32 ParameterSetList::addSnapshot(const ParameterSetHandle& handle, uint32 number, const std::string& fileName) {
    ParameterSet* set = get(handle);
    if (set == nullptr) {
        return E_FAIL;
    }
    // The number is kept in 16 bits: 12 stays 12, whereas 65537 is stored as 1.
    set->snapshotList().push_back(SnapshotItem{static_cast<uint16>(number), fileName});
    return 0;
}

// Only the list entry goes; the snapshot's file is not touched. The order of the remaining entries
// is kept.
uint32 ParameterSetList::removeSnapshot(const ParameterSetHandle& handle, uint32 number) {
    ParameterSet* set = get(handle);
    if (set == nullptr) {
        return E_FAIL;
    }
    std::vector<SnapshotItem>& list = set->snapshotList();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [number](const SnapshotItem& item) { return item.number == number; }),
               list.end());
    return 0;
}

std::string ParameterSetList::snapshotFileName(const ParameterSetHandle& handle, uint32 number) const {
    // For an unknown set this loops over the shared empty list, so no separate test is needed.
    for (const SnapshotItem& item : snapshotList(handle)) {
        if (item.number == number) {
            return item.fileName;
        }
    }
    return std::string();
}

uint32 ParameterSetList::copySnapshotList(const ParameterSetHandle& handle, const std::vector<SnapshotItem>& list) {
    ParameterSet* set = get(handle);
    if (set == nullptr) {
        return E_FAIL;
    }
    // The old list is replaced, not extended.
    set->snapshotList() = list;
    return 0;
}

// The callback has no result, so the status of handleDirChange() is dropped here.
void ParameterSetList::onDirStatusChanged(ChangeReason reason, const char* name) {
    (void)handleDirChange(reason, name);
}

uint32 ParameterSetList::handleDirChange(ChangeReason reason, const char* name) {
    // Handled ahead of the null test because these reasons concern the whole folder and need no
    // name. No set is reloaded; the observer gets the action, with an invalid handle when no name
    // is given.
    if (reason == FILECACHE::IVDirTreeCallback::REASON_DIR_CHANGED ||
        reason == FILECACHE::IVDirTreeCallback::REASON_REBUILT) {
        return notifyParameterSetAction(nullptr, PARAMETERSET_DIR_RESCANNED, 0);
    }
    if (name == nullptr) {
        return E_FAIL;
    }
    ParameterSet* set = getByFileName(name);
    switch (reason) {
        case FILECACHE::IVDirTreeCallback::REASON_ADDED:
            // A file whose set is already in memory is simply reloaded. An unknown one must be
            // listed in the directory cache and carry the parameter-set extension; otherwise it is
            // ignored without notifying the observer.
            if (set == nullptr) {
                FILECACHE::VDir::const_iterator it = m_dir.find(FILECACHE::VDir::FIND_FILES, name);
                if (it == m_dir.end() || (*it)->extension() != ParameterSet::kExtension) {
                    return 0;
                }
            }
            (void)load(name);
            // The result of load() does not matter here: when a new file fails to load, the
            // observer is still called, with an invalid handle.
            return notifyParameterSetAction(name, PARAMETERSET_ADDED_OR_REMOVED, 0);
        case FILECACHE::IVDirTreeCallback::REASON_DELETED:
            if (set != nullptr) {
                // The set is gone before the notification looks it up by name, so the observer is
                // told of a removal with an invalid handle.
                eraseSet(static_cast<uint32>(std::find(m_sets.begin(), m_sets.end(), set) - m_sets.begin()));
            }
            return notifyParameterSetAction(name, PARAMETERSET_ADDED_OR_REMOVED, 0);
        case FILECACHE::IVDirTreeCallback::REASON_MODIFIED:
            // A change to a file that never became a set is not reported.
            if (set == nullptr) {
                return 0;
            }
            (void)load(name);
            return notifyParameterSetAction(name, PARAMETERSET_MODIFIED, 0);
        default: return 0;
    }
}

// Only translates the reason into an action; no set is changed, so a set keeps its entry for a
// snapshot file that was deleted.
uint32 ParameterSetList::onSnapshotDirStatusChanged(ChangeReason reason, const char* name) {
    switch (reason) {
        case FILECACHE::IVDirTreeCallback::REASON_ADDED:
        case FILECACHE::IVDirTreeCallback::REASON_DELETED:
            return notifySnapshotAction(name, SNAPSHOT_ADDED_OR_REMOVED, 0);
        case FILECACHE::IVDirTreeCallback::REASON_MODIFIED: return notifySnapshotAction(name, SNAPSHOT_MODIFIED, 0);
        case FILECACHE::IVDirTreeCallback::REASON_DIR_CHANGED:
        case FILECACHE::IVDirTreeCallback::REASON_REBUILT:
            return notifySnapshotAction(name, SNAPSHOT_DIR_RESCANNED, 0);
        default: return 0;
    }
}

uint32 ParameterSetList::notifyParameterSetAction(const char* fileName, PRMSET_ACTION action, uint32 factor) {
    if (m_observer == nullptr) {
        return 0;
    }
    // The handle is looked up at the time of the call, so the list has to be up to date before
    // this function is called.
    const ParameterSet* set = getByFileName(fileName);
    (void)m_observer->onParameterSetOperated(set != nullptr ? set->handle() : ParameterSetHandle(), action, factor);
    return 0;
}

// The file name is searched in the snapshot lists, and the first set that lists it supplies handle
// and number. When two sets list the same file, only the first is reported. Without a match the
// handle is invalid and the number 0, which is no snapshot number because these start at 1.
uint32 ParameterSetList::notifySnapshotAction(const char* fileName, PRMSET_ACTION action, uint32 factor) {
    if (m_observer == nullptr) {
        return 0;
    }
    ParameterSetHandle handle;
    uint32 number = 0;
    if (fileName != nullptr) {
        for (const ParameterSet* set : m_sets) {
            if (set == nullptr) {
                continue;
            }
            const std::vector<SnapshotItem>& list = set->snapshotList();
            auto it = std::find_if(list.begin(), list.end(),
                                   [fileName](const SnapshotItem& item) { return item.fileName == fileName; });
            if (it != list.end()) {
                handle = set->handle();
                number = it->number;
                break;
            }
        }
    }
    (void)m_observer->onSnapshotOperated(handle, number, action, factor);
    return 0;
}

uint32 ParameterSetList::printDebugInfo() const {
    // Indexed by item.kind(), so the order of the names has to follow the values of the kinds. The
    // test against KIND_PARAMETER below keeps a higher value from reading past the table.
    static const char* const kKindNames[] = {"DB(Device)", "Component", "ParamArray", "Param"};
    (void)dbgPrintf("----\n");
    (void)dbgPrintf("ParameterSet Num = %u\n", num());
    for (uint32 i = 0; i < num(); ++i) {
        const ParameterSet* set = m_sets[i];
        if (set == nullptr) {
            continue;
        }
        // The text is returned as a temporary string, so c_str() is good only until the end of the
        // statement that calls it. Each use therefore stays inside its own dbgPrintf() call.
        auto text = [set](ParameterSet::AddressType t) { return set->infoPrm(t, 0, 0).toStdString(); };
        auto number = [set](ParameterSet::AddressType t) { return set->infoPrm(t, 0, 0).toUInt32(); };
        (void)dbgPrintf("ParameterSet[%u]  (%u)\n", i, number(ParameterSet::ID));
        (void)dbgPrintf("  ParamSetInfo\n");
        (void)dbgPrintf("    name         : %s\n", text(ParameterSet::PRODUCT_NAME).c_str());
        (void)dbgPrintf("    subname      : %s\n", text(ParameterSet::PRODUCT_SUB_NAME).c_str());
        (void)dbgPrintf("    datatype     : %u\n", number(ParameterSet::DATA_TYPE));
        (void)dbgPrintf("    protect      : %u\n", number(ParameterSet::PROTECT));
        (void)dbgPrintf("    title        : %s\n", text(ParameterSet::TITLE).c_str());
        (void)dbgPrintf("    comment      : %s\n", text(ParameterSet::COMMENT).c_str());
        (void)dbgPrintf("    ownername    : %s\n", text(ParameterSet::OWNER_NAME).c_str());
        (void)dbgPrintf("    uuid         : %s\n", set->handle().uuidString().c_str());
        (void)dbgPrintf("    id           : %u\n", number(ParameterSet::ID));
        (void)dbgPrintf("    timestamp    : (UTC) %u/%02u/%02u %02u:%02u:%02u\n", number(ParameterSet::TIMESTAMP_YEAR),
                        number(ParameterSet::TIMESTAMP_MONTH), number(ParameterSet::TIMESTAMP_DAY),
                        number(ParameterSet::TIMESTAMP_HOUR), number(ParameterSet::TIMESTAMP_MINUTE),
                        number(ParameterSet::TIMESTAMP_SECOND));
        const PDB::SnapshotContentsList& contents = set->contents();
        (void)dbgPrintf("  Contents Num   : %u\n", contents.itemNum());
        for (uint32 c = 0; c < contents.itemNum(); ++c) {
            const Item& item = contents.item(c);
            (void)dbgPrintf("  Contents[%u]\n", c);
            (void)dbgPrintf("    type         : %s\n", item.kind() <= Item::KIND_PARAMETER ? kKindNames[item.kind()] : "");
            (void)dbgPrintf("    pdbName      : %s\n", item.pdbName().c_str());
            if (item.kind() != Item::KIND_PARAMETERDB) {
                (void)dbgPrintf("    uniqId       : %u\n", item.uniqId().value());
                (void)dbgPrintf("    componentName: %s\n", item.componentName().c_str());
            }
            if (item.kind() == Item::KIND_PARAMETER) {
                (void)dbgPrintf("    strAddress   : %s\n", item.address().c_str());
                (void)dbgPrintf("    x            : %u\n", item.x());
                (void)dbgPrintf("    y            : %u\n", item.y());
            }
        }
        (void)dbgPrintf("  Snapshot Num   : %u\n", static_cast<uint32>(set->snapshotList().size()));
        for (const SnapshotItem& entry : set->snapshotList()) {
            (void)dbgPrintf("    No %3u       : %s\n", unsigned(entry.number), entry.fileName.c_str());
        }
    }
    return 0;
}

// clear() leaves the capacity of the vector in place, so the room reserved by the constructor is
// still there for the next load.
void ParameterSetList::deleteSets() {
    for (ParameterSet* set : m_sets) {
        delete set;
    }
    m_sets.clear();
}

// The pointer leaves the vector before the object is deleted. An index past the end is ignored,
// which covers a search that found nothing.
void ParameterSetList::eraseSet(uint32 index) {
    if (index < num()) {
        ParameterSet* set = m_sets[index];
        m_sets.erase(m_sets.begin() + index);
        delete set;
    }
}

}  // namespace PRMSET
