// What happened to a parameter set or snapshot, as reported to the parameter-set observer.
#ifndef PRMSET_PARAMETERSETACTION_H
#define PRMSET_PARAMETERSETACTION_H

#include "hlib_defs.h"

namespace PRMSET {

enum PRMSET_ACTION : uint32 {
    PARAMETERSET_MODIFIED = 0,
    PARAMETERSET_ADDED_OR_REMOVED = 1,
    PARAMETERSET_DIR_RESCANNED = 2,
    SNAPSHOT_MODIFIED = 3,
    SNAPSHOT_ADDED_OR_REMOVED = 4,
    SNAPSHOT_DIR_RESCANNED = 5,
};

}  // namespace PRMSET

#endif  // PRMSET_PARAMETERSETACTION_H
