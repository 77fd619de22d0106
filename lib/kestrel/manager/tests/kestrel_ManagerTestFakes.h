// A scriptable parameter-information object for the strategy tests: support flags, procedures
// given as functions, and counts of every call.
#ifndef KESTREL_MANAGERTESTFAKES_H
#define KESTREL_MANAGERTESTFAKES_H

#include "kestrel_ParamInfoFunctionBase.h"

#include <functional>

namespace kestrel_test {

// Each support query answers whether the matching function is set, and each procedure forwards to
// that function. Setting or clearing one member is thus all a test needs to change what the object
// offers.
class ScriptedParamInfo : public KESTREL::ParamInfoFunctionBase {
public:
    using DB = KESTREL::IDataBaseAccessor_V1;
    using V = KESTREL::VariantType;

    // Code under test must not rely on a component description when it is given this object.
    const KESTREL::IComponentInfo* getComponentInfo() const override { return nullptr; }

    // The comma operator counts the query first and then yields the answer, so unsupported queries
    // are counted too.
    bool supportGetParamAttrProxyProc() const override { return ++supportQueries, attr != nullptr; }
    bool supportGetValueRangeProc() const override { return ++supportQueries, range != nullptr; }
    bool supportGetDefaultValueProc() const override { return ++supportQueries, def != nullptr; }
    bool supportCheckSetParamProc() const override { return ++supportQueries, check != nullptr; }
    bool supportLinkParamProc() const override { return ++supportQueries, link != nullptr; }

    // Without a function the call still counts, returns 0 and leaves the output untouched, so a
    // caller that skips the support query shows up in calls.
    uint32 getParamAttrProxyProc(DB& db, uint32 a, uint32 x, uint32 y, uint32& code) const override {
        ++calls;
        return attr ? attr(db, a, x, y, code) : 0;
    }
    uint32 getValueRangeProc(DB& db, uint32 a, uint32 x, uint32 y, V& min, V& max) const override {
        ++calls;
        return range ? range(db, a, x, y, min, max) : 0;
    }
    uint32 getDefaultValueProc(DB& db, uint32 a, uint32 x, uint32 y, V& value) const override {
        ++calls;
        return def ? def(db, a, x, y, value) : 0;
    }
    // Unlike the two getters above, the variants are constant here: a check can judge the values
    // but not change them.
    uint32 checkSetParamProc(DB& db, uint32 a, uint32 x, uint32 y, V const& v1, V const& v2) const override {
        ++calls;
        return check ? check(db, a, x, y, v1, v2) : 0;
    }
    uint32 linkParamProc(DB& db, uint32 a, uint32 x, uint32 y, V const& v1, V const& v2) const override {
        ++calls;
        return link ? link(db, a, x, y, v1, v2) : 0;
    }

    // A procedure that is set is also declared supported.
    std::function<uint32(DB&, uint32, uint32, uint32, uint32&)> attr;
    std::function<uint32(DB&, uint32, uint32, uint32, V&, V&)> range;
    std::function<uint32(DB&, uint32, uint32, uint32, V&)> def;
    std::function<uint32(DB&, uint32, uint32, uint32, V const&, V const&)> check;
    std::function<uint32(DB&, uint32, uint32, uint32, V const&, V const&)> link;

    // Mutable because the interface's methods are const. Each counter sums over all five
    // procedures, so it does not tell which one was used.
    mutable int supportQueries = 0;
    mutable int calls = 0;
};

} // namespace kestrel_test

#endif // KESTREL_MANAGERTESTFAKES_H
