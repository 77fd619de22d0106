// The link table of the object-audio component: for each of its source parameters, the
// parameters of internal DSP components (at fixed uniqID offsets) that a write must reach, and
// the procedures that carry the value there.
#ifndef VELUM_LINKPROC_H
#define VELUM_LINKPROC_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_IParameterDB.h"
#include "pdb_UniqId.h"

namespace KRV {

// source: the written component's uniqID; target: the internal component; (x, y): the written
// element. Writes go through the database's checked set with the set-source byte passed on.
typedef uint32 (*LinkParameterProcFunc)(uint32 source, PDB::IParameterDB& db, PDB::UniqId const& target,
                                        char const* address, uint32 x, uint32 y, HVariant const& value,
                                        uint8 setSource);

struct LinkProcEntry {
    LinkParameterProcFunc proc;
    // Added to the source uniqID.
    uint32 offset;
    char const* address;
};

// The used entries come first; the first null procedure ends the list.
struct LinkProc {
    static constexpr uint32 kEntryNum = 20;
    char const* source;
    LinkProcEntry entries[kEntryNum];
};

constexpr uint32 kLinkProcTableSize = 125;
extern LinkProc const gJuniperLinkProcTable[kLinkProcTableSize];
// Same size, every source and entry null: the table of a component size without links.
extern LinkProc const gNullTable[kLinkProcTableSize];

// The link table for an object component of numX objects: links exist for 32, 64 and 128.
LinkProc const* getLinkProcTable(uint32 numX);

// Writes value at (x, y) of address in component target by the database's checked set.
uint32 linkSet(PDB::IParameterDB& db, PDB::UniqId const& target, char const* address, uint32 x, uint32 y,
               HVariant const& value, uint8 setSource);

// General procedures.
uint32 linkParameterProc_Default(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*, uint32, uint32,
                                 HVariant const&, uint8);
uint32 linkParameterProc_SwapXY(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*, uint32, uint32,
                                HVariant const&, uint8);
uint32 linkParameterProc_FilterType(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*, uint32,
                                    uint32, HVariant const&, uint8);
uint32 linkParameterProc_FacadeX_To_CptId_X(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*,
                                            uint32, uint32, HVariant const&, uint8);
uint32 linkParameterProc_FacadeX_To_CptId_Y_SwapXY(uint32, PDB::IParameterDB&, PDB::UniqId const&,
                                                   char const*, uint32, uint32, HVariant const&, uint8);
uint32 linkParameterProc_Swfr_Zone(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*, uint32,
                                   uint32, HVariant const&, uint8);
uint32 linkParameterProc_Decay(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*, uint32, uint32,
                               HVariant const&, uint8);
uint32 linkParameterProc_RollOff(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*, uint32, uint32,
                                 HVariant const&, uint8);
uint32 linkParameterProc_ToAllX(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*, uint32, uint32,
                                HVariant const&, uint8);
uint32 linkParameterProc_MultiplyBy10(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*, uint32,
                                      uint32, HVariant const&, uint8);
uint32 linkParameterProc_MultiplyBy10ToAllX(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*,
                                            uint32, uint32, HVariant const&, uint8);
uint32 linkParameterProc_PreRouter(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*, uint32,
                                   uint32, HVariant const&, uint8);

// Equaliser procedures: only the bank a channel has selected reaches the internal components.
uint32 linkPEQCore(uint32 bank, uint32 source, PDB::IParameterDB& db, PDB::UniqId const& target,
                   char const* address, uint32 x, uint32 y, HVariant const& value, uint8 setSource);
uint32 linkParameterProc_PEQ1(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*, uint32, uint32,
                              HVariant const&, uint8);
uint32 linkParameterProc_PEQ2(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*, uint32, uint32,
                              HVariant const&, uint8);
// address: the channel group ("SpeakerOut", "SubwooferOut" or "3DRev"); copies the selected bank.
uint32 linkParameterProc_PEQSelect(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*, uint32,
                                   uint32, HVariant const&, uint8);

// 3D-reverb procedures.
uint32 linkParameterProc_3DRevPatternToRoomID(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*,
                                              uint32, uint32, HVariant const&, uint8);
uint32 linkParameterProc_3DRevPatternToIRSelectFIR(uint32, PDB::IParameterDB&, PDB::UniqId const&,
                                                   char const*, uint32, uint32, HVariant const&, uint8);
uint32 linkParameterProc_3DRevPatternToIRSelectSREV(uint32, PDB::IParameterDB&, PDB::UniqId const&,
                                                    char const*, uint32, uint32, HVariant const&, uint8);
uint32 linkParameterProc_3DRevGainWeight(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*, uint32,
                                         uint32, HVariant const&, uint8);
uint32 linkParameterProc_3DRevDelayWeight(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*, uint32,
                                          uint32, HVariant const&, uint8);
uint32 linkParameterProc_3DRevZoneToLayerID(uint32, PDB::IParameterDB&, PDB::UniqId const&, char const*,
                                            uint32, uint32, HVariant const&, uint8);

// Band type of an equaliser band's type text: 0 to 6 for the known names, 7 otherwise.
uint32 bandTypeToIndex(char const* text);
// 0 and the room number of a known pattern name; 0x80000000 otherwise (room 0, or untouched for
// a null argument).
uint32 patternToRoomID(char const* text, unsigned int* room);

} // namespace KRV

#endif // VELUM_LINKPROC_H
