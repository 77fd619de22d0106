// What the preset and snapshot files share: plain file names, fresh unique names and the memory
// image of a container.
#ifndef PDB_CONTAINERFILE_H
#define PDB_CONTAINERFILE_H

#include "fcache_MBDF.h"
#include "hlib_defs.h"
#include "pdb_UniqId.h"

#include <functional>
#include <string>

namespace PDB {

// A new name of 32 upper-case hexadecimal digits of a fresh UUID, "." and the extension when it is
// not empty; PDB_E_FAIL and an empty name when the result is not a valid file name.
HLIB_NODISCARD uint32 makeUuidFileName(std::string& out, std::string const& extension);

// A plain name inside a directory: nothing that can reach another folder.
bool isPlainFileName(char const* name);

// Whether the piece a contents item names (kind 0 to 3: database, component, array, element)
// is there now in its database of the process collection.
bool contentsPiecePresent(uint32 kind, std::string const& pdbName, UniqId const& uid, std::string const& address,
                          uint32 x, uint32 y);

// Tells whether a data block belongs in the image.
using ImageBlockFilter = std::function<bool(FILECACHE::MBDF const&, FILECACHE::MBDF::const_iterator)>;
// Copies a data block of the image into the container as its own class; false when the block is
// of no class the caller knows (it is then appended as a plain block).
using ImageBlockAdder =
    std::function<bool(FILECACHE::MBDF&, FILECACHE::MBDF const&, FILECACHE::MBDF::const_iterator, uint32&)>;

// Top block, the wanted data blocks and the end block, each as in the file. PDB_E_FAIL when a
// block is not valid or does not fit.
HLIB_NODISCARD uint32 exportContainerImage(FILECACHE::MBDF const& container, void* buffer, unsigned int size,
                                           ImageBlockFilter const& wanted);
// Replaces the container with the blocks of an image, each made through the factory of its tag,
// up to the end block. PDB_E_FAIL (and an empty container) for bytes that do not parse or have no
// end block.
HLIB_NODISCARD uint32 importContainerImage(FILECACHE::MBDF& container, void const* data, unsigned int size,
                                           ImageBlockAdder const& addTyped);

}  // namespace PDB

#endif  // PDB_CONTAINERFILE_H
