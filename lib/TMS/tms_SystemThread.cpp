/*
 * Starts and releases a thread's children in stages and passes system information between parent
 * and children. When this thread reaches RUN it starts the children of the current stage; after
 * that, onChangeChildStatus moves the walk on, upwards through stagedStart or downwards through
 * stagedRelease. m_releaseState selects the walk and m_currentStage holds its position. System
 * information goes up through the parents' caches to the thread without a parent, which adopts it
 * and notifies its children. TMSystem sets up the OS layer and the thread repository that threads
 * need and takes them down in reverse.
 */
#include "tms_SystemThread.h"

#include "oswrap.h"
#include "tms_ThreadRepository.h"

#include <algorithm>

namespace TMS {

namespace {

constexpr uint32 kReleasePollMs = 10;
constexpr uint32 kReleaseReportMs = 2000;

// Keeps a null name from reaching the %s of the log lines.
const char* nameOf(const AbstractThread& t) { return t.name() ? t.name() : ""; }

}  // namespace

SystemThread::SystemThread(uint32 queueCapacity)
    : AbstractThread(queueCapacity), m_releaseState(STARTING), m_currentStage(0), m_childMutex(nullptr) {}

// A release that has already finished makes this call return at once.
SystemThread::~SystemThread() { (void)release(); }

uint32 SystemThread::initialize(const char* name, int16 priority, uint8 stage, uint32 stackSize, uint32 heapSize,
                                uint32 logLines, uint32 timerMs, const DataMap& args) {
    // Refused before the base class sets anything up, because the list of children cannot be used
    // without its mutex.
    if (!m_childMutex.isValid()) return TMS_S_NOMUTEX;
    return AbstractThread::initialize(name, priority, stage, stackSize, heapSize, logLines, timerMs, args);
}

uint32 SystemThread::initialize(uint16 taskId, const char* name, int16 priority, uint8 stage, uint32 stackSize,
                                uint32 heapSize, uint32 logLines, uint32 timerMs, const DataMap& args) {
    if (!m_childMutex.isValid()) return TMS_S_NOMUTEX;
    return AbstractThread::initialize(taskId, name, priority, stage, stackSize, heapSize, logLines, timerMs, args);
}

// Gives a copy, so callers can start or release children without holding the child mutex. Without
// a mutex the list is empty, which looks like having no children; callers that draw a conclusion
// from that test the mutex themselves.
std::vector<AbstractThread*> SystemThread::children() const {
    if (!m_childMutex.isValid()) return {};
    TMSScopedLock lock(m_childMutex);
    return m_children;
}

// ---- children

uint32 SystemThread::addThread(AbstractThread& child) {
    // The child has to be findable by its name before it can be added.
    if (child.isNull() || getThreadByName(child.name()).isNull()) return TMS_E_FAIL;
    if (!m_childMutex.isValid()) return TMS_E_RESOURCE;
    // Held until the function returns, so another thread cannot get the new child from children()
    // before its parent and system information have been handed over.
    TMSScopedLock lock(m_childMutex);
    if (std::find(m_children.begin(), m_children.end(), &child) != m_children.end()) return TMS_E_BUSY;
    m_children.push_back(&child);
    (void)child.setParent(*this);
    (void)child.setSystemInfo(systemInfo());
    (void)child.setSystemInfoCache(systemInfo());
    (void)child.sendSystemInfoEvent();
    return HLIB_OK;
}

// The parent link is cleared first, so it is gone even when the child is not in the list or the
// mutex is unusable.
uint32 SystemThread::onDestroyChildThread(AbstractThread& child) {
    (void)child.clearParent();
    if (!m_childMutex.isValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_childMutex);
    auto it = std::find(m_children.begin(), m_children.end(), &child);
    if (it == m_children.end()) return TMS_E_BUSY;
    m_children.erase(it);
    return HLIB_OK;
}

uint32 SystemThread::startChildThreads(uint8 stage) {
    outputLog("[i] SystemThread[%s]::startChildThreads - (stage = %d)\n", nameOf(*this), (int32)stage);
    uint32 result = HLIB_OK;
    for (AbstractThread* child : children()) {
        // Relies on the order of the ThreadStatus values: a child at RUN or beyond is not started
        // again.
        if (child->stage() != stage || child->status() >= RUN) continue;
        outputLog("[i] SystemThread[%s]::startChildThreads - %s\n", nameOf(*this), nameOf(*child));
        if (HLIB_FAILED(child->start(AbstractMessage::getNullDataMap()))) {
            outputLog("[E] SystemThread[%s]::startChildThreads - Cannot start thread[%s]!\n", nameOf(*this),
                      nameOf(*child));
            // A child that fails to start does not keep the others of its stage from being tried.
            result = TMS_E_FAIL;
        }
    }
    return result;
}

uint32 SystemThread::releaseChildThreads(uint8 stage) {
    outputLog("[i] SystemThread[%s]::releaseChildThreads - (stage = %d)\n", nameOf(*this), (int32)stage);
    uint32 result = HLIB_OK;
    std::vector<AbstractThread*> list = children();
    // Children of one stage are released in the reverse of the order in which they were added.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        AbstractThread* child = *it;
        if (child->stage() != stage || child->status() >= CLOSING) continue;
        // The name goes with the release: keep it for the log lines.
        const char* childName = nameOf(*child);
        outputLog("[i] SystemThread[%s]::releaseChildThreads - %s\n", nameOf(*this), childName);
        if (HLIB_FAILED(child->release())) {
            outputLog("[E] SystemThread[%s]::releaseChildThreads - Cannot release thread[%s]!\n", nameOf(*this),
                      childName);
            result = TMS_E_FAIL;
        }
    }
    return result;
}

