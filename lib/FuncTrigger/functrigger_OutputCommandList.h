// The ports of one output source: each port's information and command; every parameter change
// and every named event goes to every port.
#ifndef FUNCTRIGGER_OUTPUTCOMMANDLIST_H
#define FUNCTRIGGER_OUTPUTCOMMANDLIST_H

#include "functrigger_IOutputCommand.h"
#include "functrigger_IParameterWatcher.h"
#include "functrigger_OutPortInfo.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_IParameterDB.h"

#include <vector>

namespace FuncTrigger {

// Commands are not owned. Every operation on a port fails with 0x80000000 and a debug break for
// a port outside the grid (getCommand gives null). No lock: one owner thread. A command that
// declares its watch (IParameterWatcher) is not handed changes outside it, which it would ignore;
// every other command gets every change.
class OutputCommandList {
public:
    struct PortInfo {
        PortInfo();
        void clear();

        OutPortInfo info;
        IOutputCommand* command; // never null
        // Whether the command declared its watch, taken when the command is set.
        bool watching;
        ParameterWatch watch;
    };

    OutputCommandList();

    // Resizes to xCount × yCount (existing ports kept); a zero count 0x80000000.
    uint32 initialize(uint32 xCount, uint32 yCount);
    uint32 portXNum() const { return m_xCount; }
    uint32 portYNum() const { return m_yCount; }
    uint32 getPortIndex(uint32 x, uint32 y) const { return x * m_yCount + y; }

    // At the information's port; a state output's command re-sends its state at once.
    uint32 setCommand(const OutPortInfo& info, IOutputCommand& command);
    IOutputCommand* getCommand(uint32 x, uint32 y) const;
    const OutPortInfo* portInfo(uint32 x, uint32 y) const;
    uint32 clearCommand(uint32 x, uint32 y);
    // State outputs only: the command's result; 0 for event outputs.
    uint32 reevaluate(uint32 x, uint32 y);

    // To every port in index order; the commands' results are not reported. 0.
    uint32 onReceivedParameter(PDB::IParameterDB& db, uint32 componentIndex, uint32 parameterIndex, uint32 x,
                               uint32 y);
    // Likewise; a null name reaches no command and gives 0x80000000.
    uint32 onReceivedEvent(const char* name, const HVariant& value);

private:
    PortInfo* checkedPort(uint32 x, uint32 y, unsigned int line) const;

    // Mutable only through checkedPort, which the constant look-ups share.
    mutable std::vector<PortInfo> m_ports;
    uint32 m_xCount;
    uint32 m_yCount;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_OUTPUTCOMMANDLIST_H
