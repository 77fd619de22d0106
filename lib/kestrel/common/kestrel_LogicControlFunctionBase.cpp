/*
 * Gives a logic component guarded access to its host. initialize stores the accessor with the
 * instance's uniqID and size and then runs the component's onInitialize; finalize runs onFinalize
 * and then clears all four. In between, the helpers forward arguments and results unchanged to the
 * accessor. While m_accessor is null they answer with a fallback instead: HLIB_E_FAIL, or a fixed
 * reading for the meters. Just the address is kept and nothing here deletes the object, so it must
 * outlive the span from initialize to the end of finalize.
 */
#include "kestrel_LogicControlFunctionBase.h"

namespace KESTREL {

namespace {

// Stands in for the accessor in both value getters. Setting all four outputs keeps a caller that
// ignores the result from reading leftovers, and returning the failure code lets the getters pass
// it straight on.
uint32 noLogicValue(unsigned int& type, VariantType& value, unsigned int& normValue, unsigned char& dirty) {
    type = 0;
    (void)value.invalid();
    normValue = 0;
    dirty = 0;
    return HLIB_E_FAIL;
}

} // namespace

uint32 LogicControlFunctionBase::initialize(ILogicComponentAccessor_V1& accessor, uint32 uniqID, uint32 numX,
                                            uint32 numY) {
    // All members are set before the hook runs, so onInitialize can already use the helpers and
    // the instance's size.
    m_accessor = &accessor;
    m_uniqID = uniqID;
    m_numX = numX;
    m_numY = numY;
    // A failure is passed on but nothing is rolled back: the accessor stays in place until
    // finalize clears it.
    return onInitialize();
}

uint32 LogicControlFunctionBase::finalize() {
    // The hook goes first because it may still need the accessor. Its result is held in rc, and
    // the members are cleared whether it succeeded or not.
    uint32 const rc = onFinalize();
    m_accessor = nullptr;
    m_uniqID = 0;
    m_numX = 0;
    m_numY = 0;
    return rc;
}

uint8 LogicControlFunctionBase::getLevelMeter(uint32 index, uint32 x, uint32 y, uint32 z) const {
    // A meter read has no room for an error code, so 0 can be a real reading as well as a missing
    // accessor.
    return m_accessor ? m_accessor->getLevelMeter(index, x, y, z) : 0;
}

int16 LogicControlFunctionBase::getLevel100Meter(uint32 index, uint32 x, uint32 y, uint32 z) const {
    return m_accessor ? m_accessor->getLevel100Meter(index, x, y, z) : 0;
}

uint8 LogicControlFunctionBase::getHoldLevelMeter(uint32 index, uint32 x, uint32 y, uint32 z) const {
    return m_accessor ? m_accessor->getHoldLevelMeter(index, x, y, z) : 0;
}

uint8 LogicControlFunctionBase::getGRMeter(uint32 index, uint32 x, uint32 y, uint32 z) const {
    // The fallback is 254, not the 0 of the other three meters, so a test for 0 does not reveal a
    // missing accessor here.
    return m_accessor ? m_accessor->getGRMeter(index, x, y, z) : 254;
}

uint32 LogicControlFunctionBase::getLogicInValue(unsigned int port, unsigned int& type, VariantType& value,
                                                 unsigned int& normValue, unsigned char& dirty) const {
    if (!m_accessor)
        return noLogicValue(type, value, normValue, dirty);
    return m_accessor->getLogicInValue(port, type, value, normValue, dirty);
}

uint32 LogicControlFunctionBase::getLogicOutValue(unsigned int port, unsigned int& type, VariantType& value,
                                                  unsigned int& normValue, unsigned char& dirty) const {
    if (!m_accessor)
        return noLogicValue(type, value, normValue, dirty);
    return m_accessor->getLogicOutValue(port, type, value, normValue, dirty);
}

// This and the other setters can be const because the pointer is what the object holds; the
// accessor behind it is not const, so its non-const operations remain callable.
uint32 LogicControlFunctionBase::setLogicOutNormValue(unsigned int port, unsigned int value) const {
    return m_accessor ? m_accessor->setLogicOutNormValue(port, value) : HLIB_E_FAIL;
}

uint32 LogicControlFunctionBase::setLogicOutUInt(unsigned int port, unsigned int value) const {
    return m_accessor ? m_accessor->setLogicOutUInt(port, value) : HLIB_E_FAIL;
}

uint32 LogicControlFunctionBase::setLogicOutSInt(unsigned int port, int value) const {
    return m_accessor ? m_accessor->setLogicOutSInt(port, value) : HLIB_E_FAIL;
}

uint32 LogicControlFunctionBase::setLogicOutFloat(unsigned int port, float value) const {
    return m_accessor ? m_accessor->setLogicOutFloat(port, value) : HLIB_E_FAIL;
}

uint32 LogicControlFunctionBase::setLogicOutString(unsigned int port, const char* text) const {
    return m_accessor ? m_accessor->setLogicOutString(port, text) : HLIB_E_FAIL;
}

uint32 LogicControlFunctionBase::setLogicOutEvent(unsigned int port) const {
    return m_accessor ? m_accessor->setLogicOutEvent(port) : HLIB_E_FAIL;
}

uint32 LogicControlFunctionBase::triggerLogic() const {
    return m_accessor ? m_accessor->triggerLogic() : HLIB_E_FAIL;
}

uint32 LogicControlFunctionBase::changeLogicInPortInfo(unsigned int port, const char* name,
                                                       VariantType const& min, VariantType const& max,
                                                       unsigned int resolution) const {
    return m_accessor ? m_accessor->changeLogicInPortInfo(port, name, min, max, resolution) : HLIB_E_FAIL;
}

uint32 LogicControlFunctionBase::changeLogicOutPortInfo(unsigned int port, const char* name,
                                                        VariantType const& min, VariantType const& max,
                                                        unsigned int resolution) const {
    return m_accessor ? m_accessor->changeLogicOutPortInfo(port, name, min, max, resolution) : HLIB_E_FAIL;
}

uint32 LogicControlFunctionBase::getPrevLogicOutPortInfo(unsigned int inPort, unsigned int& type,
                                                         VariantType& min, VariantType& max,
                                                         unsigned int& resolution) const {
    // Without an accessor type, min, max and resolution keep what the caller had in them, unlike
    // the outputs of getLogicInValue; check the result before using them.
    return m_accessor ? m_accessor->getPrevLogicOutPortInfo(inPort, type, min, max, resolution) : HLIB_E_FAIL;
}

uint32 LogicControlFunctionBase::receivePrevLogicData(unsigned int inPort) const {
    return m_accessor ? m_accessor->receivePrevLogicData(inPort) : HLIB_E_FAIL;
}

uint32 LogicControlFunctionBase::getLocalDateTime(unsigned int* year, unsigned int* month, unsigned int* day,
                                                  unsigned int* weekday, unsigned int* hour,
                                                  unsigned int* minute, unsigned int* second) const {
    // The pointers are handed on as given, and nothing is written through them when there is no
    // accessor.
    return m_accessor ? m_accessor->getLocalDateTime(year, month, day, weekday, hour, minute, second)
                      : HLIB_E_FAIL;
}

} // namespace KESTREL