// A stage without children counts as started, which lets stagedStart step over gaps. A child that
// is already past RUN does not count as started.
bool SystemThread::isChildThreadsStarted(uint8 stage) const {
    if (!m_childMutex.isValid()) return false;
    for (AbstractThread* c : children())
        if (c->stage() == stage && c->status() != RUN) return false;
    return true;
}

bool SystemThread::isAllChildThreadsStarted() const {
    if (!m_childMutex.isValid()) return false;
    for (AbstractThread* c : children())
        if (c->status() != RUN) return false;
    return true;
}

// Looks at the given stage and all above it, unlike isChildThreadsStarted, which looks at one
// stage.
bool SystemThread::isChildThreadsReleased(uint8 stage) const {
    if (!m_childMutex.isValid()) return false;
    for (AbstractThread* c : children())
        if (c->stage() >= stage && c->status() < CLOSED) return false;
    return true;
}

bool SystemThread::isAllChildThreadsReleased() const {
    if (!m_childMutex.isValid()) return false;
    for (AbstractThread* c : children())
        if (c->status() < CLOSED) return false;
    return true;
}

// ---- staged start and release

void SystemThread::stagedStart() {
    uint8 s = m_currentStage.load();
    // Part of the stage is not running yet; a later status change brings the walk back here.
    if (!isChildThreadsStarted(s)) return;
    if (isAllChildThreadsStarted()) {
        // A release begun meanwhile on another thread keeps its state.
        uint32 starting = STARTING;
        (void)m_releaseState.compare_exchange_strong(starting, STARTED);
        return;
    }
    // Skips stages that are empty or already running. With stage 1 running and the next child at
    // stage 4, s passes 2 and 3 and stops at 4.
    do {
        ++s;
    } while (isChildThreadsStarted(s));
    // Stored before the children start, so a status change they cause is judged against the new
    // stage.
    m_currentStage = s;
    (void)startChildThreads(s);
}

void SystemThread::stagedRelease() {
    uint8 s = m_currentStage.load();
    // Has to be found out before the release below, which changes the status it tests.
    bool releasesSome = false;
    for (AbstractThread* c : children())
        if (c->stage() == s && c->status() < CLOSING) releasesSome = true;
    const uint32 released = releaseChildThreads(s);
    // One reading of the children decides both whether all are released and which stage comes
    // next: a child that ends between two readings would leave no stage to go down to.
    std::vector<std::pair<uint8, ThreadStatus>> open;
    for (AbstractThread* c : children()) {
        ThreadStatus st = c->status();
        if (st < CLOSED) open.emplace_back(c->stage(), st);
    }
    // The mutex is tested as well, because without it the list is empty and would pass for a
    // finished release.
    if (open.empty() && m_childMutex.isValid()) {
        // Ends the wait in release().
        m_releaseState = RELEASED;
        setStatusDirect(CLOSING);
        return;
    }
    auto pending = [&open](uint8 stage) {
        for (const auto& c : open)
            if (c.first >= stage) return true;
        return false;
    };
    // Goes down to the next stage that has an open child at or above it: from 5, with only a child
    // at stage 2 open, s passes 4 and 3 and stops at 2. Below 0 the 8-bit value continues at 255,
    // so 256 steps cover every stage and the loop ends even if none matches.
    for (int steps = 0; steps < 256; ++steps) {
        --s;
        if (pending(s)) break;
    }
    m_currentStage = s;
    // A stage with nobody to release raises no change of a child's status, and the walk would
    // wait for one that never comes (a child added after the release began, above the stage it
    // started from): it goes on at once while a child is left that a release can reach.
    bool releasable = false;
    for (const auto& c : open)
        if (c.second < CLOSING) releasable = true;
    if (!releasesSome && HLIB_SUCCEEDED(released) && releasable) (void)sendThreadStatus(true);
}

