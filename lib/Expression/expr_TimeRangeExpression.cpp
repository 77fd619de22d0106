/*
 * Turns stored parameter values into display text and back, and keeps them inside their limits,
 * for parameters whose rules differ from DefaultExpression. Typed text is bounded, parsed, scaled
 * to the stored integer and, except for the switch, handed to the class's own rounding, so that a
 * typed number obeys the same limits as other input. Display runs the other way: buffer and
 * capacity checks, then the choice of a format by value. Nearly everything is computed from the
 * arguments; the exception is the shared inputFlg, through which the last kind of edit changes how
 * delay times are printed.
 */
#include "expr_TimeRangeExpression.h"

#include "expr_Parse.h"
#include "expr_Prefix.h"
#include "expr_RuleTools.h"
#include "expr_Utilities.h"
#include "hlib_cfg.h"
#include "hlib_string.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Expression {

namespace {

using ParameterProc::Utilities;

// Every constructor here hands this same pair to DefaultExpression, directly or through
// FloorRangeExpression, so a change reaches all these rules at once.
constexpr uint32 kDegreeLow = 30;
constexpr uint32 kDegreeHigh = 330;

// Ten clicks for one, kept inside the int range.
int tenTimes(int delta) {
    // The product is formed in 64 bits because an int could overflow: 300000000 clicks give
    // 3000000000, which is cut to INT32_MAX instead of wrapping to a negative step.
    const int64 d = static_cast<int64>(delta) * 10;
    return d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : static_cast<int>(d);
}

// Bridges two conventions: the text helpers report failure as length 0, while toText must return
// an error code and deliver the length separately.
uint32 finish(uint32 written, uint32& length) {
    length = written;
    return written == 0 ? EXPR_E_BUFFER : 0;
}

// The integer with its decimals and, for a finite number with flag 1, the letter behind it.
uint32 intWithLetter(char* buffer, uint32 capacity, int value, uint32 decimals, uint32 flag, char letter) {
    // The returned length counts the closing NUL, which is why the letter can be written at length
    // - 1 and a new NUL at length.
    const uint32 length = Utilities::sintToText(buffer, capacity, value, decimals);
    // The two extreme ints print as an infinity sign rather than a number, so they get no letter.
    if (length == 0 || flag != 1 || value == INT32_MIN || value == INT32_MAX) return length;
    // The letter needs one byte more than the number did. When that byte is missing the number
    // already written is wiped, so a failed call does not leave a text without its unit.
    if (length + 1 > capacity) {
        buffer[0] = '\0';
        return 0;
    }
    buffer[length - 1] = letter;
    buffer[length] = '\0';
    return length + 1;
}

// Blanks removed, then a bare number or a number with the one accepted letter; anything else is 0.
// NaN passes through for the caller to refuse.
double numberWithLetter(char const* text, uint32 length, char letter) {
    // Working on a bounded copy means the scan below stops at the given length even if the
    // caller's text continues.
    const std::string typed = boundedText(text, length);
    std::string work;
    for (char c : typed) {
        if (c != ' ' && c != '\t') work += c;
    }
    double number = 0;
    char found = 0;
    char extra = 0;
    // The second %c exists to catch trailing characters: with letter m, "250m" converts two items
    // and is accepted, while "250ms" converts three and reads as 0. An empty text converts nothing
    // and also gives 0.
    const int converted = std::sscanf(work.c_str(), "%lf %c %c", &number, &found, &extra);
    if (converted == 1 || (converted == 2 && found == letter)) return number;
    return 0;
}

// Skips leading blanks of the bounded text; null when nothing else is there.
char const* firstNonBlank(std::string const& typed) {
    // The result points into typed, so the string must outlive it. Both tests are needed, because
    // removeHeadSpace answers null for an empty text but a pointer to the closing NUL when the
    // whole length is blank.
    char const* start = Utilities::removeHeadSpace(typed.c_str(), static_cast<uint32>(typed.size()));
    return start == nullptr || *start == '\0' ? nullptr : start;
}

// The length is tested first so that unit[0] is not read for an attribute without a unit.
bool unitIsMilli(PrmAttribute const& attr) { return attr.unitLength >= 1 && attr.unit[0] == 'm'; }

// Where v lies between lo and hi, as a ratio position of steps: clamped to the ends.
uint32 ratioOf(double v, double lo, double hi, uint32 steps) {
    const double position = v >= hi ? 1 : v <= lo ? 0 : (v - lo) / (hi - lo);
    return roundToUInt32((steps - 1.0) * position);
}

}  // namespace

