// File lists: the entries of one watched folder as numbered items that threads copy into, rename,
// remove and follow through notifications, and the locked wrapper that lets threads share a list.
#ifndef MMSF_FILELIST_H
#define MMSF_FILELIST_H

#include "fcache_FileAccessor.h"
#include "fcache_VDir.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "mmsf_FieldCollection.h"
#include "mmsf_RecursiveMutex.h"

#include <map>
#include <string>
#include <vector>

namespace FILECACHE {
class IMBDFObserver;
class MBDF;
} // namespace FILECACHE

namespace TMS {
class AbstractMessage;
}

namespace DIVOZAV {

// Only pointers and references to these types appear before their definitions, so declarations are
// enough. IFileList is defined further down but has to be named here, because ILibraryListObserver
// takes a pointer to it first.
class ExternalInput;
class ISceneList;
class ILibraryList;
class IFileList;

using LIBRARY_ACTION = uint32;
// LIBRARY_ACTION is an alias of uint32, not an enum type of its own, so the compiler accepts
// numbers outside this set. The values 3, 4 and 6 have no name here; a switch over an action needs
// a default branch.
enum : LIBRARY_ACTION {
    LIBRARY_ACTION_INFO_CHANGED = 0,
    LIBRARY_ACTION_LOAD_BEGIN = 1,
    LIBRARY_ACTION_LOAD_END = 2,
    LIBRARY_ACTION_CONTENT_CHANGED = 5,
    LIBRARY_ACTION_DIR_CHANGED = 7,
};

// Names one item by position and file name.
class ListItemHandle {
public:
    // The largest uint32, so that 0 stays free as the position of the first item.
    static constexpr uint32 kNoIndex = 0xFFFFFFFFu;

    // Starts with kNoIndex and an empty name, so a fresh handle is invalid until it is given both
    // parts.
    ListItemHandle() = default;
    ListItemHandle(uint32 index, const std::string& name);
    virtual ~ListItemHandle() = default;
    // Copies carry their own name string, so a handle can outlive the one it was copied from.
    // Declaring the copy operations also means there are no implicit moves: passing a temporary
    // copies the name.
    ListItemHandle(const ListItemHandle&) = default;
    ListItemHandle& operator=(const ListItemHandle&) = default;

    // 0x80000000 and no change for index kNoIndex or an empty name.
    uint32 set(unsigned int index, const std::string& name);
    uint32 clear();
    // Checks only that both parts are filled in, not that such an item exists. A handle with index
    // 3 and name "a.b" is valid here even for a list of two items; ask the list's own isValid for
    // that.
    [[nodiscard]] bool isValid() const { return m_index != kNoIndex && !m_name.empty(); }
    // Gives 0xFFFFFFFF for a handle without a position, so test isValid before using the result as
    // a subscript.
    [[nodiscard]] uint32 index() const { return m_index; }
    [[nodiscard]] std::string fileName() const { return m_name; }
    // Two invalid handles are never equal.
    bool operator==(const ListItemHandle& other) const;
    // Because it negates ==, two default handles count as different, and h != h is true for an
    // invalid h. Don't use this comparison to detect "still no item"; use isValid.
    bool operator!=(const ListItemHandle& other) const { return !(*this == other); }

private:
    uint32 m_index = kNoIndex;
    std::string m_name;
};

// ASCII case-insensitive compare, as unsigned bytes over the shorter length, then by length.
[[nodiscard]] int lowerCompare(std::string a, std::string b);

// Writes its item selection into a load request; the base selects nothing.
class LoadItemSelector {
public:
    virtual ~LoadItemSelector() = default;
    // Const because SelectedItemLoader::loadProject receives its selector as a pointer to const
    // and could not call it otherwise. The message is the output.
    virtual uint32 addSelection(TMS::AbstractMessage& message) const;
};

// One receiver for three kinds of list. All three callbacks are pure, so an observer interested in
// file lists alone still has to define the other two. Handles arrive by reference; copy one that
// is needed after the callback returns.
class ILibraryListObserver {
public:
    virtual uint32 onSceneListOperated(ISceneList* list, const ListItemHandle& handle, LIBRARY_ACTION action,
                                       unsigned int value, const ExternalInput* input) = 0;
    virtual uint32 onLibraryListOperated(ILibraryList* list, const ListItemHandle& handle, LIBRARY_ACTION action,
                                         unsigned int value, const ExternalInput* input) = 0;
    // Unlike the two callbacks above it has no ExternalInput parameter, so an observer of file
    // lists cannot learn of an input through this call.
    virtual uint32 onFileListOperated(IFileList* list, const ListItemHandle& handle, LIBRARY_ACTION action,
                                      unsigned int value) = 0;
    virtual ~ILibraryListObserver() = default;
};

// Reports an action by name, where ILibraryListObserver uses a handle. An implementer that needs a
// position has to look the name up itself.
class ILibraryActionObserver {
public:
    virtual uint32 notifyLibraryAction(const char* name, LIBRARY_ACTION action, unsigned int value,
                                       const ExternalInput* input) = 0;
    virtual ~ILibraryActionObserver() = default;
};

// Shared by the plain FileList and the locking ExclusiveFileList, so code written against this
// type works with either one. Whether calls may come from several threads depends on which object
// stands behind the pointer.
class IFileList {
public:
    // Has uint32 as its underlying type because itemType() and FileItem::type carry the value as a
    // plain uint32.
    enum ItemType : uint32 { ITEM_FILE = 0, ITEM_INFO = 1, ITEM_DIRECTORY = 2 };

