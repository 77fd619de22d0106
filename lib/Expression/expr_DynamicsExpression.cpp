/*
 * Turns attack, release, hold and ratio values into text and back, and gives the step ladders that
 * increments and ratio moves follow. The constructors hand a ladder and the knob angles to the
 * numeric table base, which does the stepping; the overrides here add clamping, parsing and
 * formatting. Typed text is parsed, multiplied by the scaling, rounded to an unsigned integer and
 * passed to the rule's own rounding, while toText divides by the scaling and lets a helper choose
 * prefix and decimals. Ratio, hold and generic release rules also share one atomic flag per kind:
 * fromText raises it, incDec and fromRatio clear it, and toText reads it to choose between typed
 * and ladder formats.
 */
#include "expr_DynamicsExpression.h"

#include "expr_Parse.h"
#include "expr_Prefix.h"
#include "expr_RuleTools.h"
#include "expr_Utilities.h"

#include <cmath>
#include <cstring>

namespace Expression {

namespace {

using ParameterProc::Utilities;

// The constructors below pass the same two angles, so the knobs sweep 300 degrees, from 30 to 330.
constexpr uint32 kDegreeLow = 30;
constexpr uint32 kDegreeHigh = 330;
// Passed to selectPrefix by the attack text; hold times ask for the same behaviour through their
// hold argument, while the other texts use the default.
constexpr bool kSingleDownStep = true;

// The common text of an exact zero and, except for attack times, of magnitudes too small for a
// prefix. It carries no sign, prefix or ":1".
uint32 zeroText(char* buffer, uint32 capacity, uint32& length) {
    return TextBuilder().add("0.00").put(buffer, capacity, length);
}

// Takes seconds. Below 10 the scaled number gets three decimals, otherwise two, so 2.5 gives
// "2.500" and 25 gives "25.00".
uint32 attackText(char* buffer, uint32 capacity, uint32& length, double t) {
    if (t == 0) return zeroText(buffer, capacity, length);
    int index;
    const double a = selectPrefix(std::fabs(t), index, kSingleDownStep);
    TextBuilder b;
    // selectPrefix was given the magnitude, so the sign has to be written separately and before
    // the digits.
    if (t < 0) b.add('-');
    // Indexes from PREFIX_INFINITE up stand for no real prefix, so this test must come before the
    // index is handed to prefix().
    if (index >= PREFIX_INFINITE) {
        b.infinity();
    } else {
        b.number(a < 10 ? "%1.3f" : "%2.2f", a).prefix(index);
    }
    return b.put(buffer, capacity, length);
}

// Same path as attackText, but with one decimal at any size and the full prefix range: half a
// second becomes 500.0 with the milli prefix.
uint32 release480Text(char* buffer, uint32 capacity, uint32& length, double t) {
    if (t == 0) return zeroText(buffer, capacity, length);
    int index;
    const double a = selectPrefix(std::fabs(t), index);
    // A negative index means the magnitude lies below the smallest prefix. Returning before the
    // sign is written keeps tiny negative values from showing as "-0.00".
    if (index < 0) return zeroText(buffer, capacity, length);
    TextBuilder b;
    if (t < 0) b.add('-');
    if (index >= PREFIX_INFINITE) {
        b.infinity();
    } else {
        b.number("%3.1f", a).prefix(index);
    }
    return b.put(buffer, capacity, length);
}

// Takes the plain ratio, 4 for 4:1. The typed argument selects between the decimals the user needs
// and the fixed ladder format.
uint32 ratioText(char* buffer, uint32 capacity, uint32& length, double x, bool typed) {
    if (x == 0) return zeroText(buffer, capacity, length);
    int index;
    const double a = selectPrefix(std::fabs(x), index);
    if (index < 0) return zeroText(buffer, capacity, length);
    TextBuilder b;
    if (x < 0) b.add('-');
    // An infinite input ends here, without ":1" or a prefix.
    if (index >= PREFIX_INFINITE) return b.infinity().put(buffer, capacity, length);
    // Finite ratios that round to 500.01 or more are shown as infinity. The ladder's last entry
    // relies on this: 65535 at scaling 100 is 655.35, and 65535 is above 50001, while 50000 still
    // prints as a number.
    if (std::round(100 * a) >= 50001) {
        b.infinity();
    } else if (typed) {
        // A typed ratio keeps its second decimal only when that digit is not zero: 4.25 stays
        // "4.25", but 4 becomes "4.0".
        b.number(hasDigit(100 * a) ? "%3.2f" : "%3.1f", a);
    } else {
        // Ladder values get two decimals below 10 and one from there on, so 4 gives "4.00" and 12
        // gives "12.0".
        b.number(a < 10 ? "%1.2f" : "%3.1f", a);
    }
    return b.add(":1").prefix(index).put(buffer, capacity, length);
}

// The format that shows a typed time with no more decimals than it has: six down to one.
char const* typedFormat(double a, char const* const formats[6]) {
    // Each scale moves one decimal place to the units position, and scales[i] pairs with
    // formats[i], which must therefore run from six decimals down. The finest place is tested
    // first; starting with the coarse ones would cut 1.234 to two decimals.
    const double scales[4] = {1e6, 1e5, 1e4, 1e3};
    for (int i = 0; i < 4; ++i) {
        if (hasDigit(scales[i] * a)) return formats[i];
    }
    // For 1.25 the four finer places are zero and 100 * a is 125, so two decimals are used. A
    // whole number such as 5 ends at one decimal, "5.0".
    return hasDigit(100 * a) ? formats[4] : formats[5];
}

// Takes seconds. The typed argument asks for the decimals the number needs, and hold chooses both
// the prefix range and the format set. Without typed, the formats match the precision of the
// ladder entries.
uint32 timeText(char* buffer, uint32 capacity, uint32& length, double t, bool typed, bool hold) {
    if (t == 0) return zeroText(buffer, capacity, length);
    int index;
    // Hold times stay in milliseconds below one; release times take the full prefix range.
    const double a = selectPrefix(std::fabs(t), index, hold);
    // As in release480Text, this comes before the sign so that a vanishing negative time is a
    // plain "0.00".
    if (index < 0) return zeroText(buffer, capacity, length);
    TextBuilder b;
    if (t < 0) b.add('-');
    if (index >= PREFIX_INFINITE) return b.infinity().put(buffer, capacity, length);
    // Ordered from six decimals to one, as typedFormat expects. The differing widths of the two
    // sets change nothing in the text, because each number is already longer than its minimum
    // width.
    static char const* const kHoldTyped[6] = {"%1.6f", "%1.5f", "%1.4f", "%1.3f", "%1.2f", "%1.1f"};
    static char const* const kReleaseTyped[6] = {"%2.6f", "%2.5f", "%2.4f", "%2.3f", "%2.2f", "%2.1f"};
    char const* format;
    if (typed && index == PREFIX_MILLI) {
        // Three decimals are enough here: at scaling 1,000,000 one stored step is a microsecond,
        // or 0.001 of a millisecond. For 1.25 ms, 1000 * a ends in zero and 100 * a is 125, giving
        // "1.25".
        format = hasDigit(1000 * a) ? "%3.3f" : hasDigit(100 * a) ? "%3.2f" : "%3.1f";
    } else if (typed) {
        // Without the milli prefix a microsecond can sit in the sixth decimal, hence the longer
        // search.
        format = typedFormat(a, hold ? kHoldTyped : kReleaseTyped);
    } else if (hold) {
        // Milliseconds from 10 up lose decimals as they grow: 12400 gives "12.4" and 124000 gives
        // "124" at scaling 1,000,000. Smaller milliseconds and whole seconds keep two, as in
        // "1.96" for 1960000.
        format = index == PREFIX_MILLI && a >= 10 ? (a < 100 ? "%2.1f" : "%3.0f") : "%1.2f";
    } else if (index == PREFIX_MILLI) {
        // Keeps three significant digits, as in the table: 3340 gives "3.34", 21600 gives "21.6"
        // and 165000 gives "165".
        format = a < 10 ? "%1.2f" : a < 100 ? "%2.1f" : "%3.0f";
    } else {
        // The release ladder runs on past 10 seconds, where one decimal is enough: 42700000 gives
        // "42.7".
        format = a < 10 ? "%1.2f" : "%2.1f";
    }
    return b.number(format, a).prefix(index).put(buffer, capacity, length);
}

// A time typed in seconds, stored in thousandths of the scaled unit.
uint32 parseMilli(HVariant& out, char const* text, uint32 length, PrmAttribute const& attr,
                  IExpression const& rule) {
    double number = 0;
    // A parse error is returned unchanged, and out has not been written at that point.
    const uint32 code = parseNumber(text, length, number);
    if (code != 0) return code;
    // Stops a product that is not a number, such as infinity times zero, before it reaches the
    // conversion to an integer.
    if (scalesToNaN(number, attr.scaling)) return EXPR_E_ARG;
    // The factor 1000 mirrors the division by 1000 in the two toText methods: 0.062 at scaling 1
    // is stored as 62 and read back as 0.062. The virtual call lets the caller's class decide how
    // the result is limited.
    return rule.rounding(out, HVariant(roundToUInt32(number * attr.scaling * 1000)), attr, FINENESS_FINE);
}

}  // namespace

// Every whole number from 10 to 37, then a geometric fill (four significant digits) to the fixed top.
unsigned const Dyna480AttackExpression::NormalTable[284] = {
    10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
    34, 35, 36, 37, 38, 39, 40, 42, 43, 44, 46, 47,
    48, 50, 51, 53, 55, 56, 58, 60, 62, 63, 65, 67,
    69, 72, 74, 76, 78, 81, 83, 86, 88, 91, 94, 97,
    100, 103, 106, 109, 112, 116, 119, 123, 127, 130, 134, 138,
    143, 147, 152, 156, 161, 166, 171, 176, 181, 187, 193, 198,
    205, 211, 217, 224, 231, 238, 245, 252, 260, 268, 276, 284,
    293, 302, 311, 321, 331, 341, 351, 362, 373, 384, 396, 408,
    420, 433, 446, 460, 474, 488, 503, 518, 534, 550, 567, 584,
    602, 620, 639, 659, 679, 700, 721, 743, 765, 789, 813, 838,
    863, 889, 916, 944, 973, 1003, 1033, 1065, 1097, 1131, 1165, 1200,
    1237, 1275, 1313, 1353, 1395, 1437, 1481, 1526, 1572, 1620, 1670, 1721,
    1773, 1827, 1883, 1940, 1999, 2060, 2123, 2187, 2254, 2322, 2393, 2466,
    2541, 2618, 2698, 2780, 2865, 2952, 3042, 3135, 3230, 3329, 3430, 3534,
    3642, 3753, 3867, 3985, 4106, 4231, 4360, 4493, 4630, 4771, 4916, 5066,
    5220, 5379, 5543, 5711, 5885, 6064, 6249, 6439, 6636, 6838, 7046, 7260,
    7481, 7709, 7944, 8186, 8435, 8692, 8957, 9229, 9510, 9800, 10100, 10410,
    10720, 11050, 11390, 11730, 12090, 12460, 12840, 13230, 13630, 14050, 14470, 14910,
    15370, 15840, 16320, 16820, 17330, 17860, 18400, 18960, 19540, 20130, 20740, 21380,
    22030, 22700, 23390, 24100, 24830, 25590, 26370, 27170, 28000, 28850, 29730, 30640,
    31570, 32530, 33520, 34540, 35590, 36680, 37800, 38950, 40130, 41350, 42610, 43910,
    45250, 46630, 48050, 49510, 51020, 52570, 54170, 55820, 57520, 59270, 61080, 62940,
    64850, 66830, 68860, 70960, 73120, 75350, 77640, 80000,
};

// 1 to 4 by 0.1, to 5 by 0.2, to 7 by 0.4, to 10 by 1, to 20 by 2, to 40 by 4, then 50, 60, 70,
// 90, 150, 300 and infinity.
unsigned short const Dyna480RatioExpression::NormalTable[61] = {
    100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200, 210,
    220, 230, 240, 250, 260, 270, 280, 290, 300, 310, 320, 330,
    340, 350, 360, 370, 380, 390, 400, 420, 440, 460, 480, 500,
    540, 580, 620, 660, 700, 800, 900, 1000, 1200, 1400, 1600, 1800,
    2000, 2400, 2800, 3200, 3600, 4000, 5000, 6000, 7000, 9000, 15000, 30000,
    65535,
};

// 1 to 4 by 0.05, to 5 by 0.1, to 7 by 0.2, to 10 by 0.5, to 20 by 1, 23, 24, to 40 by 2, to 70 by 5,
// then 80, 90, 100, 150, 200, 300, 500 and infinity.
unsigned short const Dyna480RatioExpression::FineTable[121] = {
    100, 105, 110, 115, 120, 125, 130, 135, 140, 145, 150, 155,
    160, 165, 170, 175, 180, 185, 190, 195, 200, 205, 210, 215,
    220, 225, 230, 235, 240, 245, 250, 255, 260, 265, 270, 275,
    280, 285, 290, 295, 300, 305, 310, 315, 320, 325, 330, 335,
    340, 345, 350, 355, 360, 365, 370, 375, 380, 385, 390, 395,
    400, 410, 420, 430, 440, 450, 460, 470, 480, 490, 500, 520,
    540, 560, 580, 600, 620, 640, 660, 680, 700, 750, 800, 850,
    900, 950, 1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900,
    2000, 2300, 2400, 2600, 2800, 3000, 3200, 3400, 3600, 3800, 4000, 4500,
    5000, 5500, 6000, 6500, 7000, 8000, 9000, 10000, 15000, 20000, 30000, 50000,
    65535,
};

// Fixed head and top rows with a geometric fill (four significant digits) between them.
unsigned short const Dyna480ReleaseExpression::NormalTable[301] = {
    62, 63, 64, 65, 66, 68, 69, 70, 71, 72, 74, 75,
    76, 77, 79, 80, 82, 83, 84, 86, 87, 89, 90, 92,
    93, 95, 97, 98, 100, 102, 103, 105, 107, 109, 111, 112,
    114, 116, 118, 120, 122, 124, 127, 129, 131, 133, 135, 138,
    140, 143, 145, 147, 150, 153, 155, 158, 160, 163, 166, 169,
    172, 175, 178, 181, 184, 187, 190, 193, 197, 200, 203, 207,
    210, 214, 218, 221, 225, 229, 233, 237, 241, 245, 249, 253,
    258, 262, 267, 271, 276, 281, 285, 290, 295, 300, 305, 311,
    316, 321, 327, 332, 338, 344, 350, 356, 362, 368, 374, 381,
    387, 394, 400, 407, 414, 421, 428, 436, 443, 451, 458, 466,
    474, 482, 491, 499, 507, 516, 525, 534, 543, 552, 562, 571,
    581, 591, 601, 611, 622, 632, 643, 654, 665, 677, 688, 700,
    712, 724, 737, 749, 762, 775, 788, 802, 815, 829, 843, 858,
    872, 887, 902, 918, 934, 949, 966, 982, 999, 1016, 1033, 1051,
    1069, 1087, 1106, 1125, 1144, 1163, 1183, 1203, 1224, 1245, 1266, 1288,
    1310, 1332, 1355, 1378, 1402, 1425, 1450, 1475, 1500, 1525, 1551, 1578,
    1605, 1632, 1660, 1688, 1717, 1747, 1776, 1807, 1838, 1869, 1901, 1933,
    1966, 2000, 2034, 2069, 2104, 2140, 2177, 2214, 2252, 2290, 2329, 2369,
    2409, 2450, 2492, 2535, 2578, 2622, 2667, 2712, 2759, 2806, 2854, 2903,
    2952, 3003, 3054, 3106, 3159, 3213, 3268, 3324, 3380, 3438, 3497, 3556,
    3617, 3679, 3742, 3806, 3871, 3937, 4004, 4072, 4142, 4213, 4284, 4358,
    4432, 4508, 4585, 4663, 4743, 4824, 4906, 4990, 5075, 5162, 5250, 5339,
    5431, 5523, 5618, 5713, 5811, 5910, 6011, 6114, 6218, 6324, 6432, 6542,
    6654, 6768, 6883, 7001, 7120, 7242, 7365, 7491, 7619, 7749, 7882, 8016,
    8153, 8292, 8434, 8578, 8724, 8873, 9025, 9179, 9336, 9495, 9657, 9822,
    9990,
};

// Microseconds; fixed head and top rows with a geometric fill (three significant digits) between them.
unsigned const DynHoldExpression::NormalTable[214] = {
    20, 40, 70, 90, 110, 140, 160, 180, 188, 197,
    206, 216, 225, 236, 247, 258, 270, 282, 295, 309,
    323, 338, 354, 370, 387, 405, 424, 443, 464, 485,
    507, 531, 555, 581, 608, 636, 665, 696, 728, 761,
    796, 833, 871, 912, 954, 998, 1040, 1090, 1140, 1190,
    1250, 1310, 1370, 1430, 1500, 1570, 1640, 1710, 1790, 1870,
    1960, 2050, 2150, 2240, 2350, 2460, 2570, 2690, 2810, 2940,
    3080, 3220, 3370, 3520, 3680, 3850, 4030, 4220, 4410, 4620,
    4830, 5050, 5280, 5530, 5780, 6050, 6330, 6620, 6920, 7240,
    7580, 7930, 8290, 8670, 9070, 9490, 9930, 10400, 10900, 11400,
    11900, 12400, 13000, 13600, 14200, 14900, 15600, 16300, 17100, 17800,
    18700, 19500, 20400, 21400, 22300, 23400, 24500, 25600, 26800, 28000,
    29300, 30600, 32000, 33500, 35100, 36700, 38400, 40100, 42000, 43900,
    46000, 48100, 50300, 52600, 55000, 57600, 60200, 63000, 65900, 68900,
    72100, 75400, 78900, 82600, 86400, 90300, 94500, 98900, 103000, 108000,
    113000, 118000, 124000, 130000, 136000, 142000, 148000, 155000, 162000, 170000,
    178000, 186000, 194000, 203000, 213000, 222000, 233000, 243000, 255000, 266000,
    279000, 292000, 305000, 319000, 334000, 349000, 365000, 382000, 400000, 418000,
    437000, 457000, 479000, 501000, 524000, 548000, 573000, 599000, 627000, 656000,
    686000, 718000, 751000, 786000, 822000, 860000, 899000, 941000, 984000, 1030000,
    1080000, 1130000, 1180000, 1230000, 1290000, 1350000, 1410000, 1480000, 1540000, 1620000,
    1690000, 1780000, 1870000, 1960000,
};

// Microseconds; fixed head and top rows with a geometric fill (three significant digits) between them.
unsigned const DynReleaseExpression::NormalTable[169] = {
    3340, 6680, 10000, 13400, 16700, 21600, 25000, 26200, 27400, 28700,
    30100, 31500, 32900, 34500, 36100, 37800, 39600, 41500, 43400, 45500,
    47600, 49900, 52200, 54700, 57200, 59900, 62700, 65700, 68800, 72000,
    75400, 79000, 82700, 86600, 90700, 94900, 99400, 104000, 109000, 114000,
    119000, 125000, 131000, 137000, 144000, 150000, 157000, 165000, 173000, 181000,
    189000, 198000, 208000, 217000, 228000, 238000, 250000, 261000, 274000, 286000,
    300000, 314000, 329000, 344000, 361000, 378000, 395000, 414000, 433000, 454000,
    475000, 498000, 521000, 545000, 571000, 598000, 626000, 656000, 687000, 719000,
    753000, 788000, 825000, 864000, 905000, 947000, 992000, 1040000, 1090000, 1140000,
    1190000, 1250000, 1310000, 1370000, 1430000, 1500000, 1570000, 1650000, 1720000, 1800000,
    1890000, 1980000, 2070000, 2170000, 2270000, 2380000, 2490000, 2610000, 2730000, 2860000,
    2990000, 3130000, 3280000, 3440000, 3600000, 3770000, 3940000, 4130000, 4330000, 4530000,
    4740000, 4970000, 5200000, 5440000, 5700000, 5970000, 6250000, 6540000, 6850000, 7170000,
    7510000, 7870000, 8240000, 8620000, 9030000, 9460000, 9900000, 10400000, 10900000, 11400000,
    11900000, 12500000, 13000000, 13700000, 14300000, 15000000, 15700000, 16400000, 17200000, 18000000,
    18900000, 19700000, 20700000, 21600000, 22700000, 23700000, 24900000, 26000000, 27200000, 28500000,
    29900000, 31300000, 32800000, 34300000, 35900000, 37600000, 39300000, 41000000, 42700000,
};

// The flag belongs to the kind and not to one parameter, so typing one ratio changes the format
// for other ratios too. It guards no other data, which is why relaxed ordering is enough wherever
// it is used.
std::atomic<bool> Dyna480RatioExpression::inputFlg{false};
// Hold and release have separate flags, so typing a hold time leaves the release texts as they
// were.
std::atomic<bool> DynHoldExpression::inputFlg{false};
std::atomic<bool> DynReleaseExpression::inputFlg{false};

// The one ladder serves as both the normal and the fine table. The counts are written out by hand
// here and in the constructors below, and must change together with the array sizes.
Dyna480AttackExpression::Dyna480AttackExpression()
    : NumericTableExpressionT<unsigned int>(NormalTable, 284, NormalTable, 284, kDegreeLow, kDegreeHigh) {}

// Only limits the value to the parameter's range and does not snap it to the ladder. A typed 41,
// between the entries 40 and 42, therefore stays 41.
uint32 Dyna480AttackExpression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                         FinenessOption) const {
    out.setUInt32(clampedUnsigned(value, attr));
    return 0;
}

