// The device's local file lists (project files and recorder/player files per medium), the facades
// that select a list and ask the device control thread to change folders, save or load a project,
// and the factory-preset operator.
#ifndef COMMON_BASALTLOCALFILELISTS_H
#define COMMON_BASALTLOCALFILELISTS_H

#include "hlib_defs.h"

#include <atomic>
#include <string>
#include <vector>

namespace DIVOZAV {
class ExclusiveFileList;
class FieldCollectionForKRVa;
class ILibraryListObserver;
class LoadItemSelector;
class RecursiveMutex;
} // namespace DIVOZAV

namespace BASALT {

// One local file list with its lock and field collection.
struct BasaltLocalFileLists {
    DIVOZAV::ExclusiveFileList* list = nullptr;
    DIVOZAV::RecursiveMutex* mutex = nullptr;
    DIVOZAV::FieldCollectionForKRVa* fields = nullptr;
    bool initialized = false;
    const char* name;
    // Passed as the list's last argument: only listed extensions are shown.
    bool finalFlag;
    const char* const* extensions;

    BasaltLocalFileLists(const char* listName, const char* const* listExtensions, bool filter)
        : name(listName), finalFlag(filter), extensions(listExtensions) {}
    ~BasaltLocalFileLists();
    BasaltLocalFileLists(const BasaltLocalFileLists&) = delete;
    BasaltLocalFileLists& operator=(const BasaltLocalFileLists&) = delete;

    // 0x80000000 when already initialised, on a failed allocation or a failed list (nothing kept).
    uint32 initialize(const char* root, DIVOZAV::ILibraryListObserver* observer);
    uint32 finalize();

    // Tests: the allocations of the record with this index fail once; negative for none.
    static void failAllocationForTest(int index);
};

// Project lists first, then the audio lists.
constexpr uint32 kLocalFileListCount = 4;
extern std::vector<BasaltLocalFileLists*> gLocalFileList;

// root: the folder the lists start in (null means "."; empty gives lists without a folder until
// their root changes). Returns 0, also when a list failed (then none is initialised).
uint32 initializeFileLists(const char* root, DIVOZAV::ILibraryListObserver* observer);
// OR of 0 per initialised list and 0x80000000 per uninitialised one.
uint32 cyclicCheckFileLists();
uint32 finalizeFileLists();

// The project lists. Requests go to "DeviceControl" and answer its result.
class BasaltFileListFacade {
public:
    virtual ~BasaltFileListFacade() = default;

    DIVOZAV::ExclusiveFileList* fileList() const;
    // Null when the index exceeds m_indexMax.
    DIVOZAV::ExclusiveFileList* fileList(unsigned int index) const;
    // 0x80000000, selection unchanged, when the index exceeds m_indexMax.
    uint32 select(unsigned int index);
    uint32 selected(unsigned int& index) const;
    // 0x80000000 and an empty text when the selected list does not exist.
    uint32 root(std::string& out) const;
    uint32 changeRoot(const char* path);
    uint32 chDir(const char* path);
    // 0x80000000 without a selected list. Folder and old name are sent only when given.
    uint32 saveProjectFile(const char* path, const char* nameWithoutExtension, const char* comment,
                           const char* oldFileName, DIVOZAV::LoadItemSelector* selector);
    uint32 loadProjectFile(const char* path, const char* fileName, DIVOZAV::LoadItemSelector* selector);
    uint32 abortToSaveLoadProjectFile();
    static std::atomic<bool>* getSaveLoadAbortFlag();

    static std::atomic<uint32> m_index;
    static constexpr uint32 m_indexMax = kLocalFileListCount / 2 - 1;
    static std::atomic<bool> m_AbortToSaveLoad;
};

// The recorder/player lists: index 0 is table record m_indexOffset.
class BasaltRecPlayFileListFacade {
public:
    virtual ~BasaltRecPlayFileListFacade() = default;

    DIVOZAV::ExclusiveFileList* fileList() const;
    DIVOZAV::ExclusiveFileList* fileList(unsigned int index) const;
    uint32 select(unsigned int index);
    uint32 selected(unsigned int& index) const;
    uint32 root(std::string& out) const;
    uint32 changeRoot(const char* path);

    static std::atomic<uint32> m_index;
    static constexpr uint32 m_indexOffset = kLocalFileListCount / 2;
    static constexpr uint32 m_indexMax = kLocalFileListCount / 2 - 1;
};

// Asks "DeviceControl" (and "Dante") to initialise or back up memories; each answers the send result.
class BasaltFactoryPresetOperator {
public:
    static uint32 initializeAllMemories();
    static uint32 initializeCurrentMemories();
    static uint32 initializeSystemMemories();
    static uint32 initializeDante();
    static uint32 backupSystemMemories(const char* reason);
};

} // namespace BASALT

#endif // COMMON_BASALTLOCALFILELISTS_H
