// Linux implementation of the directory change watcher: inotify marks a watch as touched, and the
// changes are found by relisting the tree and comparing it with the listing of the previous pass.
#ifndef FCACHE_FILEWATCHER_LINUX_H
#define FCACHE_FILEWATCHER_LINUX_H

#include "fcache_FileWatcher.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace FW {

class FileWatcherLinux : public FileWatcherImpl {
public:
    enum ItemStatus : int32_t { STATUS_UNCHANGED = 0, STATUS_UNSEEN = 1, STATUS_ADDED = 2, STATUS_MODIFIED = 3 };

    // One file of a listing: its comparison status and the modification time of its status record.
    struct FileWatcherLinuxItem {
        int32_t status = STATUS_UNCHANGED;
        struct timespec mtime = {0, 0};
    };
    // Path relative to the watched directory ("sub/name") to its item.
    typedef std::map<std::string, FileWatcherLinuxItem> Listing;

    FileWatcherLinux();
    ~FileWatcherLinux() override;
    FileWatcherLinux(const FileWatcherLinux&) = delete;
    FileWatcherLinux& operator=(const FileWatcherLinux&) = delete;

    WatchID addWatch(const std::string& dir, FileWatchListener* listener) override;
    void removeWatch(const std::string& dir) override;
    void removeWatch(WatchID id) override;
    void update() override;
    void handleAction(WatchStruct* watch, const std::string& filename, Actions::Action action) override;

    // Whether the watch relists at every update (no events available for it).
    bool isPolling(WatchID id) const;

    static std::string connectName(const std::string& base, const std::string& name);

private:
    static constexpr int kSlots = FileWatcher::MAX_WATCHES;

    // The event source of one slot: an inotify instance with a watch on every directory of the tree.
    struct Source {
        int fd = -1;
        // Events cannot be trusted (forced, overflowed, or the system refused a watch).
        bool polling = false;
        // The watched directory itself could not be watched (it is missing): relist until it is.
        bool rootMissing = false;
        // Directory relative to the watched one ("" for itself) to its watch descriptor.
        std::map<std::string, int> dirs;
    };

    typedef std::vector<std::pair<std::string, Actions::Action>> Reports;

    void openSource(int slot, const std::string& dir);
    void closeSource(int slot);
    // Reads every pending event without blocking; true when any were read.
    bool drain(int slot);
    // Lists the tree again: with compare false into an empty listing, else merged for the comparison.
    // The directories met are watched before they are read, so nothing made in them is missed.
    void relist(int slot, const std::string& dir, bool compare);
    void listDir(int slot, const std::string& full, const std::string& rel, bool compare,
                 std::map<std::string, int>& seen);
    void watchDir(int slot, const std::string& full, const std::string& rel, std::map<std::string, int>& seen);
    void collect(int slot, Reports& out);

    std::map<WatchID, WatchStruct*> m_watches;
    bool m_used[kSlots];
    int m_count = 0;
    int m_nextSlot = 0;
    Source m_sources[kSlots];
    Listing m_listings[kSlots];
    // Tells a watch from a later one that reuses its id while reports are delivered.
    uint64_t m_serials[kSlots];
    uint64_t m_nextSerial = 1;
};

}  // namespace FW

#endif  // FCACHE_FILEWATCHER_LINUX_H
