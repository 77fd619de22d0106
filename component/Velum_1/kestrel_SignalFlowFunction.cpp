/*
 * Answers upstream and downstream port-status queries by writing one fixed status into the
 * caller's array, whatever the port or flag.
 */
#include "kestrel_SignalFlowFunction.h"

#include <new>

namespace KESTREL {
namespace Velum_1 {

namespace {

// No signal, level not available, signal cannot flow.
constexpr ISignalFlowFunction_V1::PortStatus kNoSignal = 0x80000000u;

// A null array or a zero count writes nothing and still gives HLIB_OK.
uint32 fillNoSignal(ISignalFlowFunction_V1::PortStatus* statuses, uint32 count) {
    for (uint32 i = 0; i < count && statuses != nullptr; ++i)
        statuses[i] = kNoSignal;
    return HLIB_OK;
}

} // namespace

uint32 SignalFlowFunction::getSimulatedUpstreamPortStatus(uint32, uint32, PortStatus* statuses,
                                                          uint32 count) const {
    return fillNoSignal(statuses, count);
}

uint32 SignalFlowFunction::getSimulatedDownstreamPortStatus(uint32, uint32, PortStatus* statuses,
                                                            uint32 count) const {
    return fillNoSignal(statuses, count);
}

// Gives null instead of throwing when allocation fails, so the caller has to test the result.
ISignalFlowFunction_V1* createSignalFlowFunction() {
    return new (std::nothrow) SignalFlowFunction();
}

} // namespace Velum_1
} // namespace KESTREL
