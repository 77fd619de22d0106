// Told of changes to parameter sets and snapshots found in their folders.
#ifndef PRMSET_IPARAMETERSETOBSERVER_H
#define PRMSET_IPARAMETERSETOBSERVER_H

#include "hlib_defs.h"
#include "prmset_ParameterSetAction.h"
#include "prmset_ParameterSetHandle.h"

namespace PRMSET {

// The handle is invalid when the file belongs to no known set or the whole folder was rescanned.
// Results are not read.
class IParameterSetObserver {
public:
    virtual uint32 onParameterSetOperated(const ParameterSetHandle& handle, PRMSET_ACTION action, uint32 factor) = 0;
    virtual uint32 onSnapshotOperated(const ParameterSetHandle& handle, uint32 number, PRMSET_ACTION action,
                                      uint32 factor) = 0;
    virtual ~IParameterSetObserver() {}
};

}  // namespace PRMSET

#endif  // PRMSET_IPARAMETERSETOBSERVER_H
