/*
 * Converts parameter values between the integer kept in the database, the number sent over OSC and
 * the text shown to a user. The rule objects hold no state, so one const instance of each can be
 * shared. Text for levels and delay times is read through leadingInteger and scaleClamped, while
 * metres accept fractions through strtod. The list conversions toInt and toFloat return 1 when
 * they rewrote the values and 0 when the rule leaves them alone, a difference that toStream of the
 * test case generator relies on.
 */
#include "oak_OakExpression.h"

#include "hlib_ctype.h"
#include "hlib_string.h"
#include "hlib_strntol.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace OAK {

namespace {

// The top bit is set, so a failure reads as negative when taken as a signed integer, while the
// results 0 and 1 do not.
constexpr uint32 kFail = 0x80000000u;
constexpr int32 kMin = std::numeric_limits<int32>::min();
constexpr int32 kMax = std::numeric_limits<int32>::max();
// Capacity the numeric rules need at least.
constexpr uint32 kNumberCapacity = 6;

// A word copied whole, or a failure with the cut copy left in the buffer.
uint32 copyWord(char* buffer, uint32 capacity, char const* word) {
    if (buffer == nullptr || capacity == 0) {
        return kFail;
    }
    return hlib_strcpy(buffer, capacity, word) == HLIB_OK ? 0 : kFail;
}

uint32 printScaled(char* buffer, uint32 capacity, double value) {
    if (buffer == nullptr || capacity < kNumberCapacity) {
        return kFail;
    }
    (void)std::snprintf(buffer, capacity, "%.2f", value);
    return 0;
}

uint32 storeInteger(HVariant* value, int32 v) {
    (void)value->setInt32(v);
    return 0;
}

// Rounds half away from zero into the signed 32-bit range; false for a NaN.
bool toClampedInt(double v, int32& out) {
    if (std::isnan(v)) {
        return false;
    }
    // The limits are tested in double before the cast, because converting an out-of-range double
    // to int32 is undefined in C++. Infinities end here too, at kMax or kMin. The cast drops the
    // fraction, so both callers round beforehand.
    if (v >= 2147483647.0) {
        out = kMax;
    } else if (v <= -2147483648.0) {
        out = kMin;
    } else {
        out = static_cast<int32>(v);
    }
    return true;
}

} // namespace

char const* const STRINGOF_MINUS_INF = "-INF";

// The extern declarations in the header give these const objects external linkage; without them
// they would be local to this file.
OnOffExpression const xwExpression_OnOff;
RecallSafeAllExpression const xwExpression_RecallSafeAll;
LevelExpression const xwExpression_Level;
DelayTimeExpression const xwExpression_DelayTime;
MtoCmExpression const xwExpression_MtoCm;

int32 leadingInteger(char const* text) {
    int32 v = 0;
    (void)leadingInteger(text, v);
    return v;
}

bool leadingInteger(char const* text, int32& out) {
    // hlib_strntol skips only blanks and tabs; the C conversion skips every white-space byte.
    while (*text != '\0' && hlib_isspace(static_cast<unsigned char>(*text))) {
        ++text;
    }
    char const* digits = text + (*text == '-' || *text == '+' ? 1 : 0);
    // A digit must directly follow the optional sign: "-INF", "+-5" and "- 5" fail with out
    // untouched, while "12dB" gives 12.
    if (*digits < '0' || *digits > '9') {
        return false;
    }
    int32 v = 0;
    (void)hlib_strntol(&v, text, nullptr, 10, 0xFFFFFFFFu);
    out = v;
    return true;
}

int32 scaleClamped(int32 value, int32 factor) {
    // Two 32-bit factors cannot overflow a 64-bit product: 30000000 * 100 gives 3000000000, which
    // is then clamped to 2147483647.
    int64 const product = static_cast<int64>(value) * factor;
    if (product > kMax) {
        return kMax;
    }
    if (product < kMin) {
        return kMin;
    }
    return static_cast<int32>(product);
}

// 0 is no failure: it tells the caller that the list still holds the original values.
uint32 DefaultExpression::toInt(std::vector<HVariant>&) const {
    return 0;
}
uint32 DefaultExpression::toFloat(std::vector<HVariant>&) const {
    return 0;
}
uint32 DefaultExpression::getScaling() const {
    return 1;
}

uint32 NeedConvertFloatIntBase::toInt(std::vector<HVariant>& values) const {
    if (values.empty()) {
        return kFail;
    }
    float const scale = static_cast<float>(getScaling());
    for (HVariant& v : values) {
        if (v.getType() != HVariant::FLT) {
            return kFail;
        }
        float p = scale * v.toFloat();
        if (std::isnan(p)) {
            return kFail;
        }
        // The offset is the largest float below 0.5. Adding a full 0.5 to 0.49999997 would give
        // 1.0 and store 1 instead of 0. Exact halves still move away from zero: 0.125 at scale 100
        // is 12.5, the float sum becomes 13.0 and 13 is stored.
        p += p < 0.0f ? -0.49999997f : 0.49999997f;
        int32 n = 0;
        (void)toClampedInt(static_cast<double>(std::trunc(p)), n);
        v = n;
    }
    return 1;
}

