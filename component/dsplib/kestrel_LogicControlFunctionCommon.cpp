/*
 * Turns a table of control-port records into flat lists of logic ports and moves values between
 * those ports and the component's parameters. getNumControlPorts gives the length of a list,
 * getLogicPortInfo describes its ports in order, and calcPortIndex finds the position that one
 * record's x and y take in it. The last two must walk groups in the same order, so a change to the
 * layout in one has to be made in the other. updatePars relies on calcPortIndex to carry inputs
 * into parameters and then parameters to outputs. Port counts are not stored but worked out from
 * the current dimensions at each call.
 */
#include "kestrel_LogicControlFunctionCommon.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace KESTREL {
namespace Velum_1 {

namespace {

constexpr uint32 kFail = HLIB_E_FAIL;

// Inputs and outputs are numbered separately, each from 0; this bit picks the records that count
// for one direction.
uint32 maskOf(bool isIn) {
    return isIn ? kCapIn : kCapOut;
}

uint32 groupSpan(const cptParInfo* table, uint32 i) {
    uint32 const size = table[i].group & 0xFFu;
    return size == 0 ? 1 : size; // a group of no records still moves the scan on
}

// The table's own format with the mode's values.
void formatName(std::vector<char>& out, const char* format, ...) {
    // vsnprintf cuts a long name to the buffer and still terminates it, which needs room for at
    // least one char in out. The arguments must match the conversions in the record's format.
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(out.data(), out.size(), format != nullptr ? format : "", args);
    va_end(args);
}

// Ports that do not get filled because of a failure keep these values: empty texts, invalid
// limits, type 0 and a resolution of 1.
void resetPort(LogicPortInfo_V1& info) {
    (void)info.name.setString("");
    info.dataType = 0;
    (void)info.kindName.setString("");
    (void)info.min.invalid();
    (void)info.max.invalid();
    info.resolution = 1;
}

} // namespace

// A record with kComponentParam takes its dimensions from the component itself instead of from one
// of its parameters.
uint32 LogicControlFunctionCommon::paramNumX(uint32 param) const {
    return param == kComponentParam ? getNumX() : getParamNumX(param);
}

uint32 LogicControlFunctionCommon::paramNumY(uint32 param) const {
    return param == kComponentParam ? getNumY() : getParamNumY(param);
}

// The mode decides what the factor means: the count itself, a multiplier or a divisor. With a
// parameter 8 wide and a factor of 2, modes 0, 1 and 2 give 2, 16 and 4 ports. Modes 3 and 4
// ignore the factor and give one port for each room pair. An unknown mode gives 0, so its record
// adds no ports.
uint32 LogicControlFunctionCommon::getLogicPortsX(uint32 param, uint32 xMode, uint32 xFactor) const {
    switch (xMode) {
    case 0:
        return xFactor;
    case 1:
        return paramNumX(param) * xFactor;
    case 2:
        return paramNumX(param) / xFactor;
    case 3:
        return getIndexNumForRooms(getNumX());
    case 4:
        return getIndexNumForRooms(getNumY());
    default:
        return 0;
    }
}

uint32 LogicControlFunctionCommon::getLogicPortsY(uint32 param, uint32 yMode, uint32 yFactor) const {
    switch (yMode) {
    case 0:
        return yFactor;
    case 1:
        return yFactor * paramNumY(param);
    case 2:
        return paramNumY(param) / yFactor;
    // Modes 3 and 4 give a single row, since room pairs are listed along x alone.
    case 3:
    case 4:
        return 1;
    default:
        return 0;
    }
}

// Turns port coordinates into the two parameter indices a and b. They are equal to x and y except
// in the room-pair modes, where x is the number of a pair and a and b become its two rooms.
uint32 LogicControlFunctionCommon::getPBdIx(uint32& a, uint32& b, const cptParInfo* table, uint32 entry, uint32 x,
                                            uint32 y) const {
    cptParInfo const& r = table[entry];
    if (r.xMode != 3 && r.xMode != 4) {
        a = x;
        b = y;
        return HLIB_OK;
    }
    uint32 const rooms = r.xMode == 3 ? getNumX() : getNumY();
    // Even on failure a and b are set to x and y, so a caller that ignores the result still has
    // defined indices.
    if (rooms < 2 || rooms > 8 || x >= roomPairCount(rooms)) {
        a = x;
        b = y;
        return kFail;
    }
    // Two rooms form a single pair, so the answer is fixed and no lookup is needed.
    if (rooms == 2) {
        a = 1;
        b = 0;
        return HLIB_OK;
    }
    uint32 first = 0, second = 0;
    (void)roomPair(rooms, x, first, second);
    // The order is swapped on purpose: the second room of the pair goes to a and the first to b,
    // as in the two-room case with a = 1 and b = 0.
    b = first;
    a = second;
    return HLIB_OK;
}

// Adds up the ports of everything in front of the entry, then the offset inside the entry or its
// group. Entry must be a valid index, as the table length is not known here. On failure index
// keeps its old value.
uint32 LogicControlFunctionCommon::calcPortIndex(uint32& index, const cptParInfo* table, uint32 entry, uint32 x,
                                                 uint32 y, bool isIn) const {
    if (table == nullptr)
        return kFail;
    uint32 const mask = maskOf(isIn);
    uint32 count = 0;
    uint32 i = 0;
    bool inGroup = false;
    while (i < entry) {
        if (getGrpType(table, i) == kGroupSingle) {
            if ((table[i].capability & mask) != 0)
                count += portsX(table[i]) * portsY(table[i]);
            ++i;
            continue;
        }
        uint32 const span = groupSpan(table, i);
        // Groups are skipped whole, because the ports of their members are interleaved and a
        // member has no contiguous block of its own.
        if (i + span > entry) {
            inGroup = true; // the entry is a member of this group
            break;
        }
        for (uint32 k = i; k < i + span; ++k)
            if ((table[k].capability & mask) != 0)
                count += portsX(table[k]) * portsY(table[k]);
        i += span;
    }
    uint32 const start = i;
    if ((table[entry].capability & mask) == 0)
        return kFail;
    // When the entry is the first record of its group the scan stops right on it and inGroup stays
    // false; start then equals entry, so both branches read the same record.
    uint32 const type = inGroup ? getGrpType(table, start) : getGrpType(table, entry);
    switch (type) {
    case kGroupSingle:
        // Row by row: a record 4 ports wide with 10 ports before it puts x = 1, y = 1 at 10 + 1 +
        // 4 = 15.
        index = count + x + portsX(table[entry]) * y;
        return HLIB_OK;
    case kGroupMatrix:
        // One row runs through all capable members before y moves on. With members 2 and 3 wide at
        // the start of the list, x = 0, y = 1 of the second is 0 + 0 + 5 · 1 + 2 = 7.
        index = count + x + getGroupDimX(&table[start], mask) * y + getParGroupOffset(table, start, entry, mask);
        return HLIB_OK;
    case kGroupSpeaker:
        // Here x is the outer step and the member the inner one: in a group of three members that
        // all have this direction, the third at x = 2 lies 2 + 3 · 2 = 8 ports into the group.
        index = count + (entry - start) + getCapableGrpSize(table, start, mask) * x;
        return HLIB_OK;
    default:
        return kFail;
    }
}

// Takes the group's first record itself, not the table, and tests the upper end only;
// getParGroupOffset checks the lower end before it calls.
uint32 LogicControlFunctionCommon::isTargetInGroup(const cptParInfo* record, uint32 start, uint32 target) const {
    return target < start + (record->group & 0xFFu) ? HLIB_OK : kFail;
}

uint32 LogicControlFunctionCommon::isTargetCapable(const cptParInfo* table, uint32 i, uint32 mask) const {
    return (table[i].capability & mask) != 0 ? HLIB_OK : kFail;
}

// Length of one row of a matrix group, which is the stride calcPortIndex multiplies by y.
uint32 LogicControlFunctionCommon::getGroupDimX(const cptParInfo* record, uint32 mask) const {
    uint32 sum = 0;
    uint32 const size = record->group & 0xFFu;
    for (uint32 k = 0; k < size; ++k)
        if ((record[k].capability & mask) != 0)
            sum += portsX(record[k]);
    return sum;
}

// Ports that lie before the target within the same row. Members without the wanted direction own
// no ports and are passed over; a target outside the group gets 0.
uint32 LogicControlFunctionCommon::getParGroupOffset(const cptParInfo* table, uint32 start, uint32 target,
                                                     uint32 mask) const {
    if (target < start || isTargetInGroup(&table[start], start, target) != HLIB_OK)
        return 0;
    uint32 sum = 0;
    for (uint32 k = start; k < target; ++k)
        if ((table[k].capability & mask) != 0)
            sum += portsX(table[k]);
    return sum;
}

uint32 LogicControlFunctionCommon::getCapableGrpSize(const cptParInfo* table, uint32 start, uint32 mask) const {
    uint32 n = 0;
    uint32 const size = getGrpSize(table, start);
    for (uint32 k = start; k < start + size; ++k)
        if ((table[k].capability & mask) != 0)
            ++n;
    return n;
}

// Grouping changes only the order of ports, not their number, so records are simply summed. A null
// table leaves count as it was.
uint32 LogicControlFunctionCommon::getNumControlPorts(uint32& count, const cptParInfo* table, uint32 n,
                                                      bool isIn) const {
    if (table == nullptr)
        return kFail;
    uint32 const mask = maskOf(isIn);
    count = 0;
    for (uint32 i = 0; i < n; ++i) {
        cptParInfo const& r = table[i];
        if ((r.capability & mask) == 0)
            continue;
        if (r.yMode == 0 && r.yFactor == 1)
            count += portsX(r);
        else if (r.yMode <= 4)
            count += portsX(r) * portsY(r);
    }
    return HLIB_OK;
}

// Several records may share a parameter: the first one with a capability settles the flag as 1.
// When no record names the parameter the flag is not written although the result is HLIB_OK, so
// the caller has to preset it.
uint32 LogicControlFunctionCommon::hasLogicPorts(uint8& flag, uint32 param, const cptParInfo* table,
                                                 uint32 n) const {
    if (table == nullptr)
        return kFail;
    for (uint32 i = 0; i < n; ++i) {
        if (table[i].paramIndex != param)
            continue;
        if (table[i].capability != 0) {
            flag = 1;
            return HLIB_OK;
        }
        flag = 0;
    }
    return HLIB_OK;
}

// A maximum may be the word COMP_X instead of a number, which stands for the component's current
// width. For other texts the value stays untouched.
uint32 LogicControlFunctionCommon::setMaxSpecial(VariantType& value, const char* text, uint32) const {
    if (text == nullptr || std::strcmp(text, "COMP_X") != 0)
        return kFail;
    (void)value.setUInt32(getNumX());
    return HLIB_OK;
}

uint32 LogicControlFunctionCommon::fillPort(LogicPortInfo_V1& info, cptParInfo const& r, uint32 x,
                                            uint32 y) const {
    // The extra char keeps the buffer usable when the name has no storage at all.
    std::vector<char> name(info.name.getAllocatedMemorySize() + 1u, '\0');
    switch (r.nameMode) {
    case 0:
        formatName(name, r.nameFormat);
        break;
    case 1:
        formatName(name, r.nameFormat, x + 1);
        break;
    case 2:
        formatName(name, r.nameFormat, y + 1);
        break;
    case 3:
        formatName(name, r.nameFormat, x + 1, y + 1);
        break;
    case 4:
        formatName(name, r.nameFormat, y + 1, x + 1);
        break;
    case 5:
        formatName(name, r.nameFormat, r.labels[x]);
        break;
    case 6:
        formatName(name, r.nameFormat, r.labels[y]);
        break;
    case 7:
        // The label list is read from an offset that depends on the component's width, and x
        // counts on from there.
        formatName(name, r.nameFormat, r.labels[spWayOffset(getNumX()) + x]);
        break;
    case 8:
    case 9: {
        const char* label = r.nameMode == 8 ? roomPairLabel(getNumX(), x) : roomPairLabel(getNumY(), y);
        // Nothing has been written to info yet, so the port keeps its reset state.
        if (label == nullptr)
            return kFail;
        formatName(name, r.nameFormat, label);
        break;
    }
    default:
        break; // the empty text
    }

    // The text is stored as the type the record declares; other types leave the limit invalid.
    // Only a maximum that is not a number gets the second try through setMaxSpecial.
    auto number = [&](VariantType& value, const char* text, bool isMax) {
        int32 v = 0;
        if (text != nullptr && stringToInt(v, text) == HLIB_OK) {
            if (r.dataType == 3)
                (void)value.setInt32(v);
            else if (r.dataType == 2 || r.dataType == 7)
                (void)value.setUInt32(static_cast<uint32>(v));
        } else if (isMax) {
            (void)setMaxSpecial(value, text, 0);
        }
    };
    number(info.min, r.minText, false);
    number(info.max, r.maxText, true);
    info.resolution = r.resolution;
    info.dataType = r.dataType;
    // Text fields without storage are skipped.
    if (info.kindName.getAllocatedMemorySize() != 0)
        (void)info.kindName.setString(r.kindName != nullptr ? r.kindName : "");
    if (info.name.getAllocatedMemorySize() != 0)
        (void)info.name.setString(name.data());
    return HLIB_OK;
}

// The count must be exactly what getNumControlPorts gives for the same direction. All ports are
// reset first, so a failure midway leaves the earlier ports filled and the rest at their defaults.
uint32 LogicControlFunctionCommon::getLogicPortInfo(LogicPortInfo_V1* infos, const cptParInfo* table, uint32 n,
                                                    uint32 count, bool isIn) const {
    if (infos == nullptr)
        return kFail;
    for (uint32 i = 0; i < count; ++i)
        resetPort(infos[i]);
    uint32 total = 0;
    if (getNumControlPorts(total, table, n, isIn) != HLIB_OK || total != count)
        return kFail;
    uint32 const mask = maskOf(isIn);
    uint32 port = 0;
    // Hands out ports strictly in sequence: port advances only after a successful fill and can't
    // run past the array.
    auto one = [&](cptParInfo const& r, uint32 x, uint32 y) -> uint32 {
        if (port >= count)
            return kFail;
        uint32 const rc = fillPort(infos[port], r, x, y);
        if (rc == HLIB_OK)
            ++port;
        return rc;
    };
    uint32 i = 0;
    while (i < n) {
        cptParInfo const& r = table[i];
        uint32 const type = getGrpType(table, i);
        if (type == kGroupSingle) {
            if ((r.capability & mask) != 0 && r.yMode <= 4) {
                for (uint32 y = 0; y < portsY(r); ++y)
                    for (uint32 x = 0; x < portsX(r); ++x)
                        if (one(r, x, y) != HLIB_OK)
                            return kFail;
            }
            ++i;
            continue;
        }
        uint32 const span = groupSpan(table, i);
        uint32 const end = i + span < n ? i + span : n;
        if (type == kGroupMatrix) {
            // The first record sets the number of rows. A capable member with a different number
            // would break the constant row length that calcPortIndex relies on, so it is refused.
            uint32 const ny = portsY(r);
            for (uint32 y = 0; y < ny; ++y)
                for (uint32 k = i; k < end; ++k) {
                    if ((table[k].capability & mask) == 0)
                        continue;
                    if (portsY(table[k]) != ny)
                        return kFail;
                    for (uint32 x = 0; x < portsX(table[k]); ++x)
                        if (one(table[k], x, y) != HLIB_OK)
                            return kFail;
                }
        } else if (type == kGroupSpeaker) {
            // The x range comes from the first record, and for each x the members follow one
            // another, as calcPortIndex numbers them.
            uint32 const nx = portsX(r);
            for (uint32 x = 0; x < nx; ++x)
                for (uint32 k = i; k < end; ++k)
                    if ((table[k].capability & mask) != 0 && one(table[k], x, 0) != HLIB_OK)
                        return kFail;
        } else {
            return kFail;
        }
        i = end;
    }
    return HLIB_OK;
}

// Inputs are handled before outputs for each x and y, so a value that has just come in through a
// record with both directions is already seen by its output in the same pass. A failure stops the
// pass, but values moved before it stay in place.
uint32 LogicControlFunctionCommon::updatePars(const cptParInfo* table, uint32 n, bool onlyOnChange) const {
    if (n == 0)
        return HLIB_OK;
    if (table == nullptr)
        return kFail;
    for (uint32 i = 0; i < n; ++i) {
        cptParInfo const& r = table[i];
        uint32 const nx = portsX(r);
        if (r.capability == 0 || nx == 0)
            continue;
        uint32 const ny = (r.yMode == 3 || r.yMode == 4) ? 1 : portsY(r);
        for (uint32 x = 0; x < nx; ++x) {
            for (uint32 y = 0; y < ny; ++y) {
                uint32 a = x, b = y;
                (void)getPBdIx(a, b, table, i, x, y);
                uint32 port = 0;
                if (calcPortIndex(port, table, i, x, y, true) == HLIB_OK) {
                    unsigned int type = 0, norm = 0;
                    unsigned char dirty = 0;
                    VariantType value(256);
                    (void)getLogicInValue(port, type, value, norm, dirty);
                    // With this flag set, a port for which getPrevLogicOutPortInfo succeeds is
                    // taken over whether or not it was marked dirty. Without the flag, the dirty
                    // mark alone decides.
                    if (onlyOnChange) {
                        unsigned int prevType = 0, resolution = 0;
                        VariantType min(0), max(0);
                        if (getPrevLogicOutPortInfo(port, prevType, min, max, resolution) == HLIB_OK)
                            dirty = 1;
                    }
                    if (dirty != 0) {
                        switch (r.dataType) {
                        case 2:
                            (void)setParamUInt32(r.paramIndex, a, b, value.toUInt32());
                            break;
                        case 3:
                            (void)setParamSInt32(r.paramIndex, x, y, value.toInt32());
                            break;
                        case 7:
                            (void)setParamString(r.paramIndex, x, y, value.toString());
                            break;
                        default:
                            return kFail;
                        }
                    }
                }
                if (calcPortIndex(port, table, i, x, y, false) == HLIB_OK) {
                    switch (r.dataType) {
                    case 2: {
                        uint32 const v = getParamUInt32(r.paramIndex, a, b);
                        // The component's own value is read but not sent to the output port.
                        if (r.paramIndex != kComponentParam)
                            (void)setLogicOutUInt(port, v);
                        break;
                    }
                    case 3: {
                        int32 const v = getParamSInt32(r.paramIndex, x, y);
                        if (r.paramIndex != kComponentParam)
                            (void)setLogicOutSInt(port, v);
                        break;
                    }
                    case 7: {
                        char text[32] = {};
                        (void)getParamString(r.paramIndex, x, y, text, sizeof text);
                        // Ends the text even if all 32 chars were filled.
                        text[sizeof text - 1] = '\0';
                        if (r.paramIndex != kComponentParam)
                            (void)setLogicOutString(port, text);
                        break;
                    }
                    default:
                        return kFail;
                    }
                }
            }
        }
    }
    return HLIB_OK;
}

} // namespace Velum_1
} // namespace KESTREL
