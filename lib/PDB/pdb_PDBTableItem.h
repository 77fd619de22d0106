// One entry of a backup list: a database and the version its binary image carries.
#ifndef PDB_PDBTABLEITEM_H
#define PDB_PDBTABLEITEM_H

#include "hlib_defs.h"

namespace PDB {

class IParameterDB;

struct PDBTableItem {
    IParameterDB* database;  // not owned
    uint32 imageVersion;
};

}  // namespace PDB

#endif  // PDB_PDBTABLEITEM_H
