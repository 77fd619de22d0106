/*
 * Keeps the logic nodes by id under one lock, links them and runs them in the order their links
 * demand. Nodes are added and linked while stopped; start derives the running order, resets the
 * port data and makes the initial run, and later runs walk the same order. Methods that take the
 * lock call each other while holding it, so the lock must admit its holding thread again. The
 * collection stores plain pointers and deletes no node: an owner removes a node before destroying
 * it.
 */
#include "logic_LogicComponentCollection.h"

#include "cncgraph_Algorhythm.h"
#include "hlib_cfg.h"
#include "oswrap.h"

#include <algorithm>
#include <new>
#include <set>
#include <tuple>

namespace LogicCtrl {

namespace {

constexpr const char* kSource = "lib/LogicCtrl/logic_LogicComponentCollection";

// Hands the code back unchanged, so that a failing path can signal its line and return in one
// statement.
uint32 report(uint32 result, unsigned line) {
    (void)hlib_cfg_dbgbrk(kSource, line);
    return result;
}

// Holds the collection's lock for a scope; ok() is false without a valid lock.
class Locked {
public:
    // The tests run left to right: a null lock is not dereferenced, and begin is not tried on an
    // invalid one. When begin fails, m_held stays false and the destructor does not end what was
    // not begun.
    explicit Locked(const LogicMutex* lock)
        : m_lock(lock), m_held(lock != nullptr && lock->isValid() && HLIB_SUCCEEDED(lock->begin())) {}
    ~Locked() {
        if (m_held) (void)m_lock->end();
    }
    // A copy would end the same lock a second time.
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    bool ok() const { return m_held; }

private:
    const LogicMutex* m_lock;
    bool m_held;
};

// The first port with this name, or the port count when none (or the name is empty).
template <class InfoOf>
uint32 portByName(uint32 count, const std::string& name, InfoOf info) {
    // A port built from a null name has an empty one, so without this test an empty name would
    // match the first unnamed port.
    if (name.empty()) return count;
    for (uint32 p = 0; p < count; ++p)
        if (info(p).name == name) return p;
    return count;
}

}  // namespace

LogicComponentCollection& LogicComponentCollection::singleton() {
    // Built on the first call; C++ lets only one thread build it even when several arrive
    // together.
    static LogicComponentCollection collection;
    return collection;
}

LogicComponentCollection::LogicComponentCollection() : m_running(false), m_lock(nullptr) {}

LogicComponentCollection::~LogicComponentCollection() {
    // Only while still initialised: after the owner's teardown an exit touches no semaphore.
    if (m_lock.load() != nullptr) (void)finalize();
}

uint32 LogicComponentCollection::initialize() {
    if (m_lock.load() != nullptr) return LOGIC_E_KIND;
    LogicMutex* lock = new (std::nothrow) LogicMutex("LogicCol");
    if (lock == nullptr) return report(LOGIC_E_NOMEM, __LINE__);
    // Stored before the checks below because clear takes the lock through m_lock. An invalid lock
    // stays stored as well, so another initialize gives LOGIC_E_KIND until finalize has dropped
    // it.
    m_lock.store(lock);
    if (!lock->isValid()) return HLIB_E_FAIL;
    (void)clear();
    hlib_cfg_devicelog_head(kSource, __LINE__);
    hlib_cfg_devicelog_msg("[i] LogicComponentCollection::initialize - LOGICCOMPO_DB() initialized.\n");
    return HLIB_OK;
}

uint32 LogicComponentCollection::finalize() {
    LogicMutex* lock = m_lock.load();
    if (lock == nullptr) return HLIB_E_FAIL;
    uint32 r = HLIB_E_FAIL;
    {
        // This scope has to close before the delete below, since the destructor of held still ends
        // the lock.
        Locked held(lock);
        // Stop comes first because clear refuses to work while the logic is running.
        if (held.ok()) {
            (void)stop();
            (void)clear();
            r = HLIB_OK;
        }
    }
    // A lock that never became valid is dropped too, so that a new initialize can try again.
    m_lock.store(nullptr);
    delete lock;
    return r;
}

// Forgets the nodes without finalizing or unlinking them: the links they hold to each other stay
// as they are.
uint32 LogicComponentCollection::clear() {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    if (m_running.load()) return report(LOGIC_E_KIND, __LINE__);
    m_components.clear();
    m_runningOrder.clear();
    return HLIB_OK;
}

// The nodes and their links stay, so a later start can build the order anew. Stopping twice is no
// error.
uint32 LogicComponentCollection::stop() {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    if (m_running.load()) {
        m_running.store(false);
        m_runningOrder.clear();
    }
    return HLIB_OK;
}

// Takes no lock itself; its callers hold it already.
ILogicComponent* LogicComponentCollection::find(uint32 id) const {
    auto it = m_components.find(id);
    return it != m_components.end() ? it->second : nullptr;
}

uint32 LogicComponentCollection::addComponent(ILogicComponent* component) {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    if (m_running.load()) return report(LOGIC_E_KIND, __LINE__);
    if (component == nullptr) return report(HLIB_E_ARG, __LINE__);
    // The key is the id the node has now, so a node gets its id before it is added and keeps it
    // while it is registered. A taken id leaves the first entry in place, and adding the same node
    // twice gives LOGIC_E_DUPLICATE too.
    if (!m_components.emplace(component->uniqID(), component).second) return LOGIC_E_DUPLICATE;
    return HLIB_OK;
}

// With force a node can leave while the logic runs. Remove a node before finalizing it: finalize
// resets its id, and the entry is looked up by that id. The links of the removed node are not
// touched.
uint32 LogicComponentCollection::removeComponent(ILogicComponent* component, bool force) {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    if (m_running.load() && !force) return report(LOGIC_E_KIND, __LINE__);
    if (component == nullptr) return report(HLIB_E_ARG, __LINE__);
    // Only this node's own entry: another node may hold the id.
    auto it = m_components.find(component->uniqID());
    if (it == m_components.end() || it->second != component) return HLIB_E_ARG;
    m_components.erase(it);
    // The running order holds its own copy of the pointer; if it stayed, the next run would call a
    // node that its owner may have destroyed.
    m_runningOrder.erase(std::remove(m_runningOrder.begin(), m_runningOrder.end(), component), m_runningOrder.end());
    return HLIB_OK;
}

// The common gate of the four operations that link or unlink two nodes; the caller holds the lock.
// Links may change only while stopped, because the running order is computed once, in start.
uint32 LogicComponentCollection::linkEnds(uint32 sourceId, uint32 targetId, ILogicComponent*& source,
                                          ILogicComponent*& target) const {
    if (m_running.load()) return report(LOGIC_E_KIND, __LINE__);
    source = find(sourceId);
    target = find(targetId);
    if (source == nullptr || target == nullptr) return report(HLIB_E_FAIL, __LINE__);
    return HLIB_OK;
}

// A name without a match becomes the port count, one past the last port. On a node with the inputs
// in1, in2 and in3, "in2" gives 1 and "in9" gives 3, which the node then refuses as out of range.
void LogicComponentCollection::portsByName(const ILogicComponent& source, const std::string& outputName,
                                           const ILogicComponent& target, const std::string& inputName,
                                           uint32& outputPort, uint32& inputPort) {
    outputPort = portByName(source.logicOutputPortNum(), outputName,
                            [&](uint32 p) -> const LogicPortInfo& { return source.logicOutputPortInfo(p); });
    inputPort = portByName(target.logicInputPortNum(), inputName,
                           [&](uint32 p) -> const LogicPortInfo& { return target.logicInputPortInfo(p); });
}

uint32 LogicComponentCollection::connectLogic(uint32 sourceId, uint32 outputPort, uint32 targetId,
                                              uint32 inputPort) {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    ILogicComponent *source = nullptr, *target = nullptr;
    const uint32 r = linkEnds(sourceId, targetId, source, target);
    if (HLIB_FAILED(r)) return r;
    // Only the source is called, as it completes the target's end itself. Its own error code is
    // replaced by HLIB_E_FAIL.
    if (HLIB_FAILED(source->connectLogicTo(outputPort, *target, inputPort))) return HLIB_E_FAIL;
    return HLIB_OK;
}

uint32 LogicComponentCollection::connectLogicByPortName(uint32 sourceId, const std::string& outputName,
                                                        uint32 targetId, const std::string& inputName) {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    ILogicComponent *source = nullptr, *target = nullptr;
    const uint32 r = linkEnds(sourceId, targetId, source, target);
    if (HLIB_FAILED(r)) return r;
    uint32 out = 0, in = 0;
    portsByName(*source, outputName, *target, inputName, out, in);
    // Takes the lock again and repeats the id look-up. The outer lock keeps the nodes and ports
    // unchanged between finding the names and using the numbers.
    return connectLogic(sourceId, out, targetId, in);
}

uint32 LogicComponentCollection::disconnectLogic(uint32 sourceId, uint32 outputPort, uint32 targetId,
                                                 uint32 inputPort) {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    ILogicComponent *source = nullptr, *target = nullptr;
    const uint32 r = linkEnds(sourceId, targetId, source, target);
    if (HLIB_FAILED(r)) return r;
    // A refused disconnect is reported, whereas connectLogic returns a refused connect without a
    // report.
    if (HLIB_FAILED(source->disconnectLogicTo(outputPort, *target, inputPort))) return report(HLIB_E_FAIL, __LINE__);
    return HLIB_OK;
}

uint32 LogicComponentCollection::disconnectLogicByPortName(uint32 sourceId, const std::string& outputName,
                                                           uint32 targetId, const std::string& inputName) {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    ILogicComponent *source = nullptr, *target = nullptr;
    const uint32 r = linkEnds(sourceId, targetId, source, target);
    if (HLIB_FAILED(r)) return r;
    uint32 out = 0, in = 0;
    portsByName(*source, outputName, *target, inputName, out, in);
    return disconnectLogic(sourceId, out, targetId, in);
}

uint32 LogicComponentCollection::disconnectLogicRelatedTo(uint32 id) {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    // Only one node is named here, so linkEnds does not fit and its running test is repeated.
    if (m_running.load()) return report(LOGIC_E_KIND, __LINE__);
    ILogicComponent* c = find(id);
    if (c == nullptr) return report(HLIB_E_FAIL, __LINE__);
    if (HLIB_FAILED(c->disconnectLogicRelatedTo())) return report(HLIB_E_FAIL, __LINE__);
    return HLIB_OK;
}

// Turns the nodes into plain id and link lists for the graph functions; the caller holds the lock.
// A link is recorded at both ends and so is met twice: output 0 of node 5 to input 2 of node 9
// gives (5, 0, 9, 2) from either side, and the set keeps one. Reading both ends also catches a
// link that only one end knows.
void LogicComponentCollection::_collectComponentsAndConnectionsForGraphLib(
    std::vector<ComponentForGraphLib>& components, std::vector<ConnectionForGraphLib>& connections) const {
    components.clear();
    connections.clear();
    std::set<uint32> ids;
    std::set<std::tuple<uint32, uint32, uint32, uint32>> links;
    for (const auto& [id, c] : m_components) {
        ids.insert(id);
        if (c == nullptr) continue;
        for (uint32 in = 0; in < c->logicInputPortNum(); ++in) {
            const Connection& s = c->prevLogicComponent(in);
            if (s.component != nullptr) links.emplace(s.component->uniqID(), s.port, id, in);
        }
        for (uint32 out = 0; out < c->logicOutputPortNum(); ++out)
            for (const Connection& t : c->nextLogicComponents(out))
                if (t.component != nullptr) links.emplace(id, out, t.component->uniqID(), t.port);
    }
    // Both sets iterate in ascending order, so the lists depend on ids and ports and not on the
    // order in which nodes were added.
    for (uint32 id : ids) components.push_back(ComponentForGraphLib{id, 0});
    for (const auto& [s, sp, t, tp] : links) connections.push_back(ConnectionForGraphLib{s, sp, t, tp, 0});
}

bool LogicComponentCollection::existLoopedConnection(uint32& sourceId, uint32& sourcePort, uint32& targetId,
                                                     uint32& targetPort) const {
    Locked held(m_lock.load());
    if (!held.ok()) return false;
    std::vector<ComponentForGraphLib> components;
    std::vector<ConnectionForGraphLib> connections;
    _collectComponentsAndConnectionsForGraphLib(components, connections);
    // Without a loop the caller gets four zeros; when the lock cannot be taken, its variables are
    // left as they were.
    sourceId = sourcePort = targetId = targetPort = 0;
    size_t index = 0;
    if (!ComponentAndConnectionGraph::existLoopedConnection(components, connections, index)) return false;
    // The index refers to the list passed in, so connections must stay unchanged until the link
    // has been read.
    const ConnectionForGraphLib& c = connections[index];
    sourceId = c.sourceId;
    sourcePort = c.sourcePort;
    targetId = c.targetId;
    targetPort = c.targetPort;
    hlib_cfg_devicelog_head(kSource, __LINE__);
    hlib_cfg_devicelog_msg("[i] LogicComponentCollection::existLoopedConnection - true (%u, %u, %u, %u)\n",
                           sourceId, sourcePort, targetId, targetPort);
    return true;
}

// Called with the lock held. A link from node 7 to node 3 puts 7 first, though the ids alone would
// put 3 first.
void LogicComponentCollection::buildRunningOrder() {
    m_runningOrder.clear();
    std::vector<ComponentForGraphLib> components;
    std::vector<ConnectionForGraphLib> connections;
    _collectComponentsAndConnectionsForGraphLib(components, connections);
    uint32 s = 0, sp = 0, t = 0, tp = 0;
    // A loop never stops the logic: the order then follows the ids.
    const std::vector<ComponentForGraphLib> order =
        existLoopedConnection(s, sp, t, tp) ? components
                                            : ComponentAndConnectionGraph::topologicalSortComponents(components,
                                                                                                      connections);
    // The sorted list carries ids only, so each is mapped back to its node. An id without a node
    // is reported and skipped, and the rest still run.
    for (const ComponentForGraphLib& r : order) {
        ILogicComponent* c = find(r.id);
        if (c == nullptr) {
            (void)report(HLIB_E_FAIL, __LINE__);
            continue;
        }
        m_runningOrder.push_back(c);
    }
}

uint32 LogicComponentCollection::start() {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    if (m_running.load()) return HLIB_OK;
    // Set before the initial run, because run does nothing while this is false.
    m_running.store(true);
    buildRunningOrder();
    // Every node is reset before the first one runs; resetting each just before its own run could
    // wipe values that an earlier node had already delivered to it.
    for (const auto& [id, c] : m_components)
        if (c != nullptr) (void)c->resetPortData();
    return run(RUN_INITIAL);
}

uint32 LogicComponentCollection::run(RunState state) {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    if (!m_running.load()) return HLIB_OK;
    // One time is read for the whole pass, so all nodes judge their intervals by the same moment,
    // however long the nodes before them took.
    uint32 now = 0;
    (void)oswrap_Get1msCount(&now);
    // By index: a run never changes the order, and every node runs whatever the one before answered.
    if (state == RUN_INITIAL) {
        // Two passes: every node has done its first step before any node starts its second.
        for (size_t i = 0; i < m_runningOrder.size(); ++i) (void)m_runningOrder[i]->runLogicInitPre(now);
        for (size_t i = 0; i < m_runningOrder.size(); ++i) (void)m_runningOrder[i]->runLogicInitPost(now);
    } else {
        for (size_t i = 0; i < m_runningOrder.size(); ++i) (void)m_runningOrder[i]->runLogic(now, state);
    }
    return HLIB_OK;
}

// Works both while running and while stopped, and hands back the node's own result; an unknown id
// gives HLIB_E_ARG.
uint32 LogicComponentCollection::setLogicInTestValue(uint32 id, uint32 port, const LogicData& data) {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    ILogicComponent* c = find(id);
    return c != nullptr ? c->setLogicInTestValue(port, data) : HLIB_E_ARG;
}

uint32 LogicComponentCollection::setLogicOutTestValue(uint32 id, uint32 port, const LogicData& data) {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    ILogicComponent* c = find(id);
    return c != nullptr ? c->setLogicOutTestValue(port, data) : HLIB_E_ARG;
}

uint32 LogicComponentCollection::enterLogicTestMode(uint32 id) {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    ILogicComponent* c = find(id);
    if (c == nullptr) return HLIB_E_ARG;
    (void)c->enterLogicTestMode();
    // The node's own result is dropped: only a missing lock or an unknown id makes this fail.
    return HLIB_OK;
}

uint32 LogicComponentCollection::enterLogicTestMode() {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    for (const auto& [id, c] : m_components)
        if (c != nullptr) (void)c->enterLogicTestMode();
    return HLIB_OK;
}

uint32 LogicComponentCollection::exitLogicTestMode(uint32 id) {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    ILogicComponent* c = find(id);
    if (c == nullptr) return HLIB_E_ARG;
    (void)c->exitLogicTestMode();
    // The initial run covers every node, not only this one, so that nodes further along also leave
    // the test values behind. While stopped, run does nothing and still gives success.
    return run(RUN_INITIAL);
}

uint32 LogicComponentCollection::exitLogicTestMode() {
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    // All nodes leave test mode before the run, so none computes from a test value that another
    // still holds.
    for (const auto& [id, c] : m_components)
        if (c != nullptr) (void)c->exitLogicTestMode();
    return run(RUN_INITIAL);
}

uint32 LogicComponentCollection::onFoundChangedParameter(uint32 uniqID, uint32 parameter, uint32 x, uint32 y) {
    // Every changed position of the device comes here: while stopped, the lock is not worth taking.
    if (!m_running.load()) {
        const LogicMutex* lock = m_lock.load();
        // The same answer as the locked path would give while stopped: success with a usable lock,
        // failure without one.
        return lock != nullptr && lock->isValid() ? HLIB_OK : HLIB_E_FAIL;
    }
    Locked held(m_lock.load());
    if (!held.ok()) return HLIB_E_FAIL;
    // Tested again because a stop may have come in between the first test and taking the lock.
    if (!m_running.load()) return HLIB_OK;
    ILogicComponent* c = find(uniqID);
    // The node is only marked and the logic thread woken; its computation waits for a later run.
    // An unknown id is ignored and still gives success.
    if (c != nullptr && c->isParamForLogic(parameter, x, y)) (void)c->triggerLogic();
    return HLIB_OK;
}

// A result of 0 means either no nodes or no usable lock.
uint32 LogicComponentCollection::componentNum() const {
    Locked held(m_lock.load());
    return held.ok() ? static_cast<uint32>(m_components.size()) : 0;
}

// Returns a copy made under the lock, so the caller can walk it after the lock is released. The
// nodes themselves are not kept alive by it.
std::vector<ILogicComponent*> LogicComponentCollection::runningOrder() const {
    Locked held(m_lock.load());
    return held.ok() ? m_runningOrder : std::vector<ILogicComponent*>();
}

}  // namespace LogicCtrl
