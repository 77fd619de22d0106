/*
 * Links the two-bank equalisers and the reverb settings to their internal components. A write to a
 * bank goes through linkPEQCore, which passes it on only if the source's selector names that bank
 * for the channel. A write to the selector goes through linkParameterProc_PEQSelect, which reads
 * the chosen bank from the source component and copies it across, so edits made while a bank was
 * unselected arrive then. Both paths convert band type and Q alike and must stay in step. The
 * reverb procedures turn a pattern name into a room number or a run of impulse response numbers.
 */
#include "velum_LinkProc.h"

#include <cstring>
#include <string>

namespace KRV {

namespace {

constexpr uint32 E_FAIL = 0x80000000u;
// Bands per channel that linkParameterProc_PEQSelect copies, as Y indices 0 to 7.
constexpr uint32 kBandNum = 8;

// A null first argument matches nothing. The second must not be null; callers pass literals or
// fixed table texts there.
bool same(char const* a, char const* b) {
    return a != nullptr && std::strcmp(a, b) == 0;
}

// The bank selector of the channel group an internal equaliser or level component belongs to.
char const* selectAddress(uint32 offset) {
    // The cases are the offsets that the link table's equaliser rows use. An equaliser or level
    // component added to the table needs its offset here too, otherwise linkPEQCore fails for it.
    switch (offset) {
    case 78:
    case 79:
    case 94:
    case 95:
        return "3DRev/PEQ/Select";
    case 151:
    case 155:
        return "SpeakerOut/PEQ/Select";
    case 298:
    case 302:
        return "SubwooferOut/PEQ/Select";
    default:
        return nullptr;
    }
}

// The level component that takes the ATT of an equaliser component's channels; 0 for none.
uint32 levelOffset(uint32 equaliserOffset) {
    // The offsets returned here are the ones the table's ATT rows write to, so both ways of
    // setting a level reach the same component. 0 can mean none because no level component sits at
    // offset 0.
    switch (equaliserOffset) {
    case 79:
        return 78;
    case 95:
        return 94;
    case 155:
        return 151;
    case 302:
        return 298;
    default:
        return 0;
    }
}

// A variant without text needs no test here, since patternToRoomID refuses a null pointer.
uint32 roomOf(HVariant const& value, unsigned int* room) {
    return patternToRoomID(value.toString(), room);
}

// Number of pattern names in patternToRoomID and of rows in the impulse response table. The two
// are joined only by the room index, so a new room needs an entry in both.
constexpr uint32 kRoomNum = 6;
constexpr uint32 kFirNum = 5;
constexpr uint32 kSrevNum = 8;

// Impulse responses per room: the FIR bank's five and the SREV bank's eight.
struct IRSelectTable {
    // Indexed by room, then by response. Each room's responses lie next to each other, which
    // setIRSelect relies on when it walks the table through a flat pointer.
    uint32 fir[kRoomNum][kFirNum];
    uint32 srev[kRoomNum][kSrevNum];
};

// Builds the table from two arithmetic sequences. Because kIRSelect is constexpr, this runs during
// compilation and costs nothing at start-up.
constexpr IRSelectTable makeIRSelectTable() {
    IRSelectTable t{};
    for (uint32 r = 0; r < kRoomNum; ++r) {
        for (uint32 k = 0; k < kFirNum; ++k) {
            // Each room takes five consecutive numbers: room 2 has 131 to 135, and all six
            // together cover 121 to 150.
            t.fir[r][k] = 121 + 5 * r + k;
        }
        for (uint32 k = 0; k < kSrevNum; ++k) {
            // Each room takes eight consecutive numbers: room 2 has 202 to 209, and all six
            // together cover 186 to 233.
            t.srev[r][k] = 186 + 8 * r + k;
        }
    }
    return t;
}

constexpr IRSelectTable kIRSelect = makeIRSelectTable();

// The source's X index picks the name, so the order of these names and of the delay names below is
// part of the mapping.
char const* const kGainWeights[3] = {"GainWeightLR", "GainWeightRF", "GainWeightBT"};
char const* const kDelayWeights[3] = {"DelayWeightLR", "DelayWeightRF", "DelayWeightBT"};

// Every impulse response of the room's row at (k, 0); the OR of the writes.
uint32 setIRSelect(uint32 const* row, uint32 count, PDB::IParameterDB& db, PDB::UniqId const& target,
                   char const* address, HVariant const& value, uint8 setSource) {
    // row points at the first element of the whole table, and count must be that table's row
    // width, because it is also the stride between rooms.
    unsigned int room = 0;
    // An unknown pattern stops here, so the target keeps its previous selection instead of getting
    // room 0's.
    if (HLIB_FAILED(roomOf(value, &room))) {
        return E_FAIL;
    }
    PDB::AddressId const id = db.getAddressId(target, address);
    uint32 result = 0;
    for (uint32 k = 0; k < count; ++k) {
        // For the five-wide table, room 2 and k = 3 read flat index 13, which holds 134. Failures
        // are gathered and do not stop the remaining writes.
        result |= db.setVariant(id, k, 0, HVariant(row[room * count + k]), setSource);
    }
    return result;
}

// The array parameter is a reference to exactly three names, so passing a list of another length
// does not compile.
uint32 setWeight(char const* const (&names)[3], PDB::IParameterDB& db, PDB::UniqId const& target, uint32 x,
                 HVariant const& value, uint8 setSource) {
    // x indexes the names, so it is checked before use.
    if (x >= 3) {
        return E_FAIL;
    }
    // The source's X axis becomes a choice of parameter: x = 1 writes the RF name. The value
    // itself always lands in element (0, 0).
    return linkSet(db, target, names[x], 0, 0, value, setSource);
}

} // namespace

uint32 bandTypeToIndex(char const* text) {
    // The position in this list is the value written to the internal component, so reordering the
    // names changes what is sent. "HPF" gives 5.
    static char const* const kTypes[] = {
        "PEQ", "L.SHELF 6dB/Oct", "L.SHELF 12dB/Oct", "H.SHELF 6dB/Oct", "H.SHELF 12dB/Oct", "HPF", "LPF",
    };
    for (uint32 i = 0; i < sizeof kTypes / sizeof kTypes[0]; ++i) {
        // The match is exact, and same also lets a null text fall through to 7.
        if (same(text, kTypes[i])) {
            return i;
        }
    }
    return 7;
}

uint32 patternToRoomID(char const* text, unsigned int* room) {
    if (text == nullptr || room == nullptr) {
        return E_FAIL;
    }
    // The order fixes the room numbers, and with them the rows read from kIRSelect. "Cathedral" is
    // room 5.
    static char const* const kPatterns[kRoomNum] = {
        "Recital Hall",       "Small Concert Hall",  "Small Symphony Hall",
        "Large Concert Hall", "Large Symphony Hall", "Cathedral",
    };
    *room = 0;
    for (uint32 i = 0; i < kRoomNum; ++i) {
        if (std::strcmp(text, kPatterns[i]) == 0) {
            *room = i;
            return 0;
        }
    }
    return E_FAIL;
}

// Handles a write to one parameter of one bank. It checks that the bank is selected for the
// channel, converts the value for the target parameter, then spreads it over the internal
// components.
uint32 linkPEQCore(uint32 bank, uint32 source, PDB::IParameterDB& db, PDB::UniqId const& target,
                   char const* address, uint32 x, uint32 y, HVariant const& value, uint8 setSource) {
    // The difference gives back the offset from the link table. This works only with the table's
    // first component, so it must be done before the X axis is spread over the following ones.
    char const* select = selectAddress(target.value() - source);
    if (select == nullptr) {
        return E_FAIL;
    }
    // The selector is read from the source component, since the bank choice belongs to the written
    // side and not to the internal target.
    PDB::AddressId const selectId = db.getAddressId(PDB::UniqId(source), select);
    if (!selectId.isCached()) {
        return E_FAIL;
    }
    // Each channel x has its own selector. A write to the unselected bank returns 0, not a
    // failure: the value remains in the source parameter, from where linkParameterProc_PEQSelect
    // fetches it once the bank is chosen.
    if (db.getSInt32(selectId, x, 0, nullptr, 0, nullptr) != static_cast<int32>(bank)) {
        return 0;
    }
    HVariant converted;
    // address is the internal parameter's name, not the source's. "Type" arrives as text and is
    // written as a number.
    if (same(address, "Type")) {
        converted = HVariant(bandTypeToIndex(value.toString()));
    } else if (same(address, "Q")) {
        // The target takes ten times the source's Q: 7 is written as 70. The selector's copy
        // applies the same factor.
        converted = HVariant(value.toUInt32() * 10u);
    } else {
        // Includes "Level", the target of the ATT parameters, which needs no conversion.
        converted = value;
    }
    return linkParameterProc_FacadeX_To_CptId_X(source, db, target, address, x, y, converted, setSource);
}

// Bank 0, the one that a selector value of 0 makes active.
uint32 linkParameterProc_PEQ1(uint32 source, PDB::IParameterDB& db, PDB::UniqId const& target,
                              char const* address, uint32 x, uint32 y, HVariant const& value,
                              uint8 setSource) {
    return linkPEQCore(0, source, db, target, address, x, y, value, setSource);
}

// Bank 1. linkPEQCore compares for equality, so the selector must be exactly 1 for these writes to
// pass.
uint32 linkParameterProc_PEQ2(uint32 source, PDB::IParameterDB& db, PDB::UniqId const& target,
                              char const* address, uint32 x, uint32 y, HVariant const& value,
                              uint8 setSource) {
    return linkPEQCore(1, source, db, target, address, x, y, value, setSource);
}

// Brings the internal equaliser of channel x up to date after its selector was written. Each
// parameter of the chosen bank is read from the source component and written to the target, as
// linkPEQCore would have done at the time of the edit.
uint32 linkParameterProc_PEQSelect(uint32 source, PDB::IParameterDB& db, PDB::UniqId const& target,
                                   char const* group, uint32 x, uint32 y, HVariant const& value,
                                   uint8 setSource) {
    // The bank follows from the written value, not from the database. Group "3DRev" with value 1
    // gives "3DRev/PEQ2/", and a null group counts as empty.
    std::string const prefix =
        std::string(group != nullptr ? group : "") + (value.toUInt32() != 0 ? "/PEQ2/" : "/PEQ1/");
    PDB::UniqId const from(source);
    // The ids are resolved once for all eight bands. Each temporary string lives until the end of
    // its statement, so its c_str() pointer is valid during the call.
    PDB::AddressId const on = db.getAddressId(from, (prefix + "On").c_str());
    PDB::AddressId const att = db.getAddressId(from, (prefix + "ATT").c_str());
    PDB::AddressId const type = db.getAddressId(from, (prefix + "Type").c_str());
    PDB::AddressId const freq = db.getAddressId(from, (prefix + "Freq").c_str());
    PDB::AddressId const gain = db.getAddressId(from, (prefix + "Gain").c_str());
    PDB::AddressId const q = db.getAddressId(from, (prefix + "Q").c_str());
    PDB::AddressId const bypass = db.getAddressId(from, (prefix + "Bypass").c_str());

    // The single writes' results are not collected: the bank is copied as far as it goes.
    (void)linkParameterProc_FacadeX_To_CptId_X(
        source, db, target, "On", x, 0, HVariant(db.getSInt32(on, x, 0, nullptr, 0, nullptr)), setSource);
    // "On" is one value per channel and was copied above; the parameters in this loop have one
    // value per band, with the band as Y index.
    for (uint32 b = 0; b < kBandNum; ++b) {
        // A fresh variant for each band, so a read that leaves it unset cannot repeat the previous
        // band's type.
        HVariant bandType;
        (void)db.getVariant(bandType, type, x, b, nullptr, 0);
        // The source calls this parameter "Freq" and the target "Frequency", so the copy needs
        // both names.
        int32 const f = db.getSInt32(freq, x, b, nullptr, 0, nullptr);
        int32 const g = db.getSInt32(gain, x, b, nullptr, 0, nullptr);
        // Multiplied by ten when written below, in uint32 so that a large value wraps instead of
        // overflowing.
        int32 const qv = db.getSInt32(q, x, b, nullptr, 0, nullptr);
        int32 const bp = db.getSInt32(bypass, x, b, nullptr, 0, nullptr);
        (void)linkParameterProc_FacadeX_To_CptId_X(source, db, target, "Type", x, b,
                                                   HVariant(bandTypeToIndex(bandType.toString())), setSource);
        (void)linkParameterProc_FacadeX_To_CptId_X(source, db, target, "Frequency", x, b, HVariant(f),
                                                   setSource);
        (void)linkParameterProc_FacadeX_To_CptId_X(source, db, target, "Gain", x, b, HVariant(g), setSource);
        (void)linkParameterProc_FacadeX_To_CptId_X(
            source, db, target, "Q", x, b, HVariant(static_cast<int32>(static_cast<uint32>(qv) * 10u)),
            setSource);
        (void)linkParameterProc_FacadeX_To_CptId_X(source, db, target, "Bypass", x, b, HVariant(bp),
                                                   setSource);
    }
    // ATT goes to a separate level component, so its uniqID is built from the source and not from
    // target. For the equaliser at offset 155 that is source + 151.
    uint32 const levelAt = levelOffset(target.value() - source);
    if (levelAt != 0) {
        (void)linkParameterProc_FacadeX_To_CptId_X(source, db, PDB::UniqId(source + levelAt), "Level", x, 0,
                                                   HVariant(db.getSInt32(att, x, y, nullptr, 0, nullptr)),
                                                   setSource);
    }
    // Returned whatever the single writes reported, so a caller cannot learn from it whether the
    // copy was complete.
    return 0;
}

uint32 linkParameterProc_3DRevPatternToRoomID(uint32, PDB::IParameterDB& db, PDB::UniqId const& target,
                                              char const* address, uint32 x, uint32 y, HVariant const& value,
                                              uint8 setSource) {
    unsigned int room = 0;
    // An unknown pattern name writes nothing and leaves the target's room as it was.
    if (HLIB_FAILED(roomOf(value, &room))) {
        return E_FAIL;
    }
    return linkSet(db, target, address, x, y, HVariant(room), setSource);
}

// Ignores the written element: one pattern fills X positions 0 to 4 at y = 0. "Recital Hall"
// writes 121 to 125.
uint32 linkParameterProc_3DRevPatternToIRSelectFIR(uint32, PDB::IParameterDB& db, PDB::UniqId const& target,
                                                   char const* address, uint32, uint32, HVariant const& value,
                                                   uint8 setSource) {
    return setIRSelect(&kIRSelect.fir[0][0], kFirNum, db, target, address, value, setSource);
}

// As for the FIR bank, but over X positions 0 to 7 and with the wider table. "Recital Hall" writes
// 186 to 193.
uint32 linkParameterProc_3DRevPatternToIRSelectSREV(uint32, PDB::IParameterDB& db, PDB::UniqId const& target,
                                                    char const* address, uint32, uint32,
                                                    HVariant const& value, uint8 setSource) {
    return setIRSelect(&kIRSelect.srev[0][0], kSrevNum, db, target, address, value, setSource);
}

// The address is unnamed because the link entry's text is not used. The target parameter follows
// from x, and an x of 3 or more fails.
uint32 linkParameterProc_3DRevGainWeight(uint32, PDB::IParameterDB& db, PDB::UniqId const& target,
                                         char const*, uint32 x, uint32, HVariant const& value,
                                         uint8 setSource) {
    return setWeight(kGainWeights, db, target, x, value, setSource);
}

// Differs from the gain version only in the list of names, so x stands for the same weight in
// both.
uint32 linkParameterProc_3DRevDelayWeight(uint32, PDB::IParameterDB& db, PDB::UniqId const& target,
                                          char const*, uint32 x, uint32, HVariant const& value,
                                          uint8 setSource) {
    return setWeight(kDelayWeights, db, target, x, value, setSource);
}

uint32 linkParameterProc_3DRevZoneToLayerID(uint32, PDB::IParameterDB& db, PDB::UniqId const& target,
                                            char const* address, uint32 x, uint32 y, HVariant const& value,
                                            uint8 setSource) {
    // Zones count from 1, layers from 0.
    return linkSet(db, target, address, x, y, HVariant(value.toUInt32() - 1u), setSource);
}

} // namespace KRV
