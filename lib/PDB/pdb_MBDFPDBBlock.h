// Container block "#PDB DB": the binary image of one whole database, named by its sub-tag.
#ifndef PDB_MBDFPDBBLOCK_H
#define PDB_MBDFPDBBLOCK_H

#include "fcache_MBDFAbstractBlock.h"
#include "hlib_defs.h"
#include "pdb_IParameterDB.h"

#include <functional>

namespace PDB {

class MBDFPDBBlock : public FILECACHE::MBDFAbstractBlock {
public:
    static constexpr char const* TAG = "#PDB DB";
    static constexpr unsigned TAG_LENGTH = 12;

    // Registers the block factory of the tag once; 0.
    static uint32 useThisBlock();

    // Replaces the block's content with db's image carrying version in its header. The sub-tag keeps
    // at most 12 characters. A failure leaves the block cleared.
    HLIB_NODISCARD uint32 initialize(char const* subTag, IParameterDB& db, uint32 version);

    // The tag exactly and a data area that is not empty.
    bool isValid() const override;
    unsigned blockTagLength() const override { return TAG_LENGTH; }
};

namespace detail {

// Clears block and sets its tag and sub-tag; PDB_E_ARG when either cannot be set.
HLIB_NODISCARD uint32 startRecordBlock(FILECACHE::MBDFAbstractBlock& block, char const* tag, char const* subTag);
// The tail shared by the database blocks: the record of size() bytes written by write() into a
// temporary heap-0 buffer becomes the block's data. db's read lock is held from sizing to writing.
// A failure clears the block.
HLIB_NODISCARD uint32 fillRecordBlock(FILECACHE::MBDFAbstractBlock& block, IParameterDB const& db,
                                      std::function<uint32()> const& size,
                                      std::function<uint32(void*, uint32)> const& write);
bool isRecordBlockValid(FILECACHE::MBDFAbstractBlock const& block, char const* tag);

}  // namespace detail

}  // namespace PDB

#endif  // PDB_MBDFPDBBLOCK_H
