// A GPI output that follows the device's alerts of at least a chosen severity.
#ifndef KRVOUTCMDALERT_H
#define KRVOUTCMDALERT_H

#include "functrigger_AbstractOutputCommandFactory.h"
#include "functrigger_IOutputCommand.h"
#include "functrigger_IOutputCommandEventListener.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_ParameterDBCollection.h"

namespace KRV {

// Alert types: which alert events pass.
enum AlertType : uint32 {
    ALERT_TYPE_WARNING = 0, // warnings, errors and faults
    ALERT_TYPE_ERROR = 1,   // errors and faults
    ALERT_TYPE_FAULT = 2,   // faults
    ALERT_TYPE_NONE = 3,    // and above: nothing
};

class KRVOutCmdAlert : public FuncTrigger::IOutputCommand {
public:
    KRVOutCmdAlert();

    uint32 initialize(PDB::ParameterDBCollection* collection,
                      FuncTrigger::IOutputCommandEventListener* listener, uint32 alertType);

    bool acceptReceiveType(FuncTrigger::ReceiveType type) const override;
    uint32 onReceivedParameter(const FuncTrigger::OutPortInfo& port, PDB::IParameterDB& db,
                               uint32 componentIndex, uint32 parameterIndex, uint32 x, uint32 y) override;
    // "AlertWarning", "AlertError" and "AlertFault" that pass the alert type: a state output
    // takes value ≠ 0, an event output fires for a value ≠ 0. Anything else 0.
    uint32 onReceivedEvent(const FuncTrigger::OutPortInfo& port, const char* name,
                           const HVariant& value) override;
    uint32 reevaluate(const FuncTrigger::OutPortInfo& port) override;

private:
    [[maybe_unused]] PDB::ParameterDBCollection* m_collection;
    FuncTrigger::IOutputCommandEventListener* m_listener;
    uint32 m_alertType;
};

class KRVOutCmdAlertFactory : public FuncTrigger::AbstractOutputCommandFactory {
public:
    KRVOutCmdAlertFactory();
    FuncTrigger::IOutputCommand*
    createInstanceImpl(uint32 portX, uint32 portY,
                       FuncTrigger::IOutputCommandEventListener* listener) override;
};

} // namespace KRV

#endif // KRVOUTCMDALERT_H
