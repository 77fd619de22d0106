// One ADM-OSC argument value (char, bool, text or number) and its conversions to and from the
// parameter values of the application, every number-to-integer step saturating.
#ifndef ADMOSC_ADMOSCVARIANT_H
#define ADMOSC_ADMOSCVARIANT_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace ADMOSC {

// Also the declared argument types of the commands.
enum DataType : uint32 {
    DT_CHAR = 0,
    DT_BOOL = 1,
    DT_STRING = 2,
    DT_INT32 = 3,
    DT_INT64 = 4,
    DT_FLOAT = 5,
    DT_DOUBLE = 6,
    DT_INVALID = 7,
};

// Texts taken from the network or written to a parameter are cut to this many bytes.
constexpr uint32 kTextLimit = 1024;

class AdmOscVariant {
public:
    AdmOscVariant() : m_type(DT_INVALID), m_size(0) { m_value.d = 0; }
    explicit AdmOscVariant(char c) : m_type(DT_CHAR), m_size(1) { m_value.c = c; }
    explicit AdmOscVariant(bool b) : m_type(DT_BOOL), m_size(1) { m_value.b = b; }
    explicit AdmOscVariant(int32 i) : m_type(DT_INT32), m_size(4) { m_value.i = i; }
    explicit AdmOscVariant(int64 h) : m_type(DT_INT64), m_size(8) { m_value.h = h; }
    explicit AdmOscVariant(float f) : m_type(DT_FLOAT), m_size(4) { m_value.f = f; }
    explicit AdmOscVariant(double d) : m_type(DT_DOUBLE), m_size(8) { m_value.d = d; }
    // A null text gives an invalid value.
    explicit AdmOscVariant(char const* text);
    explicit AdmOscVariant(std::string text);
    AdmOscVariant(AdmOscVariant const&) = default;
    // Moved, a value hands its text over instead of copying it.
    AdmOscVariant(AdmOscVariant&&) noexcept = default;
    AdmOscVariant& operator=(AdmOscVariant const&) = default;
    AdmOscVariant& operator=(AdmOscVariant&&) noexcept = default;
    virtual ~AdmOscVariant() {}

    DataType type() const { return m_type; }
    uint64 size() const { return m_size; }
    bool isValid() const { return m_type != DT_INVALID; }
    // bool, both integers, float and double.
    bool isNumeric() const;
    // Null unless the value is a text.
    char const* text() const { return m_type == DT_STRING ? m_text.c_str() : nullptr; }

    // The value as a number: a char as its signed code, a bool as 0 or 1, the numbers as they
    // are; 0 for a text or an invalid value.
    double getDouble() const;
    bool getBool() const { return m_type == DT_BOOL ? m_value.b : getDouble() != 0.0; }

private:
    DataType m_type;
    uint64 m_size;
    union {
        char c;
        bool b;
        int32 i;
        int64 h;
        float f;
        double d;
    } m_value;
    std::string m_text;
};

typedef std::vector<AdmOscVariant> AdmOscVariantList;

// Half away from zero, saturated to the target's range; 0x80000000 (out untouched) for NaN.
[[nodiscard]] uint32 roundToInt32(double v, int32& out);
[[nodiscard]] uint32 roundToInt64(double v, int64& out);
// The number as a float, huge finite values held at the largest float; NaN and infinities kept.
// Inline: every received float argument passes through it.
[[nodiscard]] inline float toFloatSaturated(double v) {
    // NaN fails both comparisons and infinities are beyond them: both are kept as they are.
    if (v > FLT_MAX && v != HUGE_VAL)
        return FLT_MAX;
    if (v < -FLT_MAX && v != -HUGE_VAL)
        return -FLT_MAX;
    return static_cast<float>(v);
}

// A parameter value as the declared type of a command; 0x80000000 for a NaN that would become
// an integer, char or bool. Values without a form in that type become invalid (result 0).
[[nodiscard]] uint32 HVariantToAdmOscVariant(HVariant const& in, DataType type, AdmOscVariant& out);
// A value in the type of the parameter value it replaces: signed and unsigned integers rounded
// (saturated; an unsigned one takes the low 32 bits of the 64-bit result), texts up to 1024
// bytes, floats as they are; anything else invalid. 0x80000000 for a NaN bound for an integer,
// out untouched. out may be replaced itself.
[[nodiscard]] uint32 AdmOscVariantToHVariant(AdmOscVariant const& in, HVariant const& replaced,
                                             HVariant& out);

} // namespace ADMOSC

#endif // ADMOSC_ADMOSCVARIANT_H