// Shared by all instances, so text typed for one delay parameter also changes how another one is
// printed. Relaxed access is enough for a lone flag, but it orders no other data between threads.
std::atomic<bool> ProcDelayTimeExpression::inputFlg{false};

// ---- Proc:Delay:Time

ProcDelayTimeExpression::ProcDelayTimeExpression() : DefaultExpression(kDegreeLow, kDegreeHigh) {}

// The fineness argument is ignored, so coarse and fine callers get the same result.
uint32 ProcDelayTimeExpression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                         FinenessOption) const {
    return clampSigned(out, value, attr);
}

// The flag is cleared before the move, so the stepped value goes back to the one-decimal display
// even if the base call reports an error.
uint32 ProcDelayTimeExpression::incDec(HVariant& out, HVariant const& value, PrmAttribute const& attr, int delta,
                                       uint32 speed, FinenessOption fineness) const {
    inputFlg.store(false, std::memory_order_relaxed);
    return DefaultExpression::incDec(out, value, attr, tenTimes(delta), speed, fineness);
}

// A ratio move counts as a control movement like incDec, so it too drops the extra decimals that
// typing had switched on.
uint32 ProcDelayTimeExpression::fromRatio(HVariant& out, uint32 const& ratio, uint32 steps,
                                          PrmAttribute const& attr) const {
    inputFlg.store(false, std::memory_order_relaxed);
    return DefaultExpression::fromRatio(out, ratio, steps, attr);
}

uint32 ProcDelayTimeExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                       PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    const int32 v = value.toInt32();
    // Range is tested before the small-capacity case, so a value outside the limits gives
    // EXPR_E_ARG even when the buffer is tiny.
    if (outside(v, attr)) return EXPR_E_ARG;
    if (capacity < 7) return answerSmallCapacity(buffer, capacity, length);
    const double x = perScaling(v, attr);
    const double a = std::fabs(x);
    char const* format = "%4.1f";
    // After typed input the thousandths are asked about first, then the hundredths, so the text
    // grows to three or two decimals when the entry needs them. After clicks or ratio moves one
    // decimal is enough.
    if (inputFlg.load(std::memory_order_relaxed)) {
        format = hasDigit(1000 * a) ? "%4.3f" : hasDigit(100 * a) ? "%4.2f" : "%4.1f";
    }
    TextBuilder b;
    // The sign is added by hand and the magnitude is formatted, so the width in the format applies
    // to the digits alone.
    if (x < 0) b.add('-');
    return b.number(format, a).put(buffer, capacity, length);
}

uint32 ProcDelayTimeExpression::fromText(HVariant& out, char const* text, uint32 length,
                                         PrmAttribute const& attr) const {
    double number = 0;
    const uint32 code = parseNumber(text, length, number);
    if (code != 0) return code;
    // Some products have no integer to store, for example infinity times a scaling of 0, which is
    // NaN. They are refused before the conversion.
    if (scalesToNaN(number, attr.scaling)) return EXPR_E_ARG;
    // Set after the last check that can refuse the text, so a rejected entry leaves the display
    // precision as it was.
    inputFlg.store(true, std::memory_order_relaxed);
    return rounding(out, HVariant(roundToInt32(number * attr.scaling)), attr, FINENESS_FINE);
}

// ---- CtrlDelay:Time

ControlDelayTimeExpression::ControlDelayTimeExpression() : DefaultExpression(kDegreeLow, kDegreeHigh) {}

