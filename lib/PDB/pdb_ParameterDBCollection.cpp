/*
 * Keeps databases in a vector indexed by instance id, where an empty slot points to the shared
 * null database, so look-ups need no null check. createPDB initialises a database before addPDB
 * files it under its own id, and destroyPDB takes it out before freeing it. A collection is either
 * a registry of foreign pointers or, once assigned from another, the owner of detached copies;
 * m_ownsCopies decides whether clear() deletes and whether addPDB and removePDB are refused.
 */
#include "pdb_ParameterDBCollection.h"

#include "hlib_cfg.h"
#include "pdb_Defs.h"
#include "pdb_LocalParameterDB.h"
#include "pdb_ParameterDB.h"
#include "pdb_ParameterDBNULL.h"

#include <cstring>
#include <new>
#include <string>

namespace PDB {

namespace {

const char kSrc[] = "lib/PDB/pdb_ParameterDBCollection";

} // namespace

ParameterDBCollection gPDBCollection;

ParameterDBCollection::ParameterDBCollection() : m_ownsCopies(false) {
    // Ids stay below kMaxSlots, so the vector does not need to reallocate later.
    m_dbs.reserve(kMaxSlots);
}

ParameterDBCollection::ParameterDBCollection(ParameterDBCollection const& other) : m_ownsCopies(false) {
    m_dbs.reserve(kMaxSlots);
    *this = other;
}

ParameterDBCollection& ParameterDBCollection::operator=(ParameterDBCollection const& other) {
    // Without this test clear() would empty the source before it is copied.
    if (this == &other) {
        return *this;
    }
    (void)clear();
    // Set after clear(), which resets the flag to false.
    m_ownsCopies = true;
    IParameterDB* const null = &ParameterDBNULL::getNullObject();
    // Slots keep their ids in the copy, and one whose copy cannot be allocated stays on the null
    // database.
    m_dbs.assign(other.m_dbs.size(), null);
    for (size_t i = 0; i < other.m_dbs.size(); ++i) {
        if (other.m_dbs[i] != null) {
            IParameterDB* copy = new (std::nothrow) LocalParameterDB(*other.m_dbs[i]);
            m_dbs[i] = copy != nullptr ? copy : null;
        }
    }
    return *this;
}

ParameterDBCollection::~ParameterDBCollection() {
    (void)clear();
}

uint32 ParameterDBCollection::clear() {
    if (m_ownsCopies) {
        IParameterDB* const null = &ParameterDBNULL::getNullObject();
        for (IParameterDB* db : m_dbs) {
            // The null database is shared by all empty slots and must not be deleted.
            if (db != null) {
                delete db;
            }
        }
    }
    m_dbs.clear();
    m_ownsCopies = false;
    return PDB_OK;
}

uint32 ParameterDBCollection::addPDB(IParameterDB& db) {
    if (m_ownsCopies) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    IParameterDB* const null = &ParameterDBNULL::getNullObject();
    uint32 const id = db.instanceId();
    if (id < m_dbs.size()) {
        if (m_dbs[id] != null) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            return PDB_E_ARG;
        }
    } else {
        if (id >= kMaxSlots) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            return PDB_E_ARG;
        }
        // Ids may arrive in any order: id 5 on a collection of size 2 grows it to 6 and leaves
        // slots 2 to 4 on the null database.
        m_dbs.resize(id + 1, null);
    }
    m_dbs[id] = &db;
    return PDB_OK;
}

uint32 ParameterDBCollection::removePDB(unsigned int instanceId) {
    if (m_ownsCopies) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    if (instanceId >= m_dbs.size()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    // The slot is emptied, not erased, so the other ids stay valid and size() does not shrink.
    m_dbs[instanceId] = &ParameterDBNULL::getNullObject();
    return PDB_OK;
}

uint32 ParameterDBCollection::_instanceId(char const* name) const {
    std::string const wanted = name != nullptr ? name : "";
    for (uint32 i = 0; i < m_dbs.size(); ++i) {
        if (m_dbs[i]->name() == wanted) {
            return i;
        }
    }
    return 0xFFFFFFFFu;
}

IParameterDB* findPDB(std::string const& name, ParameterDBCollection const& collection) {
    for (uint32 i = 0; i < collection.size(); ++i) {
        IParameterDB& db = collection[i];
        if (db.name() == name) {
            return &db;
        }
    }
    return nullptr;
}

IParameterDB& ParameterDBCollection::operator[](unsigned int instanceId) const {
    if (instanceId < m_dbs.size()) {
        return *m_dbs[instanceId];
    }
    return ParameterDBNULL::getNullObject();
}

AddressId ParameterDBCollection::getAddressId(char const* path) const {
    if (path == nullptr) {
        return AddressId();
    }
    char const* slash = std::strchr(path, '/');
    if (slash == nullptr) {
        return AddressId();
    }
    std::string const name(path, static_cast<size_t>(slash - path));
    // Only the first slash splits: "main/ab/cd" asks database "main" for "ab/cd". An unknown name
    // gives 0xFFFFFFFF, which operator[] turns into the null database and so into a default
    // AddressId.
    return (*this)[_instanceId(name.c_str())].getAddressId(slash + 1);
}

uint32 createPDB(unsigned int instanceId, char const* name, IMutex* lock, HLIB::HeapId heap) {
    ParameterDB* db = HLIB::HNew<ParameterDB>(heap, "PDB Instance", 1);
    if (db == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_NOMEM;
    }
    uint32 r = db->initialize(instanceId, name, lock);
    // addPDB reads the id from the database, so initialize must have succeeded first.
    if (!HLIB_FAILED(r)) {
        r = gPDBCollection.addPDB(*db);
    }
    if (HLIB_FAILED(r)) {
        (void)HLIB::HDelete(db);
    }
    return r;
}

uint32 destroyPDB(unsigned int instanceId) {
    IParameterDB* const null = &ParameterDBNULL::getNullObject();
    IParameterDB* const db = &gPDBCollection[instanceId];
    if (instanceId >= gPDBCollection.size() || db == null) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    // Unregistered before it is freed, so the collection does not keep a dangling pointer.
    uint32 const r = gPDBCollection.removePDB(instanceId);
    if (HLIB_FAILED(r)) {
        return r;
    }
    (void)HLIB::HDelete(static_cast<ParameterDB*>(db));
    return PDB_OK;
}

} // namespace PDB
