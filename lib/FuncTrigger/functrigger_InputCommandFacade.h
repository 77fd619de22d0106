// An input source's function triggers: reads each port's setup under one base address, makes the
// port's command through the factory named by its "/Function" and keeps it up to date.
#ifndef FUNCTRIGGER_INPUTCOMMANDFACADE_H
#define FUNCTRIGGER_INPUTCOMMANDFACADE_H

#include "functrigger_FactoryMap.h"
#include "functrigger_IInputCommandFactory.h"
#include "functrigger_InputCommandList.h"
#include "functrigger_SetupArea.h"
#include "functrigger_Types.h"
#include "hlib_cfg.h"
#include "hlib_defs.h"
#include "pdb_IParameterDB.h"
#include "pdb_UniqId.h"

#include <string>
#include <vector>

namespace FuncTrigger {

// No lock: the owner creates, feeds and destroys it on one thread. The owner forwards parameter
// changes from its own loop, never from inside a database callback: a change of a port's setup
// deletes the port's command, which must not be running then (a command that writes its own
// setup, as the lock command does, would otherwise be deleted inside its own write).
class InputCommandFacade {
public:
    InputCommandFacade();
    // Deletes every command, then every factory.
    ~InputCommandFacade();
    InputCommandFacade(const InputCommandFacade&) = delete;
    InputCommandFacade& operator=(const InputCommandFacade&) = delete;

    // Registers a new T under name; a taken name keeps its first factory (0); a null name
    // 0x80000000 after a debug break.
    template <class T> uint32 addFactory(const char* name) {
        if (name == nullptr) {
            (void)hlib_cfg_dbgbrk("lib/FuncTrigger/functrigger_InputCommandFacade.h", __LINE__);
            return FT_E_FAIL;
        }
        return m_factories.template add<T>(name);
    }

    // Binds the facade to base + "/Locked", "/Function" and "/InputType" of the component and
    // builds every port of the "/Function" grid. 0x80000000 for a null name, an unknown component
    // or a zero dimension; the results of the single ports are not reported.
    uint32 initialize(const char* databaseName, const PDB::UniqId& component, const char* baseAddress,
                      uint8 attribute, TriggerMode defaultMode);
    // Recomputes the lock on a change of "/Locked" and rebuilds the port of a changed setup
    // element; 0.
    uint32 onFoundChangedParameter(PDB::IParameterDB& db, uint32 componentIndex, uint32 parameterIndex,
                                   uint32 x, uint32 y);
    // Rebuilds one port's command; 0x80000000 when the port stays empty.
    uint32 refreshSetupCache(uint32 x, uint32 y);
    uint32 refreshAllSetupCache();
    uint32 clearSetupCache(uint32 x, uint32 y);
    // Deletes every port's command; 0.
    uint32 clear();
    // Whether any element of "/Locked" is set.
    bool checkLockFlag() const;

    // The owner feeds the inputs here.
    InputCommandList& commandList() { return m_list; }
    const InputCommandList& commandList() const { return m_list; }

    const std::string& baseAddress() const { return m_area.baseAddress(); }
    uint8 attribute() const { return m_attribute; }
    TriggerMode defaultMode() const { return m_defaultMode; }
    // The function names' parameter: its database instance and component are the facade's.
    const PDB::AddressId& functionAddress() const { return m_area.functionAddress(); }
    IInputCommandFactory* factory(const char* name) const { return m_factories.find(name); }
    // In registration order.
    const std::vector<std::string>& factoryNames() const { return m_factories.names(); }

private:
    SetupArea m_area;
    uint8 m_attribute;
    TriggerMode m_defaultMode;
    FactoryMap<IInputCommandFactory> m_factories;
    InputCommandList m_list;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_INPUTCOMMANDFACADE_H
