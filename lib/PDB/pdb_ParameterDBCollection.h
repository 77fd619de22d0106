// The databases of the process by instance id, and their creation and destruction.
#ifndef PDB_PARAMETERDBCOLLECTION_H
#define PDB_PARAMETERDBCOLLECTION_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_IParameterDB.h"
#include "pdb_Mutex.h"

#include <string>
#include <vector>

namespace PDB {

// Slots are indexed by instance id (0 to 19); an empty slot holds the null database. No lock:
// the global collection is filled and emptied by one thread and only read in between.
class ParameterDBCollection {
public:
    static constexpr uint32 kMaxSlots = 20;

    ParameterDBCollection();
    virtual ~ParameterDBCollection();
    // A copy owns detached copies of the other's databases, never the databases themselves.
    ParameterDBCollection(ParameterDBCollection const& other);
    ParameterDBCollection& operator=(ParameterDBCollection const& other);

    uint32 clear();
    // PDB_E_ARG for a taken slot or an id of 20 or more; PDB_E_STATE for a collection of copies.
    uint32 addPDB(IParameterDB& db);
    // The database itself is not destroyed.
    uint32 removePDB(unsigned int instanceId);

    // The first slot whose database has exactly this name; 0xFFFFFFFF when none.
    uint32 _instanceId(char const* name) const;
    // "name/uniqId/address": the named database (or the null one) resolves the rest.
    AddressId getAddressId(char const* path) const;

    uint32 size() const { return static_cast<uint32>(m_dbs.size()); }
    // The null database at or beyond size().
    IParameterDB& operator[](unsigned int instanceId) const;
    bool ownsCopies() const { return m_ownsCopies; }

private:
    bool m_ownsCopies;
    std::vector<IParameterDB*> m_dbs;
};

extern ParameterDBCollection gPDBCollection;

// The first database of the collection whose name() equals name; null when there is none.
IParameterDB* findPDB(std::string const& name, ParameterDBCollection const& collection);

// Creates a live database on heap, initialises it and registers it in gPDBCollection; on any
// failure the database is freed again and the failure returned.
HLIB_NODISCARD uint32 createPDB(unsigned int instanceId, char const* name, IMutex* lock, HLIB::HeapId heap);
// Unregisters and frees a database made by createPDB; PDB_E_ARG for an id without one.
uint32 destroyPDB(unsigned int instanceId);

} // namespace PDB

#endif // PDB_PARAMETERDBCOLLECTION_H