// The stored integer is divided by the scaling and then by 1000 to get seconds: 2500 at scaling 1
// is 2.5 and reads "2.500". The value is taken as signed, and the format argument has no
// influence.
uint32 Dyna480AttackExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                       PrmAttribute const& attr, uint16) const {
    // Set first, so the early error return leaves the caller with a length of 0.
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    if (capacity < 7) return answerSmallCapacity(buffer, capacity, length);
    return attackText(buffer, capacity, length, perScaling(value.toInt32(), attr) / 1000);
}

uint32 Dyna480AttackExpression::fromText(HVariant& out, char const* text, uint32 length,
                                         PrmAttribute const& attr) const {
    return parseMilli(out, text, length, attr, *this);
}

// Maps the value's place on the ladder, not the value itself, to a word, so the light moves evenly
// along the steps although the times grow geometrically.
uint32 Dyna480AttackExpression::toIndicator(ColorFormat* colours, uint32 count, HVariant const& value,
                                            PrmAttribute const& attr) const {
    if (colours == nullptr || count == 0) return 3;
    // Clears the whole array first, so at most one word is lit whatever the caller's buffer held.
    std::memset(colours, 0, count * sizeof(ColorFormat));
    const uint32 v = clampedUnsigned(value, attr);
    // The parameter's minimum lights the first word even when it is not the first entry of the
    // ladder.
    if (v == attr.min.toUInt32()) {
        colours[0] = kIndicatorColour;
        return 0;
    }
    const double p = Utilities::indexOfUIntDP(NormalTable, 284, v);
    // Stretches places 0 to 283 over words 0 to count - 1 and drops the fraction. With 21 words,
    // place 142 gives 20 * 142 / 283 = 10.03, so word 10; the last word needs place 283. The
    // divisor is the table length less one and must follow it.
    const double k = std::trunc((count - 1.0) * p / 283);
    // Tested while still a double, so a place off the ladder leaves the words dark instead of
    // indexing outside the array.
    if (k >= 0 && k <= count - 1.0) colours[static_cast<uint32>(k)] = kIndicatorColour;
    return 0;
}

