// The process-wide registry of logic nodes: links by port number or name, the running order (a
// topological order of the links, or ascending ids when they hold a loop) and the runs.
#ifndef LOGIC_LOGICCOMPONENTCOLLECTION_H
#define LOGIC_LOGICCOMPONENTCOLLECTION_H

#include "hlib_defs.h"
#include "logic_ILogicComponent.h"
#include "logic_Mutex.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

namespace LogicCtrl {

// Every operation runs under the lock "LogicCol" and fails with 0x80000000 without a valid lock
// (before initialize, after finalize). Lock order: the audio component collection's lock comes
// first; nothing here takes it.
class LogicComponentCollection {
public:
    // Flat records for the graph routines.
    struct ComponentForGraphLib {
        uint32 id = 0;
        uint64 mark = 0;
        bool operator<(const ComponentForGraphLib& o) const { return id < o.id; }
    };
    struct ConnectionForGraphLib {
        uint32 sourceId = 0;
        uint32 sourcePort = 0;
        uint32 targetId = 0;
        uint32 targetPort = 0;
        uint64 mark = 0;
    };

    static constexpr uint32 LOGIC_E_NOMEM = 0x80040000u;
    static constexpr uint32 LOGIC_E_DUPLICATE = 0x80100000u;

    static LogicComponentCollection& singleton();
    ~LogicComponentCollection();
    LogicComponentCollection(const LogicComponentCollection&) = delete;
    LogicComponentCollection& operator=(const LogicComponentCollection&) = delete;

    // Creates the lock; 0x80080000 when it exists. A lock that could not be made is kept, so
    // every later operation fails (0x80000000).
    uint32 initialize();
    // Stops, empties and destroys the lock.
    uint32 finalize();
    // Refused while running (0x80080000).
    uint32 clear();
    uint32 stop();

    // Refused while running. Null 0x80000001; an id already registered 0x80100000.
    uint32 addComponent(ILogicComponent* component);
    // Refused while running unless forced. Links are not touched: the owner finalizes the node.
    // Null, or a node not registered under its id, 0x80000001.
    uint32 removeComponent(ILogicComponent* component, bool force);

    // All refused while running; an unknown id or a refused link 0x80000000.
    uint32 connectLogic(uint32 sourceId, uint32 outputPort, uint32 targetId, uint32 inputPort);
    uint32 connectLogicByPortName(uint32 sourceId, const std::string& outputName, uint32 targetId,
                                  const std::string& inputName);
    uint32 disconnectLogic(uint32 sourceId, uint32 outputPort, uint32 targetId, uint32 inputPort);
    uint32 disconnectLogicByPortName(uint32 sourceId, const std::string& outputName, uint32 targetId,
                                     const std::string& inputName);
    uint32 disconnectLogicRelatedTo(uint32 id);

    // A connection on a loop of the registered links, with a log line; false without a lock.
    bool existLoopedConnection(uint32& sourceId, uint32& sourcePort, uint32& targetId, uint32& targetPort) const;

    // Builds the running order, resets every port and makes the initial run; 0 when running.
    uint32 start();
    // Nothing unless running: state 0 both initial steps, otherwise runLogic, over the order.
    uint32 run(RunState state);
    // Read without the lock.
    bool isRunning() const { return m_running.load(); }

    // Unknown ids 0x80000001.
    uint32 setLogicInTestValue(uint32 id, uint32 port, const LogicData& data);
    uint32 setLogicOutTestValue(uint32 id, uint32 port, const LogicData& data);
    uint32 enterLogicTestMode(uint32 id);
    uint32 enterLogicTestMode();
    // Then an initial run.
    uint32 exitLogicTestMode(uint32 id);
    uint32 exitLogicTestMode();

    // While running: triggers the node when the parameter feeds its logic; 0.
    uint32 onFoundChangedParameter(uint32 uniqID, uint32 parameter, uint32 x, uint32 y);

    uint32 componentNum() const;
    // A copy of the running order, for inspection.
    std::vector<ILogicComponent*> runningOrder() const;

private:
    LogicComponentCollection();

    // The registered nodes and every link seen from both ends, sorted.
    void _collectComponentsAndConnectionsForGraphLib(std::vector<ComponentForGraphLib>& components,
                                                     std::vector<ConnectionForGraphLib>& connections) const;
    void buildRunningOrder();
    ILogicComponent* find(uint32 id) const;
    // Both ends of a link to make or undo: refused while running, unknown ids 0x80000000 (both
    // reported).
    uint32 linkEnds(uint32 sourceId, uint32 targetId, ILogicComponent*& source, ILogicComponent*& target) const;
    // The first port with each name; the port count for an empty or unknown name.
    static void portsByName(const ILogicComponent& source, const std::string& outputName,
                            const ILogicComponent& target, const std::string& inputName, uint32& outputPort,
                            uint32& inputPort);

    std::unordered_map<uint32, ILogicComponent*> m_components;
    std::atomic<bool> m_running;
    std::vector<ILogicComponent*> m_runningOrder;
    std::atomic<LogicMutex*> m_lock;
};

}  // namespace LogicCtrl

#endif  // LOGIC_LOGICCOMPONENTCOLLECTION_H
