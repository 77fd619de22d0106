// Base of a component's logic-control function: the instance binding and the host's logic,
// parameter, meter and message services.
#ifndef KESTREL_LOGICCONTROLFUNCTIONBASE_H
#define KESTREL_LOGICCONTROLFUNCTIONBASE_H

#include "hlib_defs.h"
#include "kestrel_FunctionBase.h"

namespace KESTREL {

// Left to the component: getComponentInfo and getLogicControlInfo to processLogic. Without an
// accessor every service gives a fixed answer.
class LogicControlFunctionBase
    : public InstanceFunctionBaseT<ILogicControlFunction_V1, IID_ILogicControlFunction_V1>,
      public ParamReadCalls<LogicControlFunctionBase, ILogicComponentAccessor_V1>,
      public ParamWriteCalls<LogicControlFunctionBase, ILogicComponentAccessor_V1> {
public:
    // Path without extension, the form in which the sibling classes hand their own kSource to
    // hlib_cfg_dbgbrk together with a line number.
    static constexpr const char* kSource = "lib/kestrel/common/kestrel_LogicControlFunctionBase";

    // Takes any sizes.
    uint32 initialize(ILogicComponentAccessor_V1& accessor, uint32 uniqID, uint32 numX, uint32 numY) override;
    // Runs onFinalize, then unbinds; answers the hook's result.
    uint32 finalize() override;
    // Reads 0 before initialize, as do both sizes. Since initialize takes sizes of 0 as well, a 0
    // does not prove that nothing is bound.
    uint32 getUniqID() const override { return m_uniqID; }
    uint32 getNumX() const override { return m_numX; }
    uint32 getNumY() const override { return m_numY; }
    // The default hooks report success, so a component overrides just the one it needs.
    uint32 onInitialize() override { return HLIB_OK; }
    // Runs before the unbinding, so an override can still reach the host through accessor().
    uint32 onFinalize() override { return HLIB_OK; }

    uint8 getLevelMeter(uint32 index, uint32 x, uint32 y, uint32 z) const;
    int16 getLevel100Meter(uint32 index, uint32 x, uint32 y, uint32 z) const;
    uint8 getHoldLevelMeter(uint32 index, uint32 x, uint32 y, uint32 z) const;
    // 254 without an accessor.
    uint8 getGRMeter(uint32 index, uint32 x, uint32 y, uint32 z) const;
    // Without an accessor: type 0, value invalid, normValue 0, dirty 0 and 0x80000000.
    uint32 getLogicInValue(unsigned int port, unsigned int& type, VariantType& value, unsigned int& normValue,
                           unsigned char& dirty) const;
    // A VariantType cannot be copied and no setter enlarges its buffer, so a caller expecting text
    // constructs `value` with enough capacity beforehand.
    uint32 getLogicOutValue(unsigned int port, unsigned int& type, VariantType& value,
                            unsigned int& normValue, unsigned char& dirty) const;
    // Const although the output belongs to the host: a const method may not change the binding,
    // yet m_accessor still points to a non-const accessor.
    uint32 setLogicOutNormValue(unsigned int port, unsigned int value) const;
    uint32 setLogicOutUInt(unsigned int port, unsigned int value) const;
    uint32 setLogicOutSInt(unsigned int port, int value) const;
    uint32 setLogicOutFloat(unsigned int port, float value) const;
    uint32 setLogicOutString(unsigned int port, const char* text) const;
    uint32 setLogicOutEvent(unsigned int port) const;
    uint32 triggerLogic() const;
    // The limits come by const reference because VariantType's copy constructor is deleted.
    uint32 changeLogicInPortInfo(unsigned int port, const char* name, VariantType const& min,
                                 VariantType const& max, unsigned int resolution) const;
    uint32 changeLogicOutPortInfo(unsigned int port, const char* name, VariantType const& min,
                                  VariantType const& max, unsigned int resolution) const;
    uint32 getPrevLogicOutPortInfo(unsigned int inPort, unsigned int& type, VariantType& min,
                                   VariantType& max, unsigned int& resolution) const;
    uint32 receivePrevLogicData(unsigned int inPort) const;
    uint32 getLocalDateTime(unsigned int* year, unsigned int* month, unsigned int* day, unsigned int* weekday,
                            unsigned int* hour, unsigned int* minute, unsigned int* second) const;

protected:
    // Null until a host is bound, so a derived class tests it before use.
    ILogicComponentAccessor_V1* accessor() const { return m_accessor; }

private:
    // The two call mixins are bases that receive this class as a template argument; friendship
    // lets them reach the protected accessor(), which a base could not do otherwise.
    friend class ParamReadCalls<LogicControlFunctionBase, ILogicComponentAccessor_V1>;
    friend class ParamWriteCalls<LogicControlFunctionBase, ILogicComponentAccessor_V1>;

    // Raw pointer to the object that initialize takes by reference. This class declares no
    // destructor to free it, so that object has to outlive the binding.
    ILogicComponentAccessor_V1* m_accessor = nullptr;
    uint32 m_uniqID = 0;
    uint32 m_numX = 0;
    uint32 m_numY = 0;
};

} // namespace KESTREL

#endif // KESTREL_LOGICCONTROLFUNCTIONBASE_H
