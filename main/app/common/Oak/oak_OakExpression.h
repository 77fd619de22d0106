// Text rules of the object layer's OSC face: switches as words, levels in dB, delay times,
// centimetres shown as metres and the recall-safe summary; five shared immutable instances.
#ifndef OAK_OAKEXPRESSION_H
#define OAK_OAKEXPRESSION_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <vector>

namespace OAK {

// Stored level at and below which a level reads as minus infinity.
constexpr int32 kLevelMinusInf = -13801;

extern char const* const STRINGOF_MINUS_INF;

class IExpression {
public:
    virtual ~IExpression() = default;
    // 0, or 0x80000000 when the value cannot be shown or the buffer is missing or too small.
    virtual uint32 toText(char* buffer, uint32 capacity, HVariant const& value) const = 0;
    // 0 with value set to a signed integer, or 0x80000000 with value untouched.
    virtual uint32 fromText(HVariant* value, char const* text) const = 0;
    // OSC form to stored form, in place; negative on failure.
    virtual uint32 toInt(std::vector<HVariant>& values) const = 0;
    // Stored form to OSC form, in place; negative on failure.
    virtual uint32 toFloat(std::vector<HVariant>& values) const = 0;
    // Stored integer = OSC float * scaling.
    virtual uint32 getScaling() const = 0;
};

// Values travel unchanged between the OSC face and the database.
class DefaultExpression : public IExpression {
public:
    uint32 toInt(std::vector<HVariant>& values) const override;
    uint32 toFloat(std::vector<HVariant>& values) const override;
    uint32 getScaling() const override;
};

// Floats on the OSC face, integers in the database, scaled by getScaling().
class NeedConvertFloatIntBase : public IExpression {
public:
    // 1; 0x80000000 for an empty list, a non-float element (earlier ones stay converted) or a NaN.
    // Products beyond the 32-bit range are clamped.
    uint32 toInt(std::vector<HVariant>& values) const override;
    // 1; 0x80000000 for an empty list or an element that is not a signed integer.
    uint32 toFloat(std::vector<HVariant>& values) const override;
};

// "OFF" 0, "ON" 1.
class OnOffExpression : public DefaultExpression {
public:
    uint32 toText(char* buffer, uint32 capacity, HVariant const& value) const override;
    uint32 fromText(HVariant* value, char const* text) const override;
};

// "AllOff" 0, "Partial" 1, "AllOn" 2.
class RecallSafeAllExpression : public DefaultExpression {
public:
    uint32 toText(char* buffer, uint32 capacity, HVariant const& value) const override;
    uint32 fromText(HVariant* value, char const* text) const override;
};

// Hundredths of a dB; texts carry whole dB only.
class LevelExpression : public DefaultExpression {
public:
    uint32 toText(char* buffer, uint32 capacity, HVariant const& value) const override;
    uint32 fromText(HVariant* value, char const* text) const override;
};

// Thousandths of the shown unit; texts carry whole units only.
class DelayTimeExpression : public DefaultExpression {
public:
    uint32 toText(char* buffer, uint32 capacity, HVariant const& value) const override;
    uint32 fromText(HVariant* value, char const* text) const override;
};

// Centimetres in the database, metres on the OSC face.
class MtoCmExpression : public NeedConvertFloatIntBase {
public:
    uint32 toText(char* buffer, uint32 capacity, HVariant const& value) const override;
    // A NaN is refused; values beyond the 32-bit range are clamped.
    uint32 fromText(HVariant* value, char const* text) const override;
    uint32 getScaling() const override;
};

extern OnOffExpression const xwExpression_OnOff;
extern RecallSafeAllExpression const xwExpression_RecallSafeAll;
extern LevelExpression const xwExpression_Level;
extern DelayTimeExpression const xwExpression_DelayTime;
extern MtoCmExpression const xwExpression_MtoCm;

// The leading decimal integer of text as the C conversion reads it (white space, one sign, digits,
// none giving 0), saturated to the signed 32-bit range.
int32 leadingInteger(char const* text);
// As above; false, and out untouched, when the text holds no such number at all.
bool leadingInteger(char const* text, int32& out);
// value * factor clamped to the signed 32-bit range.
int32 scaleClamped(int32 value, int32 factor);

} // namespace OAK

#endif // OAK_OAKEXPRESSION_H
