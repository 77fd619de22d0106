// The ports of one input source: each port's command, trigger mode and last input, and the
// source's lock; raw reports become command calls.
#ifndef FUNCTRIGGER_INPUTCOMMANDLIST_H
#define FUNCTRIGGER_INPUTCOMMANDLIST_H

#include "expr_IExpression.h"
#include "functrigger_IInputCommand.h"
#include "functrigger_Types.h"
#include "hlib_defs.h"

#include <vector>

namespace FuncTrigger {

// Commands are not owned. Every operation on a port fails with 0x80000000 and a debug break for
// a port outside the grid (getCommand gives null). No lock: one owner thread.
class InputCommandList {
public:
    enum InputKind : uint32 { INPUT_NONE = 0, INPUT_TWO_STATE = 1, INPUT_RELATIVE = 2, INPUT_ABSOLUTE = 3 };

    struct PortInfo {
        PortInfo();
        // Back to mode 0 and the null command; the last input stays, so that a rebuilt command
        // can be given the current input.
        void clear();

        TriggerMode mode;
        IInputCommand* command; // never null
        InputKind lastKind;
        bool lastTwoState;
        int32 lastStep;
        uint32 lastAbsoluteValue;
        uint32 lastAbsoluteRange;
    };

    InputCommandList();

    // Resizes to xCount × yCount (existing ports kept); a zero count 0x80000000.
    uint32 initialize(uint32 xCount, uint32 yCount, bool locked);
    uint32 portXNum() const { return m_xCount; }
    uint32 portYNum() const { return m_yCount; }
    uint32 getPortIndex(uint32 x, uint32 y) const { return x * m_yCount + y; }

    // The command must accept the mode's trigger type, else 0x80000000 and the port is unchanged;
    // then the port's last input is replayed to it.
    uint32 setCommand(uint32 x, uint32 y, TriggerMode mode, IInputCommand& command);
    IInputCommand* getCommand(uint32 x, uint32 y) const;
    uint32 clearCommand(uint32 x, uint32 y);
    // Unlocking re-evaluates every port.
    uint32 setLockFlag(bool locked);
    bool lockFlag() const { return m_locked; }
    // Replays the last input, forced, to level and continuous ports (modes 1, 2, 5 and 6).
    uint32 reevaluate(uint32 x, uint32 y);
    uint32 reevaluate();

    // While locked, only a port's first report and forced ones reach a command that is not
    // active on lock; every report is recorded as the port's last input.
    uint32 setTwoStateValue(uint32 x, uint32 y, bool value, bool force);
    uint32 setRelativeValue(uint32 x, uint32 y, int step, bool force);
    // value of 0 to range - 1; a range of 1 or less 0x80000000 and nothing changes.
    uint32 setAbsoluteValue(uint32 x, uint32 y, uint32 value, uint32 range, bool force);

    // value × 10,000 / (range − 1), at most 10,000; 0 for a range of 1 or less.
    uint32 calcBasisPoint(uint32 value, uint32 range) const;
    uint32 toIndicator(uint32 x, uint32 y, Expression::ColorFormat* colours, uint32 count) const;
    bool shouldRunTrigger(const PortInfo& port, bool force) const;

    const PortInfo* portInfo(uint32 x, uint32 y) const;

private:
    PortInfo* checkedPort(uint32 x, uint32 y, unsigned int line);
    const PortInfo* checkedPort(uint32 x, uint32 y, unsigned int line) const;
    // The two-state dispatch, given the value the change is measured against.
    void runTwoState(PortInfo& port, bool value, bool previous, bool first);

    std::vector<PortInfo> m_ports;
    uint32 m_xCount;
    uint32 m_yCount;
    bool m_locked;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_INPUTCOMMANDLIST_H