uint32 NeedConvertFloatIntBase::toFloat(std::vector<HVariant>& values) const {
    if (values.empty()) {
        return kFail;
    }
    float const scale = static_cast<float>(getScaling());
    for (HVariant& v : values) {
        if (v.getType() != HVariant::SINT) {
            return kFail;
        }
        // A stored 150 at scale 100 becomes 1.5. Integers beyond 16777216 in magnitude may lose
        // precision, as a float has 24 significant bits.
        v = static_cast<float>(v.toInt32()) / scale;
    }
    return 1;
}

uint32 OnOffExpression::toText(char* buffer, uint32 capacity, HVariant const& value) const {
    switch (value.toInt32()) {
    case 0:
        return copyWord(buffer, capacity, "OFF");
    case 1:
        return copyWord(buffer, capacity, "ON");
    default:
        return kFail;
    }
}

uint32 OnOffExpression::fromText(HVariant* value, char const* text) const {
    if (value == nullptr || text == nullptr) {
        return kFail;
    }
    if (std::strcmp(text, "OFF") == 0) {
        return storeInteger(value, 0);
    }
    if (std::strcmp(text, "ON") == 0) {
        return storeInteger(value, 1);
    }
    return kFail;
}

namespace {

// The index of a word is its stored value in both directions, so the order must stay.
char const* const kRecallSafeWords[] = {"AllOff", "Partial", "AllOn"};

} // namespace

uint32 RecallSafeAllExpression::toText(char* buffer, uint32 capacity, HVariant const& value) const {
    int32 const v = value.toInt32();
    if (v < 0 || v > 2) {
        return kFail;
    }
    return copyWord(buffer, capacity, kRecallSafeWords[v]);
}

uint32 RecallSafeAllExpression::fromText(HVariant* value, char const* text) const {
    if (value == nullptr || text == nullptr) {
        return kFail;
    }
    for (int32 i = 0; i < 3; ++i) {
        if (std::strcmp(text, kRecallSafeWords[i]) == 0) {
            return storeInteger(value, i);
        }
    }
    return kFail;
}

uint32 LevelExpression::toText(char* buffer, uint32 capacity, HVariant const& value) const {
    if (buffer == nullptr || capacity < kNumberCapacity) {
        return kFail;
    }
    int32 const v = value.toInt32();
    // -13800 still prints as -138.00; -13801 and anything lower show the word.
    if (v <= kLevelMinusInf) {
        return copyWord(buffer, capacity, STRINGOF_MINUS_INF);
    }
    return printScaled(buffer, capacity, v * 0.01);
}

uint32 LevelExpression::fromText(HVariant* value, char const* text) const {
    if (value == nullptr || text == nullptr) {
        return kFail;
    }
    // Tested before the number, because leadingInteger refuses this word for want of a digit.
    if (std::strcmp(text, STRINGOF_MINUS_INF) == 0) {
        return storeInteger(value, kLevelMinusInf);
    }
    // A text without any number is no level: 0 would be unity gain.
    int32 v = 0;
    if (!leadingInteger(text, v)) {
        return kFail;
    }
    // The fraction is gone before scaling: "-10.5" reads as -10 and is stored as -1000.
    return storeInteger(value, scaleClamped(v, 100));
}

uint32 DelayTimeExpression::toText(char* buffer, uint32 capacity, HVariant const& value) const {
    // 1500 prints as 1.50; the third decimal is rounded away, so 1234 prints as 1.23.
    return printScaled(buffer, capacity, value.toInt32() * 0.001);
}

uint32 DelayTimeExpression::fromText(HVariant* value, char const* text) const {
    if (value == nullptr || text == nullptr) {
        return kFail;
    }
    int32 v = 0;
    if (!leadingInteger(text, v)) {
        return kFail;
    }
    return storeInteger(value, scaleClamped(v, 1000));
}

uint32 MtoCmExpression::toText(char* buffer, uint32 capacity, HVariant const& value) const {
    return printScaled(buffer, capacity, value.toInt32() * 0.01);
}

uint32 MtoCmExpression::fromText(HVariant* value, char const* text) const {
    if (value == nullptr || text == nullptr) {
        return kFail;
    }
    char* end = nullptr;
    double const metres = std::strtod(text, &end);
    int32 v = 0;
    // strtod leaves end at text when it finds no number; anything after a number is ignored, so
    // "1.234m" gives 123.4 and is stored as 123.
    if (end == text || !toClampedInt(std::round(metres * 100.0), v)) {
        return kFail;
    }
    return storeInteger(value, v);
}

uint32 MtoCmExpression::getScaling() const {
    return 100;
}

} // namespace OAK
