// Tells a listener which files below a watched directory were added, deleted or modified.
#ifndef FCACHE_FILEWATCHER_H
#define FCACHE_FILEWATCHER_H

#include <atomic>
#include <cstdint>
#include <string>

namespace FW {

typedef unsigned long WatchID;

namespace Actions {
enum Action {
    Add = 1,
    Delete = 2,
    Modified = 4,
    // A request to rescan the whole directory; this watcher never sends it.
    Rescan = 8,
};
}  // namespace Actions

class FileWatchListener {
public:
    virtual ~FileWatchListener() = default;
    virtual void handleFileAction(WatchID watchId, const std::string& dir, const std::string& filename,
                                  Actions::Action action) = 0;
};

struct WatchStruct {
    WatchID id = 0;
    // Set by the event source, cleared by update.
    std::atomic<bool> changed{false};
    std::string dir;
    FileWatchListener* listener = nullptr;
};

class FileWatcherImpl {
public:
    virtual ~FileWatcherImpl() = default;
    virtual WatchID addWatch(const std::string& dir, FileWatchListener* listener) = 0;
    virtual void removeWatch(const std::string& dir) = 0;
    virtual void removeWatch(WatchID id) = 0;
    virtual void update() = 0;
    virtual void handleAction(WatchStruct* watch, const std::string& filename, Actions::Action action) = 0;
};

class FileWatcher {
public:
    static constexpr WatchID INVALID_ID = ~WatchID{0};
    static constexpr int MAX_WATCHES = 20;

    FileWatcher();
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // A watch id 1 to 20, or INVALID_ID when 20 watches exist.
    WatchID addWatch(const std::string& dir, FileWatchListener* listener);
    void removeWatch(WatchID id);
    void removeWatch(const std::string& dir);
    // Reports the changes of every watch that saw events since the last call. Listeners may add and
    // remove watches from their reports.
    void update();

    // Test switch: watches added while it is set relist at every update instead of waiting for
    // events.
    static void forcePolling(bool on);
    static bool isPollingForced();

private:
    FileWatcherImpl* m_impl;
};

}  // namespace FW

#endif  // FCACHE_FILEWATCHER_H
