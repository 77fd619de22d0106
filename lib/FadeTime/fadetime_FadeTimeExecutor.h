// Runs the fade items of the recalled snapshots: registration by snapshot, deferred replacement
// and removal, and the periodic tick that advances every running item under the shadows' locks.
#ifndef FADETIME_FADETIMEEXECUTOR_H
#define FADETIME_FADETIMEEXECUTOR_H

#include "expr_IExpressionCollection.h"
#include "fadetime_FadeTimeDataPool.h"
#include "fadetime_IFadeTimeItem.h"
#include "hlib_cfg.h"
#include "hlib_defs.h"
#include "pdb_SnapshotContentsList.h"

#include <algorithm>
#include <map>
#include <new>
#include <vector>

namespace FADETIME {

class FadeTimeExecutor {
public:
    FadeTimeExecutor() = default;
    virtual ~FadeTimeExecutor();
    FadeTimeExecutor(FadeTimeExecutor const&) = delete;
    FadeTimeExecutor& operator=(FadeTimeExecutor const&) = delete;

    uint32 initialize(std::vector<PDBPair> const& pairs, PDB::SnapshotContentsList const& recallSafe,
                      Expression::IExpressionCollection const& expressions);
    uint32 finalize();
    // Deletes every item and every pending replacement or removal.
    uint32 clear();
    uint32 reflectAllParameters() { return m_pool.reflectAllParameters(); }
    uint32 updateRecallSafe(PDB::SnapshotContentsList const& list) { return m_pool.updateRecallSafe(list); }

    // While the handle's item runs, the new item waits and replaces it when it finishes.
    template <typename T>
    uint32 requestAddData(SnapshotHandle const& handle, PDB::SnapshotContentsList const& contents,
                          uint32 initialDelay, uint32 fadeTime);
    // 0x80000000 (and the handle keeps its item) when no item can be allocated.
    template <typename T>
    uint32 addData(SnapshotHandle const& handle, PDB::SnapshotContentsList const& contents, uint32 initialDelay,
                   uint32 fadeTime);
    uint32 removeData(SnapshotHandle const& handle);
    uint32 requestRemoveData(SnapshotHandle const& handle);

    uint32 start(SnapshotHandle const& handle, uint8 factor);
    uint32 onRecalled(SnapshotHandle const& handle, uint8 factor) { return start(handle, factor); }
    uint32 stop(SnapshotHandle const& handle);
    uint32 stopAll();
    uint32 pauseAll(bool on);
    uint32 stopIndividually(Address const& address, uint32 x, uint32 y);
    uint32 setProgressManually(uint32 time);

    bool isFadingData(SnapshotHandle const& handle) const { return m_items.count(handle) != 0; }
    uint32 getProgress(SnapshotHandle const& handle) const;
    uint32 getState(SnapshotHandle const& handle) const;

    uint32 onFoundChangedParameter(PDB::IParameterDB& db, uint32 c, uint32 a, uint32 x, uint32 y);
    // The shadow writes of the found changes between the two, made at release under one write
    // lock per shadow (FadeTimeDataPool::holdMirrorWrites).
    void holdMirrorWrites() { m_pool.holdMirrorWrites(); }
    uint32 releaseMirrorWrites() { return m_pool.releaseMirrorWrites(); }
    uint32 onTimer();
    uint32 writeLock();
    uint32 writeUnlock();

    FadeTimeDataPool& pool() { return m_pool; }
    FadeTimeDataPool const& pool() const { return m_pool; }
    size_t runningCount() const { return m_running.size(); }
    bool hasPending(SnapshotHandle const& handle) const { return m_pending.count(handle) != 0; }

private:
    using ItemMap = std::map<SnapshotHandle, IFadeTimeItem*, SnapshotHandle>;

    bool isRunning(IFadeTimeItem const* item) const {
        return std::find(m_running.begin(), m_running.end(), item) != m_running.end();
    }
    void dropPending(SnapshotHandle const& handle);
    template <typename T>
    static IFadeTimeItem* makeItem();

    std::vector<PDBPair> m_pairs;
    FadeTimeDataPool m_pool;
    ItemMap m_items;
    std::vector<IFadeTimeItem*> m_running;
    ItemMap m_pending;  // a null item stands for a removal request
};

template <typename T>
IFadeTimeItem* FadeTimeExecutor::makeItem() {
    IFadeTimeItem* item = new (std::nothrow) T();
    if (item == nullptr) hlib_cfg_dbgbrk("lib/FadeTime/fadetime_FadeTimeExecutor", __LINE__);
    return item;
}

template <typename T>
uint32 FadeTimeExecutor::addData(SnapshotHandle const& handle, PDB::SnapshotContentsList const& contents,
                                 uint32 initialDelay, uint32 fadeTime) {
    IFadeTimeItem* item = makeItem<T>();
    if (item == nullptr) return 0x80000000u;
    (void)removeData(handle);
    (void)item->initialize(m_pool, contents, initialDelay, fadeTime);
    m_items[handle] = item;
    return 0;
}

template <typename T>
uint32 FadeTimeExecutor::requestAddData(SnapshotHandle const& handle, PDB::SnapshotContentsList const& contents,
                                        uint32 initialDelay, uint32 fadeTime) {
    auto const found = m_items.find(handle);
    if (found == m_items.end() || !isRunning(found->second)) {
        return addData<T>(handle, contents, initialDelay, fadeTime);
    }
    IFadeTimeItem* item = makeItem<T>();
    if (item == nullptr) return 0x80000000u;
    dropPending(handle);
    (void)item->initialize(m_pool, contents, initialDelay, fadeTime);
    m_pending[handle] = item;
    return 0;
}

}  // namespace FADETIME

#endif  // FADETIME_FADETIMEEXECUTOR_H
