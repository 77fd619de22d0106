/*
 * Reports a component without logic: flag and interval are zero, port descriptions are only ever
 * cleared, and the factory yields null when allocation fails.
 */
#include "kestrel_LogicControlFunction.h"

#include <new>

namespace KESTREL {
namespace Velum_1 {

uint32 resetLogicPortInfo(LogicPortInfo_V1* infos, uint32 count) {
    if (infos == nullptr)
        return HLIB_E_FAIL;
    // Entries are cleared even when the call ends in failure, so a caller that ignores the result
    // reads blank descriptions.
    for (uint32 i = 0; i < count; ++i) {
        (void)infos[i].name.setString("");
        infos[i].dataType = 0;
        (void)infos[i].kindName.setString("");
        (void)infos[i].min.invalid();
        (void)infos[i].max.invalid();
        infos[i].resolution = 1;
    }
    return count == 0 ? HLIB_OK : HLIB_E_FAIL;
}

uint32 LogicControlFunction::getLogicControlInfo(uint8& hasLogic, uint32& intervalMs) const {
    hasLogic = 0;
    intervalMs = 0;
    return HLIB_OK;
}

ILogicControlFunction_V1* createLogicControlFunction() {
    return new (std::nothrow) LogicControlFunction();
}

} // namespace Velum_1
} // namespace KESTREL
