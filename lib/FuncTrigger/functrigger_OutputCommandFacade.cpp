/*
 * Turns setup parameters into live commands and keeps the two in step. initialize binds the setup
 * area, sizes the port list from the function parameter's dimensions and runs refreshSetupCache
 * over the grid. That method empties a port, reads its output type, function name and direction,
 * gets a command from the factory and places it in the list. Later changes and events pass on to
 * the list. Factories have to be registered before initialize, because a port built without its
 * factory holds the null command until it is refreshed.
 */
#include "functrigger_OutputCommandFacade.h"

#include "functrigger_NullOutputCommand.h"
#include "functrigger_PortGrid.h"
#include "pdb_ParameterInfo.h"

namespace FuncTrigger {

namespace {

constexpr const char* kSource = "lib/FuncTrigger/functrigger_OutputCommandFacade";

// These values index kSubNames, so both must keep the same order.
enum : uint32 { SUB_FUNCTION = 0, SUB_OUTPUT_TYPE = 1, SUB_DIRECTION = 2 };
constexpr const char* kSubNames[SetupArea::kSubCount] = {"Function", "OutputType", "Direction"};

// "/OutputType" 0 to 3 give output types 1 to 4.
constexpr uint32 kOutputTypeCount = 4;

} // namespace

OutputCommandFacade::OutputCommandFacade()
    : m_area(kSubNames, SUB_FUNCTION), m_attribute(0), m_listener(nullptr) {}

OutputCommandFacade::~OutputCommandFacade() {
    (void)clear();
    m_factories.clear();
}

uint32 OutputCommandFacade::initialize(const char* databaseName, const PDB::UniqId& component,
                                       const char* baseAddress, IOutputCommandEventListener* listener,
                                       uint8 attribute) {
    m_listener = listener;
    if (databaseName == nullptr || baseAddress == nullptr) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return FT_E_FAIL;
    }
    (void)clear();
    // The ports were emptied just above, while the old grid still applied; otherwise the resize
    // below could drop a port whose command had not been deleted.
    if (HLIB_FAILED(m_area.bind(databaseName, component, baseAddress))) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return FT_E_FAIL;
    }
    m_attribute = attribute;
    const PDB::ParameterInfo& function = m_area.database(SUB_FUNCTION).paramInfo(m_area.functionAddress());
    if (function.xSize() == 0 || function.ySize() == 0) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return FT_E_FAIL;
    }
    if (HLIB_FAILED(m_list.initialize(function.xSize(), function.ySize())))
        return FT_E_FAIL;
    (void)refreshAllSetupCache();
    return HLIB_OK;
}

uint32 OutputCommandFacade::onFoundChangedParameter(PDB::IParameterDB& db, uint32 componentIndex,
                                                    uint32 parameterIndex, uint32 x, uint32 y) {
    if (m_area.isSetupChange(db, componentIndex, parameterIndex))
        (void)refreshSetupCache(x, y);
    // Runs after the rebuild, so a port's new command also hears the change that caused it; a
    // failed rebuild does not stop the hand-out.
    return m_list.onReceivedParameter(db, componentIndex, parameterIndex, x, y);
}

uint32 OutputCommandFacade::onReceivedEvent(const char* name, const HVariant& value) {
    return m_list.onReceivedEvent(name, value);
}

uint32 OutputCommandFacade::refreshSetupCache(uint32 x, uint32 y) {
    if (!isPortInGrid(m_list, x, y)) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return FT_E_FAIL;
    }
    // Emptied before anything is read, so the early returns below leave the null command and not
    // one built from the old setup.
    deletePortCommand(m_list, NullOutputCommand::singleton(), x, y);
    const PDB::AddressId& outputType = m_area.address(SUB_OUTPUT_TYPE);
    if (!outputType.isCached()) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return FT_E_FAIL;
    }
    const uint32 t = m_area.database(SUB_OUTPUT_TYPE).getUInt32(outputType, x, y, nullptr, 0, nullptr);
    if (t >= kOutputTypeCount) {
        (void)hlib_cfg_devicelog_head(kSource, __LINE__);
        (void)hlib_cfg_devicelog_msg("[E] OutputCommandFacade::refreshSetupCache - Unknown output type.\n");
        return FT_E_FAIL;
    }
    HVariant name;
    if (!m_area.readFunction(x, y, name)) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return FT_E_FAIL;
    }
    const PDB::AddressId& direction = m_area.address(SUB_DIRECTION);
    const bool reversed = m_area.database(SUB_DIRECTION).getUInt32(direction, x, y, nullptr, 0, nullptr) != 0;
    // A stored 0 becomes type 1, because 0 marks an empty port; a stored 2 becomes 3, an event
    // output, which setCommand does not re-send.
    const OutPortInfo info(x, y, t + 1, reversed);
    IOutputCommand* command = makePortCommand(m_factories, NullOutputCommand::singleton(), m_area,
                                              name.toString(), x, y, m_listener);
    // A name without a factory arrives here as the null command, which the list accepts, so the
    // result is still 0.
    return keepOrDropPortCommand(m_list.setCommand(info, *command), m_list, NullOutputCommand::singleton(),
                                 command, x, y);
}

uint32 OutputCommandFacade::refreshAllSetupCache() {
    forEachPort(m_list, [this](uint32 x, uint32 y) { (void)refreshSetupCache(x, y); });
    return HLIB_OK;
}

uint32 OutputCommandFacade::clearSetupCache(uint32 x, uint32 y) {
    if (isPortInGrid(m_list, x, y)) {
        deletePortCommand(m_list, NullOutputCommand::singleton(), x, y);
    } else {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
    }
    return HLIB_OK;
}

uint32 OutputCommandFacade::clear() {
    // The list starts with a 0 × 0 grid, so a clear before the first initialize visits nothing; a
    // repeated clear finds only null commands.
    forEachPort(m_list, [this](uint32 x, uint32 y) {
        deletePortCommand(m_list, NullOutputCommand::singleton(), x, y);
    });
    return HLIB_OK;
}

} // namespace FuncTrigger
