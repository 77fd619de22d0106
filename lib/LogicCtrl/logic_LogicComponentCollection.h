// The process-wide registry of logic nodes by id.
// Stand-in: it keeps the nodes and nothing else (no links, no run order; a run does nothing);
// starting and stopping only move its running flag, and changed parameters reach no node. The
// full logic library, which links the nodes and runs them in order, replaces it.
#ifndef LOGIC_LOGICCOMPONENTCOLLECTION_H
#define LOGIC_LOGICCOMPONENTCOLLECTION_H

#include "hlib_defs.h"
#include "logic_ILogicComponent.h"

#include <map>
#include <mutex>
#include <string>

namespace LogicCtrl {

class LogicComponentCollection {
public:
    static LogicComponentCollection& singleton();
    ~LogicComponentCollection();
    LogicComponentCollection(const LogicComponentCollection&) = delete;
    LogicComponentCollection& operator=(const LogicComponentCollection&) = delete;

    // 0x80080000 when already initialised.
    uint32 initialize();
    // Empties the registry; operations then fail until the next initialize.
    uint32 finalize();

    // Before initialize 0x80000000; null 0x80000001; an id already registered 0x80100000.
    uint32 addComponent(ILogicComponent* component);
    // Before initialize 0x80000000; null, or an id not registered, 0x80000001.
    uint32 removeComponent(ILogicComponent* component, bool disconnect);

    // The registry holds no links: each of these answers 0x80000000.
    uint32 connectLogic(uint32 sourceId, uint32 outputPort, uint32 targetId, uint32 inputPort);
    uint32 connectLogicByPortName(uint32 sourceId, const std::string& outputName, uint32 targetId,
                                  const std::string& inputName);
    uint32 disconnectLogic(uint32 sourceId, uint32 outputPort, uint32 targetId, uint32 inputPort);
    uint32 disconnectLogicByPortName(uint32 sourceId, const std::string& outputName, uint32 targetId,
                                     const std::string& inputName);
    uint32 disconnectLogicRelatedTo(uint32 id);

    uint32 run(RunState state);

    // Sets the running flag (a first run would follow); 0.
    uint32 start();
    uint32 stop();
    bool isRunning() const;
    // A changed database element of a component; 0.
    uint32 onFoundChangedParameter(uint32 uniqID, uint32 address, uint32 x, uint32 y);

private:
    LogicComponentCollection();

    mutable std::recursive_mutex m_mutex;
    bool m_initialized;
    bool m_running;
    std::map<uint32, ILogicComponent*> m_components;
};

}  // namespace LogicCtrl

#endif  // LOGIC_LOGICCOMPONENTCOLLECTION_H