uint32 ControlDelayTimeExpression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                            FinenessOption) const {
    return clampSigned(out, value, attr);
}

// Speeds up the clicks tenfold like the processing delay, but touches no display flag, because
// toText here picks its format from the value alone.
uint32 ControlDelayTimeExpression::incDec(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                          int delta, uint32 speed, FinenessOption fineness) const {
    return DefaultExpression::incDec(out, value, attr, tenTimes(delta), speed, fineness);
}

uint32 ControlDelayTimeExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                          PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    const int32 v = value.toInt32();
    if (outside(v, attr)) return EXPR_E_ARG;
    // 13 bytes is what sintToText demands, and it also holds the longest number with its letter:
    // "-2147483647m" has 12 characters plus the NUL.
    if (capacity < 13) return answerSmallCapacity(buffer, capacity, length);
    // Up to 999 the value stays in milliseconds without decimals, so 250 prints as "250m". From
    // 1000 on the text has a decimal point, the mark by which fromText recognises seconds.
    if (v <= 999) return finish(intToText(buffer, capacity, v, 0, 1), length);
    // Hundredths of a second, rounded.
    const double c = std::trunc(v / 10.0 + 0.5);
    return TextBuilder().number("%.2f", c * 0.01).put(buffer, capacity, length);
}

// Reads back both display forms: "250m" gives 250, and "1.50" gives 1.5, which the decimal point
// turns into 1500. An unreadable text arrives here as 0 and ends at the nearest limit, not as an
// error.
uint32 ControlDelayTimeExpression::fromText(HVariant& out, char const* text, uint32 length,
                                            PrmAttribute const& attr) const {
    if (text == nullptr) return EXPR_E_ARG;
    const std::string typed = boundedText(text, length);
    char const* dot = nullptr;
    if (hlib_strnchr(typed.c_str(), '.', static_cast<uint32>(typed.size()), &dot) == HLIB_E_NULL) return EXPR_E_ARG;
    double number = textToDouble(typed.c_str(), static_cast<uint32>(typed.size()));
    // numberWithLetter lets NaN through, so it has to be stopped here, before the conversion to an
    // integer.
    if (std::isnan(number)) return EXPR_E_ARG;
    // With a decimal point the number is in seconds.
    if (dot != nullptr) number *= 1000;
    return rounding(out, HVariant(roundToInt32(number)), attr, FINENESS_FINE);
}

uint32 ControlDelayTimeExpression::intToText(char* buffer, uint32 capacity, int value, uint32 decimals,
                                             uint32 flag) {
    return intWithLetter(buffer, capacity, value, decimals, flag, 'm');
}

double ControlDelayTimeExpression::textToDouble(char const* text, uint32 length) {
    return numberWithLetter(text, length, 'm');
}

// ---- ExtEvent:Time

ExternalEventDCTimeExpression::ExternalEventDCTimeExpression() : DefaultExpression(kDegreeLow, kDegreeHigh) {}

uint32 ExternalEventDCTimeExpression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                               FinenessOption) const {
    return clampSigned(out, value, attr);
}

// The text has one decimal, so finer parts of the stored milliseconds are lost: 2500 gives 25
// tenths and "2.5s", and 2540 gives the same text.
uint32 ExternalEventDCTimeExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                             PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    const int32 v = value.toInt32();
    if (outside(v, attr)) return EXPR_E_ARG;
    if (capacity < 13) return answerSmallCapacity(buffer, capacity, length);
    // Tenths of a second, rounded.
    const double d = std::trunc(v / 100.0 + 0.5);
    return TextBuilder().number("%.1f", d * 0.1).add('s').put(buffer, capacity, length);
}

