/*
 * Finds changes by comparing a fresh recursive listing of each watched directory with the stored
 * one; inotify events only tell when a comparison is due. Each watch owns one slot, shared by its
 * source, listing and serial number, and its id is the slot plus one. update drains the events,
 * relists, collects the differences and then calls the listener. A source that loses events or
 * cannot watch a directory turns to polling, which relists at every update until the watch is
 * removed.
 */
#include "fcache_FileWatcher_linux.h"

#include "fsw.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FW {

namespace {

constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                             IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool isDots(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

bool olderThan(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

FileWatcherLinux::FileWatcherLinux() {
    for (int i = 0; i < kSlots; ++i) {
        m_used[i] = false;
        m_serials[i] = 0;
    }
}

FileWatcherLinux::~FileWatcherLinux() {
    for (auto& entry : m_watches) {
        delete entry.second;
    }
    for (int i = 0; i < kSlots; ++i) {
        closeSource(i);
    }
}

// The empty name stands for the watched root, so its entries get no leading slash: "" and "a" give
// "a", while "a" and "b" give "a/b".
std::string FileWatcherLinux::connectName(const std::string& base, const std::string& name) {
    return base.empty() ? name : base + "/" + name;
}

void FileWatcherLinux::openSource(int slot, const std::string& /*dir*/) {
    Source& s = m_sources[slot];
    s = Source();
    if (FileWatcher::isPollingForced()) {
        s.polling = true;
        return;
    }
    // Non-blocking, so drain can read until the queue is empty without stalling update.
    s.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (s.fd < 0) {
        s.polling = true;
    }
}

void FileWatcherLinux::closeSource(int slot) {
    Source& s = m_sources[slot];
    if (s.fd >= 0) {
        ::close(s.fd);
    }
    s = Source();
}

bool FileWatcherLinux::drain(int slot) {
    Source& s = m_sources[slot];
    if (s.fd < 0) {
        return false;
    }
    alignas(struct inotify_event) char buf[4096];
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(s.fd, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        // Events vary in length: a 16-byte header plus len bytes of padded name, so a first event
        // with len 16 puts the next at 32.
        for (ssize_t pos = 0; pos + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
            const struct inotify_event* e = reinterpret_cast<const struct inotify_event*>(buf + pos);
            pos += static_cast<ssize_t>(sizeof(struct inotify_event)) + e->len;
            if ((e->mask & IN_Q_OVERFLOW) != 0) {
                // Events were lost, so the queue alone can no longer tell when to relist; polling
                // then stays on while the watch lives.
                s.polling = true;
                any = true;
            } else if ((e->mask & IN_IGNORED) != 0) {
                // The directory's watch is gone (removed by us, or the directory vanished).
                for (auto it = s.dirs.begin(); it != s.dirs.end(); ++it) {
                    if (it->second == e->wd) {
                        if (it->first.empty()) {
                            s.rootMissing = true;
                        }
                        // any stays false: relist's own inotify_rm_watch calls raise this event,
                        // and counting it would cause a needless relist.
                        s.dirs.erase(it);
                        break;
                    }
                }
            } else {
                any = true;
            }
        }
    }
    return any;
}

void FileWatcherLinux::watchDir(int slot, const std::string& full, const std::string& rel,
                                std::map<std::string, int>& seen) {
    Source& s = m_sources[slot];
    if (s.fd < 0 || s.polling) {
        return;
    }
    const uint32_t mask = rel.empty() ? kEvents : kEvents | IN_DONT_FOLLOW;
    // For a directory already watched this returns the same descriptor, so every relist can call
    // it for the whole tree.
    const int wd = inotify_add_watch(s.fd, full.c_str(), mask);
    if (wd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            // Vanished since it was listed; its parent's events tell of it.
            if (rel.empty()) {
                s.rootMissing = true;
            }
            return;
        }
        // Other errors, such as ENOSPC at the watch limit, leave part of the tree without events,
        // so the source falls back to polling.
        s.polling = true;
        return;
    }
    if (rel.empty()) {
        s.rootMissing = false;
    }
    seen[rel] = wd;
}

void FileWatcherLinux::listDir(int slot, const std::string& full, const std::string& rel, bool compare,
                               std::map<std::string, int>& seen) {
    // The watch goes in before the directory is read: a file created in between is then listed or
    // raises an event, where the reverse order could miss it.
    watchDir(slot, full, rel, seen);
    DIR* d = ::opendir(full.c_str());
    if (d == nullptr) {
        // A subdirectory that cannot be opened is passed over; in a comparison its files stay
        // STATUS_UNSEEN and are reported as deleted.
        if (rel.empty()) {
            m_sources[slot].rootMissing = true;
        }
        return;
    }
    Listing& listing = m_listings[slot];
    const int dfd = ::dirfd(d);
    for (;;) {
        const struct dirent* e = ::readdir(d);
        if (e == nullptr) {
            break;
        }
        const char* name = e->d_name;
        if (isDots(name) || fsw_isTempName(name)) {
            continue;
        }
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat ls;
            if (::fstatat(dfd, name, &ls, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            type = S_ISDIR(ls.st_mode) ? DT_DIR : DT_REG;
        }
        const std::string relName = connectName(rel, name);
        if (type == DT_DIR) {
            listDir(slot, full + "/" + name, relName, compare, seen);
            continue;
        }
        struct stat st;
        // Follows links, so a link carries its target's time and a dangling one is left out; a
        // link to a directory is listed as one entry and not entered.
        if (::fstatat(dfd, name, &st, 0) != 0) {
            // Gone between the read and the query: not present.
            continue;
        }
        if (!compare) {
            FileWatcherLinuxItem item;
            item.mtime = st.st_mtim;
            listing.emplace(relName, item);
            continue;
        }
        auto found = listing.find(relName);
        if (found == listing.end()) {
            FileWatcherLinuxItem item;
            item.status = STATUS_ADDED;
            item.mtime = st.st_mtim;
            listing.emplace(relName, item);
        } else if (olderThan(found->second.mtime, st.st_mtim)) {
            // Only a later time counts: going from 100 s 5 ns to 100 s 9 ns is reported, an equal
            // or earlier time is not.
            found->second.status = STATUS_MODIFIED;
            found->second.mtime = st.st_mtim;
        } else {
            found->second.status = STATUS_UNCHANGED;
        }
    }
    ::closedir(d);
}

void FileWatcherLinux::relist(int slot, const std::string& dir, bool compare) {
    Source& s = m_sources[slot];
    if (!compare) {
        m_listings[slot].clear();
    } else {
        // Every entry starts as unseen; listDir marks those it meets, and what is left over counts
        // as deleted.
        for (auto& entry : m_listings[slot]) {
            entry.second.status = STATUS_UNSEEN;
        }
    }
    std::map<std::string, int> seen;
    listDir(slot, dir, "", compare, seen);
    if (s.fd >= 0) {
        // Drop the watches of directories that are gone; a renamed one keeps its descriptor under
        // its new name.
        for (const auto& old : s.dirs) {
            if (seen.count(old.first) != 0) {
                continue;
            }
            bool reused = false;
            // After a rename from a to b, dirs may hold a:3 and seen b:3; removing 3 would end the
            // events for b.
            for (const auto& now : seen) {
                if (now.second == old.second) {
                    reused = true;
                    break;
                }
            }
            if (!reused) {
                (void)inotify_rm_watch(s.fd, old.second);
            }
        }
    }
    s.dirs.swap(seen);
}

void FileWatcherLinux::collect(int slot, Reports& out) {
    Listing& listing = m_listings[slot];
    // Deletions come first, so a renamed file is reported as Delete for the old name, then Add for
    // the new.
    for (auto it = listing.begin(); it != listing.end();) {
        if (it->second.status == STATUS_UNSEEN) {
            out.emplace_back(it->first, Actions::Delete);
            it = listing.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& entry : listing) {
        if (entry.second.status == STATUS_ADDED) {
            out.emplace_back(entry.first, Actions::Add);
        } else if (entry.second.status == STATUS_MODIFIED) {
            out.emplace_back(entry.first, Actions::Modified);
        }
        entry.second.status = STATUS_UNCHANGED;
    }
}

WatchID FileWatcherLinux::addWatch(const std::string& dir, FileWatchListener* listener) {
    if (m_count > kSlots - 1) {
        return FileWatcher::INVALID_ID;
    }
    // m_nextSlot is a free slot whenever m_count is below kSlots; addWatch and removeWatch both
    // restore this.
    const int slot = m_nextSlot;
    WatchStruct* w = new WatchStruct();
    w->id = static_cast<WatchID>(slot) + 1;
    w->dir = dir;
    w->listener = listener;
    m_used[slot] = true;
    m_serials[slot] = m_nextSerial++;
    openSource(slot, dir);
    // Files already there form the baseline and are not reported.
    relist(slot, dir, false);
    if (!m_watches.emplace(w->id, w).second) {
        delete w;
    }
    ++m_count;
    if (m_count < kSlots) {
        // Starts after the slot just taken and wraps round: with 20 slots, slot 19 tries slot 0
        // next.
        for (int i = 1; i <= kSlots; ++i) {
            const int next = (slot + i) % kSlots;
            if (!m_used[next]) {
                m_nextSlot = next;
                break;
            }
        }
    }
    return static_cast<WatchID>(slot) + 1;
}

void FileWatcherLinux::removeWatch(WatchID id) {
    auto it = m_watches.find(id);
    if (it == m_watches.end()) {
        return;
    }
    WatchStruct* w = it->second;
    m_watches.erase(it);
    const int slot = static_cast<int>(id - 1);
    closeSource(slot);
    m_used[slot] = false;
    m_serials[slot] = 0;
    m_listings[slot].clear();
    --m_count;
    // True only when all slots were in use; the search then lands on the slot just freed.
    if (m_used[m_nextSlot]) {
        for (int i = 1; i <= kSlots; ++i) {
            const int next = (m_nextSlot + i) % kSlots;
            if (!m_used[next]) {
                m_nextSlot = next;
                break;
            }
        }
    }
    delete w;
}

void FileWatcherLinux::removeWatch(const std::string& dir) {
    for (const auto& entry : m_watches) {
        if (entry.second->dir == dir) {
            // Erasing the entry invalidates the loop's iterator, hence the return right after;
            // other watches on the same directory stay.
            removeWatch(entry.first);
            return;
        }
    }
}

void FileWatcherLinux::update() {
    // The ids are copied because a listener's add or remove would upset a loop over m_watches.
    std::vector<WatchID> ids;
    ids.reserve(m_watches.size());
    for (const auto& entry : m_watches) {
        ids.push_back(entry.first);
    }
    for (WatchID id : ids) {
        auto it = m_watches.find(id);
        if (it == m_watches.end()) {
            continue;
        }
        WatchStruct* w = it->second;
        const int slot = static_cast<int>(id - 1);
        const Source& s = m_sources[slot];
        // drain stands first so the queue is emptied even while polling, and because it may set
        // polling or rootMissing itself. Events that arrive later stay queued for the next update.
        if (drain(slot) || s.polling || s.rootMissing) {
            w->changed.store(true);
        }
        if (!w->changed.exchange(false)) {
            continue;
        }
        relist(slot, w->dir, true);
        Reports reports;
        collect(slot, reports);
        const uint64_t serial = m_serials[slot];
        const std::string dir = w->dir;
        for (const auto& report : reports) {
            // A listener may have removed this watch (or replaced it under the same id).
            auto still = m_watches.find(id);
            if (still == m_watches.end() || m_serials[slot] != serial) {
                break;
            }
            handleAction(still->second, report.first, report.second);
        }
    }
}

void FileWatcherLinux::handleAction(WatchStruct* watch, const std::string& filename, Actions::Action action) {
    // Without a listener the listing has still moved on, so these changes are not reported later.
    if (watch == nullptr || watch->listener == nullptr) {
        return;
    }
    watch->listener->handleFileAction(watch->id, watch->dir, filename, action);
}

bool FileWatcherLinux::isPolling(WatchID id) const {
    if (m_watches.count(id) == 0) {
        return false;
    }
    return m_sources[id - 1].polling;
}

}  // namespace FW
