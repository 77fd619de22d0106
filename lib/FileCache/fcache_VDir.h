// A watched in-memory list of the files and directories of one directory below a fixed base path.
#ifndef FCACHE_VDIR_H
#define FCACHE_VDIR_H

#include "fcache_FileWatcher.h"
#include "fcache_VDirTreeItem.h"
#include "hlib_defs.h"

#include <list>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace FILECACHE {

class IVDirTreeCallback {
public:
    enum ChangeReason : uint32 {
        REASON_UNHANDLED = 0,
        REASON_ADDED = 1,
        REASON_DELETED = 2,
        REASON_MODIFIED = 3,
        REASON_DIR_CHANGED = 4,
        REASON_REBUILT = 5,
    };

    // name is relative to the current directory; null for a change of the current directory.
    virtual void onDirStatusChanged(ChangeReason reason, const char* name) = 0;
    virtual ~IVDirTreeCallback() = default;
};

// Makes the item for file names with one extension.
class IVFileFactory {
public:
    // A new, uninitialised item, or null.
    virtual VDirTreeItem* create() = 0;

protected:
    ~IVFileFactory() = default;
};

// Pieces of text between separators, empty ones included; the separator must not be empty.
void splitString(std::vector<std::string>& out, const std::string& text, const std::string& separator);

class VDir : private FW::FileWatchListener {
public:
    enum FindMode : uint32 { FIND_ALL = 0, FIND_FILES = 1, FIND_DIRS = 2 };

    typedef std::list<VDirTreeItem*> ItemList;
    // Positions stay valid while other items are added or removed.
    typedef ItemList::const_iterator const_iterator;

    static constexpr uint32 E_FAIL = 0x80000000u;

    explicit VDir(bool keepDots);
    VDir(bool keepDots, bool dirs);
    VDir(bool keepDots, bool dirs, bool recursive);
    ~VDir() override;
    VDir(const VDir&) = delete;
    VDir& operator=(const VDir&) = delete;

    uint32 setName(const char* name);
    const std::string& name() const { return m_name; }
    // Answers chDir's result after the base directory is made.
    uint32 setBasePath(const char* path, unsigned limit, bool create);
    std::string basePath() const { return m_basePath; }
    uint32 setFixedSubDirDepth(int depth);
    const std::string& currentDir() const { return m_currentDir; }
    // "/x" means the base path's x; the current directory never moves above the base path.
    uint32 chDir(bool create, const char* dir, bool force);
    uint32 refresh(bool create);

    uint32 startWatching(IVDirTreeCallback* cb, bool refreshFirst);
    uint32 stopWatching();
    uint32 stopWatching(IVDirTreeCallback* cb);
    bool isWatching() const { return m_watchId != 0; }
    bool isWatching(IVDirTreeCallback* cb) const;
    // Applies the changes the watcher found since the last call.
    uint32 checkModification();

    uint32 makeFile(const char* name, bool create);
    uint32 makeDir(const char* name, bool create);

    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    const_iterator find(FindMode mode, const char* pattern) const;
    const_iterator findNext(FindMode mode, const char* pattern, const_iterator from) const;
    unsigned itemNum() const { return static_cast<unsigned>(m_items.size()); }

    uint32 remove(const char* pattern, bool recursive);
    uint32 removeAll(bool recursive);
    uint32 rename(const char* pattern, const char* newName);
    uint32 copy(const char* pattern, const char* newName);
    uint32 sort(bool ascending);
    uint32 dump() const;

    // The factory is not owned; a null factory removes the extension's entry.
    uint32 setFileFactory(const char* extension, IVFileFactory* factory);

    static std::string formatPath(const std::string& path);
    static std::string getExtension(const char* name);
    static bool wildCardMatching(const char* text, const char* pattern);
    static bool findModeCheck(FindMode mode, const VDirTreeItem* item);

protected:
    // Called after every rebuild of the items.
    virtual uint32 onRefreshed() { return HLIB_OK; }

    uint32 refreshCore(bool create, const char* sub);
    uint32 addEntry(const char* name, bool create);
    uint32 deleteEntry(const char* name);
    uint32 clearAllEntry();

private:
    void handleFileAction(FW::WatchID watchId, const std::string& dir, const std::string& filename,
                          FW::Actions::Action action) override;
    uint32 makeItem(const char* name, bool create, VDirTreeItem::ItemType type);
    ItemList::iterator findItem(FindMode mode, const char* pattern);
    uint32 listCore(bool create, const char* sub);
    // kind: 1 a directory, 0 not one, -1 not looked at yet.
    uint32 addEntryOfKind(const char* name, bool create, int kind);
    // The entry of exactly this name: the bookkeeping of listed and reported names never takes a
    // name as a pattern.
    ItemList::iterator findExact(FindMode mode, const char* name);
    [[nodiscard]] bool isListed(FindMode mode, const char* name);
    void notify(IVDirTreeCallback::ChangeReason reason, const char* name);
    // The target of a chDir, or false when it would leave the base path.
    bool chDirTarget(const char* dir, std::string& target) const;
    std::string joinCurrent(const std::string& name) const;

    bool m_keepDots;
    bool m_dirs;
    bool m_recursive;
    std::string m_name;
    std::string m_basePath;
    std::string m_currentDir;
    unsigned m_itemLimit = 100;
    std::vector<IVDirTreeCallback*> m_callbacks;
    std::map<std::string, IVFileFactory*> m_factories;
    ItemList m_items;
    uint64 m_watchId = 0;
    FW::FileWatcher m_watcher;
    int m_fixedSubDirDepth = -1;
    // The names listed so far while a listing runs (null otherwise): one look-up per entry keeps
    // a large folder's listing linear.
    std::unordered_set<std::string>* m_listing = nullptr;
};

}  // namespace FILECACHE

#endif  // FCACHE_VDIR_H
