// Callbacks of the parameter databases: to their subscribers, and from their components.
#ifndef PDB_PARAMETERDBCALLBACK_H
#define PDB_PARAMETERDBCALLBACK_H

#include "hlib_defs.h"

namespace PDB {

// Implemented by a subscriber; called on the writing thread while it holds the database's write
// lock (shared with other databases). A callback only raises an event for its own thread: it takes
// no lock and waits for no thread, and the subscriber collects later on its own thread. Results
// are ignored.
class IParameterDBCallback {
public:
    virtual uint32 rawCallbackChangePDBConfig() = 0;
    virtual uint32 rawCallbackSetPDBParameter() = 0;
    virtual ~IParameterDBCallback() {}
};

// Implemented by a database for its components: values of the component changed.
class IComponentCallback {
public:
    virtual uint32 rawCallbackSetPDBParameter() = 0;
    virtual ~IComponentCallback() {}
};

}  // namespace PDB

#endif  // PDB_PARAMETERDBCALLBACK_H
