/*
 * Builds and rebuilds the commands of an input source from its setup parameters. initialize binds
 * the setup area, sizes the grid and refreshes each port; a refresh reads the port's input type
 * and function name, has the named factory make the command and hands it to m_list. Later changes
 * come in through onFoundChangedParameter, which repeats the refresh for one port or recomputes
 * the lock. Factories have to be added before initialize, as a port is not refreshed again just
 * because its factory appears later.
 */
#include "functrigger_InputCommandFacade.h"

#include "functrigger_NullInputCommand.h"
#include "functrigger_PortGrid.h"
#include "pdb_ParameterInfo.h"

namespace FuncTrigger {

namespace {

constexpr const char* kSource = "lib/FuncTrigger/functrigger_InputCommandFacade";

enum : uint32 { SUB_LOCKED = 0, SUB_FUNCTION = 1, SUB_INPUT_TYPE = 2 };
// The order must follow the SUB_ values, which index both these names and the addresses bound from
// them.
constexpr const char* kSubNames[SetupArea::kSubCount] = {"Locked", "Function", "InputType"};

// "/InputType" 0 to 5 give modes 1 to 6.
constexpr uint32 kInputTypeCount = 6;

} // namespace

InputCommandFacade::InputCommandFacade()
    : m_area(kSubNames, SUB_FUNCTION), m_attribute(0), m_defaultMode(TRIGGER_MODE_NONE) {}

InputCommandFacade::~InputCommandFacade() {
    (void)clear();
    m_factories.clear();
}

uint32 InputCommandFacade::initialize(const char* databaseName, const PDB::UniqId& component,
                                      const char* baseAddress, uint8 attribute, TriggerMode defaultMode) {
    if (databaseName == nullptr || baseAddress == nullptr) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return FT_E_FAIL;
    }
    (void)clear();
    if (HLIB_FAILED(m_area.bind(databaseName, component, baseAddress)))
        return FT_E_FAIL;
    m_attribute = attribute;
    m_defaultMode = defaultMode;
    // The function array sets the grid: 8 by 2 elements make 16 ports, each reading its setup at
    // its own x and y.
    const PDB::ParameterInfo& function = m_area.database(SUB_FUNCTION).paramInfo(m_area.functionAddress());
    const uint32 xCount = function.xSize();
    const uint32 yCount = function.ySize();
    if (xCount == 0 || yCount == 0) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return FT_E_FAIL;
    }
    if (HLIB_FAILED(m_list.initialize(xCount, yCount, checkLockFlag())))
        return FT_E_FAIL;
    (void)refreshAllSetupCache();
    return HLIB_OK;
}

// One set element locks the whole source. Without a resolved lock address the source counts as
// unlocked.
bool InputCommandFacade::checkLockFlag() const {
    const PDB::AddressId& locked = m_area.address(SUB_LOCKED);
    if (!locked.isCached())
        return false;
    PDB::IParameterDB& db = m_area.database(SUB_LOCKED);
    const PDB::ParameterInfo& info = db.paramInfo(locked);
    for (uint32 x = 0; x < info.xSize(); ++x) {
        for (uint32 y = 0; y < info.ySize(); ++y) {
            if (db.getBool(locked, x, y, nullptr, 0, nullptr))
                return true;
        }
    }
    return false;
}

uint32 InputCommandFacade::onFoundChangedParameter(PDB::IParameterDB& db, uint32 componentIndex,
                                                   uint32 parameterIndex, uint32 x, uint32 y) {
    // The flag is recomputed from all elements rather than taken from the changed one: clearing
    // one element must not unlock while another is still set.
    if (m_area.isParameter(SUB_LOCKED, db, componentIndex, parameterIndex)) {
        (void)m_list.setLockFlag(checkLockFlag());
    }
    if (m_area.isSetupChange(db, componentIndex, parameterIndex))
        (void)refreshSetupCache(x, y);
    return HLIB_OK;
}

uint32 InputCommandFacade::refreshSetupCache(uint32 x, uint32 y) {
    if (!isPortInGrid(m_list, x, y)) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return FT_E_FAIL;
    }
    // The old command goes first, so every failure below leaves the port empty instead of running
    // a command for outdated setup.
    deletePortCommand(m_list, NullInputCommand::singleton(), x, y);
    TriggerMode mode = m_defaultMode;
    const PDB::AddressId& inputType = m_area.address(SUB_INPUT_TYPE);
    if (inputType.isCached()) {
        const uint32 t = m_area.database(SUB_INPUT_TYPE).getUInt32(inputType, x, y, nullptr, 0, nullptr);
        if (t >= kInputTypeCount) {
            (void)hlib_cfg_devicelog_head(kSource, __LINE__);
            (void)hlib_cfg_devicelog_msg("[E] InputCommandFacade::refreshSetupCache - Unknown input type.\n");
            return FT_E_FAIL;
        }
        // A stored 2 becomes mode 3; without an input type parameter the default mode stays.
        mode = static_cast<TriggerMode>(t + 1);
    }
    HVariant name;
    if (!m_area.readFunction(x, y, name)) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return FT_E_FAIL;
    }
    IInputCommand* command = makePortCommand(m_factories, NullInputCommand::singleton(), m_area,
                                             name.toString(), x, y, m_attribute);
    // setCommand runs first, as an argument. A refused command sits in no port, so its result goes
    // along with the pointer to settle what becomes of it.
    return keepOrDropPortCommand(m_list.setCommand(x, y, mode, *command), m_list,
                                 NullInputCommand::singleton(), command, x, y);
}

uint32 InputCommandFacade::refreshAllSetupCache() {
    forEachPort(m_list, [this](uint32 x, uint32 y) { (void)refreshSetupCache(x, y); });
    return HLIB_OK;
}

uint32 InputCommandFacade::clearSetupCache(uint32 x, uint32 y) {
    if (isPortInGrid(m_list, x, y)) {
        deletePortCommand(m_list, NullInputCommand::singleton(), x, y);
    } else {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
    }
    return HLIB_OK;
}

uint32 InputCommandFacade::clear() {
    // Empty ports share the one NullInputCommand, which is therefore passed beside the port to be
    // emptied.
    forEachPort(m_list, [this](uint32 x, uint32 y) {
        deletePortCommand(m_list, NullInputCommand::singleton(), x, y);
    });
    return HLIB_OK;
}

} // namespace FuncTrigger