// The one rule here with two ladders: 61 entries for normal steps and 121 for fine ones.
Dyna480RatioExpression::Dyna480RatioExpression()
    : NumericTableExpressionT<unsigned short>(NormalTable, 61, FineTable, 121, kDegreeLow, kDegreeHigh) {}

// Clamps without snapping, so a typed 4.37 stays 437 at scaling 100 although neither ladder has
// that entry.
uint32 Dyna480RatioExpression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                        FinenessOption) const {
    out.setUInt32(clampedUnsigned(value, attr));
    return 0;
}

uint32 Dyna480RatioExpression::incDec(HVariant& out, HVariant const& value, PrmAttribute const& attr, int delta,
                                      uint32 speed, FinenessOption fineness) const {
    // A stepped value comes from the ladder, so later texts go back to the fixed ladder decimals.
    // This happens whatever the base call returns.
    inputFlg.store(false, std::memory_order_relaxed);
    return NumericTableExpressionT<unsigned short>::incDec(out, value, attr, delta, speed, fineness);
}

uint32 Dyna480RatioExpression::fromRatio(HVariant& out, uint32 const& ratio, uint32 steps,
                                         PrmAttribute const& attr) const {
    // A position on the control counts as a ladder move too, and ends the typed format in the same
    // way as incDec.
    inputFlg.store(false, std::memory_order_relaxed);
    return NumericTableExpressionT<unsigned short>::fromRatio(out, ratio, steps, attr);
}

