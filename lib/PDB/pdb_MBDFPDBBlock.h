// Container block "#PDB DB": the binary image of one whole database, named by its sub-tag.
#ifndef PDB_MBDFPDBBLOCK_H
#define PDB_MBDFPDBBLOCK_H

#include "fcache_MBDFAbstractBlock.h"
#include "hlib_defs.h"
#include "pdb_IParameterDB.h"

#include <functional>

namespace PDB {

// What the three database blocks share: a 12-byte tag, validity, and the filling from a record.
class MBDFRecordBlock : public FILECACHE::MBDFAbstractBlock {
public:
    static constexpr unsigned TAG_LENGTH = 12;

    unsigned blockTagLength() const override { return TAG_LENGTH; }

protected:
    // Clears the block and sets its tag and sub-tag; PDB_E_ARG when either cannot be set.
    HLIB_NODISCARD uint32 startRecord(char const* tag, char const* subTag);
    // The record of size() bytes that write() produces becomes the block's data; it is written
    // straight into the block's own buffer. db's read lock is held from sizing to writing. A
    // failure clears the block.
    HLIB_NODISCARD uint32 fillRecord(IParameterDB const& db, std::function<uint32()> const& size,
                                     std::function<uint32(void*, uint32)> const& write);
    // The tag exactly and a data area that is not empty.
    bool isRecordValid(char const* tag) const;
};

class MBDFPDBBlock : public MBDFRecordBlock {
public:
    static constexpr char const* TAG = "#PDB DB";

    // Registers the block factory of the tag once; 0.
    static uint32 useThisBlock();

    // Replaces the block's content with db's image carrying version in its header. The sub-tag keeps
    // at most 12 characters. A failure leaves the block cleared.
    HLIB_NODISCARD uint32 initialize(char const* subTag, IParameterDB& db, uint32 version);

    bool isValid() const override;
};

}  // namespace PDB

#endif  // PDB_MBDFPDBBLOCK_H
