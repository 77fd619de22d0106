// Base of a component's coefficient-calculation function: the instance binding and the host's
// parameter, coefficient, meter, message and file services.
#ifndef KESTREL_CALCCOEFFUNCTIONBASE_H
#define KESTREL_CALCCOEFFUNCTIONBASE_H

#include "hlib_defs.h"
#include "kestrel_FunctionBase.h"

namespace KESTREL {

// Left to the component: getComponentInfo, getTimerIntervalMs, onInitialize, onChangeFsHz,
// onParamChange, onStart and onTimerRun. Without an accessor every service gives a fixed answer.
class CalcCoefFunctionBase : public InstanceFunctionBaseT<ICalcCoefFunction_V1, IID_ICalcCoefFunction_V1>,
                             public ParamReadCalls<CalcCoefFunctionBase, IManagerAccessor_V1>,
                             public ParamWriteCalls<CalcCoefFunctionBase, IManagerAccessor_V1>,
                             public ComponentFileCalls<CalcCoefFunctionBase, IManagerAccessor_V1> {
public:
    // Passed to checkProcessBinding, and to hlib_cfg_dbgbrk together with the line number when
    // changeFsHz refuses a rate.
    static constexpr const char* kSource = "lib/kestrel/common/kestrel_CalcCoefFunctionBase";

    // Refused (nothing stored) as checkProcessBinding says.
    uint32 initialize(IManagerAccessor_V1& accessor, uint32 uniqID, uint32 numX, uint32 numY, uint32 dspType,
                      uint32 sampleType, uint32 numSamplePerFrame, uint32 fsHz) override;
    // Runs onFinalize, then clears every bound value; answers the hook's result.
    uint32 finalize() override;
    // 0 is refused and the rate stays.
    uint32 changeFsHz(uint32 fsHz) override;
    // The bound values read 0 before the first successful check in initialize and again after
    // finalize.
    uint32 getUniqID() const override { return m_uniqID; }
    uint32 getNumX() const override { return m_numX; }
    uint32 getNumY() const override { return m_numY; }
    uint32 getDSPType() const override { return m_dspType; }
    uint32 getSampleType() const override { return m_sampleType; }
    uint32 getNumSamplePerFrame() const override { return m_numSamplePerFrame; }
    // The one bound value that can change between initialize and finalize, through changeFsHz.
    uint32 getFsHz() const override { return m_fsHz; }
    // Default for a component with nothing to release. An override may still use the host's
    // services, since finalize drops the accessor only afterwards.
    uint32 onFinalize() override { return HLIB_OK; }
    // By default a message is accepted and ignored; a component that expects messages overrides
    // this.
    uint32 receiveMessage(const char*, uint32, uint32, VariantType const&) override { return HLIB_OK; }

    // The setters are const because the value goes to the host and nothing in this object changes.
    // They return the host's result, or HLIB_E_FAIL without an accessor.
    uint32 setCoefUInt8(uint32 index, uint32 x, uint32 y, uint32 z, uint8 value) const;
    uint32 setCoefSInt8(uint32 index, uint32 x, uint32 y, uint32 z, int8 value) const;
    uint32 setCoefUInt32(uint32 index, uint32 x, uint32 y, uint32 z, uint32 value) const;
    uint32 setCoefSInt32(uint32 index, uint32 x, uint32 y, uint32 z, int32 value) const;
    uint32 setCoefFloat(uint32 index, uint32 x, uint32 y, uint32 z, float value) const;
    uint32 setCoefDouble(uint32 index, uint32 x, uint32 y, uint32 z, double value) const;
    // Use the getter that matches the type wanted; each one forwards to the accessor call of the
    // same name and converts nothing itself.
    uint8 getCoefUInt8(uint32 index, uint32 x, uint32 y, uint32 z) const;
    int8 getCoefSInt8(uint32 index, uint32 x, uint32 y, uint32 z) const;
    uint32 getCoefUInt32(uint32 index, uint32 x, uint32 y, uint32 z) const;
    int32 getCoefSInt32(uint32 index, uint32 x, uint32 y, uint32 z) const;
    float getCoefFloat(uint32 index, uint32 x, uint32 y, uint32 z) const;
    double getCoefDouble(uint32 index, uint32 x, uint32 y, uint32 z) const;
    uint32 getMeterUInt32(uint32 index, uint32 x, uint32 y, uint32 z) const;
    int32 getMeterSInt32(uint32 index, uint32 x, uint32 y, uint32 z) const;
    float getMeterFloat(uint32 index, uint32 x, uint32 y, uint32 z) const;

protected:
    // Null while unbound, so a component that calls the host directly has to test it, as the
    // wrappers above do.
    IManagerAccessor_V1* accessor() const { return m_accessor; }

private:
    // The call helpers are base classes that take this class as a template argument. accessor()
    // and m_accessor are not public, so a helper that reaches them through this type needs to be a
    // friend. A further helper added to the base list needs its own line here.
    friend class ParamReadCalls<CalcCoefFunctionBase, IManagerAccessor_V1>;
    friend class ParamWriteCalls<CalcCoefFunctionBase, IManagerAccessor_V1>;
    friend class ComponentFileCalls<CalcCoefFunctionBase, IManagerAccessor_V1>;

    // Borrowed, not owned: initialize stores the address of the reference it is given, so that
    // object must stay alive until finalize has returned.
    IManagerAccessor_V1* m_accessor = nullptr;
    // The zeros here are the same state that finalize restores, so an instance can be bound again
    // afterwards.
    uint32 m_uniqID = 0;
    uint32 m_numX = 0;
    uint32 m_numY = 0;
    uint32 m_dspType = 0;
    uint32 m_sampleType = 0;
    uint32 m_numSamplePerFrame = 0;
    uint32 m_fsHz = 0;
};

} // namespace KESTREL

#endif // KESTREL_CALCCOEFFUNCTIONBASE_H