uint32 Dyna480RatioExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                      PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    const uint32 v = value.toUInt32();
    // Unlike rounding, showing a value does not clamp it: one outside the parameter's range is an
    // error. The test precedes the small-capacity answer, so the error wins when both apply.
    if (outsideUnsigned(v, attr)) return EXPR_E_ARG;
    if (capacity < 7) return answerSmallCapacity(buffer, capacity, length);
    return ratioText(buffer, capacity, length, perScaling(v, attr), inputFlg.load(std::memory_order_relaxed));
}

// Reads the number before the colon and stores it times the scaling, so "4:1" at scaling 100
// becomes 400. What follows the colon is not looked at.
uint32 Dyna480RatioExpression::fromText(HVariant& out, char const* text, uint32 length,
                                        PrmAttribute const& attr) const {
    if (text == nullptr) return EXPR_E_ARG;
    // The copy gives strchr and strlen a terminated string. It has to stay a named local, because
    // start and colon point into it until the number is parsed.
    const std::string typed = boundedText(text, length);
    char const* start = Utilities::removeHeadSpace(typed.c_str(), static_cast<uint32>(typed.size()));
    // Empty text and text of blanks alone are refused here.
    if (start == nullptr || *start == '\0') return EXPR_E_ARG;
    // The number stands before the first colon: "4:1", "4" and "4.0:1" all read as 4.
    char const* colon = std::strchr(start, ':');
    const uint32 n = static_cast<uint32>(colon != nullptr ? colon - start : std::strlen(start));
    double number = 0;
    // Blanks do not count: in "4 :1" the colon becomes part of the number, which then fails.
    const uint32 code = parseKeptCharacters(start, n, number);
    if (code != 0) return code;
    if (scalesToNaN(number, attr.scaling)) return EXPR_E_ARG;
    // Raised only after the parse and the scaling check, so a refused ratio text leaves the
    // current format alone.
    inputFlg.store(true, std::memory_order_relaxed);
    return rounding(out, HVariant(roundToUInt32(number * attr.scaling)), attr, FINENESS_FINE);
}

