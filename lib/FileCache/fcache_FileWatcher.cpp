/*
 * Forwards the watch calls to the Linux implementation, which it creates and deletes, and holds
 * the process-wide polling switch.
 */
#include "fcache_FileWatcher.h"

#include "fcache_FileWatcher_linux.h"

namespace FW {

namespace {
// Read when a watch is added; flipping it later leaves existing watches as they are.
std::atomic<bool> g_forcePolling{false};
}  // namespace

FileWatcher::FileWatcher() : m_impl(new FileWatcherLinux()) {}

FileWatcher::~FileWatcher() { delete m_impl; }

WatchID FileWatcher::addWatch(const std::string& dir, FileWatchListener* listener) {
    return m_impl->addWatch(dir, listener);
}

void FileWatcher::removeWatch(WatchID id) { m_impl->removeWatch(id); }

void FileWatcher::removeWatch(const std::string& dir) { m_impl->removeWatch(dir); }

void FileWatcher::update() { m_impl->update(); }

void FileWatcher::forcePolling(bool on) { g_forcePolling.store(on); }

bool FileWatcher::isPollingForced() { return g_forcePolling.load(); }

}  // namespace FW
