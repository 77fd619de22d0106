// The product's parameter databases with the port tags and sync classes of the unit link.
#ifndef COMMON_BASALTPDBCONFIG_H
#define COMMON_BASALTPDBCONFIG_H

#include "hlib_defs.h"

namespace BASALT {

struct PDBConfigItem {
    uint32 index;         // instance index in the database collection
    const char* name;
    const char* portTag;  // three letters
    uint32 syncClass;     // 0: local to the device, never synchronised
};

constexpr uint32 kPDBConfigNum = 11;
extern const PDBConfigItem gPDBConfigTable[kPDBConfigNum];

uint32 getPDBConfigNum();
// Null for an index of getPDBConfigNum() or more.
const PDBConfigItem* getPDBConfig(unsigned int index);

}  // namespace BASALT

#endif  // COMMON_BASALTPDBCONFIG_H