    // All the E_ codes have the top bit set, so code & 0x80000000 separates them from 0. This one
    // equals the value ListItemHandle::set returns for a bad index or name.
    static constexpr uint32 E_FAIL = 0x80000000u;
    // Not limited to a full list: ExclusiveFileList::initialize also returns it for a null list,
    // so callers must read it in the context of the method they called.
    static constexpr uint32 E_FULL = 0x80000001u;
    static constexpr uint32 E_STATE = 0x80000002u;
    static constexpr uint32 E_NO_MEMORY = 0x80000003u;
    // Kept apart from E_NO_MEMORY so that a caller can tell a list that was made but failed to
    // initialise from one that could not be made.
    static constexpr uint32 E_INNER_INIT = 0x8000000Au;

    virtual ~IFileList() = default;
    [[nodiscard]] virtual std::string root() const = 0;
    virtual uint32 changeRoot(const char* root) = 0;
    [[nodiscard]] virtual std::string currentDir() const = 0;
    virtual uint32 chDir(const char* dir, bool force) = 0;
    virtual uint32 makeDir(const char* name) = 0;
    virtual uint32 removeDir(const char* name, bool recursive) = 0;
    // stop points to a volatile flag, so the callee reads it from memory each time it looks; the
    // flag has to stay alive until the call returns. This overload places the project by handles,
    // the next one by directory and name.
    virtual uint32 saveProject(ListItemHandle* out, const ListItemHandle* over, const char* name, const char* comment,
                               const char* oldName, bool volatile* stop, LoadItemSelector* selector,
                               FILECACHE::IMBDFObserver* observer, unsigned int a, unsigned int b) = 0;
    virtual uint32 saveProject(const char* dir, const char* name, const char* comment, const char* oldName,
                               bool volatile* stop, LoadItemSelector* selector, FILECACHE::IMBDFObserver* observer,
                               unsigned int a, unsigned int b) = 0;
    virtual uint32 load(const ListItemHandle& handle, bool volatile* stop, LoadItemSelector* selector,
                        FILECACHE::IMBDFObserver* observer, unsigned int value) = 0;
    virtual uint32 load(const char* dir, const char* name, bool volatile* stop, LoadItemSelector* selector,
                        FILECACHE::IMBDFObserver* observer, unsigned int value) = 0;
    // Pair each successful call with endEditPrm. Behind this interface may be an
    // ExclusiveFileList, which keeps its lock in between, so a forgotten end blocks the other
    // threads that use the list.
    virtual uint32 beginEditPrm(const ListItemHandle& handle) = 0;
    virtual uint32 endEditPrm(const ListItemHandle& handle, const char* name) = 0;
    // The length of indices travels separately in count, so the array must hold at least count
    // elements.
    virtual uint32 setInfoPrm(const ListItemHandle& handle, const char* address, const unsigned int* indices,
                              unsigned int count, const HVariant& value, unsigned int option) = 0;
    virtual uint32 setInfoStringPrm(const ListItemHandle& handle, const char* address, const unsigned int* indices,
                                    unsigned int count, const char* text, unsigned int option) = 0;
    virtual uint32 setAttribute(const ListItemHandle& handle, bool readOnly, bool hidden) = 0;
    virtual uint32 getAttribute(const ListItemHandle& handle, bool& readOnly, bool& hidden) const = 0;
    virtual uint32 copy(const char* srcDir, const char* fileName, ListItemHandle& out, bool move) = 0;
    // The handle passed in is const and has its own copy of the name, so it still carries the old
    // name after a rename. Continue with out.
    virtual uint32 rename(const ListItemHandle& handle, const char* newName, ListItemHandle& out) = 0;
    virtual uint32 remove(const ListItemHandle& handle) = 0;
    [[nodiscard]] virtual uint32 itemType(const ListItemHandle& handle) const = 0;
    [[nodiscard]] virtual std::string fileName(const ListItemHandle& handle) const = 0;
    virtual uint32 dateTime(const ListItemHandle& handle, FILECACHE::FileAccessor::DateTime& out,
                            bool local) const = 0;
    virtual uint32 getInfoPrm(const ListItemHandle& handle, const char* address, const unsigned int* indices,
                              unsigned int count, HVariant& value, unsigned int option) const = 0;
    // Not const, unlike the other queries on an item, so it cannot be called through a const list
    // and an implementation may change its state while answering.
    [[nodiscard]] virtual bool isDirty(const ListItemHandle& handle, unsigned int option, bool flag) = 0;
    [[nodiscard]] virtual bool isValid(const ListItemHandle& handle) const = 0;
    // A literal 0 is ambiguous between this overload and the one taking a name, since it converts
    // equally well to unsigned int and to a null pointer. Write item(0u) for the first position.
    [[nodiscard]] virtual ListItemHandle item(unsigned int index) const = 0;
    [[nodiscard]] virtual ListItemHandle item(const char* name) const = 0;
    [[nodiscard]] virtual uint32 size() const = 0;
    [[nodiscard]] virtual ListItemHandle lastFileItem() const = 0;
    virtual uint32 refresh() = 0;
    virtual uint32 cyclicCheck(unsigned int unused) = 0;
};

// The list over one watched folder. No lock of its own: one thread at a time.
class FileList : public IFileList, public FILECACHE::IVDirTreeCallback, public ILibraryActionObserver {
public:
    struct FileItem {
        uint32 type = ITEM_FILE;
        std::string name;
        // Starts as a real calendar date, which all zeros would not be, so an item whose time was
        // never filled in still holds a usable stamp.
        FILECACHE::FileAccessor::DateTime stamp{2000, 1, 1, 0, 0, 0};
        bool readOnly = false;
        bool hidden = false;
    };

