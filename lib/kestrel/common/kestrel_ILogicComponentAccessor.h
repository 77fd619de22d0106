// The host's logic-side services to one component instance: logic ports, messages, parameters.
#ifndef KESTREL_ILOGICCOMPONENTACCESSOR_H
#define KESTREL_ILOGICCOMPONENTACCESSOR_H

#include "hlib_defs.h"
#include "kestrel_VariantType.h"

namespace KESTREL {

// Operation order is the layout both sides rely on.
class ILogicComponentAccessor_V1 {
public:
    // Comes first here, unlike in the function interfaces, so its entries precede all operations;
    // moving or removing it would shift the whole table.
    virtual ~ILogicComponentAccessor_V1() = default;

    virtual uint32 getLogicInValue(unsigned int port, unsigned int& type, VariantType& value,
                                   unsigned int& normValue, unsigned char& dirty) const = 0;
    virtual uint32 getLogicOutValue(unsigned int port, unsigned int& type, VariantType& value,
                                    unsigned int& normValue, unsigned char& dirty) const = 0;
    // Setters carry the type in their names instead of being overloads. Some compilers group
    // overloads in the function table, and then declaration order would no longer give the layout.
    virtual uint32 setLogicOutNormValue(unsigned int port, unsigned int value) = 0;
    virtual uint32 setLogicOutUInt(unsigned int port, unsigned int value) = 0;
    virtual uint32 setLogicOutSInt(unsigned int port, int value) = 0;
    virtual uint32 setLogicOutFloat(unsigned int port, float value) = 0;
    virtual uint32 setLogicOutString(unsigned int port, char const* text) = 0;
    virtual uint32 setLogicOutEvent(unsigned int port) = 0;
    virtual uint32 triggerLogic() = 0;
    // The uniqID selects the component addressed; the remaining arguments have the same types and
    // order as those of receiveMessage.
    virtual uint32 sendMessage(unsigned int uniqID, char const* command, unsigned int x, unsigned int y,
                               VariantType const& value) const = 0;
    // Here const speaks for the accessor object and not for what it reaches: this call,
    // sendMessage and the setParam operations are const yet act on the host's state.
    virtual uint32 changeLogicInPortInfo(unsigned int port, char const* name, VariantType const& min,
                                         VariantType const& max, unsigned int resolution) const = 0;
    virtual uint32 changeLogicOutPortInfo(unsigned int port, char const* name, VariantType const& min,
                                          VariantType const& max, unsigned int resolution) const = 0;
    // Addressed by the instance's own input port, so the caller needs no knowledge of which
    // component feeds it.
    virtual uint32 getPrevLogicOutPortInfo(unsigned int inPort, unsigned int& type, VariantType& min,
                                           VariantType& max, unsigned int& resolution) const = 0;
    virtual uint32 receivePrevLogicData(unsigned int inPort) = 0;

    // The scalar getters return the value itself and have no separate code for a failed read.
    // Names match those of the manager's accessor, but constness and table position differ, so one
    // can't stand in for the other.
    virtual uint32 getParamUInt32(uint32 a, uint32 x, uint32 y) const = 0;
    virtual int32 getParamSInt32(uint32 a, uint32 x, uint32 y) const = 0;
    virtual float getParamFloat(uint32 a, uint32 x, uint32 y) const = 0;
    virtual uint8 getParamBool(uint32 a, uint32 x, uint32 y) const = 0;
    virtual uint32 getParamString(uint32 a, uint32 x, uint32 y, char* buffer, unsigned int size) const = 0;
    virtual uint32 getParamBinary(uint32 a, uint32 x, uint32 y, unsigned char* buffer,
                                  unsigned int size) const = 0;
    virtual uint32 getParamNumX(uint32 a) const = 0;
    virtual uint32 getParamNumY(uint32 a) const = 0;
    // Limits belong to the address as a whole, without x and y, and come as a VariantType because
    // the value type depends on the parameter.
    virtual uint32 getParamMin(uint32 a, VariantType& value) const = 0;
    virtual uint32 getParamMax(uint32 a, VariantType& value) const = 0;
    virtual uint32 getParamDefault(uint32 a, VariantType& value) const = 0;
    virtual uint32 getParamNominal(uint32 a, VariantType& value) const = 0;
    virtual uint32 getParamStep(uint32 a, VariantType& value) const = 0;

    // Mind the result types: getLevel100Meter is signed, and storing its result in a uint8 would
    // turn -1 into 255.
    virtual uint8 getLevelMeter(uint32 index, uint32 x, uint32 y, uint32 z) const = 0;
    virtual int16 getLevel100Meter(uint32 index, uint32 x, uint32 y, uint32 z) const = 0;
    virtual uint8 getHoldLevelMeter(uint32 index, uint32 x, uint32 y, uint32 z) const = 0;
    virtual uint8 getGRMeter(uint32 index, uint32 x, uint32 y, uint32 z) const = 0;

    virtual uint32 setParamUInt32(uint32 a, uint32 x, uint32 y, unsigned int value) const = 0;
    virtual uint32 setParamSInt32(uint32 a, uint32 x, uint32 y, int value) const = 0;
    virtual uint32 setParamFloat(uint32 a, uint32 x, uint32 y, float value) const = 0;
    virtual uint32 setParamBool(uint32 a, uint32 x, uint32 y, unsigned char value) const = 0;
    virtual uint32 setParamString(uint32 a, uint32 x, uint32 y, char const* text) const = 0;
    // The length is explicit because binary data may contain zero bytes, at which a terminated
    // string would end.
    virtual uint32 setParamBinary(uint32 a, uint32 x, uint32 y, unsigned char const* data,
                                  unsigned int size) const = 0;

    // Seven pointers of one type, with weekday between day and hour; two swapped arguments still
    // compile, so the order needs care at the call.
    virtual uint32 getLocalDateTime(unsigned int* year, unsigned int* month, unsigned int* day,
                                    unsigned int* weekday, unsigned int* hour, unsigned int* minute,
                                    unsigned int* second) const = 0;
};

} // namespace KESTREL

#endif // KESTREL_ILOGICCOMPONENTACCESSOR_H