uint32 ExternalEventDCTimeExpression::fromText(HVariant& out, char const* text, uint32 length,
                                               PrmAttribute const& attr) const {
    if (text == nullptr) return EXPR_E_ARG;
    const std::string typed = boundedText(text, length);
    // An empty text is refused here, although a non-empty unreadable one reads as 0 and is
    // clamped. Without this test, clearing the field would store a value.
    if (typed.empty()) return EXPR_E_ARG;
    const double number = textToDouble(typed.c_str(), static_cast<uint32>(typed.size()));
    if (std::isnan(number)) return EXPR_E_ARG;
    // Typed numbers are seconds with or without the letter s, so "2.5" and "2.5s" both become
    // 2500.
    return rounding(out, HVariant(roundToInt32(number * 1000)), attr, FINENESS_FINE);
}

uint32 ExternalEventDCTimeExpression::intToText(char* buffer, uint32 capacity, int value, uint32 decimals,
                                                uint32 flag) {
    return intWithLetter(buffer, capacity, value, decimals, flag, 's');
}

double ExternalEventDCTimeExpression::textToDouble(char const* text, uint32 length) {
    return numberWithLetter(text, length, 's');
}

// ---- Limiter:Attack

LimiterAttackExpression::LimiterAttackExpression() : DefaultExpression(kDegreeLow, kDegreeHigh) {}

uint32 LimiterAttackExpression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                         FinenessOption) const {
    return clampSigned(out, value, attr);
}

// Brings the value to seconds first, since that is what doubleToText expects. A value whose unit
// begins with m is divided by 1000 here and multiplied by 1000 there, so the display is in
// milliseconds for either unit.
uint32 LimiterAttackExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                       PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    if (capacity < 7) return answerSmallCapacity(buffer, capacity, length);
    double t = perScaling(value.toInt32(), attr);
    if (unitIsMilli(attr)) t /= 1000;
    return finish(doubleToText(buffer, capacity, t), length);
}

uint32 LimiterAttackExpression::doubleToText(char* buffer, uint32 capacity, double t) {
    TextBuilder b;
    // Zero is written without the letter; other values get it, so 0.005 prints as "5.0m".
    if (t == 0) {
        b.add("0.0");
    } else {
        if (t < 0) b.add('-');
        b.number("%3.1f", std::fabs(t) * 1000).add('m');
    }
    // The code returned by put is dropped because the length carries the outcome: toText passes it
    // to finish, which reports 0 as EXPR_E_BUFFER.
    uint32 length = 0;
    (void)b.put(buffer, capacity, length);
    return length;
}

// ---- Dyn:Range, PDucker:Range

FloorRangeExpression::FloorRangeExpression(Shape shape) : DefaultExpression(kDegreeLow, kDegreeHigh), m_shape(shape) {}

// Gives the higher of min and the shape's floor. Limits, stepping and ratio conversion all go
// through it, so they agree on where the range starts; reading attr.min directly in one of them
// would break that.
int32 FloorRangeExpression::lowerBound(PrmAttribute const& attr) const {
    const int32 mn = attr.min.toInt32();
    return mn < m_shape.floor + 1 ? m_shape.floor : mn;
}

// Limits without snapping to the step, so a typed value between two grid points is kept. The
// result is always 0, even when the value had to be moved.
uint32 FloorRangeExpression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                      FinenessOption) const {
    int32 v = value.toInt32();
    if (v < lowerBound(attr)) {
        v = lowerBound(attr);
    } else if (v > attr.max.toInt32()) {
        v = attr.max.toInt32();
    }
    out.setInt32(v);
    return 0;
}

// Moves in whole steps counted from the lower bound. An off-grid value is first brought to the
// grid point behind it, seen in the direction of travel, so one step lands on its neighbour. With
// bound -7210, step 10 and value -7205, the position is 0.5: one step up takes 0 and gives -7200,
// one step down takes 1 and gives -7210.
uint32 FloorRangeExpression::incDec(HVariant& out, HVariant const& value, PrmAttribute const& attr, int delta,
                                    uint32 speed, FinenessOption fineness) const {
    if (!m_shape.stepsFromFloor) return DefaultExpression::incDec(out, value, attr, delta, speed, fineness);
    const int64 floor = lowerBound(attr);
    int64 s = attr.step.toInt32();
    // A step of 0 would divide by zero below, so it counts as 1.
    if (s == 0) s = 1;
    double p = static_cast<double>(value.toInt32() - floor) / static_cast<double>(s);
    p = delta > 0 ? std::floor(p) : std::ceil(p);
    const uint32 d = speedToDelta(attr, speed, fineness);
    // The product of clicks, speed and step can exceed 64 bits, so it is formed in 128 and cut to
    // the int range before the narrowing cast. rounding then applies the real limits.
    __int128 moved = (static_cast<__int128>(delta) * d + static_cast<int64>(p)) * s + floor;
    if (moved > INT32_MAX) moved = INT32_MAX;
    if (moved < INT32_MIN) moved = INT32_MIN;
    return rounding(out, HVariant(static_cast<int32>(moved)), attr, fineness);
}

