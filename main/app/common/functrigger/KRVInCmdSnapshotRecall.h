// Recalls a snapshot of a parameter set on every event of its port.
#ifndef KRVINCMDSNAPSHOTRECALL_H
#define KRVINCMDSNAPSHOTRECALL_H

#include "functrigger_AbstractInputCommandFactory.h"
#include "functrigger_IInputCommand.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_ParameterDBCollection.h"

namespace KRV {

class KRVInCmdSnapshotRecall : public FuncTrigger::IInputCommand {
public:
    KRVInCmdSnapshotRecall();

    // parameterSetId: the set's 16-byte id as a binary value.
    uint32 initialize(PDB::ParameterDBCollection* collection, const HVariant& parameterSetId,
                      uint32 snapshotNumber, uint8 factor);

    // Events only.
    bool acceptTriggerType(FuncTrigger::TriggerType type) const override;
    bool isActiveOnLock() const override { return false; }
    uint32 onTriggerActiveState(bool active) override;
    // The parameter-set facade's recall result.
    uint32 onTriggerEvent(int step) override;
    uint32 onTriggerContinuousValue(uint32 basisPoints) override;
    // Outside edge ports the lamp is left as it is.
    uint32 toIndicator(FuncTrigger::TriggerMode mode, uint32 basisPoints, Expression::ColorFormat* colours,
                       uint32 count) const override;

private:
    [[maybe_unused]] PDB::ParameterDBCollection* m_collection;
    HVariant m_parameterSetId;
    uint32 m_snapshotNumber;
    uint8 m_factor;
};

class KRVInCmdSnapshotRecallFactory : public FuncTrigger::AbstractInputCommandFactory {
public:
    KRVInCmdSnapshotRecallFactory();
    FuncTrigger::IInputCommand* createInstanceImpl(uint32 portX, uint32 portY, uint8 attribute) override;
};

} // namespace KRV

#endif // KRVINCMDSNAPSHOTRECALL_H
