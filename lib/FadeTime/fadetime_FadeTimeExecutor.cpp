/*
 * Owns fade items by snapshot handle and drives the running ones from a periodic tick. m_items
 * owns the current item of a handle, m_running holds borrowed pointers to started items, and
 * m_pending owns what takes an item's place once it stops. An item has to be added before start
 * can find it; starting puts it in m_running, where onTimer advances it until it reports
 * ITEM_STOPPED. Code that deletes an item must therefore take its pointer out of m_running as
 * well.
 */
#include "fadetime_FadeTimeExecutor.h"

#include "pdb_ParameterDBCollection.h"

namespace FADETIME {

namespace {
constexpr uint32 kFail = 0x80000000u;
}

// The body runs before the members are destroyed, so m_pool still exists while item destructors
// such as LinearFadingItem's hand their subscriptions back to it.
FadeTimeExecutor::~FadeTimeExecutor() { (void)clear(); }

uint32 FadeTimeExecutor::initialize(std::vector<PDBPair> const& pairs, PDB::SnapshotContentsList const& recallSafe,
                                    Expression::IExpressionCollection const& expressions) {
    m_pairs = pairs;
    (void)m_pool.initialize(pairs, recallSafe, expressions);
    return clear();
}

uint32 FadeTimeExecutor::finalize() { return clear(); }

// Frees a queued replacement before its map entry is overwritten, which would otherwise leak the
// item. A removal request is stored as null, and deleting null does nothing.
void FadeTimeExecutor::dropPending(SnapshotHandle const& handle) {
    auto const found = m_pending.find(handle);
    if (found == m_pending.end()) return;
    delete found->second;
    m_pending.erase(found);
}

uint32 FadeTimeExecutor::clear() {
    m_running.clear();
    for (auto& entry : m_items) delete entry.second;
    m_items.clear();
    // A replacement queued before the clear would otherwise replace a fresh item later.
    for (auto& entry : m_pending) delete entry.second;
    m_pending.clear();
    return 0;
}

uint32 FadeTimeExecutor::removeData(SnapshotHandle const& handle) {
    auto const found = m_items.find(handle);
    if (found == m_items.end()) return 0;
    IFadeTimeItem* item = found->second;
    m_items.erase(found);
    // The same pointer can stand in m_running more than once, so every copy is dropped before the
    // delete; a leftover would be called on the next tick.
    m_running.erase(std::remove(m_running.begin(), m_running.end(), item), m_running.end());
    delete item;
    return 0;
}

uint32 FadeTimeExecutor::requestRemoveData(SnapshotHandle const& handle) {
    auto const found = m_items.find(handle);
    if (found == m_items.end()) return 0;
    // An item that is not running can go at once. A running one is left to finish, and the null
    // entry makes onTimer erase it on the tick that finds it stopped.
    if (!isRunning(found->second)) return removeData(handle);
    dropPending(handle);
    m_pending[handle] = nullptr;
    return 0;
}

uint32 FadeTimeExecutor::start(SnapshotHandle const& handle, uint8 factor) {
    auto const found = m_items.find(handle);
    if (found == m_items.end()) return kFail;
    m_running.push_back(found->second);
    (void)found->second->start(factor);
    return 0;
}

uint32 FadeTimeExecutor::stop(SnapshotHandle const& handle) {
    auto const found = m_items.find(handle);
    if (found == m_items.end()) return kFail;
    (void)found->second->stop();
    m_running.erase(std::remove(m_running.begin(), m_running.end(), found->second), m_running.end());
    return 0;
}

uint32 FadeTimeExecutor::stopAll() {
    for (auto& entry : m_items) (void)entry.second->stop();
    m_running.clear();
    return 0;
}

uint32 FadeTimeExecutor::pauseAll(bool on) {
    for (auto& entry : m_items) (void)entry.second->pause(on);
    return 0;
}

uint32 FadeTimeExecutor::stopIndividually(Address const& address, uint32 x, uint32 y) {
    for (auto& entry : m_items) (void)entry.second->stopIndividually(address, x, y);
    return 0;
}

uint32 FadeTimeExecutor::setProgressManually(uint32 time) {
    for (auto& entry : m_items) (void)entry.second->setProgressManually(time);
    return 0;
}

uint32 FadeTimeExecutor::getProgress(SnapshotHandle const& handle) const {
    auto const found = m_items.find(handle);
    return found == m_items.end() ? 0 : found->second->getProgress();
}

uint32 FadeTimeExecutor::getState(SnapshotHandle const& handle) const {
    auto const found = m_items.find(handle);
    // Zero is also ITEM_STOPPED, so an unknown handle looks like a stopped item.
    return found == m_items.end() ? 0 : found->second->getState();
}

uint32 FadeTimeExecutor::onFoundChangedParameter(PDB::IParameterDB& db, uint32 c, uint32 a, uint32 x, uint32 y) {
    HVariant value;
    uint8 factor = 0;
    uint32 const read = db.getVariant(value, c, a, x, y, &factor, 0);
    // A position the database cannot read has nothing to mirror.
    if (HLIB_FAILED(read)) return read;
    (void)m_pool.onFoundChangedParameter(db, c, a, x, y, value, factor);
    return 0;
}

uint32 FadeTimeExecutor::onTimer() {
    if (m_running.empty()) return 0;
    (void)writeLock();
    // Items to delete are only collected in the loop: m_running may hold the same pointer again
    // further on, and the loop would then call a deleted item.
    std::vector<IFadeTimeItem*> finished;
    std::vector<IFadeTimeItem*> stillRunning;
    stillRunning.reserve(m_running.size());
    for (IFadeTimeItem* item : m_running) {
        if (item == nullptr) continue;
        (void)item->onTimer();
        // ITEM_HELD counts as still running here, so a paused item keeps its place.
        if (item->getState() != ITEM_STOPPED) {
            stillRunning.push_back(item);
            continue;
        }
        if (m_pending.empty()) continue;
        auto const owner = std::find_if(m_items.begin(), m_items.end(),
                                        [item](ItemMap::value_type const& e) { return e.second == item; });
        // Reached by the second entry of an item whose first entry has already settled the pending
        // request.
        if (owner == m_items.end()) continue;
        auto const pending = m_pending.find(owner->first);
        if (pending == m_pending.end()) continue;
        finished.push_back(item);
        if (pending->second != nullptr) {
            // The replacement takes over the handle but is not in m_running; it stays idle until
            // start is called for that handle.
            owner->second = pending->second;
        } else {
            m_items.erase(owner);
        }
        m_pending.erase(pending);
    }
    // An item started twice appears twice; none of its entries may outlive its deletion.
    for (IFadeTimeItem* item : finished) {
        stillRunning.erase(std::remove(stillRunning.begin(), stillRunning.end(), item), stillRunning.end());
    }
    m_running.swap(stillRunning);
    for (IFadeTimeItem* item : finished) delete item;
    (void)writeUnlock();
    return 0;
}

uint32 FadeTimeExecutor::writeLock() {
    for (PDBPair const& pair : m_pairs) (void)PDB::gPDBCollection[pair.fadeTime].writeLock();
    return 0;
}

uint32 FadeTimeExecutor::writeUnlock() {
    for (PDBPair const& pair : m_pairs) (void)PDB::gPDBCollection[pair.fadeTime].writeUnlock();
    return 0;
}

}  // namespace FADETIME