    FileList();
    ~FileList() override;
    // A memberwise copy would share the FileItem pointers in m_items with the original, and
    // clearing one list would leave the other with dangling pointers.
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;

    // An empty root gives a list without a folder (no items, not watching) until changeRoot.
    uint32 initialize(const char* name, FieldCollection& fields, const char* root, unsigned int itemLimit,
                      bool showHidden, ILibraryListObserver* observer, const char** extensions, bool extensionFilter);

    std::string root() const override;
    uint32 changeRoot(const char* root) override;
    std::string currentDir() const override;
    uint32 chDir(const char* dir, bool force) override;
    uint32 makeDir(const char* name) override;
    uint32 removeDir(const char* name, bool recursive) override;
    uint32 saveProject(ListItemHandle* out, const ListItemHandle* over, const char* name, const char* comment,
                       const char* oldName, bool volatile* stop, LoadItemSelector* selector,
                       FILECACHE::IMBDFObserver* observer, unsigned int a, unsigned int b) override;
    uint32 saveProject(const char* dir, const char* name, const char* comment, const char* oldName,
                       bool volatile* stop, LoadItemSelector* selector, FILECACHE::IMBDFObserver* observer,
                       unsigned int a, unsigned int b) override;
    uint32 load(const ListItemHandle& handle, bool volatile* stop, LoadItemSelector* selector,
                FILECACHE::IMBDFObserver* observer, unsigned int value) override;
    uint32 load(const char* dir, const char* name, bool volatile* stop, LoadItemSelector* selector,
                FILECACHE::IMBDFObserver* observer, unsigned int value) override;
    uint32 beginEditPrm(const ListItemHandle& handle) override;
    uint32 endEditPrm(const ListItemHandle& handle, const char* name) override;
    uint32 setInfoPrm(const ListItemHandle& handle, const char* address, const unsigned int* indices,
                      unsigned int count, const HVariant& value, unsigned int option) override;
    uint32 setInfoStringPrm(const ListItemHandle& handle, const char* address, const unsigned int* indices,
                            unsigned int count, const char* text, unsigned int option) override;
    uint32 setAttribute(const ListItemHandle& handle, bool readOnly, bool hidden) override;
    uint32 getAttribute(const ListItemHandle& handle, bool& readOnly, bool& hidden) const override;
    uint32 copy(const char* srcDir, const char* fileName, ListItemHandle& out, bool move) override;
    uint32 rename(const ListItemHandle& handle, const char* newName, ListItemHandle& out) override;
    uint32 remove(const ListItemHandle& handle) override;
    uint32 itemType(const ListItemHandle& handle) const override;
    std::string fileName(const ListItemHandle& handle) const override;
    uint32 dateTime(const ListItemHandle& handle, FILECACHE::FileAccessor::DateTime& out, bool local) const override;
    uint32 getInfoPrm(const ListItemHandle& handle, const char* address, const unsigned int* indices,
                      unsigned int count, HVariant& value, unsigned int option) const override;
    bool isDirty(const ListItemHandle& handle, unsigned int option, bool flag) override;
    bool isValid(const ListItemHandle& handle) const override;
    // Both item overloads are overridden together: declaring just one here would hide the other
    // from callers that hold a FileList rather than an IFileList.
    ListItemHandle item(unsigned int index) const override;
    ListItemHandle item(const char* name) const override;
    uint32 size() const override;
    ListItemHandle lastFileItem() const override;
    uint32 refresh() override;
    uint32 cyclicCheck(unsigned int unused) override;

