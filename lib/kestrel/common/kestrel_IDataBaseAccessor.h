// A component's narrow view of its own parameters in one database, for its parameter procedures.
#ifndef KESTREL_IDATABASEACCESSOR_H
#define KESTREL_IDATABASEACCESSOR_H

#include "hlib_defs.h"
#include "kestrel_VariantType.h"

namespace KESTREL {

// Every operation addresses the one component the accessor was made for. Operation order is the
// layout both sides rely on.
class IDataBaseAccessor_V1 {
public:
    virtual ~IDataBaseAccessor_V1() = default;

    virtual uint32 getParamUInt32(uint32 a, uint32 x, uint32 y) = 0;
    virtual int32 getParamSInt32(uint32 a, uint32 x, uint32 y) = 0;
    virtual float getParamFloat(uint32 a, uint32 x, uint32 y) = 0;
    virtual uint8 getParamBool(uint32 a, uint32 x, uint32 y) = 0;
    virtual uint32 getParamString(uint32 a, uint32 x, uint32 y, char* buffer, uint32 size) = 0;
    virtual uint32 getParamBinary(uint32 a, uint32 x, uint32 y, uint8* buffer, uint32 size) = 0;
    virtual uint32 setParamUInt32(uint32 a, uint32 x, uint32 y, uint32 value) = 0;
    virtual uint32 setParamSInt32(uint32 a, uint32 x, uint32 y, int32 value) = 0;
    virtual uint32 setParamFloat(uint32 a, uint32 x, uint32 y, float value) = 0;
    virtual uint32 setParamBool(uint32 a, uint32 x, uint32 y, uint8 value) = 0;
    virtual uint32 setParamString(uint32 a, uint32 x, uint32 y, char const* value) = 0;
    virtual uint32 setParamBinary(uint32 a, uint32 x, uint32 y, uint8 const* data, uint32 size) = 0;
    virtual uint32 getParamNumX(uint32 a) = 0;
    virtual uint32 getParamNumY(uint32 a) = 0;
    virtual uint32 getParamMin(uint32 a, VariantType& value) = 0;
    virtual uint32 getParamMax(uint32 a, VariantType& value) = 0;
    virtual uint32 getParamDefault(uint32 a, VariantType& value) = 0;
    virtual uint32 getParamNominal(uint32 a, VariantType& value) = 0;
    virtual uint32 getParamStep(uint32 a, VariantType& value) = 0;
    virtual uint32 getComponentNumX() = 0;
    virtual uint32 getComponentNumY() = 0;
};

} // namespace KESTREL

#endif // KESTREL_IDATABASEACCESSOR_H
