#include "common_BasaltAppThread.h"

#include "hlib_cfg.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponentCollection.h"
#include "oswrap.h"
#include "pdb_Defs.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_ThreadId.h"
#include "tms_HeldWakeups.h"

#include <algorithm>

namespace BASALT {

namespace {

const char kSourceFile[] = "main/app/common/common_BasaltAppThread";

// Changes taken from a database under one read lock during a collection pass.
constexpr uint32 kScanRun = 64;

// The batch held on this OS thread, if any.
thread_local BasaltAppThread::ParamEventBatch* t_paramEventBatch = nullptr;

uint32 sysParamUInt(const TMS::AbstractThread& thread, const char* name) {
    HVariant value;
    (void)thread.getSysParam(value, name, 0);
    return value.toUInt32();
}

}  // namespace

BasaltAppThread::BasaltAppThread(uint32 queueCapacity)
    : TMS::AbstractThread(queueCapacity), m_productState(0), m_runMode(0), m_pdbState(0) {}

BasaltAppThread::~BasaltAppThread() {}

uint32 BasaltAppThread::onTimer(uint32 timerId, uint32 count) { return TMS::AbstractThread::onTimer(timerId, count); }

uint32 BasaltAppThread::onInitialize(const TMS::DataMap& args) {
    // A flag made anew holds no event of an earlier run.
    m_paramEventPending.store(false);
    return TMS::AbstractThread::onInitialize(args);
}

uint32 BasaltAppThread::onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) {
    if (status == TMS::RUN) {
        (void)KESTREL::AudioComponentCollection::singleton().beginByThread(this);
    } else if (status == TMS::CLOSING) {
        (void)KESTREL::AudioComponentCollection::singleton().endByThread();
    }
    return TMS::AbstractThread::onChangeStatus(status, args);
}

uint32 BasaltAppThread::onChangeSystemInfo() {
    uint32 result = TMS::AbstractThread::onChangeSystemInfo();
    if (isSysParamChanged("PDBState", 0, true)) {
        uint32 value = sysParamUInt(*this, "PDBState");
        if (value != m_pdbState) {
            m_pdbState = value;
            (void)onChangePDBStatus((PDBSTAT)value);
        }
    }
    // Both marks are tested, so both are cleared.
    bool product = isSysParamChanged("ProductState", 0, true);
    bool runMode = isSysParamChanged("RunMode", 0, true);
    if (product || runMode) {
        uint32 productState = sysParamUInt(*this, "ProductState");
        uint32 mode = sysParamUInt(*this, "RunMode");
        if (productState != m_productState || mode != m_runMode) {
            m_productState = productState;
            m_runMode = mode;
            if (productState == 1) (void)onChangeRunMode((RUNMODE)mode);
        }
    }
    return result;
}

uint32 BasaltAppThread::onReceiveEvent(uint32 event) {
    (void)TMS::AbstractThread::onReceiveEvent(event);
    switch (event) {
        case EVENT_PDB_PARAM:
            // Cleared before the changes are collected: a change made from here on sends again.
            m_paramEventPending.store(false);
            (void)onChangePDBParam();
            break;
        case EVENT_RECALLED:
            (void)onRecalled();
            break;
        case EVENT_PARAMSET_LIST:
            (void)onParamSetListChanged();
            break;
        case EVENT_LIBRARY_LIST:
            (void)onLibraryListChanged();
            break;
        case EVENT_FILE_LIST:
            (void)onFileListChanged();
            break;
        case EVENT_PROJECT:
            (void)onProjectChanged();
            break;
        case EVENT_MEMORY_INITIALIZED:
            (void)onMemoryInitialized();
            break;
        case EVENT_IP_ADDRESS_0:
        case EVENT_IP_ADDRESS_1:
        case EVENT_IP_ADDRESS_2:
            (void)onIPAddressChanged(BasaltProductInfo::getInstance().etherPort((EtherPortId)(event - EVENT_IP_ADDRESS_0)));
            break;
        case EVENT_USER_LEVEL:
            (void)onUserLevelChanged();
            break;
        case EVENT_PDB_CONFIG:
            (void)onChangePDBConfig();
            break;
        case EVENT_COMPONENT_CONFIG:
            (void)onChangeAudioComponentConfig();
            break;
        case EVENT_PDB_SYNCHRONIZED:
            (void)onPDBSynchronized();
            break;
        case EVENT_UNKNOWN:
            outputLog("[E] BasalaAppThread::onReceiveEvent - unknown event ID = %d\n", (int32)event);
            hlib_cfg_dbgbrk(kSourceFile, __LINE__);
            break;
        default:
            if (event >= EVENT_LOCAL) (void)onReceiveLocalEvent(event);
            break;
    }
    return HLIB_OK;
}

uint32 BasaltAppThread::onReceiveMessage(const TMS::AbstractMessage& message) {
    return TMS::AbstractThread::onReceiveMessage(message);
}

