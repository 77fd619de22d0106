/*
 * Binds a signal-flow function to its instance and undoes it: a refused initialize leaves the
 * earlier binding as it was, and finalize returns the members to their initial values.
 */
#include "kestrel_SignalFlowFunctionBase.h"

namespace KESTREL {

uint32 SignalFlowFunctionBase::initialize(IManagerAccessor_V1& accessor, uint32 uniqID, uint32 numX,
                                          uint32 numY) {
    if (!isNumXYValid(numX, numY)) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    m_accessor = &accessor;
    m_uniqID = uniqID;
    m_numX = numX;
    m_numY = numY;
    // Runs last, so the hook can already use the accessor and the sizes.
    return onInitialize();
}

uint32 SignalFlowFunctionBase::finalize() {
    uint32 const rc = onFinalize();
    m_accessor = nullptr;
    m_uniqID = 0;
    m_numX = 0;
    m_numY = 0;
    return rc;
}

} // namespace KESTREL
