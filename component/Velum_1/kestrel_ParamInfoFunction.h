// Parameter-information function of "Velum" 1: the parameter descriptor and the per-element defaults.
#ifndef KESTREL_VELUM_1_PARAMINFOFUNCTION_H
#define KESTREL_VELUM_1_PARAMINFOFUNCTION_H

#include "hlib_defs.h"
#include "kestrel_ComponentInfo.h"
#include "kestrel_ParamInfoFunctionBase.h"
#include "kestrel_VariantType.h"

#include <string>

namespace KESTREL {
namespace Velum_1 {

// One row of the descriptor, as its texts are written.
struct ParamRow {
    const char* strAddress;
    const char* type;
    const char* patternX;
    const char* patternY;
    const char* commentX;
    const char* commentY;
    const char* min;
    const char* max;
    const char* def;
    const char* nominal;
    const char* step;
    int32 scaling; // < 0: no "scaling" key
    uint32 attr;   // recallable 1, nonvolatile 2, syncable 4, noeditflag 8, private 16
    const char* unit;
};

inline constexpr uint32 kParamRowCount = 224;
extern const ParamRow g_ParamRows[kParamRowCount];

// The descriptor text, built once from the rows.
const char* paramDescriptorJSON();

// prefix followed by x + 1 in exactly `digits` digits (only the last digits when longer). Always 0.
uint32 makeChName(const char* prefix, uint32 x, uint32 digits, VariantType& value);
std::string toStrWithZero(uint32 number, uint32 digits);

class ParamInfoFunction : public ParamInfoFunctionBase {
public:
    const IComponentInfo* getComponentInfo() const override { return &m_info; }
    const char* getParamDescripterJSON() const override { return paramDescriptorJSON(); }
    bool supportGetValueRangeProc() const override { return false; }
    bool supportGetDefaultValueProc() const override { return true; }
    bool supportLinkParamProc() const override { return false; }
    uint32 getDefaultValueProc(IDataBaseAccessor_V1& accessor, uint32 index, uint32 x, uint32 y,
                               VariantType& value) const override;

private:
    ComponentInfo m_info;
};

IParamInfoFunction_V1* createParamInfoFunction();

} // namespace Velum_1
} // namespace KESTREL

#endif // KESTREL_VELUM_1_PARAMINFOFUNCTION_H
