// The host's services to one component instance: parameters, coefficients, meters, messages, files.
#ifndef KESTREL_IMANAGERACCESSOR_H
#define KESTREL_IMANAGERACCESSOR_H

#include "hlib_defs.h"
#include "kestrel_ComponentTypes.h"
#include "kestrel_VariantType.h"

namespace KESTREL {

// a, x, y: the component's parameter address and element; index, x, y, z: an array of the instance's
// coefficient or meter table and its element. Operation order is the layout both sides rely on.
class IManagerAccessor_V1 {
public:
    virtual ~IManagerAccessor_V1() = default;

    // A scalar read returns the value with no result code beside it; the string and binary reads
    // fill a caller's buffer of the given size.
    virtual uint32 getParamUInt32(uint32 a, uint32 x, uint32 y) = 0;
    virtual int32 getParamSInt32(uint32 a, uint32 x, uint32 y) = 0;
    virtual float getParamFloat(uint32 a, uint32 x, uint32 y) = 0;
    virtual uint8 getParamBool(uint32 a, uint32 x, uint32 y) = 0;
    virtual uint32 getParamString(uint32 a, uint32 x, uint32 y, char* buffer, uint32 size) = 0;
    virtual uint32 getParamBinary(uint32 a, uint32 x, uint32 y, uint8* buffer, uint32 size) = 0;
    virtual uint32 getParamNumX(uint32 a) = 0;
    virtual uint32 getParamNumY(uint32 a) = 0;
    virtual uint32 getParamMin(uint32 a, VariantType& value) = 0;
    virtual uint32 getParamMax(uint32 a, VariantType& value) = 0;
    virtual uint32 getParamDefault(uint32 a, VariantType& value) = 0;
    virtual uint32 getParamNominal(uint32 a, VariantType& value) = 0;
    virtual uint32 getParamStep(uint32 a, VariantType& value) = 0;

    // An index counts arrays in the component's own coefficient table, so reordering that table
    // changes what existing calls reach. The caller picks the type by the operation's name, and a
    // mismatch compiles: -1 passed to setCoefUInt32 arrives as 4294967295.
    virtual uint32 setCoefUInt8(uint32 index, uint32 x, uint32 y, uint32 z, uint8 value) = 0;
    virtual uint32 setCoefSInt8(uint32 index, uint32 x, uint32 y, uint32 z, int8 value) = 0;
    virtual uint32 setCoefUInt32(uint32 index, uint32 x, uint32 y, uint32 z, uint32 value) = 0;
    virtual uint32 setCoefSInt32(uint32 index, uint32 x, uint32 y, uint32 z, int32 value) = 0;
    virtual uint32 setCoefFloat(uint32 index, uint32 x, uint32 y, uint32 z, float value) = 0;
    virtual uint32 setCoefDouble(uint32 index, uint32 x, uint32 y, uint32 z, double value) = 0;
    virtual uint8 getCoefUInt8(uint32 index, uint32 x, uint32 y, uint32 z) = 0;
    virtual int8 getCoefSInt8(uint32 index, uint32 x, uint32 y, uint32 z) = 0;
    virtual uint32 getCoefUInt32(uint32 index, uint32 x, uint32 y, uint32 z) = 0;
    virtual int32 getCoefSInt32(uint32 index, uint32 x, uint32 y, uint32 z) = 0;
    virtual float getCoefFloat(uint32 index, uint32 x, uint32 y, uint32 z) = 0;
    virtual double getCoefDouble(uint32 index, uint32 x, uint32 y, uint32 z) = 0;

    // Meters can be read but not written through this interface. The three typed reads are
    // followed by four level forms, which are the ones the logic accessor offers too.
    virtual uint32 getMeterUInt32(uint32 index, uint32 x, uint32 y, uint32 z) = 0;
    virtual int32 getMeterSInt32(uint32 index, uint32 x, uint32 y, uint32 z) = 0;
    virtual float getMeterFloat(uint32 index, uint32 x, uint32 y, uint32 z) = 0;
    virtual uint8 getLevelMeter(uint32 index, uint32 x, uint32 y, uint32 z) = 0;
    virtual int16 getLevel100Meter(uint32 index, uint32 x, uint32 y, uint32 z) = 0;
    virtual uint8 getHoldLevelMeter(uint32 index, uint32 x, uint32 y, uint32 z) = 0;
    virtual uint8 getGRMeter(uint32 index, uint32 x, uint32 y, uint32 z) = 0;

    // The setters stand after the meters here, but directly after the getters in
    // IDataBaseAccessor_V1. Equal names do not make the two tables interchangeable.
    virtual uint32 setParamUInt32(uint32 a, uint32 x, uint32 y, uint32 value) = 0;
    virtual uint32 setParamSInt32(uint32 a, uint32 x, uint32 y, int32 value) = 0;
    virtual uint32 setParamFloat(uint32 a, uint32 x, uint32 y, float value) = 0;
    virtual uint32 setParamBool(uint32 a, uint32 x, uint32 y, uint8 value) = 0;
    // No length is passed, so the text ends at its terminator; setParamBinary takes a size
    // instead.
    virtual uint32 setParamString(uint32 a, uint32 x, uint32 y, char const* value) = 0;
    virtual uint32 setParamBinary(uint32 a, uint32 x, uint32 y, uint8 const* data, uint32 size) = 0;

    virtual uint32 sendMessage(uint32 uniqID, char const* name, uint32 value1, uint32 value2,
                               VariantType const& value) = 0;

    // Files of the component, by the file-system wrapper's handle passed by address.
    virtual uint32 componentFileOpen(void** handle, char const* name, uint32 mode) = 0;
    // The handle is passed as a pointer to const, so closing can't reset the caller's variable. It
    // keeps its old value and must not be used again until another open has filled it.
    virtual uint32 componentFileClose(void* const* handle) = 0;
    // With count separate from size, a short transfer can be reported: a request of 100 may come
    // back with 40, and the caller should go by count.
    virtual uint32 componentFileRead(void* buffer, uint32* count, uint32 size, void* const* handle) = 0;
    virtual uint32 componentFileWrite(void const* buffer, uint32* count, uint32 size,
                                      void* const* handle) = 0;
    // The offset is signed, so a seek can go backward; with a 32-bit int one call moves at most
    // 2147483647 forward.
    virtual uint32 componentFileSeek(int offset, KESTREL_FSW_SEEK_ORIGIN origin, void* const* handle) = 0;
    // Goes by name and needs no open handle, so a buffer can be sized before the file is opened.
    virtual uint32 componentFileGetSize(uint32* size, char const* name) = 0;
};

} // namespace KESTREL

#endif // KESTREL_IMANAGERACCESSOR_H
