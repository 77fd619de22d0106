// The host's configuration functions: a component's entries in the "Component" and "ComponentFT"
// databases, its manager accessors, user port names and the signal-flow change notice; and which
// parameter strategy a component type from a component library gets.
#ifndef KESTREL_CONFIG_H
#define KESTREL_CONFIG_H

#include "hlib_defs.h"
#include "kestrel_IFunction.h"
#include "kestrel_IManagerAccessor.h"
#include "parray_ArrayAccessorForServer.h"
#include "pdb_ParameterStrategy.h"

#include <string>

namespace KESTREL {

// Collection positions of the two component databases; a missing one is the null database.
inline constexpr uint32 kComponentPDBInstance = 10;
inline constexpr uint32 kComponentFTPDBInstance = 11;

// Adds the component to both databases and seeds the frame delays of components 100000 to
// 109999 from the stored audio configuration. When only one database accepts it, it is taken
// out of that one again: the two always hold the same components.
HLIB_NODISCARD uint32 createComponentParameterDB(uint32 uniqID, char const* name, uint32 majorVersion,
                                                 uint32 numX, uint32 numY, short generation);
// Refused while any thread uses the component; otherwise the OR of both databases' results.
HLIB_NODISCARD uint32 resizeComponentParameterDB(uint32 uniqID, uint32 numX, uint32 numY, bool keepData);
uint32 destroyComponentParameterDB(uint32 uniqID);
// The calling thread's use of the component; begin and end on the thread that works with it.
uint32 beginUseComponentParameterDBByThread(uint32 uniqID);
uint32 endUseComponentParameterDBByThread(uint32 uniqID);
// Every read-only volatile address of the component in "Component" back to its defaults.
uint32 clearComponentAllStatusParameters(uint32 uniqID);

// A manager accessor on "ComponentFT" (forCalcCoef, so coefficients follow faded values) or on
// "Component"; null when it cannot be allocated. The tables must outlive it.
IManagerAccessor_V1* createManagerAccessor(uint32 uniqID, uint32 numX, uint32 numY,
                                           PARRAY::ArrayAccessorForServer& coefArrays,
                                           PARRAY::ArrayAccessorForServer& meterRawArrays,
                                           PARRAY::ArrayAccessorForServer& meterCurrentArrays,
                                           PARRAY::ArrayAccessorForServer& meterHoldArrays, bool forCalcCoef);
// Finalises and deletes the accessor and nulls the pointer.
uint32 destroyManagerAccessor(IManagerAccessor_V1*& accessor);
// accessor must come from createManagerAccessor (or be null).
uint32 reflectParamChangeToManagerAccessor(IManagerAccessor_V1* accessor, uint32 addressIndex, uint32 x,
                                           uint32 y);

HLIB_NODISCARD uint32 setUserPortNameParam(uint32 uniqID, uint32 addressIndex, uint32 x, uint32 y,
                                           std::string const& name);
// The element's text in "Component"; empty when it holds no text.
std::string getUserPortNameParam(uint32 uniqID, uint32 addressIndex, uint32 x, uint32 y);
// Raises event 18 on the thread "VDProtocol"; the arguments are not passed on.
uint32 notifySignalFlowParamChanged(uint32 uniqID, uint32 addressIndex, uint32 x, uint32 y);

// By library key (whole, case-sensitive) and the product's application type: the link-group
// strategy for "ParameterLinkGroup_1", the object-audio strategy for "Velum_1" below the fader and
// editor types, the generic component strategy otherwise. Null only when out of memory.
PDB::ParameterStrategy* createPDBParameterStrategy(std::string const& key, IParamInfoFunction_V1* paramInfo);
// Deletes a strategy made above; null is allowed. Always 0.
uint32 destroyPDBParameterStrategy(PDB::ParameterStrategy* strategy);

} // namespace KESTREL

#endif // KESTREL_CONFIG_H
