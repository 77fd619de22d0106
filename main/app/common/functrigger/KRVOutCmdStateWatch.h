// What the two output commands that follow a device state share: the state parameter, whose
// changes in any element are evaluated, the last state, and the report of a level or an edge.
#ifndef KRVOUTCMDSTATEWATCH_H
#define KRVOUTCMDSTATEWATCH_H

#include "functrigger_IOutputCommand.h"
#include "functrigger_IOutputCommandEventListener.h"
#include "functrigger_IParameterWatcher.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_ParameterDBCollection.h"

namespace KRV {

class KRVOutCmdStateWatch : public FuncTrigger::IOutputCommand, public FuncTrigger::IParameterWatcher {
public:
    bool acceptReceiveType(FuncTrigger::ReceiveType type) const override;
    // Every element of the state parameter.
    FuncTrigger::ParameterWatch watchedParameter() const override;
    // A change of the state parameter is evaluated; its result, 0x80000000 and a log line on
    // failure. Other changes 0.
    uint32 onReceivedParameter(const FuncTrigger::OutPortInfo& port, PDB::IParameterDB& db,
                               uint32 componentIndex, uint32 parameterIndex, uint32 x, uint32 y) override;
    uint32 onReceivedEvent(const FuncTrigger::OutPortInfo& port, const char* name,
                           const HVariant& value) override;
    // Reports to state outputs only; the last state follows.
    uint32 reevaluate(const FuncTrigger::OutPortInfo& port) override;

    bool lastState() const { return m_lastState; }

protected:
    // source and className name the device-log lines and debug breaks; not owned. Without a
    // collection the command fails, after a debug break when breakWithoutCollection.
    KRVOutCmdStateWatch(const char* source, const char* className, bool breakWithoutCollection);

    void setUp(PDB::ParameterDBCollection* collection, const char* databaseName, uint32 uniqId,
               const char* address, FuncTrigger::IOutputCommandEventListener* listener);
    virtual bool state(PDB::IParameterDB& db) const = 0;
    // Whether an event output fires when the state goes from was to now.
    virtual bool fires(bool was, bool now, const FuncTrigger::OutPortInfo& port) const = 0;

    PDB::ParameterDBCollection* m_collection;
    PDB::AddressId m_address;
    FuncTrigger::IOutputCommandEventListener* m_listener;
    bool m_lastState;

private:
    uint32 evaluate(const FuncTrigger::OutPortInfo& port, bool change);

    const char* m_source;
    const char* m_className;
    bool m_breakWithoutCollection;
};

} // namespace KRV

#endif // KRVOUTCMDSTATEWATCH_H
