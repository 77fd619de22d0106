/*
 * Keeps the ports in one flat array and hands news to their commands. setCommand stores the port's
 * information and the command's declared watch; onReceivedParameter later uses that stored watch
 * to skip commands the change does not concern. Single-port operations go through checkedPort,
 * while the hand-out loops walk the array directly, so it must not be resized during a call.
 */
#include "functrigger_OutputCommandList.h"

#include "functrigger_NullOutputCommand.h"
#include "functrigger_Types.h"
#include "hlib_cfg.h"

namespace FuncTrigger {

namespace {
constexpr const char* kSource = "lib/FuncTrigger/functrigger_OutputCommandList";
} // namespace

OutputCommandList::PortInfo::PortInfo() : command(&NullOutputCommand::singleton()), watching(false) {}

void OutputCommandList::PortInfo::clear() {
    info.clear();
    command = &NullOutputCommand::singleton();
    watching = false;
    watch = ParameterWatch();
}

OutputCommandList::OutputCommandList() : m_xCount(0), m_yCount(0) {}

uint32 OutputCommandList::initialize(uint32 xCount, uint32 yCount) {
    if (xCount == 0 || yCount == 0) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return FT_E_FAIL;
    }
    // Ports are kept by index, not by coordinates: index 2 is port (1, 0) when yCount is 2 but (0,
    // 2) when it is 3.
    m_ports.resize(static_cast<size_t>(xCount) * yCount);
    m_xCount = xCount;
    m_yCount = yCount;
    return HLIB_OK;
}

OutputCommandList::PortInfo* OutputCommandList::checkedPort(uint32 x, uint32 y, unsigned int line) const {
    // Both coordinates need their own test: with a yCount of 4, (0, 4) would give index 4, which
    // is port (1, 0). The line passed in makes the debug break name the calling method.
    if (x >= m_xCount || y >= m_yCount) {
        (void)hlib_cfg_dbgbrk(kSource, line);
        return nullptr;
    }
    return &m_ports[getPortIndex(x, y)];
}

uint32 OutputCommandList::setCommand(const OutPortInfo& info, IOutputCommand& command) {
    PortInfo* port = checkedPort(info.portX, info.portY, __LINE__);
    if (port == nullptr)
        return FT_E_FAIL;
    port->info = info;
    port->command = &command;
    // The watch is copied once, here; a command whose watch changes later must be set again.
    const IParameterWatcher* watcher = dynamic_cast<const IParameterWatcher*>(&command);
    port->watching = watcher != nullptr;
    port->watch = watcher != nullptr ? watcher->watchedParameter() : ParameterWatch();
    // Comes last because the command may act at once and is given the information stored above.
    if (info.isStateOutput())
        (void)command.reevaluate(port->info);
    return HLIB_OK;
}

IOutputCommand* OutputCommandList::getCommand(uint32 x, uint32 y) const {
    const PortInfo* port = checkedPort(x, y, __LINE__);
    return port == nullptr ? nullptr : port->command;
}

const OutPortInfo* OutputCommandList::portInfo(uint32 x, uint32 y) const {
    const PortInfo* port = checkedPort(x, y, __LINE__);
    // Points into m_ports, so it must not be held across initialize.
    return port == nullptr ? nullptr : &port->info;
}

uint32 OutputCommandList::clearCommand(uint32 x, uint32 y) {
    PortInfo* port = checkedPort(x, y, __LINE__);
    if (port == nullptr)
        return FT_E_FAIL;
    port->clear();
    return HLIB_OK;
}

uint32 OutputCommandList::reevaluate(uint32 x, uint32 y) {
    PortInfo* port = checkedPort(x, y, __LINE__);
    if (port == nullptr)
        return FT_E_FAIL;
    // An empty port has output type 0 and so gives 0 without a call to the null command.
    return port->info.isStateOutput() ? port->command->reevaluate(port->info) : HLIB_OK;
}

uint32 OutputCommandList::onReceivedParameter(PDB::IParameterDB& db, uint32 componentIndex,
                                              uint32 parameterIndex, uint32 x, uint32 y) {
    const uint32 instance = db.instanceId();
    for (PortInfo& port : m_ports) {
        if (port.watching && !port.watch.matches(instance, componentIndex, parameterIndex, x, y))
            continue;
        (void)port.command->onReceivedParameter(port.info, db, componentIndex, parameterIndex, x, y);
    }
    return HLIB_OK;
}

uint32 OutputCommandList::onReceivedEvent(const char* name, const HVariant& value) {
    if (name == nullptr)
        return FT_E_FAIL;
    for (PortInfo& port : m_ports)
        (void)port.command->onReceivedEvent(port.info, name, value);
    return HLIB_OK;
}

} // namespace FuncTrigger
