/*
 * Keeps the snapshots of one folder as owned SnapshotData objects in m_snapshots, keyed by bare
 * file name, and the matching fade items in m_executor under the same name. refresh() rebuilds
 * both from the folder, and handleDirChange() follows single files when cyclicCheck() finds
 * changes. Storing, cleaning and info updates change the object first, then its fade item, and
 * then write the file. recallSnapshot() recalls the stored values, sends the related preset
 * recalls and starts the fade, which runFading() carries on. Pointers and references into a
 * snapshot end when it is erased or the pool is refreshed.
 */
#include "prmset_SnapshotPool.h"

#include "common_BasaltExpression.h"
#include "dbgc_stdapi.h"
#include "fadetime_LinearFadingItem.h"
#include "fadetime_NonFadingItem.h"
#include "fcache_FileAccessor.h"
#include "hlib_HVariant.h"
#include "hlib_cfg.h"
#include "hlib_snprintf.h"
#include "info_BasaltProductInfo.h"
#include "pdb_ContainerFile.h"
#include "pdb_ParameterDBNULL.h"
#include "pdb_UniqId.h"
#include "prmset_ParameterSet.h"
#include "tms_AbstractMessage.h"
#include "tms_ThreadRepository.h"

#include <algorithm>
#include <new>

namespace PRMSET {

namespace {

using ChangeReason = FILECACHE::IVDirTreeCallback::ChangeReason;

const char kSrc[] = "main/app/common/prmset/prmset_SnapshotPool";
// Written without a dot, the form in which getExtension() results are compared with it.
const char kExtension[] = "krvs";
constexpr uint32 kComponentInstance = 10;
constexpr uint32 kComponentFTInstance = 11;
constexpr uint8 kDirectFactor = 255;
// Info times count in 100 ms; a fade never runs longer than the clock's signed range.
constexpr uint64 kMaxFadeMs = 0x7FFFFFFFu;

const char* productName() {
    return BASALT::BasaltProductInfo::getInstance().productName(BASALT::PRODUCT_CURRENT);
}

uint32 productVersion() {
    return BASALT::BasaltProductInfo::getInstance().version(BASALT::BasaltVersionInfo::VERSION_MAIN);
}

// The info addresses belong to component id 0 of the snapshot's info database, so all info reads
// and writes in this code resolve them here.
PDB::AddressId infoAddress(const PDB::IParameterDB& info, const char* address) {
    return info.getAddressId(PDB::UniqId(0), address);
}

bool infoBool(const PDB::IParameterDB& info, const char* address, uint32 x = 0) {
    return info.getBool(infoAddress(info, address), x, 0, nullptr, 0, nullptr);
}

uint32 infoUInt(const PDB::IParameterDB& info, const char* address, uint32 x = 0) {
    return info.getUInt32(infoAddress(info, address), x, 0, nullptr, 0, nullptr);
}

// 25 tenths give 2500 ms. The product is formed in 64 bits because 50,000,000 tenths would wrap to
// 705,032,704 in 32 bits; here they are limited to 2,147,483,647 instead.
uint32 toMilliseconds(uint32 tenths) {
    return static_cast<uint32>(std::min<uint64>(uint64(tenths) * 100u, kMaxFadeMs));
}

}  // namespace

const PDB::ImportAttr SnapshotPool::m_ImportAttr(PDB::ImportAttr::WRITE_PATH);

SnapshotPool::SnapshotPool() : m_dir(true), m_observer(nullptr), m_mutex(nullptr) {}

SnapshotPool::~SnapshotPool() = default;

// The base path and the mutex have to be stored before refresh(), because initSnapshot() hands
// both to each snapshot it prepares. The executor is initialized earlier for the same reason:
// refresh() already gives it fade items.
uint32 SnapshotPool::initialize(const char* name, const char* basePath, PDB::IMutex* mutex,
                                ISnapshotDirObserver* observer) {
    if (name == nullptr || basePath == nullptr) {
        return E_FAIL;
    }
    (void)m_dir.setName(name);
    (void)m_dir.setBasePath(basePath, kCapacity, true);
    (void)m_dir.sort(true);
    (void)m_dir.startWatching(this, false);
    (void)initializeFadeTimeExecutor(m_executor);
    m_observer = observer;
    m_basePath = basePath;
    m_mutex = mutex;
    (void)refresh();
    return 0;
}

// The fade items are dropped before the snapshots they belong to, and are built again only after
// all files have been loaded. Pointers from find() are dead afterwards.
uint32 SnapshotPool::refresh() {
    (void)m_dir.refresh(true);
    (void)m_executor.clear();
    deleteSnapshots();
    // The names are copied first, so that no iterator into m_dir is in use while files are being
    // loaded.
    std::vector<std::string> names;
    for (FILECACHE::VDir::const_iterator it = m_dir.begin(); it != m_dir.end(); ++it) {
        if ((*it)->type() == FILECACHE::VDirTreeItem::ITEM_FILE) {
            names.emplace_back((*it)->name());
        }
    }
    for (const std::string& name : names) {
        // Keeps two failures apart: a file that is no snapshot is skipped and the loop goes on,
        // whereas a lack of memory ends the refresh with E_FAIL.
        bool outOfMemory = false;
        PDB::SnapshotData* snapshot = loadNew(name, &outOfMemory);
        if (outOfMemory) {
            return E_FAIL;
        }
        if (snapshot != nullptr) {
            // The map was emptied above and a folder holds each name once, so no earlier pointer
            // is overwritten.
            m_snapshots[name] = snapshot;
        }
    }
    (void)refreshFadeTimeDataAll();
    return 0;
}

// The watch ends first, so that no folder change can add a snapshot while the pool is being
// emptied.
uint32 SnapshotPool::finalize() {
    if (m_dir.isWatching()) {
        (void)m_dir.stopWatching();
    }
    m_observer = nullptr;
    m_basePath.clear();
    (void)m_executor.finalize();
    (void)m_executor.clear();
    deleteSnapshots();
    return 0;
}

// The folder and its watch are left alone; refresh() brings the snapshots back.
uint32 SnapshotPool::clear() {
    (void)m_executor.clear();
    deleteSnapshots();
    return 0;
}

// The map owns the objects. The executor is not informed here, so the callers clear it first;
// otherwise it would keep items for snapshots that no longer exist.
void SnapshotPool::deleteSnapshots() {
    for (auto& entry : m_snapshots) {
        delete entry.second;
    }
    m_snapshots.clear();
}

uint32 SnapshotPool::startCheck() {
    return m_dir.startWatching(this, true);
}

uint32 SnapshotPool::stopCheck() {
    return m_dir.stopWatching();
}

// The changes found arrive in handleDirChange(), which may delete snapshots, so a pointer from
// find() must not be kept across this call.
uint32 SnapshotPool::cyclicCheck() {
    return m_dir.checkModification();
}

// The key is the file name without its folder. The pool keeps ownership of the result.
PDB::SnapshotData* SnapshotPool::find(const std::string& fileName) {
    auto it = m_snapshots.find(fileName);
    return it != m_snapshots.end() ? it->second : nullptr;
}

const PDB::SnapshotData* SnapshotPool::find(const std::string& fileName) const {
    auto it = m_snapshots.find(fileName);
    return it != m_snapshots.end() ? it->second : nullptr;
}

// An unknown name gives the shared null database, so callers need no test. Edits made through the
// reference stay in memory until updateSnapshotInfo() writes them to the file.
PDB::IParameterDB& SnapshotPool::snapshotInfo(const std::string& fileName) {
    PDB::SnapshotData* snapshot = find(fileName);
    if (snapshot == nullptr) {
        return PDB::ParameterDBNULL::getNullObject();
    }
    return snapshot->info();
}

const PDB::IParameterDB& SnapshotPool::snapshotInfo(const std::string& fileName) const {
    const PDB::SnapshotData* snapshot = find(fileName);
    if (snapshot == nullptr) {
        return PDB::ParameterDBNULL::getNullObject();
    }
    return snapshot->info();
}

// Gives the snapshot the product identity, the contents and the folder. Because the folder is
// passed here, the later load() and saveAs() calls take the bare file name.
uint32 SnapshotPool::initSnapshot(PDB::SnapshotData& snapshot, const PDB::SnapshotContentsList& contents) const {
    return snapshot.initialize(productName(), productVersion(), snapshotDataVersion(), contents, m_ImportAttr,
                               m_basePath.c_str(), m_mutex);
}

// The new object is not entered in m_snapshots; the caller owns it and has to store it there. Null
// means either no memory or a file that could not be loaded, and only outOfMemory tells the two
// apart.
PDB::SnapshotData* SnapshotPool::loadNew(const std::string& fileName, bool* outOfMemory) const {
    PDB::SnapshotData* snapshot = new (std::nothrow) PDB::SnapshotData();
    if (outOfMemory != nullptr) {
        *outOfMemory = snapshot == nullptr;
    }
    if (snapshot == nullptr) {
        return nullptr;
    }
    // The order matters: the snapshot has to know its product and folder before it can read a
    // file. The contents are left empty because they come from that file.
    if (HLIB_FAILED(initSnapshot(*snapshot, PDB::SnapshotContentsList())) ||
        HLIB_FAILED(snapshot->load(fileName.c_str()))) {
        delete snapshot;
        (void)hlib_cfg_devicelog_head(kSrc, __LINE__);
        (void)hlib_cfg_devicelog_msg("[W] SnapshotPool::load - %s is no snapshot of this product, skipped.\n",
                                     pathOf(fileName).c_str());
        return nullptr;
    }
    return snapshot;
}

std::string SnapshotPool::pathOf(const std::string& fileName) const {
    return m_basePath + "/" + fileName;
}

// A failure is logged under the name of the calling operation and returned unchanged. Nothing is
// rolled back, so the snapshot in memory keeps its new state while the file could not be written.
uint32 SnapshotPool::write(PDB::SnapshotData& snapshot, const std::string& fileName, const char* operation) {
    const uint32 r = snapshot.saveAs(fileName.c_str());
    if (HLIB_FAILED(r)) {
        (void)hlib_cfg_devicelog_head(kSrc, __LINE__);
        (void)hlib_cfg_devicelog_msg("[E] SnapshotPool::%s - cannot write %s (0x%08X)\n", operation,
                                     pathOf(fileName).c_str(), r);
    }
    return r;
}

// Stores the present state under fileName, as a new snapshot or over an existing one. An existing
// snapshot keeps its info unless dropInfo is set; the title is replaced in either case.
uint32 SnapshotPool::storeSnapshot(const std::string& fileName, const std::string& title,
                                   const PDB::SnapshotContentsList& contents, const std::vector<uint32>& linkGroups,
                                   uint8, bool dropInfo) {
    // The set file's reader already refuses such names; nothing may be written outside the folder.
    if (!PDB::isPlainFileName(fileName.c_str())) {
        return E_FAIL;
    }
    // With neither contents nor link groups there would be nothing to store. One of the two is
    // enough.
    if (contents.itemNum() == 0 && linkGroups.empty()) {
        return E_FAIL;
    }
    std::vector<uint8> image;
    PDB::SnapshotData* snapshot = find(fileName);
    if (snapshot != nullptr) {
        if (!dropInfo) {
            const PDB::IParameterDB& info = snapshot->info();
            // The object is cleared and initialized again below, which would lose its info, so the
            // info is saved as a binary image first. A failed export ends the call while the
            // snapshot is still untouched.
            image.resize(info.exportBinarySize());
            if (image.empty() || HLIB_FAILED(info.exportBinary(image.data(), static_cast<uint32>(image.size()), 0))) {
                return E_FAIL;
            }
        }
    } else {
        snapshot = new (std::nothrow) PDB::SnapshotData();
        if (snapshot == nullptr) {
            return E_FAIL;
        }
        // Entered in the map before it is filled, so that the pool owns it and the early returns
        // below need not delete it.
        m_snapshots[fileName] = snapshot;
    }
    (void)snapshot->clear();
    // Initializing comes first, since it sets up the object that the link groups are then stored
    // in. The range constructor converts the list to the element type that SnapshotData takes.
    if (HLIB_FAILED(initSnapshot(*snapshot, contents)) ||
        HLIB_FAILED(snapshot->setLinkGroupList(std::vector<unsigned int>(linkGroups.begin(), linkGroups.end())))) {
        return E_FAIL;
    }
    PDB::IParameterDB& info = snapshot->info();
    // The image is empty for a new snapshot and with dropInfo, and there is nothing to restore
    // then. The title is written after the import because the image contains the old title, which
    // would otherwise win.
    if (!image.empty()) {
        (void)info.importBinary(image.data(), static_cast<uint32>(image.size()),
                                PDB::ImportAttr(PDB::ImportAttr::NON_RECALLABLE), kDirectFactor);
    }
    (void)info.setString(infoAddress(info, "Info/Title"), 0, 0, title.c_str(), kDirectFactor);
    if (HLIB_FAILED(snapshot->update())) {
        return E_FAIL;
    }
    (void)refreshFadeTimeData(*snapshot);
    // The fade item is renewed before the write, so it matches the snapshot in memory even when
    // the file cannot be written.
    return write(*snapshot, fileName, "storeSnapshot");
}

uint32 SnapshotPool::recallSnapshot(const std::string& fileName, uint8 factor) {
    PDB::SnapshotData* snapshot = find(fileName);
    if (snapshot == nullptr) {
        return E_FAIL;
    }
    // An uncached snapshot has no stored values in memory, so they are read from its file first.
    // If that fails, nothing has been recalled and no fade starts.
    if (!snapshot->isCached() && HLIB_FAILED(snapshot->load(fileName.c_str()))) {
        return E_FAIL;
    }
    const bool recalled = HLIB_SUCCEEDED(snapshot->recall());
    // Presets follow only a complete recall, whereas the fade below starts in both cases. A
    // partial recall therefore returns E_FAIL although its fade has been started.
    if (recalled) {
        (void)recallRelatedPreset(snapshot->info(), factor);
    }
    // The recall writes bypass the fade copy's subscription: only the fade item brings it in line,
    // so it starts after a partial recall too.
    (void)m_executor.onRecalled(FADETIME::SnapshotHandle(fileName), factor);
    return recalled ? 0 : E_FAIL;
}

// Walks three parallel info arrays, in which the same x belongs to the same entry, and sends one
// message to the "VelumOscServer" thread for each entry that is enabled and complete.
uint32 recallRelatedPreset(const PDB::IParameterDB& info, uint8 factor) {
    const PDB::AddressId enabled = infoAddress(info, "NTVLibrary/RecallEnabled");
    const PDB::AddressId components = infoAddress(info, "NTVLibrary/ComponentID");
    const PDB::AddressId presets = infoAddress(info, "NTVLibrary/PresetNo");
    // The length of the enable array sets the number of rows for all three arrays.
    const uint32 rows = info.paramInfo(enabled).xSize();
    for (uint32 x = 0; x < rows; ++x) {
        if (!info.getBool(enabled, x, 0, nullptr, 0, nullptr)) {
            continue;
        }
        const uint32 c = info.getUInt32(components, x, 0, nullptr, 0, nullptr);
        const uint32 n = info.getUInt32(presets, x, 0, nullptr, 0, nullptr);
        // A component or preset number of 0 means that the entry names no target, so it is skipped
        // even when enabled.
        if (c == 0 || n == 0) {
            continue;
        }
        // Component 3 gives the category "PROC:Component/3/". Preset 1234 becomes the index
        // "12.34" and preset 5 becomes "0.05": hundreds before the dot, the rest in two digits
        // after it. The longest 32-bit numbers still fit into 64 characters.
        char category[64];
        char index[64];
        (void)hlib_snprintf(category, sizeof category, nullptr, "PROC:Component/%u/", c);
        (void)hlib_snprintf(index, sizeof index, nullptr, "%u.%02u", n / 100u, n % 100u);
        TMS::AbstractMessage message(TMS::MESSAGE_USER, 0);
        (void)message.addData("CommandName", "VelumScene");
        (void)message.addData("Operation", "Recall");
        (void)message.addData("Status", "Start");
        (void)message.addData("ComponentId", c);
        (void)message.addData("Category", category);
        (void)message.addData("Index", index);
        (void)message.addData("Factor", static_cast<int32>(factor));
        (void)message.sendWithWaiting(TMS::getThreadByName("VelumOscServer"));
    }
    return 0;
}

// The snapshot leaves memory first and its file second. A name the pool does not know fails before
// any file is touched. When the file cannot be removed the result is E_FAIL, but the snapshot is
// already out of the pool; the next refresh() would read the file again.
uint32 SnapshotPool::deleteSnapshot(const std::string& fileName, uint8) {
    if (HLIB_FAILED(eraseSnapshotData(fileName))) {
        return E_FAIL;
    }
    (void)m_executor.requestRemoveData(FADETIME::SnapshotHandle(fileName));
    if (!PDB::isPlainFileName(fileName.c_str())) {
        return E_FAIL;
    }
    return HLIB_FAILED(FILECACHE::FileAccessor::remove(pathOf(fileName).c_str(), false)) ? E_FAIL : 0;
}

// Memory only; the file stays. The fade item is withdrawn before the object is deleted, so that
// the executor is not left with an item for a missing snapshot.
uint32 SnapshotPool::eraseSnapshotData(const std::string& fileName) {
    auto it = m_snapshots.find(fileName);
    if (it == m_snapshots.end()) {
        return E_FAIL;
    }
    (void)m_executor.requestRemoveData(FADETIME::SnapshotHandle(fileName));
    delete it->second;
    m_snapshots.erase(it);
    return 0;
}

uint32 SnapshotPool::cleanSnapshot(const std::string& fileName, const PDB::SnapshotContentsList& contents,
                                   const std::vector<uint32>& linkGroups, uint8) {
    PDB::SnapshotData* snapshot = find(fileName);
    if (snapshot == nullptr) {
        return E_FAIL;
    }
    // The cleaned snapshot may be written back, so its stored values have to be in memory before
    // clean() works on them.
    if (!snapshot->isCached() && HLIB_FAILED(snapshot->load(fileName.c_str()))) {
        return E_FAIL;
    }
    bool changed = false;
    if (HLIB_FAILED(
            snapshot->clean(contents, std::vector<unsigned int>(linkGroups.begin(), linkGroups.end()), &changed))) {
        return E_FAIL;
    }
    (void)refreshFadeTimeData(*snapshot);
    // The file is written only when clean() reports a change, which spares a write and the folder
    // change it would cause.
    return changed ? write(*snapshot, fileName, "cleanSnapshot") : 0;
}

uint32 SnapshotPool::updateSnapshotInfo(const std::string& fileName, uint8) {
    PDB::SnapshotData* snapshot = find(fileName);
    if (snapshot == nullptr) {
        return E_FAIL;
    }
    // This reference is used again after load() below, so it relies on the snapshot keeping the
    // same info database when it reads its file.
    PDB::IParameterDB& info = snapshot->info();
    if (!snapshot->isCached()) {
        // Writing an uncached snapshot would capture the present values in place of the stored
        // ones: read the file first, keeping the info edited in memory.
        std::vector<uint8> image(info.exportBinarySize());
        // The image has to be taken before load(), which brings in the info from the file; the
        // import afterwards puts the edits back on top. When export or load fails, nothing is
        // written.
        if (image.empty() || HLIB_FAILED(info.exportBinary(image.data(), static_cast<uint32>(image.size()), 0)) ||
            HLIB_FAILED(snapshot->load(fileName.c_str()))) {
            return E_FAIL;
        }
        (void)info.importBinary(image.data(), static_cast<uint32>(image.size()),
                                PDB::ImportAttr(PDB::ImportAttr::NON_RECALLABLE), kDirectFactor);
    }
    // Needed for cached and freshly loaded snapshots alike. The fade item is renewed afterwards
    // because the fading switch, delay and time are part of the info.
    if (HLIB_FAILED(snapshot->applySnapshotInfo(info))) {
        return E_FAIL;
    }
    (void)refreshFadeTimeData(*snapshot);
    return write(*snapshot, fileName, "updateSnapshotInfo");
}

// The copy is made from the file, not from the object in memory, so info edits that
// updateSnapshotInfo() has not yet written are missing from it. The source must still be known to
// the pool.
uint32 SnapshotPool::duplicateSnapshot(const std::string& source, const std::string& destination) {
    if (!PDB::isPlainFileName(source.c_str()) || !PDB::isPlainFileName(destination.c_str())) {
        return E_FAIL;
    }
    if (find(source) == nullptr) {
        return E_FAIL;
    }
    const std::string to = pathOf(destination);
    if (HLIB_FAILED(FILECACHE::FileAccessor::copy(pathOf(source).c_str(), to.c_str()))) {
        return E_FAIL;
    }
    PDB::SnapshotData* snapshot = loadNew(destination);
    // A copy that cannot be loaded is deleted again, so that a failed call leaves no unusable file
    // in the folder.
    if (snapshot == nullptr) {
        (void)FILECACHE::FileAccessor::remove(to.c_str(), false);
        return E_FAIL;
    }
    (void)refreshFadeTimeData(*snapshot);
    auto it = m_snapshots.find(destination);
    // The destination may already be in the pool. The old object is deleted before its pointer is
    // replaced, since the map is its only owner.
    if (it != m_snapshots.end()) {
        delete it->second;
        it->second = snapshot;
    } else {
        m_snapshots[destination] = snapshot;
    }
    return 0;
}

// Builds the fade item from the snapshot's info and contents. With InitialDelay 5 and FadeTime 30
// it gets a delay of 500 ms and a fade of 3000 ms. It has to run again after each change to the
// fading info or the contents, as the executor is handed the values of this moment.
uint32 SnapshotPool::refreshFadeTimeData(PDB::SnapshotData& snapshot) {
    const PDB::IParameterDB& info = snapshot.info();
    const bool fading = infoBool(info, "Fading/On");
    const uint32 delay = toMilliseconds(infoUInt(info, "Fading/InitialDelay"));
    const uint32 fadeTime = toMilliseconds(infoUInt(info, "Fading/FadeTime"));
    // The handle is made from the file name, as in recallSnapshot() and eraseSnapshotData(); only
    // with the same name do they reach this item.
    const FADETIME::SnapshotHandle handle(snapshot.fileName());
    const PDB::SnapshotContentsList contents = snapshot.contentsListWithLinkGroup();
    // A linear item cannot fade over no time: it would cover nothing and leave the fade copy stale.
    if (fading && fadeTime != 0) {
        return m_executor.requestAddData<FADETIME::LinearFadingItem>(handle, contents, delay, fadeTime);
    }
    // Also taken when fading is on but the time is 0. The delay is passed on here too, so it does
    // not depend on fading being switched on.
    return m_executor.requestAddData<FADETIME::NonFadingItem>(handle, contents, delay, fadeTime);
}

// Clearing first also gets rid of items whose snapshots are no longer in the map; the loop adds
// only those that are.
uint32 SnapshotPool::refreshFadeTimeDataAll() {
    (void)m_executor.clear();
    for (auto& entry : m_snapshots) {
        (void)refreshFadeTimeData(*entry.second);
    }
    return 0;
}

// Fades started by recallSnapshot() are advanced by the executor's timer step, so the owner has to
// call this repeatedly.
uint32 SnapshotPool::runFading() {
    return m_executor.onTimer();
}

// Tells the executor of a parameter change outside a recall, so that its fade copy can follow.
// Recall writes do not come this way; the fade item takes care of them.
uint32 SnapshotPool::onFoundChangedParameter(PDB::IParameterDB& db, uint32 component, uint32 address, uint32 x,
                                             uint32 y) {
    return m_executor.onFoundChangedParameter(db, component, address, x, y);
}

uint32 SnapshotPool::reflectAllToFadingParameters() {
    return m_executor.reflectAllParameters();
}

// The extension has to be the one handleDirChange() tests for, or a file of this name would not be
// loaded when the folder reports it.
uint32 SnapshotPool::makeFileName(std::string& out) {
    return PDB::makeUuidFileName(out, kExtension);
}

void SnapshotPool::onDirStatusChanged(ChangeReason reason, const char* name) {
    (void)handleDirChange(reason, name);
}

// Brings the pool in line with one changed file and then informs the observer, which can therefore
// already query the new state. Whole-folder reasons change nothing in the pool and are only passed
// on.
uint32 SnapshotPool::handleDirChange(ChangeReason reason, const char* name) {
    if (name == nullptr) {
        return E_FAIL;
    }
    PDB::SnapshotData* snapshot = find(name);
    switch (reason) {
        case FILECACHE::IVDirTreeCallback::REASON_ADDED:
            if (snapshot != nullptr) {
                (void)snapshot->load(name);
            } else if (m_dir.find(FILECACHE::VDir::FIND_FILES, name) != m_dir.end() &&
                       FILECACHE::VDir::getExtension(name) == kExtension) {
                PDB::SnapshotData* added = loadNew(name);
                // A new file that cannot be loaded ends the call here, so the observer does not
                // hear of it.
                if (added == nullptr) {
                    return E_FAIL;
                }
                (void)refreshFadeTimeData(*added);
                m_snapshots[name] = added;
            }
            break;
        case FILECACHE::IVDirTreeCallback::REASON_DELETED:
            // eraseSnapshotData() also withdraws the fade item. After deleteSnapshot() the entry
            // is already gone, so only the observer is informed.
            if (snapshot != nullptr) {
                (void)eraseSnapshotData(name);
            }
            break;
        case FILECACHE::IVDirTreeCallback::REASON_MODIFIED:
            // A modified file the pool does not hold is not loaded, but the observer is informed
            // all the same. For a known one the fade item is renewed, since the file may bring
            // other times or contents.
            if (snapshot != nullptr) {
                (void)snapshot->load(name);
                (void)refreshFadeTimeData(*snapshot);
            }
            break;
        default: break;
    }
    if (m_observer != nullptr) {
        (void)m_observer->onSnapshotDirStatusChanged(reason, name);
    }
    return 0;
}

uint32 SnapshotPool::printDebugInfo() const {
    (void)dbgPrintf("----\n");
    (void)dbgPrintf("SnapshotPool Num = %u\n", itemNum());
    for (const auto& entry : m_snapshots) {
        HVariant title;
        const PDB::IParameterDB& info = entry.second->info();
        (void)info.getVariant(title, infoAddress(info, "Info/Title"), 0, 0, nullptr, 0);
        (void)dbgPrintf("  %s : %s\n", entry.first.c_str(), title.toStdString().c_str());
    }
    return 0;
}

// The executor starts with empty contents because each fade item brings its own through
// refreshFadeTimeData(). It is passed in as an argument, so the setup does not depend on a
// SnapshotPool object.
uint32 initializeFadeTimeExecutor(FADETIME::FadeTimeExecutor& executor) {
    (void)executor.initialize({{kComponentInstance, kComponentFTInstance}}, PDB::SnapshotContentsList(),
                              BASALT::getExpressionCollection());
    return 0;
}

}  // namespace PRMSET
