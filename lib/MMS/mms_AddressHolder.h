// A fast address's child indices without channels, as the search tree walks them.
#ifndef MMS_ADDRESSHOLDER_H
#define MMS_ADDRESSHOLDER_H

#include "hlib_defs.h"
#include "mms_CommonFunction.h"

namespace MMS {

struct AddressHolder {
    uint32 indices[kMaxAddressLevels] = {};
    uint32 levels = 0;
};

} // namespace MMS

#endif // MMS_ADDRESSHOLDER_H