    // Not part of IFileList, so it cannot be reached through ExclusiveFileList. Code that calls it
    // on a wrapped list has to hold the wrapper's lock with beginMutex, because nothing here
    // locks.
    [[nodiscard]] uint32 itemNum() const;
    uint32 deleteItem(FileItem* item);
    // Entry point for changes reported by the watched directory tree. As this class has no lock,
    // the callback must not run while another thread is using the list.
    void onDirStatusChanged(ChangeReason reason, const char* name) override;
    uint32 notifyLibraryAction(const char* name, LIBRARY_ACTION action, unsigned int value,
                               const ExternalInput* input) override;
    // Makes name unique among the items: "a.b" → "a (2).b" → "a (3).b" ...
    uint32 correctFileName(std::string& name) const;
    // Changes only the string passed in; being const, it reserves nothing in the list. A name
    // found free stays free only until the next item is added.
    uint32 correctFileNameSub(std::string& base) const;
    [[nodiscard]] bool isSameFileNameExistWithExt(const std::string& name) const;

private:
    // The occupied item a handle names, or null.
    FileItem* resolve(const ListItemHandle& handle) const;
    // Being const, it cannot add the new item to m_items itself. The caller has to store the
    // returned pointer or the item is lost.
    FileItem* makeItem(const FILECACHE::VDirTreeItem* entry) const;
    std::string fullPath(const std::string& name) const;
    // Index of the first occupied slot with this name, or kNoIndex.
    uint32 findSlot(const char* name) const;
    void clearItems();
    uint32 bindRoot(const char* root);