uint32 FloorRangeExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                    PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    const int32 v = value.toInt32();
    if (outside(v, attr)) return EXPR_E_ARG;
    if (capacity < 7) return answerSmallCapacity(buffer, capacity, length);
    const double x = perScaling(v, attr);
    TextBuilder b;
    // Zero has its own text, so it shows two decimals even for the shape that otherwise prints one
    // when the hundredths are empty.
    if (x == 0) return b.add("0.00").put(buffer, capacity, length);
    if (x < 0) b.add('-');
    const double a = std::fabs(x);
    // The minus sign is already in the builder, so this completes "-∞". For the shape with limit
    // -7200 at scaling 100, -7210 prints as minus infinity while -7200 is still a number.
    if (std::round(100 * x) < m_shape.infinityBelow) {
        b.infinity();
    } else if (m_shape.twoDecimals) {
        b.number("%2.2f", a);
    } else {
        b.number(hasDigit(100 * a) ? "%3.2f" : "%3.1f", a);
    }
    return b.put(buffer, capacity, length);
}

uint32 FloorRangeExpression::fromText(HVariant& out, char const* text, uint32 length, PrmAttribute const& attr) const {
    if (text == nullptr) return EXPR_E_ARG;
    const std::string typed = boundedText(text, length);
    char const* start = firstNonBlank(typed);
    if (start == nullptr) return EXPR_E_ARG;
    double number = 0;
    // start points into typed, so the remaining length is measured from there and not taken from
    // the caller's length, which still includes the leading blanks.
    const uint32 code = parseNumber(start, static_cast<uint32>(std::strlen(start)), number);
    if (code != 0) return code;
    if (scalesToNaN(number, attr.scaling)) return EXPR_E_ARG;
    return rounding(out, HVariant(roundToInt32(number * attr.scaling)), attr, FINENESS_FINE);
}

uint32 FloorRangeExpression::toRatio(uint32& ratio, uint32 steps, HVariant const& value, PrmAttribute const& attr) const {
    const int32 floor = lowerBound(attr);
    const int32 mx = attr.max.toInt32();
    // An empty span would make ratioOf divide by zero, and without steps there is no position to
    // give. The ratio is set to 0 so that the caller does not read an old value.
    if (steps == 0 || mx == floor) {
        ratio = 0;
        return EXPR_E_ARG;
    }
    ratio = ratioOf(value.toInt32(), floor, mx, steps);
    return 0;
}

// Inverse of toRatio over the same bounds: with bound -7210, max 0 and 101 steps, ratio 50 gives
// -3605. The result is not snapped to the step.
uint32 FloorRangeExpression::fromRatio(HVariant& out, uint32 const& ratio, uint32 steps,
                                       PrmAttribute const& attr) const {
    // At least two positions are needed: one step would divide by zero below, and with 0 the
    // unsigned steps - 1 would wrap.
    if (steps < 2) {
        out.setInt32(0);
        return EXPR_E_ARG;
    }
    const double floor = lowerBound(attr);
    const double mx = attr.max.toInt32();
    // The last position and anything beyond it return max exactly, free of rounding in the
    // interpolation.
    if (ratio >= steps - 1) {
        out.setInt32(attr.max.toInt32());
        return 0;
    }
    out.setInt32(roundToInt32(floor + (mx - floor) * ratio / (steps - 1.0)));
    return 0;
}

