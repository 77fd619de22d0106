/*
 * Gives the neutral answers of the strategy hooks and turns a write check's verdict into an error
 * code. The hooks here leave value and description as they are and allow the write, so a component
 * type without its own strategy behaves as plain storage. getNullObject hands out one shared
 * instance of them.
 */
#include "pdb_ParameterStrategy.h"

namespace PDB {

uint32 ParameterStrategy::CheckResult::toHERR() const {
    // With both refusals set m_value is 0x80000003, so both tests hold and the codes join to
    // 0x80000104.
    uint32 r = 0;
    if (isDisabled()) {
        r |= 0x80000100u;
    }
    if (isAccessDenied()) {
        r |= 0x80000004u;
    }
    return r;
}

ParameterStrategy const* ParameterStrategy::getNullObject() {
    // Created once on first use and not deleted, so the pointer stays usable while other static
    // objects are destroyed.
    static ParameterStrategy const* const instance = new ParameterStrategy();
    return instance;
}

uint32 ParameterStrategy::getParameterProxyProc(IParameterDB&, uint32, uint32, uint32, uint32,
                                                ParameterInfo const&, HVariant&, uint32) const {
    return 0;
}

ParameterInfo const& ParameterStrategy::getParameterInfoProxyProc(IParameterDB&, uint32, uint32, uint32, uint32,
                                                                  ParameterInfo const& info,
                                                                  ParameterInfo&) const {
    return info;
}

uint32 ParameterStrategy::getDefaultValueProc(IParameterDB&, uint32, uint32, uint32, uint32, ParameterInfo const&,
                                              HVariant&) const {
    return 0;
}

ParameterStrategy::CheckResult ParameterStrategy::checkSetParameterProc(IParameterDB&, uint32, uint32, uint32,
                                                                        uint32, ParameterInfo const&,
                                                                        HVariant const&, HVariant const&, uint8,
                                                                        uint8) const {
    return CheckResult();
}

uint32 ParameterStrategy::linkParameterProc(IParameterDB&, uint32, uint32, uint32, uint32, ParameterInfo const&,
                                            HVariant const&, HVariant const&, uint8) const {
    return 0;
}

}  // namespace PDB