uint32 BasaltAppThread::onWakeup() {
    takeWaitingChanges();
    setChangesWait(status() == TMS::RUN && changesCanWait());
    return TMS::AbstractThread::onWakeup();
}

uint32 BasaltAppThread::onFinalize() {
    uint32 r = TMS::AbstractThread::onFinalize();
    if (HLIB_FAILED(r)) hlib_cfg_dbgbrk(kSourceFile, __LINE__);
    return r;
}

uint32 BasaltAppThread::onChangeRunMode(RUNMODE) { return HLIB_OK; }
uint32 BasaltAppThread::onChangePDBConfig() { return HLIB_OK; }
uint32 BasaltAppThread::onChangePDBStatus(PDBSTAT) { return HLIB_OK; }
uint32 BasaltAppThread::onChangePDBParam() {
    uint32 r = willOnFoundChangedParameter();
    if (HLIB_FAILED(r)) return r;
    // An empty slot (a database destroyed in between) holds the null database: passed over.
    for (uint32 i = 0; i < PDB::gPDBCollection.size(); ++i) {
        PDB::IParameterDB& db = PDB::gPDBCollection[i];
        if (db.isValid()) (void)collectChangedParameters(db);
    }
    r = didOnFoundChangedParameter();
    return HLIB_FAILED(r) ? r : HLIB_OK;
}

uint32 BasaltAppThread::collectChangedParameters(PDB::IParameterDB& db) {
    for (uint32 id : m_subscribeIds) {
        if (HLIB_FAILED(willOnFoundChangedParameterForSubscriber(db, id))) continue;
        int set = (int)db.getDirtyFlagSet(id);
        const bool captured = HLIB_SUCCEEDED(db.captureDirtyFlag(set));
        if (captured && !takesAllChangesOf(db)) {
            takeWatchedChanges(db, set);
            // Only this thread reads its captured marks: dropping them all ends as a walk would.
            (void)db.clearAllDirty(set);
        } else if (captured) {
            // The scan goes on from where it stands: what lies before has been taken already.
            // Changes are taken a run at a time under one read lock; each answer is a position of
            // this subscriber's captured flags, which only this thread touches, so the callbacks'
            // own writes (they go to the live flags) find the same answers as one by one.
            unsigned int c = 0, a = 0, x = 0, y = 0;
            PDB::IParameterDB::DirtyPosition found[kScanRun];
            for (;;) {
                uint32 n = 0;
                const uint32 r = db.checkNextDirties(set, c, a, x, y, found, kScanRun, n);
                for (uint32 i = 0; i < n; ++i)
                    (void)onFoundChangedParameter(db, found[i].c, found[i].a, found[i].x, found[i].y, id);
                if (r != HLIB_OK) break;
            }
        }
        (void)didOnFoundChangedParameterForSubscriber(db, id);
    }
    return HLIB_OK;
}

uint32 BasaltAppThread::registerSubscribeId(unsigned short localId, const PDB::SubscribeAttr& attr) {
    uint16 task = 0;
    (void)oswrap_GetTskId(&task);
    uint32 id = ((uint32)task << 16) | localId;
    if (std::find(m_subscribeIds.begin(), m_subscribeIds.end(), id) != m_subscribeIds.end()) return HLIB_OK;
    m_subscribeIds.push_back(id);
    // Results are not examined: a database that refuses still leaves the id registered.
    for (uint32 i = 0; i < PDB::gPDBCollection.size(); ++i) {
        PDB::IParameterDB& db = PDB::gPDBCollection[i];
        if (db.isValid())
            (void)db.addDirtyFlag(id, wakesForChangesOf(db) ? databaseCallback() : &m_configOnly, attr);
    }
    return HLIB_OK;
}

bool BasaltAppThread::wakesForChangesOf(PDB::IParameterDB&) { return true; }
bool BasaltAppThread::takesAllChangesOf(PDB::IParameterDB&) { return true; }
void BasaltAppThread::takeWatchedChanges(PDB::IParameterDB&, int) {}
bool BasaltAppThread::changesCanWait() const { return false; }

uint32 BasaltAppThread::registerManualCallbackSetPDBParameter() {
    for (uint32 i = 0; i < PDB::gPDBCollection.size(); ++i) {
        PDB::IParameterDB& db = PDB::gPDBCollection[i];
        if (db.isValid()) (void)db.registerManualCallbackSetPDBParameter(PDB::ThreadId::current());
    }
    return HLIB_OK;
}

