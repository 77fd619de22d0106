// Signal-flow function of "Velum" 1: no port-status parameter, and no port passes a signal.
#ifndef KESTREL_VELUM_1_SIGNALFLOWFUNCTION_H
#define KESTREL_VELUM_1_SIGNALFLOWFUNCTION_H

#include "hlib_defs.h"
#include "kestrel_ComponentInfo.h"
#include "kestrel_SignalFlowFunctionBase.h"

namespace KESTREL {
namespace Velum_1 {

// Holds no state apart from m_info, which is why starting and stopping only report success.
class SignalFlowFunction : public SignalFlowFunctionBase {
public:
    const IComponentInfo* getComponentInfo() const override { return &m_info; }
    uint32 onInitialize() override { return HLIB_OK; }
    uint32 onFinalize() override { return HLIB_OK; }
    bool isParamForPortStatus(uint32) const override { return false; }
    // The port and the flag do not affect the answer; at most count entries are written, and a
    // null array is accepted.
    uint32 getSimulatedUpstreamPortStatus(uint32 outPort, uint32 flag, PortStatus* statuses,
                                          uint32 count) const override;
    uint32 getSimulatedDownstreamPortStatus(uint32 inPort, uint32 flag, PortStatus* statuses,
                                            uint32 count) const override;

private:
    // getComponentInfo() hands out the address of this member, so that pointer is valid only while
    // the object lives.
    ComponentInfo m_info;
};

ISignalFlowFunction_V1* createSignalFlowFunction();

} // namespace Velum_1
} // namespace KESTREL

#endif // KESTREL_VELUM_1_SIGNALFLOWFUNCTION_H
