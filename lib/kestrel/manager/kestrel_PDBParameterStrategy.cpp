/*
 * Answers the parameter database's procedures by forwarding them to a component's function object,
 * converting values between the database's HVariant and KESTREL's VariantType on the way.
 * initialize() has to run first: it stores the object and its support answers, and each procedure
 * tests both before it does anything else. Without the object or the support, a procedure returns
 * early and what the database passed in stands unchanged. A PDBAccessor is built on the stack for
 * each forwarded call, so nothing of one call stays behind for the next.
 */
#include "kestrel_PDBParameterStrategy.h"

#include "kestrel_ConvertPDBValue.h"
#include "kestrel_PDBAccessor.h"

namespace KESTREL {

namespace {

// The attribute code the component sees: bit 0 private, bit 1 read-only.
constexpr uint32 kCodePrivate = 0x1;
constexpr uint32 kCodeReadOnly = 0x2;

// Negative check results that refuse the write; any other negative result still allows it.
constexpr uint32 kCheckDisabled = 0x80000001u;
// Both patterns share the top bit and differ in the low two, so 0x80000003 contains both and
// 0x80000000 contains neither.
constexpr uint32 kCheckAccessDenied = 0x80000002u;

} // namespace

uint32 PDBParameterStrategy::initialize(IParamInfoFunction_V1* paramInfo) {
    m_paramInfo = paramInfo;
    if (paramInfo == nullptr) {
        (void)clear();
        return HLIB_E_FAIL;
    }
    // The answers are kept from this moment on; a component that changes them later is not noticed
    // until initialize() runs again.
    m_supportAttrProxy = paramInfo->supportGetParamAttrProxyProc();
    m_supportValueRange = paramInfo->supportGetValueRangeProc();
    m_supportDefaultValue = paramInfo->supportGetDefaultValueProc();
    m_supportCheck = paramInfo->supportCheckSetParamProc();
    m_supportLink = paramInfo->supportLinkParamProc();
    return HLIB_OK;
}

// Puts back the state of a newly constructed strategy, in which all four procedures return early.
uint32 PDBParameterStrategy::clear() {
    m_paramInfo = nullptr;
    m_supportAttrProxy = false;
    m_supportValueRange = false;
    m_supportDefaultValue = false;
    m_supportCheck = false;
    m_supportLink = false;
    return HLIB_OK;
}

PDB::ParameterInfo const& PDBParameterStrategy::getParameterInfoProxyProc(
    PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex, uint32 x, uint32 y,
    PDB::ParameterInfo const& info, PDB::ParameterInfo& proxy) const {
    // Returns the caller's own info and leaves proxy unwritten, so callers must read the returned
    // reference and not proxy.
    if (m_paramInfo == nullptr || (!m_supportAttrProxy && !m_supportValueRange))
        return info;
    PDBAccessor accessor(db, componentIndex, kFactorHost);
    // The copy comes first, so that whatever the component does not override keeps the database's
    // value.
    proxy = info;
    if (m_supportAttrProxy) {
        PDB::ParamAttr const& attr = info.attr();
        uint32 code = (attr.isPrivate() ? kCodePrivate : 0) | (attr.isReadOnly() ? kCodeReadOnly : 0);
        (void)m_paramInfo->getParamAttrProxyProc(accessor, addressIndex, x, y, code);
        // Both bits are removed and then rebuilt from code, so the component can clear an
        // attribute as well as set one. A private parameter goes in as code 1; if the component
        // makes that 2, PRIVATE is dropped and READ_ONLY is set, while the other flags survive.
        uint32 flags =
            attr.attrFlags() & ~static_cast<uint32>(PDB::ParamAttr::PRIVATE | PDB::ParamAttr::READ_ONLY);
        if ((code & kCodePrivate) != 0)
            flags |= PDB::ParamAttr::PRIVATE;
        if ((code & kCodeReadOnly) != 0)
            flags |= PDB::ParamAttr::READ_ONLY;
        proxy.setAttr(PDB::ParamAttr(flags, attr.userFlags()));
    }
    if (m_supportValueRange) {
        // Both bounds are loaded from the parameter before the call, so a component that changes
        // just one of them leaves the other as it was.
        VariantType min(0);
        VariantType max(0);
        (void)convertPDBToKESTRELValue(proxy.minValue(), min);
        (void)convertPDBToKESTRELValue(proxy.maxValue(), max);
        (void)m_paramInfo->getValueRangeProc(accessor, addressIndex, x, y, min, max);
        // One variable carries both bounds in turn, so setMinValue() has to run before the second
        // conversion overwrites it.
        HVariant value;
        (void)convertKESTRELToPDBValue(min, value);
        proxy.setMinValue(value);
        (void)convertKESTRELToPDBValue(max, value);
        proxy.setMaxValue(value);
    }
    return proxy;
}

uint32 PDBParameterStrategy::getDefaultValueProc(PDB::IParameterDB& db, uint32 componentIndex,
                                                 uint32 addressIndex, uint32 x, uint32 y,
                                                 PDB::ParameterInfo const& info, HVariant& value) const {
    if (m_paramInfo == nullptr || !m_supportDefaultValue)
        return HLIB_OK;
    PDBAccessor accessor(db, componentIndex, kFactorHost);
    // Sized for this parameter and loaded with the caller's value, which is therefore what goes
    // back when the component writes nothing.
    VariantType v(calcKESTRELValueMemorySizeToAllocate(info));
    (void)convertPDBToKESTRELValue(value, v);
    (void)m_paramInfo->getDefaultValueProc(accessor, addressIndex, x, y, v);
    (void)convertKESTRELToPDBValue(v, value);
    return HLIB_OK;
}

PDB::ParameterStrategy::CheckResult
PDBParameterStrategy::checkSetParameterProc(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex,
                                            uint32 x, uint32 y, PDB::ParameterInfo const& info,
                                            HVariant const& newValue, HVariant const& currentValue, uint8,
                                            uint8) const {
    // Left as constructed, the result allows the write; only the two patterns below change it.
    CheckResult result;
    if (m_paramInfo == nullptr || !m_supportCheck)
        return result;
    PDBAccessor accessor(db, componentIndex, kFactorHost);
    uint32 const size = calcKESTRELValueMemorySizeToAllocate(info);
    VariantType v1(size);
    VariantType v2(size);
    (void)convertPDBToKESTRELValue(newValue, v1);
    (void)convertPDBToKESTRELValue(currentValue, v2);
    uint32 const r = m_paramInfo->checkSetParamProc(accessor, addressIndex, x, y, v1, v2);
    if (HLIB_FAILED(r)) {
        // The whole pattern is compared, not just a nonzero overlap: a plain 0x80000000 shares the
        // top bit but does not equal the pattern, so it refuses nothing. The two tests are
        // independent, and one result can set both.
        if ((r & kCheckDisabled) == kCheckDisabled)
            (void)result.disabled();
        if ((r & kCheckAccessDenied) == kCheckAccessDenied)
            (void)result.accessDenied();
    }
    return result;
}

uint32 PDBParameterStrategy::linkParameterProc(PDB::IParameterDB& db, uint32 componentIndex,
                                               uint32 addressIndex, uint32 x, uint32 y,
                                               PDB::ParameterInfo const& info, HVariant const& newValue,
                                               HVariant const& oldValue, uint8 factor) const {
    if (m_paramInfo == nullptr || !m_supportLink)
        return HLIB_OK;
    // The caller's factor is passed on, where the other procedures use kFactorHost.
    PDBAccessor accessor(db, componentIndex, factor);
    uint32 const size = calcKESTRELValueMemorySizeToAllocate(info);
    VariantType v1(size);
    VariantType v2(size);
    (void)convertPDBToKESTRELValue(newValue, v1);
    (void)convertPDBToKESTRELValue(oldValue, v2);
    (void)m_paramInfo->linkParamProc(accessor, addressIndex, x, y, v1, v2);
    return HLIB_OK;
}

} // namespace KESTREL
