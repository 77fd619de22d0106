// A MIDI program-change output that fires when its parameter set's snapshot is recalled.
#ifndef KRVOUTCMDSNAPSHOTRECALL_H
#define KRVOUTCMDSNAPSHOTRECALL_H

#include "functrigger_AbstractOutputCommandFactory.h"
#include "functrigger_IOutputCommand.h"
#include "functrigger_IOutputCommandEventListener.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_ParameterDBCollection.h"

namespace KRV {

class KRVOutCmdSnapshotRecall : public FuncTrigger::IOutputCommand {
public:
    KRVOutCmdSnapshotRecall();

    // parameterSetId: the set's 16-byte id as a binary value.
    uint32 initialize(PDB::ParameterDBCollection* collection, const HVariant& parameterSetId,
                      uint32 snapshotNumber, FuncTrigger::IOutputCommandEventListener* listener);

    bool acceptReceiveType(FuncTrigger::ReceiveType type) const override;
    uint32 onReceivedParameter(const FuncTrigger::OutPortInfo& port, PDB::IParameterDB& db,
                               uint32 componentIndex, uint32 parameterIndex, uint32 x, uint32 y) override;
    // An event named by the set's id (32 upper-case hexadecimal digits, compared exactly) whose
    // value is the snapshot number fires the output, whatever its type; otherwise 0.
    uint32 onReceivedEvent(const FuncTrigger::OutPortInfo& port, const char* name,
                           const HVariant& value) override;
    uint32 reevaluate(const FuncTrigger::OutPortInfo& port) override;

private:
    [[maybe_unused]] PDB::ParameterDBCollection* m_collection;
    HVariant m_parameterSetId;
    uint32 m_snapshotNumber;
    FuncTrigger::IOutputCommandEventListener* m_listener;
};

class KRVOutCmdSnapshotRecallFactory : public FuncTrigger::AbstractOutputCommandFactory {
public:
    KRVOutCmdSnapshotRecallFactory();
    FuncTrigger::IOutputCommand*
    createInstanceImpl(uint32 portX, uint32 portY,
                       FuncTrigger::IOutputCommandEventListener* listener) override;
};

} // namespace KRV

#endif // KRVOUTCMDSNAPSHOTRECALL_H
