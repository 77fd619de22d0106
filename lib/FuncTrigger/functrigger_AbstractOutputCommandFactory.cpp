/*
 * Splits the making of an output command in two: createInstance first binds the port, then calls
 * the concrete factory's createInstanceImpl, which can fetch the port's setup through getValue and
 * getAddressId. Both readers go through m_port, so they depend on a successful bind before them.
 */
#include "functrigger_AbstractOutputCommandFactory.h"

#include "hlib_cfg.h"

namespace FuncTrigger {

namespace {
constexpr const char* kSource = "lib/FuncTrigger/functrigger_AbstractOutputCommandFactory";
} // namespace

AbstractOutputCommandFactory::AbstractOutputCommandFactory(const char* const* names, uint32 count)
    : m_port(names, count) {}

IOutputCommand* AbstractOutputCommandFactory::createInstance(uint32 instanceId, const PDB::UniqId& component,
                                                             const char* baseAddress, uint32 portX,
                                                             uint32 portY,
                                                             IOutputCommandEventListener* listener) {
    if (!m_port.bind(instanceId, component, baseAddress, portX, portY)) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return nullptr;
    }
    // Passed on unchecked: a null from the concrete factory reaches the caller without a debug
    // break here.
    return createInstanceImpl(portX, portY, listener);
}

HVariant AbstractOutputCommandFactory::getValue(uint32 i) const {
    HVariant value;
    if (!m_port.read(i, value))
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
    return value;
}

PDB::AddressId AbstractOutputCommandFactory::getAddressId(uint32 i) const {
    PDB::AddressId id;
    if (!m_port.addressId(i, id))
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
    return id;
}

} // namespace FuncTrigger