uint32 SystemThread::release() {
    if (m_releaseState.load() == RELEASED) return HLIB_OK;
    if (m_childMutex.isValid()) {
        TMSScopedLock lock(m_childMutex);
        // Begins at the highest stage in use, even one the start never reached: current stage 2
        // with children at 1, 2 and 5 gives 5.
        uint8 highest = m_currentStage.load();
        for (AbstractThread* c : m_children) highest = std::max(highest, c->stage());
        m_currentStage = highest;
    }
    // Set after the stage, so that stagedRelease finds the top stage when it first sees this
    // state. It also keeps stagedStart from setting STARTED.
    m_releaseState = RELEASING;
    (void)sendThreadStatus(true);
    // A caller on one of the library's own threads does not wait: it may be this very thread,
    // whose loop has to carry out the release.
    if (!getCurrentThread().isNull()) return HLIB_OK;

    uint32 waited = 0;
    while (m_releaseState.load() != RELEASED) {
        // Without a running loop nothing would ever finish the release.
        if (!loopRunning()) {
            // The loop may have finished the release and ended between the two readings.
            if (m_releaseState.load() == RELEASED) break;
            // The base part is released all the same, but the result is an error even if that
            // works, since the staged release did not finish.
            uint32 r = AbstractThread::release();
            return HLIB_FAILED(r) ? r : TMS_E_FAIL;
        }
        (void)oswrap_WaiTsk(kReleasePollMs);
        waited += kReleasePollMs;
        // True at every 200th wait of 10 ms; the wait itself goes on.
        if (waited % kReleaseReportMs == 0)
            outputLog("[E] SystemThread[%s]::release() - no response for status change!\n", nameOf(*this));
    }
    return AbstractThread::release();
}

// ---- hooks

uint32 SystemThread::onInitialize(const DataMap& args) {
    uint32 r = AbstractThread::onInitialize(args);
    // Read after the base class has run its initialization. The staged start begins at this
    // thread's own stage.
    m_currentStage = stage();
    return r;
}

uint32 SystemThread::onChangeStatus(ThreadStatus status, const DataMap& args) {
    uint32 r = AbstractThread::onChangeStatus(status, args);
    // Starts only the first stage; the later ones follow as children report their status.
    if (status == RUN) (void)startChildThreads(m_currentStage.load());
    return r;
}

uint32 SystemThread::onChangeChildStatus() {
    uint32 r = AbstractThread::onChangeChildStatus();
    // In STARTED and RELEASED a child's status change moves nothing. The state is read once, so
    // one event runs at most one of the two walks.
    uint32 state = m_releaseState.load();
    if (state == STARTING) stagedStart();
    else if (state == RELEASING) stagedRelease();
    return r;
}

uint32 SystemThread::addSystemInfo(const SystemInfoNodeStruct* table, uint32 rows) {
    // Both copies get the table, so that a later merge between them finds equal attributes. The
    // second is tried even if the first fails.
    uint32 a = ownSystemInfo().addParams(table, rows);
    uint32 b = ownSystemInfoCache().addParams(table, rows);
    if (HLIB_FAILED(a) || HLIB_FAILED(b)) return a | b;
    return onReceiveSystemInfoEvent();
}

uint32 SystemThread::onReceiveSystemInfoEvent() {
    // With a parent nothing is applied here: the cache is merged upwards and the parent is
    // notified in turn.
    if (AbstractThread* p = parent()) {
        uint32 a = p->setSystemInfoCache(systemInfoCache());
        uint32 b = p->sendSystemInfoEvent();
        return a | b;
    }
    (void)setSystemInfo(systemInfoCache());
    (void)ownSystemInfo().output(true);
    (void)onChangeSystemInfo();
    // The children are notified only after this thread has adopted the new values. The lock stays
    // held, so onDestroyChildThread cannot remove a child from the list during the loop.
    if (m_childMutex.isValid()) {
        TMSScopedLock lock(m_childMutex);
        for (AbstractThread* c : m_children) (void)c->sendSystemInfoEvent();
    }
    return HLIB_OK;
}

// This hook and the ones below add nothing to the base class behaviour.
uint32 SystemThread::onTimer(uint32 timerId, uint32 count) { return AbstractThread::onTimer(timerId, count); }
uint32 SystemThread::onChangeSystemInfo() { return AbstractThread::onChangeSystemInfo(); }
uint32 SystemThread::onReceiveEvent(uint32 bit) { return AbstractThread::onReceiveEvent(bit); }
uint32 SystemThread::onReceiveMessage(const AbstractMessage& message) {
    return AbstractThread::onReceiveMessage(message);
}
uint32 SystemThread::onWakeup() { return AbstractThread::onWakeup(); }
uint32 SystemThread::onFinalize() { return AbstractThread::onFinalize(); }
uint32 SystemThread::onReceiveSysMessage(const AbstractMessage& message) {
    return AbstractThread::onReceiveSysMessage(message);
}

// ---- system scope

TMSystem::TMSystem() : m_up(false) {
    // If the OS layer fails to start, no repository is created and m_up stays false.
    if (oswrap_init() != OSWRAP_E_OK) return;
    m_up = true;
    (void)createThreadRepository();
}

TMSystem::~TMSystem() {
    (void)destroyThreadRepository();
    // Comes after the repository is gone, and only if the matching oswrap_init succeeded.
    if (m_up) (void)oswrap_exit();
}

}  // namespace TMS
