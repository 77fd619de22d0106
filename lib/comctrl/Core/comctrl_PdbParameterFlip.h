// Received parameter values gathered without being written, then written in one step under one
// write lock.
#ifndef COMCTRL_PDBPARAMETERFLIP_H
#define COMCTRL_PDBPARAMETERFLIP_H

#include "comctrl_PdbSynchronizerProtocol.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <vector>

namespace ComControl {

struct ParameterFlipItem {
    unsigned uniqId = 0;
    unsigned addressIndex = 0;
    unsigned x = 0;
    unsigned y = 0;
    HVariant value;
    unsigned factor = 0;  // only its low 8 bits are written
};

// One list for the whole process, shared by every synchronizer of every unit; it belongs to the
// database registered last. Used only on the thread that owns the units.
class PdbParameterFlip {
public:
    static PdbParameterFlip& getInstance();

    uint32 initialize(unsigned pdbIndex, const PdbDirectory& dbs = PDB::gPDBCollection);
    uint32 clear();
    uint32 addParameter(const unsigned& uniqId, const unsigned& addressIndex, const unsigned& x, const unsigned& y,
                        const HVariant& value, const unsigned& factor);
    // Writes every item in arrival order and empties the list; the OR of the write results. With
    // no database at the index the list is kept and 0x80000000 returned.
    uint32 update();

    [[nodiscard]] size_t size() const { return m_items.size(); }

private:
    PdbParameterFlip() = default;

    unsigned m_pdbIndex = 0;
    const PdbDirectory* m_dbs = &PDB::gPDBCollection;
    std::vector<ParameterFlipItem> m_items;
};

}  // namespace ComControl

#endif  // COMCTRL_PDBPARAMETERFLIP_H
