/*
 * Ties an audio-process function to one player and one processing format, and passes the
 * component's service calls on to that player. initialize checks and stores the binding before it
 * runs the component's hook, and finalize runs the closing hook before it drops the binding. The
 * forwarding calls depend only on m_accessor, so they work from inside both hooks.
 */
#include "kestrel_AudioProcessFunctionBase.h"

namespace KESTREL {

uint32 AudioProcessFunctionBase::initialize(IPlayerAccessor_V1& accessor, uint32 uniqID, uint32 numX,
                                            uint32 numY, uint32 dspType, uint32 sampleType,
                                            uint32 numSamplePerFrame, uint32 fsHz) {
    if (checkProcessBinding(*this, numX, numY, dspType, sampleType, numSamplePerFrame, fsHz, kSource) !=
        HLIB_OK)
        return HLIB_E_FAIL;
    m_accessor = &accessor;
    m_uniqID = uniqID;
    m_numX = numX;
    m_numY = numY;
    m_dspType = dspType;
    m_sampleType = sampleType;
    m_numSamplePerFrame = numSamplePerFrame;
    m_fsHz = fsHz;
    // A failing hook does not undo the binding; finalize is what clears it.
    return onInitialize();
}

uint32 AudioProcessFunctionBase::finalize() {
    // Runs first so that the component can still delete its sub-threads through the player. The
    // binding is cleared even when the hook fails.
    uint32 const rc = onFinalize();
    m_accessor = nullptr;
    m_uniqID = m_numX = m_numY = m_dspType = m_sampleType = m_numSamplePerFrame = m_fsHz = 0;
    return rc;
}

uint32 AudioProcessFunctionBase::changeFsHz(uint32 fsHz) {
    if (fsHz == 0) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    m_fsHz = fsHz;
    // The hook already sees the new rate in getFsHz, and the rate stays if the hook fails.
    return onChangeFsHz(fsHz);
}

uint32 AudioProcessFunctionBase::createSubThread(uint32 arg1, uint16 arg2, uint16& subThreadId) const {
    // Without a player subThreadId is left untouched.
    return m_accessor ? m_accessor->createSubThread(arg1, arg2, subThreadId) : HLIB_E_FAIL;
}

uint32 AudioProcessFunctionBase::deleteSubThread(uint16 subThreadId) const {
    return m_accessor ? m_accessor->deleteSubThread(subThreadId) : HLIB_E_FAIL;
}

uint32 AudioProcessFunctionBase::resumeSubThread(uint16 subThreadId) const {
    return m_accessor ? m_accessor->resumeSubThread(subThreadId) : HLIB_E_FAIL;
}

uint32 AudioProcessFunctionBase::waitForSubThread(uint16 subThreadId, uint32 arg) const {
    return m_accessor ? m_accessor->waitForSubThread(subThreadId, arg) : HLIB_E_FAIL;
}

uint32 AudioProcessFunctionBase::fixedComponentEvent(uint32 event, const void* data) const {
    return m_accessor ? m_accessor->fixedComponentEvent(event, data) : HLIB_E_FAIL;
}

uint32 AudioProcessFunctionBase::componentLog(const char* text) const {
    return m_accessor ? m_accessor->componentLog(text) : HLIB_E_FAIL;
}

} // namespace KESTREL
