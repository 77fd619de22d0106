/*
 * Carries out work on parameter sets and their snapshots by joining a set list (m_list), which
 * knows each set's contents and snapshot file names, with a snapshot pool (m_pool), which works on
 * those files by name. Create, delete, edit, store and recall share a pattern: take the write
 * lock, check the request, and off the DeviceControl thread send it there as a command message
 * instead of doing the work. Content edits run at once or are queued and applied together by
 * doEdit. Two Setup parameters remember the last recalled snapshot. initialize must run first,
 * since it gives list and pool their folders and the shared lock.
 */
#include "prmset_ParameterSetFacade.h"

#include "fcache_FileAccessor.h"
#include "fsw_fileUtil.h"
#include "hlib_HVariant.h"
#include "hlib_WMSG.h"
#include "hlib_cfg.h"
#include "info_BasaltProductInfo.h"
#include "oswrap.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_ParameterDBNULL.h"
#include "prmset_ParameterSet.h"
#include "tms_AbstractMessage.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <algorithm>
#include <new>

namespace PRMSET {

namespace {

const char kSrc[] = "main/app/common/prmset/prmset_ParameterSetFacade";
const char kDeviceControl[] = "DeviceControl";
const char kSync[] = "Sync";
const char kVDProtocol[] = "VDProtocol";
const char kLastUuid[] = "LastSnapshot/ParamSetUuid";
const char kLastNumber[] = "LastSnapshot/SnapshotNumber";
const char kRecallError[] = "ALRT_NO_DEVNG_SNAPSHOT_RCALL_ERR";
constexpr uint32 kEditorSynchronised = 10;
constexpr uint8 kDirectFactor = 255;

using Item = PDB::SnapshotContentsItem;

// Falls back to the null-object database when the collection has no such name, so callers can use
// the reference without a null check.
PDB::IParameterDB& database(const char* name) {
    PDB::IParameterDB* db = PDB::findPDB(name, PDB::gPDBCollection);
    return db != nullptr ? *db : PDB::ParameterDBNULL::getNullObject();
}

PDB::IParameterDB& setupDB() { return database("Setup"); }

// Threads are compared by address, so this holds just for the registered DeviceControl thread
// itself. The answer decides whether a request is carried out or posted.
bool onDeviceControl() {
    return &TMS::getCurrentThread() == &TMS::getThreadByName(kDeviceControl);
}

// Starts a user message whose CommandName tells the receiver what to do; callers add the arguments
// under their own keys.
TMS::AbstractMessage command(const char* name) {
    TMS::AbstractMessage m(TMS::MESSAGE_USER, 0);
    (void)m.addData("CommandName", name);
    return m;
}

// Sends the UUID as raw bytes. syncMessage sends the handle as text instead, so the two kinds of
// message are not interchangeable.
void addHandle(TMS::AbstractMessage& m, const char* key, const ParameterSetHandle& handle) {
    (void)m.addData(key, handle.uuid(), handle.uuidSize());
}

void addFactor(TMS::AbstractMessage& m, uint8 factor) {
    (void)m.addData("Factor", static_cast<int32>(factor));
}

// {"Snapshot", operation, status, handle text, number, factor} for "Sync".
TMS::AbstractMessage syncMessage(const char* operation, const char* status, const ParameterSetHandle& handle,
                                 uint32 number, uint8 factor) {
    TMS::AbstractMessage m = command("Snapshot");
    (void)m.addData("Operation", operation);
    (void)m.addData("Status", status);
    (void)m.addData("Handle", handle.uuidString().c_str());
    (void)m.addData("Number", number);
    addFactor(m, factor);
    return m;
}

// The snapshot-number message of the three snapshot commands.
TMS::AbstractMessage snapshotCommand(const char* name, const ParameterSetHandle& handle, uint32 number) {
    TMS::AbstractMessage m = command(name);
    addHandle(m, "Handle", handle);
    (void)m.addData("Number", number);
    return m;
}

// Finds the type's place in kTypes and adds it to the first edit type of the operation: Delete
// with Parameter gives DeviceRemove + 2. This works as long as both halves of the EditType enum
// keep the order Device, Component, Parameter, LinkGroup. An unknown operation or type gives 8.
uint32 editTypeOf(const std::string& operation, const std::string& type) {
    static const char* const kTypes[] = {"Device", "Component", "Parameter", "LinkGroup"};
    uint32 base = 0;
    if (operation == "Add") {
        base = ParameterSetList::DeviceAddition;
    } else if (operation == "Delete") {
        base = ParameterSetList::DeviceRemove;
    } else {
        return 8;
    }
    for (uint32 i = 0; i < 4; ++i) {
        if (type == kTypes[i]) {
            return base + i;
        }
    }
    return 8;
}

// A range test, so the removal types must stay next to each other in the enum, from DeviceRemove
// to LinkGroupRemove.
bool isRemoval(uint32 editType) {
    return editType >= ParameterSetList::DeviceRemove && editType <= ParameterSetList::LinkGroupRemove;
}

// Keeps the list free of duplicates and in order of first appearance, so that doEdit trims and
// saves a set once however many edits it had.
void noteOnce(std::vector<ParameterSetHandle>& list, const ParameterSetHandle& handle) {
    if (std::find(list.begin(), list.end(), handle) == list.end()) {
        list.push_back(handle);
    }
}

// A database that is not valid counts as not protected. The flag is read from component id 0, the
// id under which ParameterSet keeps its info parameters.
bool infoProtect(const PDB::IParameterDB& info) {
    if (!info.isValid()) {
        return false;
    }
    return info.getBool(info.getAddressId(PDB::UniqId(0), "Info/Protect"), 0, 0, nullptr, 0, nullptr);
}

}  // namespace

ParameterSetFacade::ParameterSetFacade() : m_cleanObserver(nullptr) {}

ParameterSetFacade::~ParameterSetFacade() = default;

// The one instance is built at the first call; the language makes that construction happen once
// even when several threads arrive together.
ParameterSetFacade& ParameterSetFacade::getInstance() {
    static ParameterSetFacade facade;
    return facade;
}

// ---- life cycle

uint32 ParameterSetFacade::initialize(const char* parameterSetDir, const char* snapshotDir,
                                      IParameterSetObserver* observer) {
    // Null folders mean the current directory. The list is set up before the pool, because the
    // pool is handed a pointer to it.
    const char* setDir = parameterSetDir != nullptr ? parameterSetDir : ".";
    const char* ssDir = snapshotDir != nullptr ? snapshotDir : ".";
    (void)FILECACHE::FileAccessor::makeDir(setDir);
    (void)m_list.initialize("ParameterSet", setDir, database("Component"), &m_lock, observer);
    // finalize leaves queued edits alone, so leftovers from an earlier run are dropped here.
    m_editQueue.clear();
    (void)FILECACHE::FileAccessor::makeDir(ssDir);
    (void)m_pool.initialize("Snapshot", ssDir, &m_lock, &m_list);

    // Running out of memory here costs just the emergency snapshot: the call still gives 0, and
    // the two emergency methods test the pointer before use.
    m_emergency.reset(new (std::nothrow) PDB::SnapshotData());
    if (!m_emergency) {
        return 0;
    }
    // The emergency snapshot is not tied to a parameter set: its contents are built from the
    // Component and ComponentFT databases.
    PDB::SnapshotContentsList all;
    (void)all.addParameterDB(database("Component"));
    (void)all.addParameterDB(database("ComponentFT"));
    const BASALT::BasaltProductInfo& product = BASALT::BasaltProductInfo::getInstance();
    (void)m_emergency->initialize(product.productName(BASALT::PRODUCT_CURRENT),
                                  product.version(BASALT::BasaltVersionInfo::VERSION_MAIN), snapshotDataVersion(),
                                  all, SnapshotPool::m_ImportAttr, nullptr, nullptr);
    return 0;
}

uint32 ParameterSetFacade::finalize() {
    // The pool goes down before the list, the reverse of initialize, because it was given a
    // pointer to the list.
    m_emergency.reset();
    (void)m_pool.finalize();
    (void)m_list.finalize();
    m_snapshotObservers.clear();
    m_cleanedSets.clear();
    m_cleanObserver = nullptr;
    return 0;
}

uint32 ParameterSetFacade::startCheck() {
    (void)m_list.startCheck();
    (void)m_pool.startCheck();
    return 0;
}

uint32 ParameterSetFacade::stopCheck() {
    (void)m_list.stopCheck();
    (void)m_pool.stopCheck();
    return 0;
}

uint32 ParameterSetFacade::cyclicCheck() {
    (void)m_list.cyclicCheck();
    (void)m_pool.cyclicCheck();
    return 0;
}

uint32 ParameterSetFacade::refresh() {
    // Held over both refreshes, so a reader that takes the lock cannot see a refreshed list beside
    // a pool that is not yet refreshed.
    PDB::MutexWriteLocker guard(m_lock);
    (void)m_list.refresh();
    (void)m_pool.refresh();
    return 0;
}

uint32 ParameterSetFacade::postToDeviceControl(const TMS::AbstractMessage& message) const {
    // Success means that the message was sent, not that the work is done. Failure codes become
    // E_FAIL; other codes pass through.
    const uint32 r = message.send(TMS::getThreadByName(kDeviceControl));
    return HLIB_FAILED(r) ? E_FAIL : r;
}

// ---- parameter sets

uint32 ParameterSetFacade::createParameterSet(uint32 id, const std::string& name, uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    // Ids must be unique among the sets. find takes a read lock while this thread already holds
    // the write lock, so m_lock has to allow nested locking by one thread; the same holds for the
    // hasParameterSet checks in the methods below.
    if (find(id).isValid()) {
        return E_FAIL;
    }
    // Off the DeviceControl thread the request ends here as a message, so the caller gets no
    // handle back and can look the set up by id once it exists.
    if (!onDeviceControl()) {
        TMS::AbstractMessage m = command("addParameterSet");
        (void)m.addData("Id", id);
        (void)m.addData("Name", name.c_str());
        addFactor(m, factor);
        return postToDeviceControl(m);
    }
    uint8 uuid[ParameterSetHandle::kUuidSize] = {};
    if (HLIB_FAILED(file_getUuid(uuid, sizeof uuid))) {
        return E_FAIL;
    }
    // The new set's identity comes from a generated UUID; id and name are just attributes given to
    // it.
    const ParameterSetHandle handle(uuid, sizeof uuid);
    if (HLIB_FAILED(m_list.add(handle, id, name))) {
        return E_FAIL;
    }
    const uint32 r = m_list.save(handle);
    return HLIB_FAILED(r) ? E_FAIL : r;
}

ParameterSetHandle ParameterSetFacade::find(uint32 id) const {
    PDB::MutexReadLocker guard(m_lock);
    return m_list.find(id);
}

ParameterSetHandle ParameterSetFacade::find(const std::string& name) const {
    PDB::MutexReadLocker guard(m_lock);
    return m_list.find(name);
}

ParameterSetHandle ParameterSetFacade::handle(uint32 index) const {
    PDB::MutexReadLocker guard(m_lock);
    return m_list.handle(index);
}

uint32 ParameterSetFacade::num() const {
    PDB::MutexReadLocker guard(m_lock);
    return m_list.num();
}

bool ParameterSetFacade::hasParameterSet(const ParameterSetHandle& handle) const {
    PDB::MutexReadLocker guard(m_lock);
    return m_list.hasParameterSet(handle);
}

void ParameterSetFacade::clearLastSnapshot() {
    // Resets UUID and number together, because recallSnapshot writes them as a pair and
    // clearSnapshot compares them as a pair.
    PDB::IParameterDB& setup = setupDB();
    const uint8 zeros[ParameterSetHandle::kUuidSize] = {};
    (void)setup.setBinary(setup.getAddressId(PDB::UniqId(0), kLastUuid), 0, 0, zeros, sizeof zeros, kDirectFactor);
    (void)setup.setUInt32(setup.getAddressId(PDB::UniqId(0), kLastNumber), 0, 0, 0, kDirectFactor);
}

uint32 ParameterSetFacade::deleteParameterSet(const ParameterSetHandle& handle, uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    if (!hasParameterSet(handle)) {
        return E_FAIL;
    }
    if (!onDeviceControl()) {
        TMS::AbstractMessage m = command("deleteParameterSet");
        addHandle(m, "Handle", handle);
        addFactor(m, factor);
        return postToDeviceControl(m);
    }
    // The list is copied before the set is removed, because the file names are needed to delete
    // the snapshots from the pool. A snapshot that cannot be deleted does not stop the removal.
    const std::vector<SnapshotItem> snapshots = m_list.snapshotList(handle);
    for (const SnapshotItem& item : snapshots) {
        (void)m_pool.deleteSnapshot(item.fileName, factor);
    }
    const uint32 r = m_list.remove(handle);
    PDB::IParameterDB& setup = setupDB();
    HVariant last;
    (void)setup.getVariant(last, setup.getAddressId(PDB::UniqId(0), kLastUuid), 0, 0, nullptr, 0);
    // The remembered recall must not name a set that is gone. The number is not compared, since
    // the set's snapshots go with it.
    if (ParameterSetHandle(last) == handle) {
        clearLastSnapshot();
    }
    return r;
}

uint32 ParameterSetFacade::addDevice(const ParameterSetHandle& handle, uint8 factor) {
    return editContents(handle, "Add", "Device", factor, PDB::UniqId(0), std::string(), 0, 0);
}

uint32 ParameterSetFacade::addComponent(const ParameterSetHandle& handle, const PDB::UniqId& uniqId, uint8 factor) {
    return editContents(handle, "Add", "Component", factor, uniqId, std::string(), 0, 0);
}

uint32 ParameterSetFacade::addParameter(const ParameterSetHandle& handle, const PDB::UniqId& uniqId,
                                        const std::string& address, uint32 x, uint32 y, uint8 factor) {
    return editContents(handle, "Add", "Parameter", factor, uniqId, address, x, y);
}

uint32 ParameterSetFacade::addLinkGroup(const ParameterSetHandle& handle, uint32 index, uint8 factor) {
    // A link group has no component id, so its index travels in the uniqId argument; the queued
    // link-group calls do the same.
    return editContents(handle, "Add", "LinkGroup", factor, PDB::UniqId(index), std::string(), 0, 0);
}

uint32 ParameterSetFacade::removeDevice(const ParameterSetHandle& handle, uint8 factor) {
    return editContents(handle, "Delete", "Device", factor, PDB::UniqId(0), std::string(), 0, 0);
}

uint32 ParameterSetFacade::removeComponent(const ParameterSetHandle& handle, const PDB::UniqId& uniqId,
                                           uint8 factor) {
    return editContents(handle, "Delete", "Component", factor, uniqId, std::string(), 0, 0);
}

uint32 ParameterSetFacade::removeParameter(const ParameterSetHandle& handle, const PDB::UniqId& uniqId,
                                           const std::string& address, uint32 x, uint32 y, uint8 factor) {
    return editContents(handle, "Delete", "Parameter", factor, uniqId, address, x, y);
}

uint32 ParameterSetFacade::removeLinkGroup(const ParameterSetHandle& handle, uint32 index, uint8 factor) {
    return editContents(handle, "Delete", "LinkGroup", factor, PDB::UniqId(index), std::string(), 0, 0);
}

// The common path of the eight immediate add and remove calls. Operation and type travel as words,
// both here and in the message, and become an edit type just before the list is changed.
uint32 ParameterSetFacade::editContents(const ParameterSetHandle& handle, const std::string& operation,
                                        const std::string& type, uint8 factor, const PDB::UniqId& uniqId,
                                        const std::string& address, uint32 x, uint32 y) {
    PDB::MutexWriteLocker guard(m_lock);
    if (!hasParameterSet(handle)) {
        return E_FAIL;
    }
    // The message carries the whole argument set whatever the type, so fields that a type does not
    // use hold 0 or an empty string.
    if (!onDeviceControl()) {
        TMS::AbstractMessage m = command("editParameterSet");
        addHandle(m, "Handle", handle);
        (void)m.addData("Operation", operation.c_str());
        (void)m.addData("Type", type.c_str());
        (void)m.addData("UniqId", static_cast<uint32>(uniqId.value()));
        (void)m.addData("Address", address.c_str());
        (void)m.addData("X", x);
        (void)m.addData("Y", y);
        addFactor(m, factor);
        return postToDeviceControl(m);
    }
    // A failed edit returns before the save, so the file on disk is not rewritten.
    if (HLIB_FAILED(m_list.editContents(handle, static_cast<ParameterSetList::EditType>(editTypeOf(operation, type)),
                                        uniqId, address, x, y))) {
        return E_FAIL;
    }
    const uint32 r = m_list.save(handle);
    if (HLIB_FAILED(r)) {
        return E_FAIL;
    }
    // Additions leave the stored snapshots as they are; after a removal they may still hold data
    // the set no longer covers.
    if (operation == "Delete") {
        trimSnapshots(handle, factor);
    }
    return r;
}

// Brings a set's snapshots into line with its reduced contents. doEdit and editContents call it
// after the removal has been applied, because it reads the contents that remain.
void ParameterSetFacade::trimSnapshots(const ParameterSetHandle& handle, uint8 factor) {
    const PDB::SnapshotContentsList contents = m_list.contentsList(handle);
    const std::vector<uint32> groups = m_list.linkGroupIndexList(handle);
    // A copy of the list, so that removing snapshots from the set inside the loop does not disturb
    // the walk.
    const std::vector<SnapshotItem> snapshots = m_list.snapshotList(handle);
    // With neither contents nor link groups left a snapshot has nothing to hold, so the snapshots
    // are deleted instead of cleaned. A set with link groups alone still keeps them.
    if (contents.itemNum() == 0 && groups.empty()) {
        for (const SnapshotItem& item : snapshots) {
            (void)m_list.removeSnapshot(handle, item.number);
            (void)m_pool.deleteSnapshot(item.fileName, factor);
        }
        return;
    }
    for (const SnapshotItem& item : snapshots) {
        (void)m_pool.cleanSnapshot(item.fileName, contents, groups, factor);
    }
}

// Notes an edit for doEdit without touching the set. The handle is checked now; whether the edit
// itself can be applied shows when doEdit runs.
uint32 ParameterSetFacade::queue(uint32 editType, const ParameterSetHandle& handle, const PDB::UniqId& uniqId,
                                 const std::string& address, uint32 x, uint32 y) {
    PDB::MutexWriteLocker guard(m_lock);
    if (!hasParameterSet(handle)) {
        return E_FAIL;
    }
    // Edits are applied in the order they were queued, so an addition followed by a removal of the
    // same item ends with the removal.
    m_editQueue.push_back(EditContentsData{editType, handle, uniqId, address, x, y});
    return 0;
}

uint32 ParameterSetFacade::setDeviceAddition(const ParameterSetHandle& handle) {
    return queue(ParameterSetList::DeviceAddition, handle, PDB::UniqId(0), std::string(), 0, 0);
}

uint32 ParameterSetFacade::setComponentAddition(const ParameterSetHandle& handle, const PDB::UniqId& uniqId) {
    return queue(ParameterSetList::ComponentAddition, handle, uniqId, std::string(), 0, 0);
}

uint32 ParameterSetFacade::setParameterAddition(const ParameterSetHandle& handle, const PDB::UniqId& uniqId,
                                                const std::string& address, uint32 x, uint32 y) {
    return queue(ParameterSetList::ParameterAddition, handle, uniqId, address, x, y);
}

uint32 ParameterSetFacade::setLinkGroupAddition(const ParameterSetHandle& handle, uint32 index) {
    return queue(ParameterSetList::LinkGroupAddition, handle, PDB::UniqId(index), std::string(), 0, 0);
}

uint32 ParameterSetFacade::setDeviceRemove(const ParameterSetHandle& handle) {
    return queue(ParameterSetList::DeviceRemove, handle, PDB::UniqId(0), std::string(), 0, 0);
}

uint32 ParameterSetFacade::setComponentRemove(const ParameterSetHandle& handle, const PDB::UniqId& uniqId) {
    return queue(ParameterSetList::ComponentRemove, handle, uniqId, std::string(), 0, 0);
}

uint32 ParameterSetFacade::setParameterRemove(const ParameterSetHandle& handle, const PDB::UniqId& uniqId,
                                              const std::string& address, uint32 x, uint32 y) {
    return queue(ParameterSetList::ParameterRemove, handle, uniqId, address, x, y);
}

uint32 ParameterSetFacade::setLinkGroupRemove(const ParameterSetHandle& handle, uint32 index) {
    return queue(ParameterSetList::LinkGroupRemove, handle, PDB::UniqId(index), std::string(), 0, 0);
}

// Applies the queued edits as one batch, so that each set is trimmed and saved once instead of
// after each edit. An empty queue counts as failure.
uint32 ParameterSetFacade::doEdit(uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    if (m_editQueue.empty()) {
        return E_FAIL;
    }
    // The queue is not part of the message: it stays in this object until doEdit runs on the
    // DeviceControl thread.
    if (!onDeviceControl()) {
        TMS::AbstractMessage m = command("editParameterSetContents");
        addFactor(m, factor);
        return postToDeviceControl(m);
    }
    uint32 result = 0;
    std::vector<ParameterSetHandle> edited;
    std::vector<ParameterSetHandle> trimmed;
    for (const EditContentsData& e : m_editQueue) {
        // Results are combined with OR, so one failed edit does not stop the others but still
        // shows in the returned code.
        result |= m_list.editContents(e.handle, static_cast<ParameterSetList::EditType>(e.editType), e.uniqId,
                                      e.address, e.x, e.y);
        noteOnce(edited, e.handle);
        if (isRemoval(e.editType)) {
            noteOnce(trimmed, e.handle);
        }
    }
    // Emptied whether or not the edits succeeded, so a failed edit is not tried again by the next
    // call.
    m_editQueue.clear();
    // Trimming comes before saving, because it can take snapshots off a set's list and the save
    // below must write the shortened list.
    for (const ParameterSetHandle& h : trimmed) {
        trimSnapshots(h, factor);
    }
    for (const ParameterSetHandle& h : edited) {
        result |= m_list.save(h);
    }
    // Sets noted by onComponentRemoved and onComponentChanged. The observer is told after the
    // edits are saved, and a set can be in the list more than once. The list is emptied even when
    // there is no observer, so old entries are not reported later.
    if (!m_cleanedSets.empty()) {
        if (m_cleanObserver != nullptr) {
            (void)m_cleanObserver->onParameterSetCleaned(m_cleanedSets);
        }
        m_cleanedSets.clear();
    }
    return result;
}

uint32 ParameterSetFacade::duplicateParameterSet(const ParameterSetHandle& source, uint32 id,
                                                 const std::string& name, bool withSnapshot, uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    // The copy needs an id of its own; the source is not looked up here, so an unknown one is left
    // to the list's duplicate call.
    if (find(id).isValid()) {
        return E_FAIL;
    }
    if (!onDeviceControl()) {
        TMS::AbstractMessage m = command("duplicateParameterSet");
        addHandle(m, "SrcHandle", source);
        (void)m.addData("Id", id);
        (void)m.addData("Name", name.c_str());
        (void)m.addData("WithSnapshot", static_cast<int32>(withSnapshot ? 1 : 0));
        addFactor(m, factor);
        return postToDeviceControl(m);
    }
    uint8 uuid[ParameterSetHandle::kUuidSize] = {};
    if (HLIB_FAILED(file_getUuid(uuid, sizeof uuid))) {
        return E_FAIL;
    }
    // The copy gets a newly generated UUID, so source and copy are separate sets with separate
    // files.
    const ParameterSetHandle copy(uuid, sizeof uuid);
    if (HLIB_FAILED(m_list.duplicate(source, copy, id, name))) {
        return E_FAIL;
    }
    if (withSnapshot) {
        std::vector<SnapshotItem> list;
        for (const SnapshotItem& item : m_list.snapshotList(source)) {
            // Each snapshot file is duplicated under a new name while its number is kept: snapshot
            // 3 of the source is also snapshot 3 of the copy. Sharing the file would let a later
            // change or deletion in one set reach the other.
            std::string file;
            (void)SnapshotPool::makeFileName(file);
            (void)m_pool.duplicateSnapshot(item.fileName, file);
            list.push_back(SnapshotItem{item.number, file});
        }
        (void)m_list.copySnapshotList(copy, list);
    }
    // Saved last, so that the file already contains the new snapshot list.
    const uint32 r = m_list.save(copy);
    return HLIB_FAILED(r) ? E_FAIL : r;
}

PDB::IParameterDB& ParameterSetFacade::parameterSetInfo(const ParameterSetHandle& handle) {
    PDB::MutexReadLocker guard(m_lock);
    return m_list.parameterSetInfo(handle);
}

const PDB::IParameterDB& ParameterSetFacade::parameterSetInfo(const ParameterSetHandle& handle) const {
    PDB::MutexReadLocker guard(m_lock);
    // The cast reaches the list's non-const accessor; the caller still gets a const reference, so
    // nothing can be changed through it.
    return const_cast<ParameterSetList&>(m_list).parameterSetInfo(handle);
}

// Writes the set as it stands in memory. Changes to the info database are made beforehand through
// parameterSetInfo, and the message carries just the handle, not the changed values.
uint32 ParameterSetFacade::updateParameterSetInfo(const ParameterSetHandle& handle, uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    if (!hasParameterSet(handle)) {
        return E_FAIL;
    }
    if (!onDeviceControl()) {
        TMS::AbstractMessage m = command("updateParameterSetInfo");
        addHandle(m, "Handle", handle);
        addFactor(m, factor);
        return postToDeviceControl(m);
    }
    return m_list.save(handle);
}

bool ParameterSetFacade::isParameterSetProtected(const ParameterSetHandle& handle) const {
    PDB::MutexReadLocker guard(m_lock);
    return infoProtect(parameterSetInfo(handle));
}

PDB::SnapshotContentsList ParameterSetFacade::contentsList(const ParameterSetHandle& handle) const {
    PDB::MutexReadLocker guard(m_lock);
    return m_list.contentsList(handle);
}

std::vector<uint32> ParameterSetFacade::linkGroupIndexList(const ParameterSetHandle& handle) const {
    PDB::MutexReadLocker guard(m_lock);
    return m_list.linkGroupIndexList(handle);
}

// ---- snapshots

bool ParameterSetFacade::isOnlineClient() const {
    // True for the editor application alone, and there just while the Sync thread reports
    // EditorState 10. A state that cannot be read or is not a number counts as offline.
    if (BASALT::BasaltProductInfo::getInstance().applicationType() != BASALT::APP_EDITOR) {
        return false;
    }
    HVariant state;
    if (HLIB_FAILED(TMS::getThreadByName(kSync).getSysParam(state, "EditorState", 0))) {
        return false;
    }
    bool ok = false;
    const uint32 value = state.toUInt32(&ok);
    return ok && value == kEditorSynchronised;
}

bool ParameterSetFacade::isServer() const {
    // Compares by order, so the result depends on where an application type stands in the enum
    // relative to APP_FADER_IQC.
    return BASALT::BasaltProductInfo::getInstance().applicationType() < BASALT::APP_FADER_IQC;
}

// Stores under a number in the set, creating the snapshot or overwriting the one already there.
// Off the DeviceControl thread it gives 0 whatever the post returned, so 0 does not tell that the
// data has been stored.
uint32 ParameterSetFacade::storeSnapshot(const ParameterSetHandle& handle, uint32 number,
                                         const std::string& snapshotName, uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    if (!hasParameterSet(handle)) {
        return E_FAIL;
    }
    if (!onDeviceControl()) {
        TMS::AbstractMessage m = snapshotCommand("storeSnapshot", handle, number);
        (void)m.addData("SnapshotName", snapshotName.c_str());
        addFactor(m, factor);
        (void)postToDeviceControl(m);
        return 0;
    }
    std::string file = m_list.snapshotFileName(handle, number);
    // An empty name means that the number is new to the set. It then gets a generated file name,
    // and the set is saved with it before the snapshot data is stored. A known number keeps its
    // file, which is written again.
    if (file.empty()) {
        if (HLIB_FAILED(SnapshotPool::makeFileName(file)) || HLIB_FAILED(m_list.addSnapshot(handle, number, file)) ||
            HLIB_FAILED(m_list.save(handle))) {
            return E_FAIL;
        }
    }
    if (HLIB_FAILED(m_pool.storeSnapshot(file, snapshotName, m_list.contentsList(handle),
                                         m_list.linkGroupIndexList(handle), factor, false))) {
        return E_FAIL;
    }
    // A synchronised editor reports the finished store to the Sync thread; in the other cases the
    // user gets a notice instead.
    if (isOnlineClient()) {
        (void)syncMessage("Store", "End", handle, number, factor).send(TMS::getThreadByName(kSync));
    } else {
        (void)WMSG::requestWarningMessage("ALRT_NO_AMPINFO_SNAPSHOT_STORED");
    }
    return 0;
}

// Stores the present values again under the snapshot's own title, which is read from its info
// database. An unknown snapshot or one without a title is refused, so this cannot create a new
// snapshot.
uint32 ParameterSetFacade::updateSnapshot(const ParameterSetHandle& handle, uint32 number, uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    const PDB::IParameterDB& info = snapshotInfo(handle, number);
    if (!info.isValid()) {
        return E_FAIL;
    }
    HVariant title;
    (void)info.getVariant(title, info.getAddressId(PDB::UniqId(0), "Info/Title"), 0, 0, nullptr, 0);
    if (!title.isValid()) {
        return E_FAIL;
    }
    return storeSnapshot(handle, number, title.toStdString(), factor);
}

// Raises the recall alert on each failing path as well as returning E_FAIL, so callers need not
// show a message of their own.
uint32 ParameterSetFacade::recallSnapshot(const ParameterSetHandle& handle, uint32 number, uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    if (!hasParameterSet(handle)) {
        (void)WMSG::requestWarningMessage(kRecallError);
        return E_FAIL;
    }
    TMS::AbstractThread& deviceControl = TMS::getThreadByName(kDeviceControl);
    TMS::AbstractThread& sync = TMS::getThreadByName(kSync);
    TMS::AbstractThread& vdProtocol = TMS::getThreadByName(kVDProtocol);
    TMS::AbstractThread& current = TMS::getCurrentThread();
    // On the VDProtocol thread of a synchronised editor the request goes to Sync as a Recall Start
    // message; from other threads it goes to DeviceControl. Either way the returned code tells
    // about the sending, not about the recall.
    if (&current != &deviceControl || (isOnlineClient() && &current == &vdProtocol)) {
        uint32 r = 0;
        if (isOnlineClient() && &current == &vdProtocol) {
            r = syncMessage("Recall", "Start", handle, number, factor).send(sync);
        } else {
            TMS::AbstractMessage m = snapshotCommand("recallSnapshot", handle, number);
            addFactor(m, factor);
            r = m.send(deviceControl);
        }
        if (HLIB_FAILED(r)) {
            (void)WMSG::requestWarningMessage(kRecallError);
            return E_FAIL;
        }
        return r;
    }
    // From here on the code runs on the DeviceControl thread. The set exists, but the number may
    // be unknown to it, which shows as an empty file name.
    const std::string file = m_list.snapshotFileName(handle, number);
    if (file.empty()) {
        (void)WMSG::requestWarningMessage(kRecallError);
        return E_FAIL;
    }
    uint32 now = 0;
    (void)oswrap_Get1msCount(&now);
    (void)hlib_cfg_devicelog_head(kSrc, __LINE__);
    (void)hlib_cfg_devicelog_msg("[i] <%10u> ParameterSetFacade::recallSnapshot - %s, %u\n", now, file.c_str(),
                                 static_cast<uint32>(factor));
    const uint32 r = m_pool.recallSnapshot(file, factor);
    if (HLIB_FAILED(r)) {
        (void)WMSG::requestWarningMessage(kRecallError);
        return E_FAIL;
    }
    // Sent after the pool's recall has succeeded, so the Sync thread does not hear of a recall
    // that failed here.
    if (isServer()) {
        (void)syncMessage("Recall", "Start", handle, number, factor).send(sync);
    }
    // Remembers what was recalled last. deleteParameterSet and clearSnapshot compare against these
    // two values and reset them when the snapshot goes away.
    PDB::IParameterDB& setup = setupDB();
    (void)setup.setBinary(setup.getAddressId(PDB::UniqId(0), kLastUuid), 0, 0, handle.uuid(), handle.uuidSize(),
                          kDirectFactor);
    (void)setup.setUInt32(setup.getAddressId(PDB::UniqId(0), kLastNumber), 0, 0, number, kDirectFactor);
    // Observers run on this thread with the write lock held. They must not register or unregister
    // from inside the call, since that would change the vector being walked.
    for (ISnapshotObserver* observer : m_snapshotObservers) {
        (void)observer->onSnapshotRecalled(handle, number);
    }
    (void)WMSG::requestWarningMessage("ALRT_NO_AMPINFO_SNAPSHOT_RECALLED");
    return r;
}

uint32 ParameterSetFacade::clearSnapshot(const ParameterSetHandle& handle, uint32 number, uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    if (!hasParameterSet(handle)) {
        return E_FAIL;
    }
    if (!onDeviceControl()) {
        TMS::AbstractMessage m = snapshotCommand("clearSnapshot", handle, number);
        addFactor(m, factor);
        (void)postToDeviceControl(m);
        return 0;
    }
    // Looked up before the removal, because the list is what links the number to its file.
    const std::string file = m_list.snapshotFileName(handle, number);
    if (file.empty()) {
        return E_FAIL;
    }
    // The order matters: the set is saved without the snapshot before the file is deleted, so if
    // the deletion fails the saved set does not name a missing file. The first failure skips the
    // remaining steps.
    if (HLIB_FAILED(m_list.removeSnapshot(handle, number)) || HLIB_FAILED(m_list.save(handle)) ||
        HLIB_FAILED(m_pool.deleteSnapshot(file, factor))) {
        return E_FAIL;
    }
    PDB::IParameterDB& setup = setupDB();
    HVariant last;
    (void)setup.getVariant(last, setup.getAddressId(PDB::UniqId(0), kLastUuid), 0, 0, nullptr, 0);
    const uint32 lastNumber =
        setup.getUInt32(setup.getAddressId(PDB::UniqId(0), kLastNumber), 0, 0, nullptr, 0, nullptr);
    // Both parts must match: clearing snapshot 2 leaves the memory of snapshot 5 of the same set,
    // or of snapshot 2 of another set, as it is.
    if (ParameterSetHandle(last) == handle && lastNumber == number) {
        clearLastSnapshot();
    }
    return 0;
}

// Passes the snapshot's file to the pool to update its info. As in storeSnapshot, a posted request
// gives 0 whatever the post returned.
uint32 ParameterSetFacade::updateSnapshotInfo(const ParameterSetHandle& handle, uint32 number, uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    if (!hasParameterSet(handle)) {
        return E_FAIL;
    }
    if (!onDeviceControl()) {
        TMS::AbstractMessage m = snapshotCommand("updateSnapshotInfo", handle, number);
        addFactor(m, factor);
        (void)postToDeviceControl(m);
        return 0;
    }
    const std::string file = m_list.snapshotFileName(handle, number);
    if (file.empty() || HLIB_FAILED(m_pool.updateSnapshotInfo(file, factor))) {
        return E_FAIL;
    }
    // Same split as after a store, with Edit as the operation.
    if (isOnlineClient()) {
        (void)syncMessage("Edit", "End", handle, number, factor).send(TMS::getThreadByName(kSync));
    } else {
        (void)WMSG::requestWarningMessage("ALRT_NO_AMPINFO_SNAPSHOT_EDITED");
    }
    return 0;
}

PDB::IParameterDB& ParameterSetFacade::snapshotInfo(const ParameterSetHandle& handle, uint32 number) {
    PDB::MutexReadLocker guard(m_lock);
    const std::string file = m_list.snapshotFileName(handle, number);
    // An unknown set or number ends in the null-object database, so the caller gets a reference
    // either way and can test it with isValid.
    if (file.empty()) {
        return PDB::ParameterDBNULL::getNullObject();
    }
    return m_pool.snapshotInfo(file);
}

const PDB::IParameterDB& ParameterSetFacade::snapshotInfo(const ParameterSetHandle& handle, uint32 number) const {
    PDB::MutexReadLocker guard(m_lock);
    const std::string file = m_list.snapshotFileName(handle, number);
    if (file.empty()) {
        return PDB::ParameterDBNULL::getNullObject();
    }
    return m_pool.snapshotInfo(file);
}

bool ParameterSetFacade::isSnapshotProtected(const ParameterSetHandle& handle, uint32 number) const {
    PDB::MutexReadLocker guard(m_lock);
    // An unknown snapshot counts as not protected if its null-object database is not valid, by the
    // rule in infoProtect.
    return infoProtect(snapshotInfo(handle, number));
}

bool ParameterSetFacade::hasSnapshot(const ParameterSetHandle& handle, uint32 number) const {
    PDB::MutexReadLocker guard(m_lock);
    if (!m_list.hasParameterSet(handle)) {
        return false;
    }
    for (const SnapshotItem& item : m_list.snapshotList(handle)) {
        // Compared in 32 bits, so asking for 65537 does not match a stored snapshot 1.
        if (uint32(item.number) == number) {
            return true;
        }
    }
    return false;
}

// Numbers come in the order of the set's snapshot list; they are not sorted here.
std::vector<uint32> ParameterSetFacade::snapshotNumberList(const ParameterSetHandle& handle) const {
    PDB::MutexReadLocker guard(m_lock);
    std::vector<uint32> out;
    for (const SnapshotItem& item : m_list.snapshotList(handle)) {
        out.push_back(item.number);
    }
    return out;
}

uint32 ParameterSetFacade::snapshotNumAll() const {
    PDB::MutexReadLocker guard(m_lock);
    // Counts the pool's items, not those of one set, so it can differ from the sum of the sets'
    // lists.
    return m_pool.itemNum();
}

// ---- observers, fades, emergency, component hooks, debug

uint32 ParameterSetFacade::registerSnapshotObserver(ISnapshotObserver* observer) {
    PDB::MutexWriteLocker guard(m_lock);
    // Null is ignored. There is no check for duplicates: an observer registered twice is called
    // twice for each recall.
    if (observer != nullptr) {
        m_snapshotObservers.push_back(observer);
    }
    return 0;
}

uint32 ParameterSetFacade::unregisterSnapshotObserver(ISnapshotObserver* observer) {
    PDB::MutexWriteLocker guard(m_lock);
    // Takes out each entry equal to the pointer, so one call undoes repeated registrations. An
    // observer that is not registered changes nothing.
    m_snapshotObservers.erase(std::remove(m_snapshotObservers.begin(), m_snapshotObservers.end(), observer),
                              m_snapshotObservers.end());
    return 0;
}

uint32 ParameterSetFacade::registerParameterSetCleanObserver(IParameterSetCleanObserver* observer) {
    PDB::MutexWriteLocker guard(m_lock);
    // There is one slot: a new observer replaces the earlier one, and null turns the report off.
    m_cleanObserver = observer;
    return 0;
}

uint32 ParameterSetFacade::runFading() {
    // The fade calls go straight to the pool without taking the lock here; the pool was given
    // m_lock in initialize.
    return m_pool.runFading();
}

uint32 ParameterSetFacade::refreshFadeTimeDataAll() {
    return m_pool.refreshFadeTimeDataAll();
}

uint32 ParameterSetFacade::onFoundChangedParameter(PDB::IParameterDB& db, uint32 componentIndex,
                                                   uint32 addressIndex, uint32 x, uint32 y) {
    return m_pool.onFoundChangedParameter(db, componentIndex, addressIndex, x, y);
}

uint32 ParameterSetFacade::reflectAllToFadingParameters() {
    return m_pool.reflectAllToFadingParameters();
}

// Updates the emergency snapshot in place. Without the object, because initialize has not run or
// had no memory, it does nothing and still gives 0.
uint32 ParameterSetFacade::storeSnapshotForEmergencyRestoration() {
    if (m_emergency) {
        (void)m_emergency->update();
    }
    return 0;
}

uint32 ParameterSetFacade::recallSnapshotForEmergencyRestoration() {
    // Recalls just what is cached and uncaches it afterwards. With nothing cached the call leaves
    // the parameters alone.
    if (m_emergency && m_emergency->isCached()) {
        (void)m_emergency->recall();
        (void)m_emergency->unCache();
    }
    return 0;
}

// Takes removed components out of the sets that refer to them. The removals are first queued for
// all ids and sets, then applied in one doEdit, so a set that loses several items is saved once.
uint32 ParameterSetFacade::onComponentRemoved(const std::vector<uint32>& uniqIds) {
    PDB::MutexWriteLocker guard(m_lock);
    for (uint32 uid : uniqIds) {
        const PDB::UniqId removed(uid);
        for (uint32 i = 0; i < m_list.num(); ++i) {
            const ParameterSetHandle set = m_list.handle(i);
            // A copy of the contents; the removals found below are queued rather than applied, so
            // the indexes stay good during the scan.
            const PDB::SnapshotContentsList contents = m_list.contentsList(set);
            for (uint32 n = 0; n < contents.itemNum(); ++n) {
                const Item& item = contents.item(n);
                if (!(item.uniqId() == removed)) {
                    continue;
                }
                // A set can list single parameters of a component or the component as a whole.
                // Each matching parameter needs its own removal, with its address and x, y
                // position.
                if (item.kind() == Item::KIND_PARAMETER) {
                    (void)setParameterRemove(set, removed, item.address(), item.x(), item.y());
                    m_cleanedSets.push_back(set);
                } else if (item.kind() == Item::KIND_COMPONENT) {
                    (void)setComponentRemove(set, removed);
                    m_cleanedSets.push_back(set);
                    // One removal covers the component entry, so the rest of this set's contents
                    // is not scanned for this id; the outer loop goes on with the next set.
                    break;
                }
            }
        }
    }
    (void)doEdit(0);
    return 0;
}

// Drops parameter entries whose position no longer exists after a component has changed its
// dimensions. Entries for the whole component are left alone, since they name no position.
uint32 ParameterSetFacade::onComponentChanged(uint32 uniqId) {
    PDB::MutexWriteLocker guard(m_lock);
    const PDB::UniqId changed(uniqId);
    const PDB::IParameterDB& component = database("Component");
    for (uint32 i = 0; i < m_list.num(); ++i) {
        const ParameterSetHandle set = m_list.handle(i);
        const PDB::SnapshotContentsList contents = m_list.contentsList(set);
        for (uint32 n = 0; n < contents.itemNum(); ++n) {
            const Item& item = contents.item(n);
            if (item.kind() != Item::KIND_PARAMETER || !(item.uniqId() == changed)) {
                continue;
            }
            // The entry's address is looked up in the live Component database, so the sizes
            // compared below are the present ones.
            const PDB::ParameterInfo& info =
                component.paramInfo(component.getAddressId(changed, item.address().c_str()));
            // Positions count from 0: with an xSize of 8, x = 7 stays and x = 8 is removed. An
            // address without valid information is kept, because there is no size to compare with.
            if (info.isValid() && (item.x() >= info.xSize() || item.y() >= info.ySize())) {
                (void)setParameterRemove(set, changed, item.address(), item.x(), item.y());
                m_cleanedSets.push_back(set);
            }
        }
    }
    (void)doEdit(0);
    return 0;
}

uint32 ParameterSetFacade::debugPrintParameterSet() const {
    PDB::MutexReadLocker guard(m_lock);
    (void)m_list.printDebugInfo();
    return 0;
}

uint32 ParameterSetFacade::debugPrintSnapshot() const {
    PDB::MutexReadLocker guard(m_lock);
    (void)m_pool.printDebugInfo();
    return 0;
}

}  // namespace PRMSET
