/*
 * Turns the inputs of a grid of ports into calls on their commands. Each of the three setters
 * stores its input in the port, checks the lock, and lets the port's mode decide whether the
 * command is told and in what form. Because inputs are stored even while locked, reevaluate can
 * replay them after an unlock or to a new command. initialize has to come first: until then the
 * grid is 0 by 0 and every port is refused. Setting and clearing only swap pointers, so whoever
 * made a command must also delete it.
 */
#include "functrigger_InputCommandList.h"

#include "functrigger_NullInputCommand.h"
#include "hlib_cfg.h"

namespace FuncTrigger {

namespace {

constexpr const char* kSource = "lib/FuncTrigger/functrigger_InputCommandList";

void debugBreak(unsigned int line) {
    (void)hlib_cfg_dbgbrk(kSource, line);
}

// These modes follow a present state, so their input can be replayed. The others answer to single
// happenings, and a replay would fire an event that did not occur.
bool isLevelMode(TriggerMode mode) {
    return mode == TRIGGER_MODE_LEVEL || mode == TRIGGER_MODE_INVERTED_LEVEL ||
           mode == TRIGGER_MODE_CONTINUOUS || mode == TRIGGER_MODE_INVERTED_CONTINUOUS;
}

// A command only ever sits in a port whose type it accepted; a refusal here means the command
// changed its mind, which is reported and obeyed.
bool accepts(const IInputCommand& command, TriggerType type, unsigned int line) {
    if (command.acceptTriggerType(type))
        return true;
    debugBreak(line);
    return false;
}

} // namespace

// The range starts at 2, the smallest calcBasisPoint takes, so the first absolute input compares
// against 0 points without a debug break.
InputCommandList::PortInfo::PortInfo()
    : mode(TRIGGER_MODE_NONE), command(&NullInputCommand::singleton()), lastKind(INPUT_NONE),
      lastTwoState(false), lastStep(0), lastAbsoluteValue(0), lastAbsoluteRange(2) {}

// The last input is kept on purpose: setCommand replays it to the next command put in this port.
void InputCommandList::PortInfo::clear() {
    mode = TRIGGER_MODE_NONE;
    command = &NullInputCommand::singleton();
}

InputCommandList::InputCommandList() : m_xCount(0), m_yCount(0), m_locked(false) {}

uint32 InputCommandList::initialize(uint32 xCount, uint32 yCount, bool locked) {
    if (xCount == 0 || yCount == 0) {
        debugBreak(__LINE__);
        return FT_E_FAIL;
    }
    // Existing entries keep their commands and inputs, so the owner must take out the commands of
    // an earlier grid before calling this again.
    m_ports.resize(static_cast<size_t>(xCount) * yCount);
    m_xCount = xCount;
    m_yCount = yCount;
    m_locked = locked;
    return HLIB_OK;
}

InputCommandList::PortInfo* InputCommandList::checkedPort(uint32 x, uint32 y, unsigned int line) {
    // Shares the bounds check of the const overload; the cast is sound because this list is not
    // const here. The line passed in makes the debug break point at the caller.
    return const_cast<PortInfo*>(static_cast<const InputCommandList*>(this)->checkedPort(x, y, line));
}

const InputCommandList::PortInfo* InputCommandList::checkedPort(uint32 x, uint32 y, unsigned int line) const {
    if (x >= m_xCount || y >= m_yCount) {
        debugBreak(line);
        return nullptr;
    }
    return &m_ports[getPortIndex(x, y)];
}

const InputCommandList::PortInfo* InputCommandList::portInfo(uint32 x, uint32 y) const {
    return checkedPort(x, y, __LINE__);
}

uint32 InputCommandList::setCommand(uint32 x, uint32 y, TriggerMode mode, IInputCommand& command) {
    PortInfo* port = checkedPort(x, y, __LINE__);
    if (port == nullptr)
        return FT_E_FAIL;
    const TriggerType type = triggerTypeOf(mode);
    if (type == TRIGGER_TYPE_NONE)
        debugBreak(__LINE__);
    // On refusal the port is left unchanged and the caller still has the command to dispose of.
    if (!command.acceptTriggerType(type))
        return FT_E_FAIL;
    // Mode and command are both stored before reevaluate, which reads them to bring the new
    // command up to the present input.
    port->mode = mode;
    port->command = &command;
    (void)reevaluate(x, y);
    return HLIB_OK;
}

IInputCommand* InputCommandList::getCommand(uint32 x, uint32 y) const {
    const PortInfo* port = checkedPort(x, y, __LINE__);
    return port == nullptr ? nullptr : port->command;
}

uint32 InputCommandList::clearCommand(uint32 x, uint32 y) {
    PortInfo* port = checkedPort(x, y, __LINE__);
    if (port == nullptr)
        return FT_E_FAIL;
    port->clear();
    return HLIB_OK;
}

uint32 InputCommandList::setLockFlag(bool locked) {
    if (locked == m_locked)
        return HLIB_OK;
    m_locked = locked;
    // Locking sends nothing. Unlocking replays the inputs stored meanwhile, so level and
    // continuous ports catch up with what they missed.
    if (!locked)
        (void)reevaluate();
    return HLIB_OK;
}

uint32 InputCommandList::reevaluate(uint32 x, uint32 y) {
    PortInfo* port = checkedPort(x, y, __LINE__);
    if (port == nullptr)
        return FT_E_FAIL;
    if (!isLevelMode(port->mode))
        return HLIB_OK;
    // The last argument forces the call: it passes the lock and is sent even though the value
    // equals the stored one.
    switch (port->lastKind) {
    case INPUT_ABSOLUTE:
        return setAbsoluteValue(x, y, port->lastAbsoluteValue, port->lastAbsoluteRange, true);
    case INPUT_RELATIVE:
        return setRelativeValue(x, y, port->lastStep, true);
    case INPUT_TWO_STATE:
        return setTwoStateValue(x, y, port->lastTwoState, true);
    default:
        return HLIB_OK;
    }
}

uint32 InputCommandList::reevaluate() {
    for (uint32 x = 0; x < m_xCount; ++x) {
        for (uint32 y = 0; y < m_yCount; ++y)
            (void)reevaluate(x, y);
    }
    return HLIB_OK;
}

bool InputCommandList::shouldRunTrigger(const PortInfo& port, bool force) const {
    return force || !m_locked || port.command->isActiveOnLock();
}

void InputCommandList::runTwoState(PortInfo& port, bool value, bool previous, bool first) {
    IInputCommand& command = *port.command;
    const bool changed = value != previous;
    switch (port.mode) {
    case TRIGGER_MODE_LEVEL:
    case TRIGGER_MODE_INVERTED_LEVEL:
    case TRIGGER_MODE_CONTINUOUS:
    case TRIGGER_MODE_INVERTED_CONTINUOUS: {
        // A repeated state is not sent again, unless it is the first input or a forced replay.
        if (!changed && !first)
            return;
        if (!accepts(command, TRIGGER_TYPE_ACTIVE_STATE, __LINE__))
            return;
        const bool inverted =
            port.mode == TRIGGER_MODE_INVERTED_LEVEL || port.mode == TRIGGER_MODE_INVERTED_CONTINUOUS;
        (void)command.onTriggerActiveState(inverted ? !value : value);
        return;
    }
    case TRIGGER_MODE_ACTIVE_EDGE:
    case TRIGGER_MODE_INACTIVE_EDGE:
        // An edge needs an earlier state to differ from, which a first report lacks.
        if (!changed || first)
            return;
        if (value != (port.mode == TRIGGER_MODE_ACTIVE_EDGE))
            return;
        if (!accepts(command, TRIGGER_TYPE_EVENT, __LINE__))
            return;
        (void)command.onTriggerEvent(0);
        return;
    // Unlike the edge modes, this one also fires when the value repeats.
    case TRIGGER_MODE_EVERY_REPORT:
        if (first)
            return;
        if (!accepts(command, TRIGGER_TYPE_EVENT, __LINE__))
            return;
        (void)command.onTriggerEvent(value ? 1 : 0);
        return;
    default:
        debugBreak(__LINE__);
        return;
    }
}

uint32 InputCommandList::setTwoStateValue(uint32 x, uint32 y, bool value, bool force) {
    PortInfo* port = checkedPort(x, y, __LINE__);
    if (port == nullptr)
        return FT_E_FAIL;
    const bool first = port->lastKind == INPUT_NONE || force;
    const bool previous = port->lastTwoState;
    // Stored before the lock check, so an edge under lock is used up: if true arrives while
    // locked, another true after unlocking is no change and fires nothing.
    port->lastKind = INPUT_TWO_STATE;
    port->lastTwoState = value;
    if (!shouldRunTrigger(*port, first))
        return HLIB_OK;
    runTwoState(*port, value, previous, first);
    return HLIB_OK;
}

uint32 InputCommandList::setRelativeValue(uint32 x, uint32 y, int step, bool force) {
    PortInfo* port = checkedPort(x, y, __LINE__);
    if (port == nullptr)
        return FT_E_FAIL;
    const bool first = port->lastKind == INPUT_NONE || force;
    port->lastKind = INPUT_RELATIVE;
    port->lastStep = step;
    if (!shouldRunTrigger(*port, first))
        return HLIB_OK;
    // A step has no level or edge, so only this mode can use it. Equal steps are not filtered, as
    // each is a movement of its own; -3 reaches the command as -3.
    if (port->mode != TRIGGER_MODE_EVERY_REPORT) {
        debugBreak(__LINE__);
        return HLIB_OK;
    }
    if (accepts(*port->command, TRIGGER_TYPE_EVENT, __LINE__))
        (void)port->command->onTriggerEvent(step);
    return HLIB_OK;
}

uint32 InputCommandList::setAbsoluteValue(uint32 x, uint32 y, uint32 value, uint32 range, bool force) {
    PortInfo* port = checkedPort(x, y, __LINE__);
    if (port == nullptr)
        return FT_E_FAIL;
    if (range <= 1) {
        debugBreak(__LINE__);
        return FT_E_FAIL;
    }
    const uint32 now = calcBasisPoint(value, range);
    // Worked out before the fields below are overwritten. Comparing points instead of raw values
    // also holds across a change of range: 1 of 2 and 127 of 128 are both 10,000.
    const uint32 before = calcBasisPoint(port->lastAbsoluteValue, port->lastAbsoluteRange);
    const bool first = port->lastKind == INPUT_NONE || force;
    port->lastKind = INPUT_ABSOLUTE;
    port->lastAbsoluteValue = value;
    port->lastAbsoluteRange = range;
    if (!shouldRunTrigger(*port, first))
        return HLIB_OK;
    switch (port->mode) {
    case TRIGGER_MODE_LEVEL:
    case TRIGGER_MODE_INVERTED_LEVEL:
    case TRIGGER_MODE_ACTIVE_EDGE:
    case TRIGGER_MODE_INACTIVE_EDGE:
        // Handled as a two-state report; the port goes on remembering the absolute input.
        port->lastTwoState = now >= kBasisPointSwitch;
        // Movement that stays on one side of the switch point is no change, so only crossing it
        // reaches a level or edge command.
        runTwoState(*port, now >= kBasisPointSwitch, before >= kBasisPointSwitch, first);
        return HLIB_OK;
    case TRIGGER_MODE_CONTINUOUS:
    case TRIGGER_MODE_INVERTED_CONTINUOUS:
        if (now == before && !first)
            return HLIB_OK;
        if (!accepts(*port->command, TRIGGER_TYPE_CONTINUOUS_VALUE, __LINE__))
            return FT_E_FAIL;
        // For 64 in a range of 128, now is 5,039 and the inverted mode sends 4,961.
        return port->command->onTriggerContinuousValue(
            port->mode == TRIGGER_MODE_CONTINUOUS ? now : kBasisPointFull - now);
    case TRIGGER_MODE_NONE:
    case TRIGGER_MODE_EVERY_REPORT:
        return HLIB_OK;
    default:
        debugBreak(__LINE__);
        return FT_E_FAIL;
    }
}

// Divides by range - 1 so that the highest value gives the full 10,000. With range 128, 127 gives
// 10,000, 64 gives 5,039 after rounding down, and 200 would give 15,748 but is capped at 10,000.
uint32 InputCommandList::calcBasisPoint(uint32 value, uint32 range) const {
    if (range <= 1) {
        debugBreak(__LINE__);
        return 0;
    }
    // In 64 bits and capped: a value at or beyond its range must not wrap or overshoot, or the
    // inverted continuous value 10,000 − v would wrap in turn.
    const uint64 points = static_cast<uint64>(value) * kBasisPointFull / (static_cast<uint64>(range) - 1);
    return points > kBasisPointFull ? kBasisPointFull : static_cast<uint32>(points);
}

uint32 InputCommandList::toIndicator(uint32 x, uint32 y, Expression::ColorFormat* colours,
                                     uint32 count) const {
    const PortInfo* port = checkedPort(x, y, __LINE__);
    if (port == nullptr)
        return FT_E_FAIL;
    if (colours == nullptr) {
        debugBreak(__LINE__);
        return FT_E_FAIL;
    }
    // Stays 0 for a port with no input yet or a relative one, since steps carry no position to
    // show. The command is asked even while the list is locked.
    uint32 points = 0;
    if (port->lastKind == INPUT_ABSOLUTE) {
        points = calcBasisPoint(port->lastAbsoluteValue, port->lastAbsoluteRange);
    } else if (port->lastKind == INPUT_TWO_STATE) {
        points = port->lastTwoState ? kBasisPointFull : 0;
    }
    return port->command->toIndicator(port->mode, points, colours, count);
}

} // namespace FuncTrigger