    // Held as a pointer to the collection given to initialize by reference, so the collection must
    // outlive the list. Null before initialize.
    FieldCollection* m_fields = nullptr;
    // Members are destroyed in reverse order, so m_items is gone before this directory object. No
    // notification may reach the list once the destructor body has finished.
    FILECACHE::VDir m_dir;
    // Slots can be vacant, so test an entry before using it. Handles carry a position: closing a
    // gap at slot 1 would move the item from 2 to 1, and a handle already given out for 2 would no
    // longer match it.
    std::vector<FileItem*> m_items;
    ILibraryListObserver* m_observer = nullptr;
    // Holds its own strings, so the array of extensions passed to initialize need not outlive that
    // call.
    std::vector<std::string> m_extensions;
    bool m_extensionFilter = false;
    // A handle and not a FileItem pointer, so it cannot dangle when the item is deleted; it must
    // be resolved again before use.
    ListItemHandle m_lastFileItem;
    uint32 m_itemLimit = 0;
    bool m_showHidden = false;
    bool m_hasRoot = false;
};

// A FileList shared between threads: every operation runs under the shared recursive lock.
class ExclusiveFileList : public IFileList, public ILibraryListObserver {
public:
    // Has neither lock nor list yet; until initialize succeeds, calls made through locked answer
    // with their fallback value.
    ExclusiveFileList() = default;
    ~ExclusiveFileList() override;
    // Two copies would both hold m_inner with m_ownsInner set, and the same list would be deleted
    // twice.
    ExclusiveFileList(const ExclusiveFileList&) = delete;
    ExclusiveFileList& operator=(const ExclusiveFileList&) = delete;

    // E_STATE when it holds a list; E_NO_MEMORY when the list cannot be made; E_INNER_INIT when it
    // fails to initialise (nothing kept).
    uint32 initialize(const char* name, RecursiveMutex& mutex, FieldCollection& fields, const char* root,
                      unsigned int itemLimit, bool showHidden, ILibraryListObserver* observer,
                      const char** extensions, bool extensionFilter);
    // Wraps a list the caller keeps: E_FULL for null, E_STATE when it holds one.
    uint32 initialize(FileList* list, RecursiveMutex& mutex);

    // Hold the list across several calls; 0x80000000 without a lock, else the lock's result.
    uint32 beginMutex() const;
    // Call once for each successful beginMutex, on the same thread. The lock is recursive, so list
    // calls made in between nest: beginMutex takes the depth to 1, a call to remove to 2 and back
    // to 1, and this call to 0.
    uint32 endMutex() const;

    // Returned by value, so the caller's string stays usable after the lock is released and
    // another thread changes the root.
    std::string root() const override;
    uint32 changeRoot(const char* root) override;
    std::string currentDir() const override;
    uint32 chDir(const char* dir, bool force) override;
    uint32 makeDir(const char* name) override;
    uint32 removeDir(const char* name, bool recursive) override;
    // Runs under the lock for its whole length, so other threads wait for the list until the save
    // ends. The stop flag is reached through a bare pointer, so another thread can set it without
    // needing the lock.
    uint32 saveProject(ListItemHandle* out, const ListItemHandle* over, const char* name, const char* comment,
                       const char* oldName, bool volatile* stop, LoadItemSelector* selector,
                       FILECACHE::IMBDFObserver* observer, unsigned int a, unsigned int b) override;
    uint32 saveProject(const char* dir, const char* name, const char* comment, const char* oldName,
                       bool volatile* stop, LoadItemSelector* selector, FILECACHE::IMBDFObserver* observer,
                       unsigned int a, unsigned int b) override;
    uint32 load(const ListItemHandle& handle, bool volatile* stop, LoadItemSelector* selector,
                FILECACHE::IMBDFObserver* observer, unsigned int value) override;
    uint32 load(const char* dir, const char* name, bool volatile* stop, LoadItemSelector* selector,
                FILECACHE::IMBDFObserver* observer, unsigned int value) override;
    // A successful beginEditPrm keeps the lock until endEditPrm.
    uint32 beginEditPrm(const ListItemHandle& handle) override;
    // Must run on the thread whose beginEditPrm succeeded, as that thread holds the lock. After a
    // failed beginEditPrm no lock is kept, so there is nothing to end.
    uint32 endEditPrm(const ListItemHandle& handle, const char* name) override;
    uint32 setInfoPrm(const ListItemHandle& handle, const char* address, const unsigned int* indices,
                      unsigned int count, const HVariant& value, unsigned int option) override;
    uint32 setInfoStringPrm(const ListItemHandle& handle, const char* address, const unsigned int* indices,
                            unsigned int count, const char* text, unsigned int option) override;
    uint32 setAttribute(const ListItemHandle& handle, bool readOnly, bool hidden) override;
    uint32 getAttribute(const ListItemHandle& handle, bool& readOnly, bool& hidden) const override;
    uint32 copy(const char* srcDir, const char* fileName, ListItemHandle& out, bool move) override;
    uint32 rename(const ListItemHandle& handle, const char* newName, ListItemHandle& out) override;
    uint32 remove(const ListItemHandle& handle) override;
    uint32 itemType(const ListItemHandle& handle) const override;
    std::string fileName(const ListItemHandle& handle) const override;
    uint32 dateTime(const ListItemHandle& handle, FILECACHE::FileAccessor::DateTime& out, bool local) const override;
    uint32 getInfoPrm(const ListItemHandle& handle, const char* address, const unsigned int* indices,
                      unsigned int count, HVariant& value, unsigned int option) const override;
    bool isDirty(const ListItemHandle& handle, unsigned int option, bool flag) override;
    bool isValid(const ListItemHandle& handle) const override;
    ListItemHandle item(unsigned int index) const override;
    ListItemHandle item(const char* name) const override;
    // The lock is released on return, so the number may be out of date at once. A loop over size()
    // and item(i) needs beginMutex before it and endMutex after it to see one consistent list.
    uint32 size() const override;
    ListItemHandle lastFileItem() const override;
    uint32 refresh() override;
    uint32 cyclicCheck(unsigned int unused) override;