DynRangeExpression::DynRangeExpression() : FloorRangeExpression(Shape{-7210, -7200, true, true}) {}

PDuckerRangeExpression::PDuckerRangeExpression() : FloorRangeExpression(Shape{-6010, -6000, false, false}) {}

// ---- Dyn:Ratio

namespace {

// The lower of max and kCeiling. Limits and ratio conversion share it, so the infinite ratio stays
// the top position even when max is larger.
uint32 ceilingOf(PrmAttribute const& attr) {
    const uint32 mx = attr.max.toUInt32();
    return mx < DynRatioExpression::kCeiling ? mx : DynRatioExpression::kCeiling;
}

}  // namespace

DynRatioExpression::DynRatioExpression() : DefaultExpression(kDegreeLow, kDegreeHigh) {}

uint32 DynRatioExpression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                    FinenessOption) const {
    uint32 v = value.toUInt32();
    if (v < attr.min.toUInt32()) {
        v = attr.min.toUInt32();
    } else if (v > ceilingOf(attr)) {
        v = ceilingOf(attr);
    }
    out.setUInt32(v);
    return 0;
}

uint32 DynRatioExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                  PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    const uint32 v = value.toUInt32();
    if (outsideUnsigned(v, attr)) return EXPR_E_ARG;
    if (capacity < 7) return answerSmallCapacity(buffer, capacity, length);
    const double x = perScaling(v, attr);
    TextBuilder b;
    if (std::round(10 * x) >= kCeiling) {
        b.infinity();
    } else {
        b.number("%2.1f", x);
    }
    return b.add(":1").put(buffer, capacity, length);
}

uint32 DynRatioExpression::fromText(HVariant& out, char const* text, uint32 length, PrmAttribute const& attr) const {
    if (text == nullptr) return EXPR_E_ARG;
    const std::string typed = boundedText(text, length);
    char const* start = firstNonBlank(typed);
    if (start == nullptr) return EXPR_E_ARG;
    // Only the part before the colon is parsed, so "4.0:1" is read as 4.0 and stored as 40 at
    // scaling 10. What follows the colon is not checked. Without a colon the whole text is the
    // number.
    char const* colon = std::strchr(start, ':');
    const uint32 n = static_cast<uint32>(colon != nullptr ? colon - start : std::strlen(start));
    double number = 0;
    // Blanks do not count: in "4 :1" the colon becomes part of the number, which then fails.
    const uint32 code = parseKeptCharacters(start, n, number);
    if (code != 0) return code;
    if (scalesToNaN(number, attr.scaling)) return EXPR_E_ARG;
    return rounding(out, HVariant(roundToUInt32(number * attr.scaling)), attr, FINENESS_FINE);
}

uint32 DynRatioExpression::toRatio(uint32& ratio, uint32 steps, HVariant const& value, PrmAttribute const& attr) const {
    const uint32 mn = attr.min.toUInt32();
    const uint32 top = ceilingOf(attr);
    if (steps == 0 || top == mn) {
        ratio = 0;
        return EXPR_E_ARG;
    }
    ratio = ratioOf(value.toUInt32(), mn, top, steps);
    return 0;
}

// With min 10, a top of 201 and 192 steps, one position equals one stored unit, so ratio 30 gives
// 40, shown as "4.0:1". As in FloorRangeExpression, the last position returns the top exactly.
uint32 DynRatioExpression::fromRatio(HVariant& out, uint32 const& ratio, uint32 steps, PrmAttribute const& attr) const {
    if (steps < 2) {
        out.setInt32(0);
        return EXPR_E_ARG;
    }
    const double mn = attr.min.toUInt32();
    const double top = ceilingOf(attr);
    if (ratio >= steps - 1) {
        out.setUInt32(ceilingOf(attr));
        return 0;
    }
    out.setUInt32(roundToUInt32(mn + (top - mn) * ratio / (steps - 1.0)));
    return 0;
}

// ---- OnOff

