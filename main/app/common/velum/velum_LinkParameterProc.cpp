/*
 * Carries one written value of a source component to the internal component a link entry names,
 * changing the element, the value or the component on the way. The linkParameterProc functions
 * share one signature, so the link table can hold them as plain pointers. Writes end in the
 * database's setVariant, either through linkSet for one element or in a loop over a row or column.
 * Where one source axis covers several components, spread first picks the component from the
 * target's own size. No state is kept between calls.
 */
#include "velum_LinkProc.h"

#include "pdb_ComponentInfo.h"

#include <cstring>

namespace KRV {

namespace {

constexpr uint32 E_FAIL = 0x80000000u;

// Wraps instead of overflowing: the sources' ranges keep real values far from the limits.
int32 times(HVariant const& value, uint32 factor) {
    // The product is formed in uint32, where wrap-around is defined, and then read back as signed.
    // Negative values come out right: -5 times 100 gives -500.
    return static_cast<int32>(static_cast<uint32>(value.toInt32()) * factor);
}

// Every X of the target parameter at row y.
uint32 setAllX(PDB::IParameterDB& db, PDB::UniqId const& target, char const* address, uint32 y,
               HVariant const& value, uint8 setSource) {
    // The address is resolved once, before the loop, because the id is the same for the whole row.
    PDB::AddressId const id = db.getAddressId(target, address);
    // The width comes from the target parameter, not from the source. A width of 0 writes nothing
    // and returns 0.
    uint32 const sizeX = db.paramInfo(id).xSize();
    uint32 result = 0;
    for (uint32 x = 0; x < sizeX; ++x) {
        // A failed write does not stop the ones after it. The OR keeps the bits of every result,
        // so 0 means that each write returned 0, but several different codes blend into one.
        result |= db.setVariant(id, x, y, value, setSource);
    }
    return result;
}

// Goes from uniqID to index to component. The result is a reference, not a copy, so callers use it
// at once and do not store it.
PDB::ComponentInfo const& targetInfo(PDB::IParameterDB& db, PDB::UniqId const& target) {
    return db._getComponent(db.getComponentIndex(target)).componentInfo();
}

// Source element x lands in component target + x / n at position x mod n, n being the targets'
// X size (or Y size with swapped axes).
uint32 spread(bool byY, PDB::IParameterDB& db, PDB::UniqId const& target, char const* address, uint32 x,
              uint32 y, HVariant const& value, uint8 setSource) {
    // Only the first component's size is read, and it serves as the divisor for the whole run. The
    // components from target upwards must therefore have equal sizes and consecutive uniqIDs.
    PDB::ComponentInfo const& info = targetInfo(db, target);
    uint32 const n = byY ? info.numY() : info.numX();
    // The zero test has to come before the division and the modulo below.
    if (!info.isValid() || n == 0) {
        return E_FAIL;
    }
    // With n = 32, source element 70 goes to component target + 2 at position 6.
    PDB::UniqId const to(target.value() + x / n);
    // With byY the position within the component becomes the Y index and the source's y becomes
    // the X index.
    return byY ? linkSet(db, to, address, y, x % n, value, setSource)
               : linkSet(db, to, address, x % n, y, value, setSource);
}

// The editor's filter-type numbers as the internal filter components number them.
constexpr uint32 kFilterTypeMap[15] = {0, 1, 3, 7, 10, 14, 17, 4, 8, 11, 15, 18, 5, 12, 19};

} // namespace

// Looks the address up on each call, so the loops over many elements resolve the id themselves and
// call setVariant directly. The database's result is returned unchanged.
uint32 linkSet(PDB::IParameterDB& db, PDB::UniqId const& target, char const* address, uint32 x, uint32 y,
               HVariant const& value, uint8 setSource) {
    return db.setVariant(db.getAddressId(target, address), x, y, value, setSource);
}

uint32 linkParameterProc_Default(uint32, PDB::IParameterDB& db, PDB::UniqId const& target,
                                 char const* address, uint32 x, uint32 y, HVariant const& value,
                                 uint8 setSource) {
    return linkSet(db, target, address, x, y, value, setSource);
}

// Source element (3, 0) is written to (0, 3) of the same target. No component is chosen here,
// unlike in the spreading procedures.
uint32 linkParameterProc_SwapXY(uint32, PDB::IParameterDB& db, PDB::UniqId const& target, char const* address,
                                uint32 x, uint32 y, HVariant const& value, uint8 setSource) {
    return linkSet(db, target, address, y, x, value, setSource);
}

uint32 linkParameterProc_FilterType(uint32, PDB::IParameterDB& db, PDB::UniqId const& target,
                                    char const* address, uint32 x, uint32 y, HVariant const& value,
                                    uint8 setSource) {
    uint32 const n = value.toUInt32();
    // 14 is the last index of the fifteen-entry map. Larger numbers are refused before the lookup
    // and nothing is written.
    if (n > 14) {
        return E_FAIL;
    }
    // The number is an index into the map: 3 is written as 7, and 7 is written as 4.
    return linkSet(db, target, address, x, y, HVariant(kFilterTypeMap[n]), setSource);
}

// Used where the internal components split the source's X axis among them. The link entry then
// needs only the first component's offset.
uint32 linkParameterProc_FacadeX_To_CptId_X(uint32, PDB::IParameterDB& db, PDB::UniqId const& target,
                                            char const* address, uint32 x, uint32 y, HVariant const& value,
                                            uint8 setSource) {
    return spread(false, db, target, address, x, y, value, setSource);
}

// Splits the source's X axis by the targets' Y size and swaps the axes. With numY = 8, element
// (10, 0) goes to component target + 1 at (0, 2).
uint32 linkParameterProc_FacadeX_To_CptId_Y_SwapXY(uint32, PDB::IParameterDB& db, PDB::UniqId const& target,
                                                   char const* address, uint32 x, uint32 y,
                                                   HVariant const& value, uint8 setSource) {
    return spread(true, db, target, address, x, y, value, setSource);
}

uint32 linkParameterProc_Swfr_Zone(uint32 source, PDB::IParameterDB& db, PDB::UniqId const& target,
                                   char const* address, uint32 x, uint32 y, HVariant const& value,
                                   uint8 setSource) {
    // Subwoofers know only zone 0 and "any zone".
    HVariant zone(value);
    // 0 and 1 pass unchanged and everything from 2 upwards becomes 1. The change is made on the
    // local copy because value is const.
    if (zone.toUInt32() >= 2) {
        (void)zone.setInt32(1);
    }
    return linkParameterProc_FacadeX_To_CptId_X(source, db, target, address, x, y, zone, setSource);
}

uint32 linkParameterProc_Decay(uint32, PDB::IParameterDB& db, PDB::UniqId const& target, char const* address,
                               uint32 x, uint32 y, HVariant const& value, uint8 setSource) {
    // The target takes the value in steps a hundred times finer: 5 is written as 500.
    return linkSet(db, target, address, x, y, HVariant(times(value, 100)), setSource);
}

uint32 linkParameterProc_RollOff(uint32, PDB::IParameterDB& db, PDB::UniqId const& target,
                                 char const* address, uint32 x, uint32 y, HVariant const& value,
                                 uint8 setSource) {
    char const* text = value.toString();
    // A value without text fails here, before strcmp would read through the null pointer.
    if (text == nullptr) {
        return E_FAIL;
    }
    struct Word {
        char const* text;
        int32 rollOff;
    };
    static Word const kWords[] = {
        {"High", -1200}, {"SlightlyHigh", -1100}, {"Moderate", -1000}, {"SlightlyLow", -900}, {"Low", -800},
    };
    // Stays 0 when no word matches, and that 0 is written like any other result. Only a missing
    // text is reported as a failure.
    int32 rollOff = 0;
    for (Word const& w : kWords) {
        // The comparison is exact and case-sensitive, so the words here must be spelled as the
        // source parameter delivers them.
        if (std::strcmp(text, w.text) == 0) {
            rollOff = w.rollOff;
            break;
        }
    }
    return linkSet(db, target, address, x, y, HVariant(rollOff), setSource);
}

// The written x is ignored: a single source element sets the entire row y of the target.
uint32 linkParameterProc_ToAllX(uint32, PDB::IParameterDB& db, PDB::UniqId const& target, char const* address,
                                uint32, uint32 y, HVariant const& value, uint8 setSource) {
    return setAllX(db, target, address, y, value, setSource);
}

uint32 linkParameterProc_MultiplyBy10(uint32, PDB::IParameterDB& db, PDB::UniqId const& target,
                                      char const* address, uint32 x, uint32 y, HVariant const& value,
                                      uint8 setSource) {
    return linkSet(db, target, address, x, y, HVariant(times(value, 10)), setSource);
}

uint32 linkParameterProc_MultiplyBy10ToAllX(uint32, PDB::IParameterDB& db, PDB::UniqId const& target,
                                            char const* address, uint32, uint32 y, HVariant const& value,
                                            uint8 setSource) {
    // The product is computed once and the same variant is written to each X, so 25 puts 250 into
    // the whole row.
    return setAllX(db, target, address, y, HVariant(times(value, 10)), setSource);
}

// Ignores the written element and fills column 0 of the target with consecutive numbers, one for
// each of its Y positions.
uint32 linkParameterProc_PreRouter(uint32, PDB::IParameterDB& db, PDB::UniqId const& target,
                                   char const* address, uint32, uint32, HVariant const& value,
                                   uint8 setSource) {
    PDB::ComponentInfo const& info = targetInfo(db, target);
    uint32 const numY = info.numY();
    // Without a valid info or any rows there is no range to number, so the call fails before the
    // address lookup.
    if (!info.isValid() || numY == 0) {
        return E_FAIL;
    }
    // The value only chooses between two adjacent blocks of numbers counted from 1. With numY = 8,
    // zero gives 1 to 8 and anything else gives 9 to 16.
    uint32 const base = value.toUInt32() != 0 ? numY + 1 : 1;
    PDB::AddressId const id = db.getAddressId(target, address);
    uint32 result = 0;
    for (uint32 k = 0; k < numY; ++k) {
        // Row k gets base + k. As in setAllX, a failing write does not end the loop and its bits
        // stay in the result.
        result |= db.setVariant(id, 0, k, HVariant(base + k), setSource);
    }
    return result;
}

} // namespace KRV
