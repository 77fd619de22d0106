// The host's side of the text commands that a component's logic sends: general-purpose outputs,
// external-event transmitters, snapshot recalls and the song player.
#ifndef KESTREL_LOGICMESSAGEHANDLER_H
#define KESTREL_LOGICMESSAGEHANDLER_H

#include "hlib_defs.h"
#include "kestrel_VariantType.h"
#include "pdb_AddressId.h"

namespace KESTREL {

// The "Status" database's logic outputs; empty until initializeLogicComponentMessageHandler.
extern PDB::AddressId gPDBAddressIdGPIOutputLogicNormalizedValue;
extern PDB::AddressId gPDBAddressIdGPIOutputLogicTriggerCount;

// Resolves the two addresses of component 0 in "Status"; runs once, before any logic. 0.
uint32 initializeLogicComponentMessageHandler();

// Carries out one command. The text is split at every ","; field 0 is the command, field 1 its
// argument where it has one; numbers come from value as an unsigned 32-bit value. An unknown
// command is only logged; a null text counts as empty. Results of what it calls are not looked
// at: always 0.
uint32 handleLogicComponentMessage(uint32 uniqID, const char* message, uint32 x, uint32 y,
                                   VariantType const& value);

} // namespace KESTREL

#endif // KESTREL_LOGICMESSAGEHANDLER_H
