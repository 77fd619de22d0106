// The presentation and editing rule of one kind of parameter, with the attributes handed to it.
#ifndef EXPR_IEXPRESSION_H
#define EXPR_IEXPRESSION_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

namespace Expression {

// Result codes of the rules and the registry; 0 is success.
constexpr uint32 EXPR_E_TAKEN = 0x80000000u;        // registry: the kind already holds a rule
constexpr uint32 EXPR_E_ARG = 0x80000003u;          // null, empty or unparsable text; degenerate range or scale
constexpr uint32 EXPR_E_NOTABLE = 0x80000004u;      // the rule has no table to search
constexpr uint32 EXPR_E_RANGE = 0x80000005u;        // value out of range, or of a type the rule cannot show
constexpr uint32 EXPR_E_BUFFER = 0x80000006u;       // buffer too small or missing
constexpr uint32 EXPR_E_UNSUPPORTED = 0x80000007u;  // operation not offered by the rule

// Selects the fine grid (1) of rules that have two; every other value selects the normal grid.
typedef uint32 FinenessOption;
constexpr FinenessOption FINENESS_FINE = 1;
constexpr FinenessOption FINENESS_NORMAL = 2;

// Indicator colour word; 0 is no colour.
typedef uint32 ColorFormat;

// Format word: low byte the length class of enumeration texts, bit 0x100 adds the unit.
constexpr uint16 FORMAT_LONG = 0x01;
constexpr uint16 FORMAT_MEDIUM = 0x02;
constexpr uint16 FORMAT_SHORT = 0x04;
constexpr uint16 FORMAT_WITH_UNIT = 0x100;

// The attributes of one parameter, handed to every call so that one rule serves every parameter.
struct PrmAttribute {
    static constexpr uint32 kUnitCapacity = 25;

    HVariant min{0};
    HVariant max{0};  // inclusive
    HVariant nominal{0};
    HVariant def{0};
    HVariant step{0};  // 0 counts as 1
    uint32 unitLength = 0;
    char unit[kUnitCapacity] = {};
    uint32 scaling = 0;  // stored steps per displayed unit

    // Copies at most 24 characters and keeps unitLength in step.
    void setUnit(char const* text);
};

class IExpression {
public:
    HLIB_NODISCARD virtual uint32 rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                           FinenessOption fineness) const = 0;
    HLIB_NODISCARD virtual uint32 incDec(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                         int delta, uint32 speed, FinenessOption fineness) const = 0;
    HLIB_NODISCARD virtual uint32 getLength(uint32& length, HVariant const& value, PrmAttribute const& attr,
                                            uint16 format) const = 0;
    HLIB_NODISCARD virtual uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                         PrmAttribute const& attr, uint16 format) const = 0;
    HLIB_NODISCARD virtual uint32 fromText(HVariant& out, char const* text, uint32 length,
                                           PrmAttribute const& attr) const = 0;
    HLIB_NODISCARD virtual uint32 toDegree(uint32& degree, HVariant const& value,
                                           PrmAttribute const& attr) const = 0;
    HLIB_NODISCARD virtual uint32 fromDegree(HVariant& out, uint32 const& degree,
                                             PrmAttribute const& attr) const = 0;
    HLIB_NODISCARD virtual uint32 toRatio(uint32& ratio, uint32 steps, HVariant const& value,
                                          PrmAttribute const& attr) const = 0;
    HLIB_NODISCARD virtual uint32 fromRatio(HVariant& out, uint32 const& ratio, uint32 steps,
                                            PrmAttribute const& attr) const = 0;
    HLIB_NODISCARD virtual uint32 toIndicator(ColorFormat* colours, uint32 count, HVariant const& value) const = 0;
    HLIB_NODISCARD virtual uint32 toColor(ColorFormat& colour, HVariant const& value) const = 0;
    HLIB_NODISCARD virtual uint32 getTableNum(uint32& count, uint32* longest, uint16 format) const = 0;
    // Here length is the character count without the NUL.
    HLIB_NODISCARD virtual uint32 getTableText(char* buffer, uint32& length, uint32 capacity, uint32 index,
                                               uint16 format) const = 0;
    HLIB_NODISCARD virtual uint32 indexToValue(HVariant& out, uint32 index, PrmAttribute const& attr) const = 0;
    HLIB_NODISCARD virtual uint32 valueToIndex(uint32& index, HVariant const& value,
                                               PrmAttribute const& attr) const = 0;
    // Grid steps across the range, at least 1.
    virtual uint32 getResolution(PrmAttribute const& attr, FinenessOption fineness) const = 0;
    // Grid steps per click at the given speed.
    virtual uint32 speedToDelta(PrmAttribute const& attr, uint32 speed, FinenessOption fineness) const = 0;
    // Rules are never owned through the interface.
    virtual ~IExpression() = default;
};

}  // namespace Expression

#endif  // EXPR_IEXPRESSION_H
