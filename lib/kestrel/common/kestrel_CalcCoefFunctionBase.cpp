/*
 * Ties a coefficient calculation to its host and one processing format, and gives the component
 * typed access to coefficients and meters held by that host. No value is cached here: every read
 * and write goes straight through m_accessor, which initialize sets and finalize clears. Outside
 * that span writes fail and reads give zero. The component's own work happens in the hooks that
 * initialize, changeFsHz and finalize call.
 */
#include "kestrel_CalcCoefFunctionBase.h"

namespace KESTREL {

uint32 CalcCoefFunctionBase::initialize(IManagerAccessor_V1& accessor, uint32 uniqID, uint32 numX,
                                        uint32 numY, uint32 dspType, uint32 sampleType,
                                        uint32 numSamplePerFrame, uint32 fsHz) {
    // The check comes before the first assignment, so a refused call leaves an earlier binding as
    // it was.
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
    // Called last, so the hook can read the getters and already write initial coefficients. If it
    // fails, its result is returned and the binding remains until finalize.
    return onInitialize();
}

uint32 CalcCoefFunctionBase::finalize() {
    // The accessor is still set here, so the hook can make last calls to the host. Its result is
    // kept in rc because the clearing below happens either way.
    uint32 const rc = onFinalize();
    m_accessor = nullptr;
    m_uniqID = m_numX = m_numY = m_dspType = m_sampleType = m_numSamplePerFrame = m_fsHz = 0;
    return rc;
}

uint32 CalcCoefFunctionBase::changeFsHz(uint32 fsHz) {
    if (fsHz == 0) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    // Stored ahead of the hook so that coefficients recalculated there use the new rate. A failing
    // hook does not bring the old rate back.
    m_fsHz = fsHz;
    return onChangeFsHz(fsHz);
}

// The index and the x, y, z position are passed on unchecked in all setters and getters; any
// limits are the host's to apply.
uint32 CalcCoefFunctionBase::setCoefUInt8(uint32 index, uint32 x, uint32 y, uint32 z, uint8 value) const {
    return m_accessor ? m_accessor->setCoefUInt8(index, x, y, z, value) : HLIB_E_FAIL;
}

uint32 CalcCoefFunctionBase::setCoefSInt8(uint32 index, uint32 x, uint32 y, uint32 z, int8 value) const {
    return m_accessor ? m_accessor->setCoefSInt8(index, x, y, z, value) : HLIB_E_FAIL;
}

uint32 CalcCoefFunctionBase::setCoefUInt32(uint32 index, uint32 x, uint32 y, uint32 z, uint32 value) const {
    return m_accessor ? m_accessor->setCoefUInt32(index, x, y, z, value) : HLIB_E_FAIL;
}

uint32 CalcCoefFunctionBase::setCoefSInt32(uint32 index, uint32 x, uint32 y, uint32 z, int32 value) const {
    return m_accessor ? m_accessor->setCoefSInt32(index, x, y, z, value) : HLIB_E_FAIL;
}

uint32 CalcCoefFunctionBase::setCoefFloat(uint32 index, uint32 x, uint32 y, uint32 z, float value) const {
    return m_accessor ? m_accessor->setCoefFloat(index, x, y, z, value) : HLIB_E_FAIL;
}

uint32 CalcCoefFunctionBase::setCoefDouble(uint32 index, uint32 x, uint32 y, uint32 z, double value) const {
    return m_accessor ? m_accessor->setCoefDouble(index, x, y, z, value) : HLIB_E_FAIL;
}

// The getters have no status, so a 0 can be a stored value or a missing accessor. A component that
// must tell these apart can test accessor() first.
uint8 CalcCoefFunctionBase::getCoefUInt8(uint32 index, uint32 x, uint32 y, uint32 z) const {
    return m_accessor ? m_accessor->getCoefUInt8(index, x, y, z) : 0;
}

int8 CalcCoefFunctionBase::getCoefSInt8(uint32 index, uint32 x, uint32 y, uint32 z) const {
    return m_accessor ? m_accessor->getCoefSInt8(index, x, y, z) : 0;
}

uint32 CalcCoefFunctionBase::getCoefUInt32(uint32 index, uint32 x, uint32 y, uint32 z) const {
    return m_accessor ? m_accessor->getCoefUInt32(index, x, y, z) : 0;
}

int32 CalcCoefFunctionBase::getCoefSInt32(uint32 index, uint32 x, uint32 y, uint32 z) const {
    return m_accessor ? m_accessor->getCoefSInt32(index, x, y, z) : 0;
}

float CalcCoefFunctionBase::getCoefFloat(uint32 index, uint32 x, uint32 y, uint32 z) const {
    return m_accessor ? m_accessor->getCoefFloat(index, x, y, z) : 0.0f;
}

double CalcCoefFunctionBase::getCoefDouble(uint32 index, uint32 x, uint32 y, uint32 z) const {
    return m_accessor ? m_accessor->getCoefDouble(index, x, y, z) : 0.0;
}

// Meters can only be read from here; there is no matching setter.
uint32 CalcCoefFunctionBase::getMeterUInt32(uint32 index, uint32 x, uint32 y, uint32 z) const {
    return m_accessor ? m_accessor->getMeterUInt32(index, x, y, z) : 0;
}

int32 CalcCoefFunctionBase::getMeterSInt32(uint32 index, uint32 x, uint32 y, uint32 z) const {
    return m_accessor ? m_accessor->getMeterSInt32(index, x, y, z) : 0;
}

float CalcCoefFunctionBase::getMeterFloat(uint32 index, uint32 x, uint32 y, uint32 z) const {
    return m_accessor ? m_accessor->getMeterFloat(index, x, y, z) : 0.0f;
}

} // namespace KESTREL
