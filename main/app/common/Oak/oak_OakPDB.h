// The object layer's access to the "Component" database: addressing by component id and text,
// element addresses of vector parameters, linked and plain writes, locking, and whole-database
// image files.
#ifndef OAK_OAKPDB_H
#define OAK_OAKPDB_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_IParameterDB.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace OAK {

class PDBLink;

// Component id to the link set of that component; owned by whoever registers it.
typedef std::map<uint32, PDBLink*> PDBLinkRegistry;

// Set source of writes the object layer makes on its own behalf.
constexpr uint8 kInternalFactor = 255;

// Never missing: the null database stands in for an absent one.
PDB::IParameterDB& getOakPDB();
PDB::IParameterDB& getSnapshotInfoPDB();

// The write lock of the component database, re-entrant for its holder.
uint32 pdb_lock();
uint32 pdb_unlock();

// 0 when the component database holds a component with this id, else 0x80000000.
uint32 isValidComponentID(uint32 componentId);
// 0 for a resolved address; 0x80000000 with a debug break otherwise.
uint32 pdb_addressCheck(PDB::AddressId const& a);
// Until this is called every linked write answers 0x80000000.
uint32 pdb_setLink(PDBLinkRegistry* registry);

// name, or name + "@" + postFix + "@" + postFix[e]; empty when e lies past the post-fix.
std::string getPdbAddressWithPostFix(std::string const& name, char const* postFix, unsigned long e);
// 0 for a plain address (both set to 0), 1 for an element address, 0x80000000 (outputs kept)
// for a malformed one.
uint32 getArgNoFromPdbAddressWithPostFix(std::string const& address, unsigned long& argNo, unsigned long& argNum);
uint32 isAtomicParameter(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex, bool& isAtomic,
                         uint32& argNo, uint32& argNum);
uint32 getFirstAddressIndexOfAtomicParameter(uint32 componentIndex, uint32 addressIndex, uint32 argNo);
uint32 getAddressIndexOfAtomicParameter(uint32 componentIndex, uint32 firstAddressIndex, uint32 argNo);

// Linked writes: the component's link set may refuse, carry out or leave the write; values start
// at element 0 of a vector parameter. Negative or 0.
uint32 pdb_setParamWithLinkWithPDB(PDB::IParameterDB* db, PDB::AddressId const& a, uint32 x, uint32 y,
                                   std::vector<HVariant> const& values, uint8 factor);
uint32 pdb_setParamWithLinkWithPDB(PDB::IParameterDB* db, PDB::AddressId const& a, uint32 x, uint32 y,
                                   HVariant const& value, uint8 factor);
uint32 pdb_setParamWithLink(PDB::AddressId const& a, uint32 x, uint32 y, std::vector<HVariant> const& values,
                            uint8 factor);
uint32 pdb_setParam(uint32 componentId, char const* name, uint32 x, uint32 y, HVariant const& value, uint8 factor);
// Every element of a parameter in one linked write; exactly count values.
uint32 pdb_setParams(uint32 componentId, char const* name, char const* postFix, uint32 count, uint32 x, uint32 y,
                     std::vector<HVariant> const& values, uint8 factor);

// As pdb_setParamWithLinkWithPDB for a caller that already holds db's write lock (kept held).
// elements: pdb_writableElements(a) when the caller keeps it, 0 to have it worked out here.
uint32 pdb_setParamWithLinkHeld(PDB::IParameterDB& db, PDB::AddressId const& a, uint32 x, uint32 y,
                                std::vector<HVariant> const& values, uint8 factor, size_t elements = 0);
// How many values a linked write to a stores at most: the post-fix length of an element address,
// else 1.
size_t pdb_writableElements(PDB::AddressId const& a);
// True for the database class whose typed calls only lock and call the component: a holder of its
// lock may call the component (_getComponent) directly.
bool pdb_isPlainDatabase(PDB::IParameterDB const& db);
// The layout counter of a plain database (new, and unique among all databases, after every change
// of its components, addresses or sizes); 0, which it never gives, for any other.
uint64 pdb_layoutEpoch(PDB::IParameterDB const& db);
// The live description of id's address when id still leads to it (same uid, generation and name at
// its index), else null. Call with db's lock held; good only while it is held.
PDB::ParameterInfo const* pdb_heldParamInfo(PDB::IParameterDB const& db, PDB::AddressId const& id);

// The description id names when it still leads to the address it was resolved for (same uid,
// generation and name at its index); null when it is stale or unresolved. Call under db's lock.
PDB::ParameterInfo const* pdb_currentParamInfo(PDB::IParameterDB const& db, PDB::AddressId const& id);

// Plain writes: no link set.
uint32 pdb_setParamWithNoLink(PDB::AddressId const& a, uint32 x, uint32 y, HVariant const& value, uint8 factor);
// Writes only a changed value; a changed element of a vector marks the whole vector dirty.
uint32 oakpdb_setVariantWithAtomic(uint32 componentIndex, uint32 addressIndex, uint32 x, uint32 y,
                                   HVariant const& value, uint8 factor);
uint32 oakpdb_setVariantWithAtomic(PDB::AddressId const& a, uint32 x, uint32 y, HVariant const& value,
                                   uint8 factor);

uint32 pdb_getParam(uint32 componentId, char const* name, uint32 x, uint32 y, HVariant& out);
HVariant pdb_getParam(uint32 componentId, char const* name, uint32 x, uint32 y);
// Appends count consecutive elements to out (not cleared), up to the first failed read.
uint32 pdb_getParams(uint32 componentId, char const* name, char const* postFix, uint32 count, uint32 x, uint32 y,
                     std::vector<HVariant>& out);

// The whole component database as one image file. A failed save leaves the old file.
uint32 pdb_save(char const* path);
// Imports only a completely read file.
uint32 pdb_load(char const* path);

}  // namespace OAK

#endif  // OAK_OAKPDB_H