OnOffExpression::OnOffExpression() : DefaultExpression(kDegreeLow, kDegreeHigh) {}

// Only the two ends of the range have a text; a value between them gives EXPR_E_RANGE. min is
// compared first, so when min equals max the answer is "OFF". The four bytes demanded up front
// hold "OFF" with its NUL.
uint32 OnOffExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                               PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity < 4) return EXPR_E_UNSUPPORTED;
    const int32 v = value.toInt32();
    if (v == attr.min.toInt32()) return TextBuilder().add("OFF").put(buffer, capacity, length);
    if (v == attr.max.toInt32()) return TextBuilder().add("ON").put(buffer, capacity, length);
    return EXPR_E_RANGE;
}

uint32 OnOffExpression::fromText(HVariant& out, char const* text, uint32 length, PrmAttribute const&) const {
    if (text == nullptr || length == 0) return EXPR_E_ARG;
    const std::string typed = boundedText(text, length);
    char const* t = typed.c_str();
    // The comparison ignores case but covers the whole text, so "off" is accepted while "off "
    // with a trailing blank is an error.
    if (Utilities::_strcmpi(t, "OFF") == 0 || Utilities::_strcmpi(t, "0") == 0) {
        out.setInt32(0);
        return 0;
    }
    if (Utilities::_strcmpi(t, "ON") == 0 || Utilities::_strcmpi(t, "1") == 0) {
        out.setInt32(1);
        return 0;
    }
    return EXPR_E_ARG;
}

// ---- Logic:NormValue

LogicNormValueExpression::LogicNormValueExpression() : DefaultExpression(kDegreeLow, kDegreeHigh) {}

uint32 LogicNormValueExpression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                          FinenessOption fineness) const {
    // Clamps into a temporary first, so that the base class's rounding starts from a value already
    // within the limits. Its return code is the one passed on.
    HVariant clamped;
    (void)clampSigned(clamped, value, attr);
    return DefaultExpression::rounding(out, clamped, attr, fineness);
}

uint32 LogicNormValueExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                        PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_BUFFER;
    buffer[0] = '\0';
    const int32 v = value.toInt32();
    if (outside(v, attr)) return EXPR_E_RANGE;
    // The number of stored units in one hundredth. With scaling 10000 it is 100, so 5000 becomes
    // (50 + 5000) / 100 = 50.5, is cut to 50 and prints as "0.50".
    uint32 divisor = attr.scaling / 100;
    // Below 100 the division gives 0, which would be divided by further down. The debug hook is
    // called and 100 stands in as divisor.
    if (attr.scaling < 100) {
        hlib_cfg_dbgbrk("lib/Expression/expression_LogicNormValueExpression", __LINE__);
        divisor = 100;
    }
    // Hundredths of the full scale, rounded in single precision.
    const float n = std::trunc((static_cast<float>(divisor) / 2 + static_cast<float>(v)) / static_cast<float>(divisor));
    // Casting a float outside the int range is undefined, so the ends are caught first. INT32_MAX
    // as a float is already 2147483648, so this case can occur with a divisor of 1; sintToText
    // then prints infinity.
    const int hundredths = n >= 2147483648.0f ? INT32_MAX : n <= -2147483648.0f ? INT32_MIN : static_cast<int>(n);
    // Below the 13 bytes every two-decimal text fits in, nothing but an empty text is written.
    length = Utilities::sintToText(buffer, capacity, hundredths, 2);
    return 0;
}

uint32 LogicNormValueExpression::fromText(HVariant& out, char const* text, uint32 length,
                                          PrmAttribute const& attr) const {
    if (text == nullptr) return EXPR_E_ARG;
    // Whatever does not read as a number is 0.
    const double number = std::atof(boundedText(text, length).c_str());
    if (std::isnan(number) || scalesToNaN(number, attr.scaling)) return EXPR_E_ARG;
    return rounding(out, HVariant(roundToInt32(number * attr.scaling)), attr, FINENESS_FINE);
}

}  // namespace Expression
