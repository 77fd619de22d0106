/*
 * Keeps a fixed table of four file lists, two for projects followed by two for audio, and routes
 * selections and commands to them. initializeFileLists leaves the lists either all built or all
 * torn down; the facades then turn a selected index into a table position and hand out the raw
 * list pointer. That pointer is null before initialisation and dangles after finalizeFileLists, so
 * callers must not keep it. The selected indexes and the abort flag are static atomics shared by
 * all facade objects. Folder changes, project saves and loads and preset operations are not
 * carried out here but sent as messages to other threads.
 */
#include "common_BasaltLocalFileLists.h"

#include "mmsf_FieldCollectionForKRVa.h"
#include "mmsf_FileList.h"
#include "mmsf_RecursiveMutex.h"
#include "tms_AbstractMessage.h"

#include <new>

namespace BASALT {

namespace {

constexpr const char* kDeviceControl = "DeviceControl";
constexpr const char* kDante = "Dante";
constexpr uint32 kItemLimit = 500;
constexpr uint32 kFail = 0x80000000u;

// No count is passed along with these arrays, so the closing nullptr is what marks their end.
const char* const kProjectExtensions[] = {"krvaf", nullptr};
const char* const kAudioExtensions[] = {"wav", "mp3", nullptr};

std::atomic<int> gFailAllocationAt{-1};

// index is the record's table position. The exchange succeeds only for the requested record and
// puts -1 back in the same step, so one request fails one allocation: after
// failAllocationForTest(2) the field collection of RecPlay1 comes back null once.
template <typename T, typename... Args>
T* allocate(int index, Args&&... args) {
    int expected = index;
    if (index >= 0 && gFailAllocationAt.compare_exchange_strong(expected, -1)) {
        return nullptr;
    }
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

// A record outside the table gets -1, which allocate never treats as a requested failure.
int indexOf(const BasaltLocalFileLists* record) {
    for (size_t i = 0; i < gLocalFileList.size(); ++i) {
        if (gLocalFileList[i] == record) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Null has two causes: an index past the table, or a record whose list is not built.
DIVOZAV::ExclusiveFileList* listAt(uint32 index) {
    return index < gLocalFileList.size() ? gLocalFileList[index]->list : nullptr;
}

uint32 rootOf(const DIVOZAV::ExclusiveFileList* list, std::string& out) {
    if (list == nullptr) {
        out.clear();
        return kFail;
    }
    out = list->root();
    return 0;
}

// A null key2 leaves the second pair out, whatever value2 holds. The answer is that of
// sendWithWaiting.
uint32 sendCommand(const char* destination, const char* command, const char* key, const char* value,
                   const char* key2 = nullptr, const char* value2 = nullptr) {
    TMS::AbstractMessage m(0u);
    (void)m.addData("CommandName", command);
    (void)m.addData(key, value);
    if (key2 != nullptr) {
        (void)m.addData(key2, value2);
    }
    return m.sendWithWaiting(destination);
}

// The order is a contract: the facades reach the project lists at 0 and 1 and the audio lists at 2
// and 3. The records are function statics, so the pointers stay valid after the return.
std::vector<BasaltLocalFileLists*> buildTable() {
    static BasaltLocalFileLists saveLoad1("SaveLoad1", kProjectExtensions, false);
    static BasaltLocalFileLists saveLoad2("SaveLoad2", kProjectExtensions, false);
    static BasaltLocalFileLists recPlay1("RecPlay1", kAudioExtensions, true);
    static BasaltLocalFileLists recPlay2("RecPlay2", kAudioExtensions, true);
    return {&saveLoad1, &saveLoad2, &recPlay1, &recPlay2};
}

} // namespace

// Filled during static initialisation, so static initialisers in other files must not count on its
// contents.
std::vector<BasaltLocalFileLists*> gLocalFileList = buildTable();

// The owner finalises the lists on its own thread; nothing is torn down at process exit.
BasaltLocalFileLists::~BasaltLocalFileLists() = default;

void BasaltLocalFileLists::failAllocationForTest(int index) { gFailAllocationAt.store(index); }

uint32 BasaltLocalFileLists::initialize(const char* root, DIVOZAV::ILibraryListObserver* observer) {
    // Building again would overwrite the three pointers and leak the objects behind them.
    if (initialized) {
        return kFail;
    }
    const int index = indexOf(this);
    // Each step runs only if the one before gave an object, so the single null test on list covers
    // all three allocations.
    fields = allocate<DIVOZAV::FieldCollectionForKRVa>(index);
    mutex = fields != nullptr ? allocate<DIVOZAV::RecursiveMutex>(index, name) : nullptr;
    list = mutex != nullptr ? allocate<DIVOZAV::ExclusiveFileList>(index) : nullptr;
    if (list == nullptr ||
        HLIB_FAILED(list->initialize(name, *mutex, *fields, root, kItemLimit, false, observer,
                                     const_cast<const char**>(extensions), finalFlag))) {
        (void)finalize();
        return kFail;
    }
    initialized = true;
    return 0;
}

// Also clears up after an initialize that stopped halfway, and may be called repeatedly: deleting
// null does nothing, and fields is tested first.
uint32 BasaltLocalFileLists::finalize() {
    initialized = false;
    // The list was handed references to the mutex and the field collection, so it goes first,
    // while both still exist.
    delete list;
    list = nullptr;
    delete mutex;
    mutex = nullptr;
    if (fields != nullptr) {
        (void)DIVOZAV::FieldCollectionForKRVa::finalize();
        delete fields;
        fields = nullptr;
    }
    return 0;
}

// An already initialised record reports failure too, and a failure takes all the lists down, so
// call finalizeFileLists before calling this again.
uint32 initializeFileLists(const char* root, DIVOZAV::ILibraryListObserver* observer) {
    const char* folder = root != nullptr ? root : ".";
    uint32 result = 0;
    for (BasaltLocalFileLists* record : gLocalFileList) {
        result |= record->initialize(folder, observer);
    }
    // One failure is enough: 0 | 0 | 0x80000000 | 0 is still 0x80000000, so the three lists that
    // did work are finalised as well.
    if (HLIB_FAILED(result)) {
        for (BasaltLocalFileLists* record : gLocalFileList) {
            (void)record->finalize();
        }
    }
    return 0;
}

uint32 cyclicCheckFileLists() {
    uint32 result = 0;
    for (BasaltLocalFileLists* record : gLocalFileList) {
        if (record->initialized && record->list != nullptr) {
            (void)record->list->cyclicCheck(0);
        } else {
            // The loop goes on, so the initialised lists still get their check. The result does
            // not tell which record was missing.
            result |= kFail;
        }
    }
    return result;
}

uint32 finalizeFileLists() {
    for (BasaltLocalFileLists* record : gLocalFileList) {
        (void)record->finalize();
    }
    return 0;
}

// ---- project lists

std::atomic<uint32> BasaltFileListFacade::m_index{0};
std::atomic<bool> BasaltFileListFacade::m_AbortToSaveLoad{false};

DIVOZAV::ExclusiveFileList* BasaltFileListFacade::fileList() const { return listAt(m_index.load()); }

// The limit is 4 / 2 - 1 = 1, so index 2, which is RecPlay1 in the table, gives null here instead
// of an audio list.
DIVOZAV::ExclusiveFileList* BasaltFileListFacade::fileList(unsigned int index) const {
    return index > m_indexMax ? nullptr : listAt(index);
}

// Only the range is checked; the selected list may not be built, and fileList() then gives null.
uint32 BasaltFileListFacade::select(unsigned int index) {
    if (index > m_indexMax) {
        return kFail;
    }
    m_index.store(index);
    return 0;
}

uint32 BasaltFileListFacade::selected(unsigned int& index) const {
    index = m_index.load();
    return 0;
}

uint32 BasaltFileListFacade::root(std::string& out) const { return rootOf(fileList(), out); }

uint32 BasaltFileListFacade::changeRoot(const char* path) {
    return sendCommand(kDeviceControl, "ChangeRoot", "Path", path);
}

uint32 BasaltFileListFacade::chDir(const char* path) { return sendCommand(kDeviceControl, "ChangeDir", "Path", path); }

uint32 BasaltFileListFacade::saveProjectFile(const char* path, const char* nameWithoutExtension, const char* comment,
                                             const char* oldFileName, DIVOZAV::LoadItemSelector* selector) {
    if (fileList() == nullptr) {
        return kFail;
    }
    // Cleared before the message goes out so that an abort of an earlier operation does not carry
    // over. An abort meant for this save must therefore be set after this point.
    m_AbortToSaveLoad.store(false);
    TMS::AbstractMessage m(0u);
    (void)m.addData("CommandName", "SaveProject");
    (void)m.addData("FileNameWithoutExtension", nameWithoutExtension);
    (void)m.addData("Comment", comment);
    if (path != nullptr) {
        (void)m.addData("Path", path);
    }
    if (oldFileName != nullptr) {
        (void)m.addData("OldFileName", oldFileName);
    }
    if (selector != nullptr) {
        (void)selector->addSelection(m);
    }
    return m.sendWithWaiting(kDeviceControl);
}

// Unlike saveProjectFile, this does not require the selected list to exist.
uint32 BasaltFileListFacade::loadProjectFile(const char* path, const char* fileName,
                                             DIVOZAV::LoadItemSelector* selector) {
    m_AbortToSaveLoad.store(false);
    TMS::AbstractMessage m(0u);
    (void)m.addData("CommandName", "LoadProject");
    (void)m.addData("FileName", fileName);
    if (path != nullptr) {
        (void)m.addData("Path", path);
    }
    if (selector != nullptr) {
        (void)selector->addSelection(m);
    }
    return m.sendWithWaiting(kDeviceControl);
}

uint32 BasaltFileListFacade::abortToSaveLoadProjectFile() {
    m_AbortToSaveLoad.store(true);
    return 0;
}

// The flag is static, so the pointer stays valid and shows later aborts and resets.
std::atomic<bool>* BasaltFileListFacade::getSaveLoadAbortFlag() { return &m_AbortToSaveLoad; }

// ---- recorder/player lists

std::atomic<uint32> BasaltRecPlayFileListFacade::m_index{0};

DIVOZAV::ExclusiveFileList* BasaltRecPlayFileListFacade::fileList() const {
    return listAt(m_index.load() + m_indexOffset);
}

// The range test comes before the offset is added: in 32-bit arithmetic 0xFFFFFFFF + 2 would wrap
// to 1 and give the project list SaveLoad2. Index 1 becomes 3, RecPlay2.
DIVOZAV::ExclusiveFileList* BasaltRecPlayFileListFacade::fileList(unsigned int index) const {
    return index > m_indexMax ? nullptr : listAt(index + m_indexOffset);
}

uint32 BasaltRecPlayFileListFacade::select(unsigned int index) {
    if (index > m_indexMax) {
        return kFail;
    }
    m_index.store(index);
    return 0;
}

uint32 BasaltRecPlayFileListFacade::selected(unsigned int& index) const {
    index = m_index.load();
    return 0;
}

uint32 BasaltRecPlayFileListFacade::root(std::string& out) const { return rootOf(fileList(), out); }

uint32 BasaltRecPlayFileListFacade::changeRoot(const char* path) {
    return sendCommand(kDeviceControl, "ChangeRoot", "Path", path);
}

// ---- factory presets

uint32 BasaltFactoryPresetOperator::initializeAllMemories() {
    TMS::AbstractMessage m(0u);
    (void)m.addData("CommandName", "Initialize");
    (void)m.addData("Target", "All");
    // The same message goes to both threads, one after the other. The second send happens even if
    // the first failed, and the OR keeps a failure of either.
    const uint32 device = m.sendWithWaiting(kDeviceControl);
    return device | m.sendWithWaiting(kDante);
}

uint32 BasaltFactoryPresetOperator::initializeCurrentMemories() {
    return sendCommand(kDeviceControl, "Initialize", "Target", "Current");
}

uint32 BasaltFactoryPresetOperator::initializeSystemMemories() {
    return sendCommand(kDeviceControl, "Initialize", "Target", "System");
}

uint32 BasaltFactoryPresetOperator::initializeDante() { return sendCommand(kDante, "Initialize", "Target", "Dante"); }

uint32 BasaltFactoryPresetOperator::backupSystemMemories(const char* reason) {
    return sendCommand(kDeviceControl, "Backup", "Target", "System", "Reason", reason);
}

} // namespace BASALT