    // Required by ILibraryListObserver. Being an observer lets the wrapper stand between the inner
    // list and the observer given to initialize.
    uint32 onSceneListOperated(ISceneList* list, const ListItemHandle& handle, LIBRARY_ACTION action,
                               unsigned int value, const ExternalInput* input) override;
    uint32 onLibraryListOperated(ILibraryList* list, const ListItemHandle& handle, LIBRARY_ACTION action,
                                 unsigned int value, const ExternalInput* input) override;
    uint32 onFileListOperated(IFileList* list, const ListItemHandle& handle, LIBRARY_ACTION action,
                              unsigned int value) override;

private:
    // Runs f on the inner list under the lock, or answers fallback without one.
    template <typename R, typename F>
    R locked(R fallback, F&& f) const;

    // Tells the two initialize forms apart at destruction: a list the wrapper made is its own to
    // delete, while a wrapped one stays with the caller.
    bool m_ownsInner = false;
    // Belongs to the caller and may be shared with other objects, so it must outlive the wrapper.
    RecursiveMutex* m_mutex = nullptr;
    // Typed as the interface, so only IFileList operations can be forwarded; the virtual
    // destructor there makes deleting through this pointer work.
    IFileList* m_inner = nullptr;
    ILibraryListObserver* m_observer = nullptr;
};

// The model-dependent project loader, registered once at start-up.
class SelectedItemLoader {
public:
    // The virtual methods below have default bodies instead of being pure, so a model's loader
    // overrides only those it needs.
    virtual ~SelectedItemLoader() = default;

    // 0x80000001 for null or when a loader is already registered (the first one stays).
    static uint32 registerModelDependentInstance(SelectedItemLoader* loader);
    // Registration keeps the first loader and this class offers no way to remove it, so the
    // registered object must stay alive as long as anything may call this.
    static SelectedItemLoader* getInstance();
    // Entry name → directory, filled by the object-audio project load.
    static std::map<std::string, std::string> m_UnpackPatternMap;

    // 0.
    virtual uint32 loadProject(std::string& name, FILECACHE::FileAccessor& file, FILECACHE::MBDF& mbdf,
                               bool volatile* stop, FILECACHE::IMBDFObserver* observer,
                               const LoadItemSelector* selector, unsigned int value);
    // 0x80000000, text left.
    virtual uint32 getTemporaryDirectory(std::string& dir);
    // 0, nothing written.
    virtual uint32 countLibraries(unsigned int* a, unsigned int* b, const char* name, FILECACHE::MBDF& mbdf) const;
    // true.
    virtual bool checkForExecutable(FILECACHE::MBDF& mbdf, FILECACHE::IMBDFObserver* observer,
                                    const LoadItemSelector* selector, bool volatile* stop);
};

} // namespace DIVOZAV

#endif // MMSF_FILELIST_H
