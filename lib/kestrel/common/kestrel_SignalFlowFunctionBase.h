// Base of a component's signal-flow function: the instance binding and parameter reads.
#ifndef KESTREL_SIGNALFLOWFUNCTIONBASE_H
#define KESTREL_SIGNALFLOWFUNCTIONBASE_H

#include "hlib_defs.h"
#include "kestrel_FunctionBase.h"

namespace KESTREL {

class SignalFlowFunctionBase
    : public InstanceFunctionBaseT<ISignalFlowFunction_V1, IID_ISignalFlowFunction_V1>,
      public ParamReadCalls<SignalFlowFunctionBase, IManagerAccessor_V1> {
public:
    static constexpr const char* kSource = "lib/kestrel/common/kestrel_SignalFlowFunctionBase";

    // Refused (nothing stored) unless the component info takes the sizes.
    uint32 initialize(IManagerAccessor_V1& accessor, uint32 uniqID, uint32 numX, uint32 numY) override;
    // Runs onFinalize, then unbinds; answers the hook's result.
    uint32 finalize() override;
    uint32 getUniqID() const override { return m_uniqID; }
    uint32 getNumX() const override { return m_numX; }
    uint32 getNumY() const override { return m_numY; }
    uint32 onInitialize() override { return HLIB_OK; }
    uint32 onFinalize() override { return HLIB_OK; }
    bool isParamForPortStatus(uint32) const override { return false; }
    // The host presets every status; the base leaves them.
    uint32 getSimulatedUpstreamPortStatus(uint32, uint32, PortStatus*, uint32) const override {
        return HLIB_OK;
    }
    uint32 getSimulatedDownstreamPortStatus(uint32, uint32, PortStatus*, uint32) const override {
        return HLIB_OK;
    }

protected:
    IManagerAccessor_V1* accessor() const { return m_accessor; }

private:
    friend class ParamReadCalls<SignalFlowFunctionBase, IManagerAccessor_V1>;

    IManagerAccessor_V1* m_accessor = nullptr;
    uint32 m_uniqID = 0;
    uint32 m_numX = 0;
    uint32 m_numY = 0;
};

} // namespace KESTREL

#endif // KESTREL_SIGNALFLOWFUNCTIONBASE_H