Dyna480ReleaseExpression::Dyna480ReleaseExpression()
    : NumericTableExpressionT<unsigned short>(NormalTable, 301, NormalTable, 301, kDegreeLow, kDegreeHigh) {}

// Clamps first, then hands the result to the linear rule of DefaultExpression, naming it so that
// the table base is skipped. Fineness is passed on here, while the other roundings in these rules
// ignore it.
uint32 Dyna480ReleaseExpression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                          FinenessOption fineness) const {
    return DefaultExpression::rounding(out, HVariant(clampedUnsigned(value, attr)), attr, fineness);
}

// Same steps as the attack text, with the release format: 500 at scaling 1 is 0.5 seconds and
// shows as 500.0 with the milli prefix.
uint32 Dyna480ReleaseExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                        PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    if (capacity < 7) return answerSmallCapacity(buffer, capacity, length);
    return release480Text(buffer, capacity, length, perScaling(value.toInt32(), attr) / 1000);
}

// Shares parseMilli with the attack rule, so the result passes through this class's rounding and
// its linear step, not just a clamp.
uint32 Dyna480ReleaseExpression::fromText(HVariant& out, char const* text, uint32 length,
                                          PrmAttribute const& attr) const {
    return parseMilli(out, text, length, attr, *this);
}

// Keeps a reference to the flag, not a copy, so it must outlive the object; the two derived
// classes pass static members. One table again serves both finenesses.
DynTimeExpression::DynTimeExpression(unsigned const* table, uint32 count, std::atomic<bool>& flag, bool holdText)
    : NumericTableExpressionT<unsigned int>(table, count, table, count, kDegreeLow, kDegreeHigh),
      m_flag(flag),
      m_holdText(holdText) {}

