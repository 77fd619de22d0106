// What the input and output facades do alike to the ports of their lists: visit every port,
// take a port's command out, and make a port's command through its factory.
#ifndef FUNCTRIGGER_PORTGRID_H
#define FUNCTRIGGER_PORTGRID_H

#include "functrigger_SetupArea.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_UniqId.h"

namespace FuncTrigger {

// x outer, y inner.
template <class List, class F> void forEachPort(const List& list, F visit) {
    for (uint32 x = 0; x < list.portXNum(); ++x) {
        for (uint32 y = 0; y < list.portYNum(); ++y)
            visit(x, y);
    }
}

template <class List> bool isPortInGrid(const List& list, uint32 x, uint32 y) {
    return x < list.portXNum() && y < list.portYNum();
}

// Empties the port and deletes its command, unless that is the shared null command.
template <class List, class Null> void deletePortCommand(List& list, const Null& null, uint32 x, uint32 y) {
    auto* old = list.getCommand(x, y);
    (void)list.clearCommand(x, y);
    if (old != nullptr && old != &null)
        delete old;
}

// The command the named factory makes for the port, with the facade's last argument (attribute
// or listener); the null command for a name without a factory or a factory that makes nothing.
template <class Map, class Null, class Last>
auto makePortCommand(const Map& factories, Null& null, const SetupArea& area, const char* name, uint32 x,
                     uint32 y, Last last) {
    using Command = decltype(factories.find(name)->createInstance(0, PDB::UniqId(), "", 0, 0, last));
    auto* factory = factories.find(name);
    if (factory == nullptr)
        return static_cast<Command>(&null);
    const PDB::AddressId& function = area.functionAddress();
    Command command = factory->createInstance(function.instanceId(), function.uniqId(),
                                              area.baseAddress().c_str(), x, y, last);
    return command == nullptr ? static_cast<Command>(&null) : command;
}

// After placing a new command in the port: a refused command is deleted (unless it is the null
// command) and the port emptied, and the refusal returned; otherwise 0.
template <class List, class Null, class Command>
uint32 keepOrDropPortCommand(uint32 placed, List& list, const Null& null, Command* command, uint32 x,
                             uint32 y) {
    if (!HLIB_FAILED(placed))
        return HLIB_OK;
    if (command != &null)
        delete command;
    (void)list.clearCommand(x, y);
    return placed;
}

} // namespace FuncTrigger

#endif // FUNCTRIGGER_PORTGRID_H
