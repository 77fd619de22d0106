// Base of a component's parameter-information function, with the custom resource table that a
// component may read from its "custom_resource_data.csv".
#ifndef KESTREL_PARAMINFOFUNCTIONBASE_H
#define KESTREL_PARAMINFOFUNCTIONBASE_H

#include "hlib_defs.h"
#include "kestrel_FunctionBase.h"

#include <string>
#include <vector>

namespace KESTREL {

// One line of the custom resource table. Only a line whose valueKind is "value" answers.
struct CALCRESOURCEUSAGE {
    std::string dspName;
    std::string resourceKey;
    int32 fsHz = 0;
    int32 numSamplePerFrame = 0;
    int32 minX = 0;
    int32 maxX = 0;
    int32 minY = 0;
    int32 maxY = 0;
    std::string valueKind;
    std::string valueText;
};

// Appends the pieces of text between occurrences of a non-empty delimiter; empty pieces count.
void splitString(std::vector<std::string>& list, const std::string& text, const std::string& delimiter);

// Leading blanks, an optional sign, then digits up to the first other character; no digits read 0,
// and the value stops at the 32-bit limits.
int32 readResourceInteger(const std::string& text);

class ParamInfoFunctionBase : public FunctionBaseT<IParamInfoFunction_V1, IID_IParamInfoFunction_V1>,
                              public ComponentFileCalls<ParamInfoFunctionBase, IManagerAccessor_V1> {
public:
    static constexpr const char* kSource = "lib/kestrel/common/kestrel_ParamInfoFunctionBase";

    // Keeps the accessor (also after finalize).
    uint32 initialize(IManagerAccessor_V1& accessor) override;
    uint32 finalize() override;
    uint32 onInitialize() override { return HLIB_OK; }
    uint32 onFinalize() override { return HLIB_OK; }
    const char* getParamDescripterJSON() const override { return ""; }
    bool supportGetParamAttrProxyProc() const override { return false; }
    bool supportGetValueRangeProc() const override { return false; }
    bool supportGetDefaultValueProc() const override { return false; }
    bool supportCheckSetParamProc() const override { return false; }
    bool supportLinkParamProc() const override { return false; }
    uint32 getParamAttrProxyProc(IDataBaseAccessor_V1&, uint32, uint32, uint32, uint32&) const override {
        return HLIB_OK;
    }
    uint32 getValueRangeProc(IDataBaseAccessor_V1&, uint32, uint32, uint32, VariantType&,
                             VariantType&) const override {
        return HLIB_OK;
    }
    uint32 getDefaultValueProc(IDataBaseAccessor_V1&, uint32, uint32, uint32, VariantType&) const override {
        return HLIB_OK;
    }
    uint32 checkSetParamProc(IDataBaseAccessor_V1&, uint32, uint32, uint32, VariantType const&,
                             VariantType const&) const override {
        return HLIB_OK;
    }
    uint32 linkParamProc(IDataBaseAccessor_V1&, uint32, uint32, uint32, VariantType const&,
                         VariantType const&) const override {
        return HLIB_OK;
    }

    // The custom resource table first, then the component info.
    uint32 calcResourceUsage(uint32 uniqID, uint32 numX, uint32 numY, const char* dspName, uint32 fsHz,
                             uint32 numSamplePerFrame, const char* key) const override;

    // Appends the lines of the component's "custom_resource_data.csv"; a missing or unreadable file
    // changes nothing. Always 0.
    uint32 setCustomCalcResourceUsage();

protected:
    IManagerAccessor_V1* accessor() const { return m_accessor; }

private:
    friend class ComponentFileCalls<ParamInfoFunctionBase, IManagerAccessor_V1>;

    IManagerAccessor_V1* m_accessor = nullptr;
    std::vector<CALCRESOURCEUSAGE> m_customResources;
};

} // namespace KESTREL

#endif // KESTREL_PARAMINFOFUNCTIONBASE_H