uint32 BasaltAppThread::willOnFoundChangedParameter() { return HLIB_OK; }
uint32 BasaltAppThread::willOnFoundChangedParameterForSubscriber(PDB::IParameterDB&, unsigned int) { return HLIB_OK; }
uint32 BasaltAppThread::onFoundChangedParameter(PDB::IParameterDB&, unsigned int, unsigned int, unsigned int,
                                                unsigned int, unsigned int) {
    return HLIB_OK;
}
uint32 BasaltAppThread::didOnFoundChangedParameter() { return HLIB_OK; }
uint32 BasaltAppThread::didOnFoundChangedParameterForSubscriber(PDB::IParameterDB&, unsigned int) { return HLIB_OK; }

uint32 BasaltAppThread::onChangeAudioComponentConfig() {
    if (status() == TMS::RUN) (void)KESTREL::AudioComponentCollection::singleton().updateByThread();
    return HLIB_OK;
}

uint32 BasaltAppThread::onRecalled() { return HLIB_OK; }
uint32 BasaltAppThread::onParamSetListChanged() { return HLIB_OK; }
uint32 BasaltAppThread::onLibraryListChanged() { return HLIB_OK; }
uint32 BasaltAppThread::onFileListChanged() { return HLIB_OK; }
uint32 BasaltAppThread::onProjectChanged() { return HLIB_OK; }
uint32 BasaltAppThread::onMemoryInitialized() { return HLIB_OK; }
uint32 BasaltAppThread::onIPAddressChanged(const std::string&) { return HLIB_OK; }
uint32 BasaltAppThread::onPDBSynchronized() { return HLIB_OK; }
uint32 BasaltAppThread::onUserLevelChanged() { return HLIB_OK; }
uint32 BasaltAppThread::onReceiveLocalEvent(unsigned int) { return HLIB_OK; }

uint32 BasaltAppThread::rawCallbackChangePDBConfig() {
    (void)sendEventAfterWrite(EVENT_PDB_CONFIG);
    return HLIB_OK;
}

uint32 BasaltAppThread::sendEventAfterWrite(uint32 bit) {
    // Woken under the lock, the thread would only wait for it and need a second wake-up.
    if (!PDB::runAfterWriteUnlock(&TMS::deliverHeldWakeups)) return sendEvent(bit);
    TMS::HeldWakeups const held;
    return sendEvent(bit);
}

BasaltAppThread::ParamEventBatch::ParamEventBatch() : m_outermost(t_paramEventBatch == nullptr), m_count(0) {
    if (m_outermost) t_paramEventBatch = this;
}

BasaltAppThread::ParamEventBatch::~ParamEventBatch() {
    if (!m_outermost) return;
    t_paramEventBatch = nullptr;
    for (size_t i = 0; i < m_count; ++i) m_threads[i]->raiseParamEvent();
}

bool BasaltAppThread::ParamEventBatch::add(BasaltAppThread& thread) {
    for (size_t i = 0; i < m_count; ++i)
        if (m_threads[i] == &thread) return true;
    if (m_count == kCapacity) return false;
    m_threads[m_count++] = &thread;
    return true;
}

uint32 BasaltAppThread::rawCallbackSetPDBParameter() {
    // Called for every element written; the thread collects all changes when it takes one event,
    // so one event waits for it at a time.
    ParamEventBatch* const batch = t_paramEventBatch;
    if (batch == nullptr || !batch->add(*this)) raiseParamEvent();
    return HLIB_OK;
}

void BasaltAppThread::raiseParamEvent() {
    // The fence orders the caller's change before the look, as the thread's clearing orders it
    // before it collects: either the look sees the mark cleared, or the thread sees the change.
    // A plain look keeps the mark's line shared while it stays set.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_paramEventPending.load(std::memory_order_relaxed) || m_paramEventPending.exchange(true)) return;
    // Looked at after the mark is set: a thread that stops waiting after this look finds the mark.
    if (m_changesWait.load()) return;
    if (HLIB_FAILED(sendEventAfterWrite(EVENT_PDB_PARAM))) m_paramEventPending.store(false);
}

void BasaltAppThread::setChangesWait(bool wait) {
    if (m_changesWait.load(std::memory_order_relaxed) == wait) return;
    if (wait) {
        m_changesWait.store(true);
        return;
    }
    m_changesWait.store(false);
    // A writer that saw the thread waiting set the mark before this store and sent nothing: the
    // event is sent here in its place.
    if (m_paramEventPending.load() && HLIB_FAILED(sendEvent(EVENT_PDB_PARAM))) m_paramEventPending.store(false);
}

void BasaltAppThread::takeWaitingChanges() {
    // Events are not served while the thread is stopped or paused, and neither is this.
    if (!m_changesWait.load(std::memory_order_relaxed) || status() != TMS::RUN) return;
    if (!m_paramEventPending.load()) return;
    m_paramEventPending.store(false);
    (void)onChangePDBParam();
}

uint32 BasaltAppThread::rawCallbackChangeAudioComponentConfig() {
    (void)sendEvent(EVENT_COMPONENT_CONFIG);
    return HLIB_OK;
}

}  // namespace BASALT