// Limits to the range only. A typed 45 microseconds on the hold ladder, between 40 and 70, is
// kept.
uint32 DynTimeExpression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                   FinenessOption) const {
    out.setUInt32(clampedUnsigned(value, attr));
    return 0;
}

uint32 DynTimeExpression::incDec(HVariant& out, HVariant const& value, PrmAttribute const& attr, int delta,
                                 uint32 speed, FinenessOption fineness) const {
    // Cleared before the move, so the new ladder value is shown with the fixed formats of
    // timeText.
    m_flag.store(false, std::memory_order_relaxed);
    return NumericTableExpressionT<unsigned int>::incDec(out, value, attr, delta, speed, fineness);
}

uint32 DynTimeExpression::fromRatio(HVariant& out, uint32 const& ratio, uint32 steps, PrmAttribute const& attr) const {
    // Same reset as in incDec, since the new value no longer comes from typed text.
    m_flag.store(false, std::memory_order_relaxed);
    return NumericTableExpressionT<unsigned int>::fromRatio(out, ratio, steps, attr);
}

uint32 DynTimeExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    const uint32 v = value.toUInt32();
    // Values outside the range are refused with length still 0, not clamped, as in the ratio rule.
    if (outsideUnsigned(v, attr)) return EXPR_E_ARG;
    if (capacity < 7) return answerSmallCapacity(buffer, capacity, length);
    return timeText(buffer, capacity, length, perScaling(v, attr), m_flag.load(std::memory_order_relaxed),
                    m_holdText);
}

// Takes seconds like parseMilli but without the factor 1000, because the scaling alone reaches the
// stored unit: 0.02 at scaling 1,000,000 is 20000 microseconds. toText accordingly divides by the
// scaling only.
uint32 DynTimeExpression::fromText(HVariant& out, char const* text, uint32 length, PrmAttribute const& attr) const {
    m_flag.store(true, std::memory_order_relaxed);
    double number = 0;
    const uint32 code = parseNumber(text, length, number);
    if (code != 0) return code;
    if (scalesToNaN(number, attr.scaling)) return EXPR_E_ARG;
    return rounding(out, HVariant(roundToUInt32(number * attr.scaling)), attr, FINENESS_FINE);
}

// The final true selects the hold formats and prefix handling in timeText.
DynHoldExpression::DynHoldExpression() : DynTimeExpression(NormalTable, 214, inputFlg, true) {}

// The final false gives the full prefix range and the release formats; apart from that, only the
// table and the flag differ from hold.
DynReleaseExpression::DynReleaseExpression() : DynTimeExpression(NormalTable, 169, inputFlg, false) {}

}  // namespace Expression
