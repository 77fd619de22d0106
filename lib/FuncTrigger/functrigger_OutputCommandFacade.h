// An output source's function triggers: reads each port's setup under one base address, makes the
// port's command through the factory named by its "/Function", keeps it up to date and hands it
// every parameter change and named event.
#ifndef FUNCTRIGGER_OUTPUTCOMMANDFACADE_H
#define FUNCTRIGGER_OUTPUTCOMMANDFACADE_H

#include "functrigger_FactoryMap.h"
#include "functrigger_IOutputCommandEventListener.h"
#include "functrigger_IOutputCommandFactory.h"
#include "functrigger_OutputCommandList.h"
#include "functrigger_SetupArea.h"
#include "functrigger_Types.h"
#include "hlib_HVariant.h"
#include "hlib_cfg.h"
#include "hlib_defs.h"
#include "pdb_IParameterDB.h"
#include "pdb_UniqId.h"

#include <string>
#include <vector>

namespace FuncTrigger {

// No lock: the owner creates, feeds and destroys it on one thread, and forwards changes from its
// own loop, never from inside a database callback; neither it nor its listener calls back into
// the facade while a change or event is being handed out, since a rebuild deletes commands. The
// listener is not owned and must outlive the facade's commands.
class OutputCommandFacade {
public:
    OutputCommandFacade();
    // Deletes every command, then every factory.
    ~OutputCommandFacade();
    OutputCommandFacade(const OutputCommandFacade&) = delete;
    OutputCommandFacade& operator=(const OutputCommandFacade&) = delete;

    // Registers a new T under name; a taken name keeps its first factory (0); a null name
    // 0x80000000 after a debug break.
    template <class T> uint32 addFactory(const char* name) {
        if (name == nullptr) {
            (void)hlib_cfg_dbgbrk("lib/FuncTrigger/functrigger_OutputCommandFacade.h", __LINE__);
            return FT_E_FAIL;
        }
        return m_factories.template add<T>(name);
    }

    // Binds the facade to base + "/Function", "/OutputType" and "/Direction" of the component and
    // builds every port of the "/Function" grid. 0x80000000 for a null name, an unknown component
    // or a zero dimension; the results of the single ports are not reported.
    uint32 initialize(const char* databaseName, const PDB::UniqId& component, const char* baseAddress,
                      IOutputCommandEventListener* listener, uint8 attribute);
    // Rebuilds the port of a changed setup element first; then every command gets the change. 0.
    uint32 onFoundChangedParameter(PDB::IParameterDB& db, uint32 componentIndex, uint32 parameterIndex,
                                   uint32 x, uint32 y);
    // Every command gets the event; 0x80000000 for a null name.
    uint32 onReceivedEvent(const char* name, const HVariant& value);
    // Rebuilds one port's command; 0x80000000 when the port's setup names no output type.
    uint32 refreshSetupCache(uint32 x, uint32 y);
    uint32 refreshAllSetupCache();
    uint32 clearSetupCache(uint32 x, uint32 y);
    // Deletes every port's command; 0.
    uint32 clear();

    OutputCommandList& commandList() { return m_list; }
    const OutputCommandList& commandList() const { return m_list; }
    IOutputCommandEventListener* listener() const { return m_listener; }
    const std::string& baseAddress() const { return m_area.baseAddress(); }
    uint8 attribute() const { return m_attribute; }
    // The function names' parameter: its database instance and component are the facade's.
    const PDB::AddressId& functionAddress() const { return m_area.functionAddress(); }
    IOutputCommandFactory* factory(const char* name) const { return m_factories.find(name); }
    // In registration order.
    const std::vector<std::string>& factoryNames() const { return m_factories.names(); }

private:
    SetupArea m_area;
    uint8 m_attribute;
    FactoryMap<IOutputCommandFactory> m_factories;
    OutputCommandList m_list;
    IOutputCommandEventListener* m_listener;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_OUTPUTCOMMANDFACADE_H
