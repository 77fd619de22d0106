// Shape of every ladder, rebuilt from the rule that defines it where there is one.
#include "expr_TestSupport.h"

#include <cmath>
#include <set>

using namespace Expression;

namespace {

// One wide signed type for all ladders, so tables of different element types can be compared with
// == and can hold negative rows.
typedef std::vector<long long> Ladder;

// N is deduced from the array type, so the row count comes from the table itself; a plain pointer
// would not compile here.
template <typename T, size_t N>
Ladder of(T const (&table)[N]) {
    return Ladder(table, table + N);
}

// Includes the end only when the steps land on it: range(10, 37, 1) gives 28 rows ending in 37.
// The step must be positive, since a step of 0 would never end the loop, and a start above the end
// gives an empty ladder.
Ladder range(long long from, long long to, long long step) {
    Ladder out;
    for (long long v = from; v <= to; v += step) out.push_back(v);
    return out;
}

// Appends the parts in the order given, without sorting or dropping duplicates, so the caller
// keeps them rising and free of overlap. A braced part such as {2300, 2400} is a list of two rows,
// not a count and a fill value.
Ladder join(std::initializer_list<Ladder> parts) {
    Ladder out;
    for (Ladder const& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The values of a per-decade series (given for one decade) that lie within [lo, hi].
Ladder decades(Ladder const& decade, long long decadeStart, long long lo, long long hi) {
    Ladder out;
    // The scales reach well past both limits, and the range test below trims the surplus. Going up
    // by decade and then through the rising series keeps the output sorted.
    for (double scale = 1e-3; scale <= 1e6; scale *= 10) {
        for (long long v : decade) {
            // Dividing by decadeStart brings series written at different sizes to a common start
            // of 100: at scale 1, 200 from a series starting at 100 and 2000 from one starting at
            // 1000 both give 200.
            const double x = std::round(v * scale * 100.0 / static_cast<double>(decadeStart));
            const long long value = static_cast<long long>(x);
            // Drops values that are not whole at this scale, such as 106 at scale 0.1, which is
            // 10.6. The tolerance absorbs the small error that builds up in scale through repeated
            // multiplication by 10.
            if (std::fabs(x - v * scale * 100.0 / decadeStart) > 1e-6) continue;
            if (value >= lo && value <= hi) out.push_back(value);
        }
    }
    return out;
}

// Given head and tail rows, the gap filled geometrically from the last head row to the first tail
// row, each value rounded to whole numbers and to the given significant digits.
Ladder filled(Ladder const& head, Ladder const& tail, size_t count, int digits) {
    // Both head and tail need at least one row, because their inner ends anchor the curve, and
    // count must be no smaller than the two together. The result then has exactly count rows.
    Ladder out = head;
    const size_t i0 = head.size() - 1;
    // Index of the first tail row, so the loop fills only the rows strictly between i0 and i1.
    const size_t i1 = count - tail.size();
    const double a = static_cast<double>(head.back());
    const double b = static_cast<double>(tail.front());
    for (size_t k = i0 + 1; k < i1; ++k) {
        // The exponent runs from 0 at i0 to 1 at i1, so neighbouring rows differ by a constant
        // ratio before rounding.
        const double x = a * std::pow(b / a, static_cast<double>(k - i0) / static_cast<double>(i1 - i0));
        // Power of ten of the last digit to keep. It is zero or negative when x has no more whole
        // digits than asked for, and the unit then stays at 1 so that the result is still a whole
        // number.
        const int e = static_cast<int>(std::floor(std::log10(x))) - digits + 1;
        const double unit = e > 0 ? std::pow(10.0, e) : 1.0;
        // Rounds half up to a multiple of the unit: 26177 with three digits has a unit of 100 and
        // becomes 26200.
        out.push_back(static_cast<long long>(std::floor(x / unit + 0.5) * unit));
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// One decade only. It stops at 950 because 1000 comes from the next scale in decades, and listing
// it here would produce it twice.
const Ladder kR40 = {100, 106, 112, 118, 125, 132, 140, 150, 160, 170, 180, 190, 200, 212,
                     224, 236, 250, 265, 280, 300, 315, 335, 355, 375, 400, 425, 450, 475,
                     500, 530, 560, 600, 630, 670, 710, 750, 800, 850, 900, 950};
// Written at ten times the size of kR40, so it has to be passed with a decadeStart of 1000; 2060
// then gives 206 at scale 1.
const Ladder kR80 = {1000, 1030, 1060, 1090, 1120, 1150, 1180, 1220, 1250, 1280, 1320, 1360, 1400, 1450,
                     1500, 1550, 1600, 1650, 1700, 1750, 1800, 1850, 1900, 1950, 2000, 2060, 2120, 2180,
                     2240, 2300, 2360, 2430, 2500, 2580, 2650, 2720, 2800, 2900, 3000, 3070, 3150, 3250,
                     3350, 3450, 3550, 3650, 3750, 3870, 4000, 4120, 4250, 4370, 4500, 4620, 4750, 4870,
                     5000, 5150, 5300, 5450, 5600, 5800, 6000, 6150, 6300, 6500, 6700, 6900, 7100, 7300,
                     7500, 7750, 8000, 8250, 8500, 8750, 9000, 9250, 9500, 9750};

// Filled by position in the table below, so the order of the fields must match the order of the
// values in each row.
struct Shape {
    char const* name;
    Ladder ladder;
    size_t count;
    long long first, last;
    Ladder head, tail;  // rows given at the two ends
};

TEST(Ladders, CountEndsStrictRiseAndGivenRows) {
    const Shape shapes[] = {
        {"Level normal", of(LevelExpression::NormalTable), 43, -13801, 1000, {-13801, -13800, -12000, -10500}, {900, 1000}},
        {"Level fine", of(LevelExpression::FineTable), 1024, -13801, 1000, {-13801, -13800, -13500}, {995, 1000}},
        {"Freq12F24 normal", of(Freq12F24Expression::NormalTable), 121, 200, 200000, {200, 212, 224}, {190000, 200000}},
        {"Freq12F24 fine", of(Freq12F24Expression::FineTable), 241, 200, 200000, {200, 206, 212}, {195000, 200000}},
        {"DeEsser:Freq", of(DeEsserFrequencyExpression::NormalTable), 529, 200, 400000,
         {200, 202, 205, 208, 212, 214, 218, 221, 224, 227, 230, 234}, {370000, 376000, 381000, 387000, 392000, 400000}},
        {"PngPngDly:Freq", of(PingPongDelayFrequencyExpression::NormalTable), 118, 200, 160010, {200, 212}, {160000, 160010}},
        {"Q6F12 normal", of(Q6F12Expression::NormalTable), 57, 100, 63000, {100, 110, 125}, {56000, 63000}},
        {"Q6F12 fine", of(Q6F12Expression::FineTable), 113, 100, 63000, {100, 105, 110}, {60000, 63000}},
        {"AutoMix:Weight", of(AutoMixWeightExpression::NormalTable), 91, -10000, 1500, {-10000, -2950, -2900}, {1500}},
        {"Dyna480:Attack", of(Dyna480AttackExpression::NormalTable), 284, 10, 80000, range(10, 37, 1), {73120, 75350, 77640, 80000}},
        {"Dyna480:Ratio normal", of(Dyna480RatioExpression::NormalTable), 61, 100, 65535, {100, 110}, {15000, 30000, 65535}},
        {"Dyna480:Ratio fine", of(Dyna480RatioExpression::FineTable), 121, 100, 65535, {100, 105}, {30000, 50000, 65535}},
        {"Dyna480:Release", of(Dyna480ReleaseExpression::NormalTable), 301, 62, 9990, {62, 63, 64, 65, 66, 68, 69, 70}, {9495, 9657, 9822, 9990}},
        {"Dyn:Hold", of(DynHoldExpression::NormalTable), 214, 20, 1960000, {20, 40, 70, 90, 110, 140, 160, 180}, {1690000, 1780000, 1870000, 1960000}},
        {"Dyn:Release", of(DynReleaseExpression::NormalTable), 169, 3340, 42700000, {3340, 6680, 10000, 13400, 16700, 21600, 25000}, {37600000, 39300000, 41000000, 42700000}},
        {"AGC:ResponseTime", of(AGCResponseTimeExpression::IndexToMsec), 59, 100, 5000, {100, 150}, {4900, 5000}},
        {"Nimb:RevTime", of(NimbRevTimeExpression::IndexToMsec), 70, 279, 27900, {279, 372, 466}, {23300, 27900}},
        {"Nimb:HPF", of(NimbHPFExpression::IndexToHz), 53, 20, 8000, {20, 22, 25}, {7000, 8000}},
        {"Nimb:LowFreq", of(NimbLowFreqExpression::IndexToHz), 59, 22, 18000, {22, 25}, {16000, 18000}},
        {"Nimb:LPF", of(NimbLPFExpression::IndexToHz), 27, 1000, 20000, {1000, 1100}, {18000, 20000}},
    };
    for (Shape const& s : shapes) {
        SCOPED_TRACE(s.name);
        Ladder const& l = s.ladder;
        // Stops the whole test on a wrong size, because the checks below read the ends and compare
        // head and tail without bounds checks of their own.
        ASSERT_EQ(l.size(), s.count);
        EXPECT_EQ(l.front(), s.first);
        EXPECT_EQ(l.back(), s.last);
        // Strict comparison rejects duplicates as well as falling rows, and the index in the
        // message points to the upper row of the bad pair.
        for (size_t i = 1; i < l.size(); ++i) EXPECT_LT(l[i - 1], l[i]) << "at " << i;
        EXPECT_TRUE(std::equal(s.head.begin(), s.head.end(), l.begin()));
        // Walks both ladders backwards, so the tail lines up with the end whatever its length.
        EXPECT_TRUE(std::equal(s.tail.rbegin(), s.tail.rend(), l.rbegin()));
    }
}

// Guards the relation between the two tables of a rule: a row added to a normal ladder must also
// be in its fine one.
TEST(Ladders, NormalLaddersAreSubsetsOfTheirFineOnes) {
    const std::pair<Ladder, Ladder> pairs[] = {
        {of(LevelExpression::NormalTable), of(LevelExpression::FineTable)},
        {of(Freq12F24Expression::NormalTable), of(Freq12F24Expression::FineTable)},
        {of(Q6F12Expression::NormalTable), of(Q6F12Expression::FineTable)},
        {of(Dyna480RatioExpression::NormalTable), of(Dyna480RatioExpression::FineTable)},
    };
    for (auto const& [normal, fine] : pairs) {
        const std::set<long long> fineSet(fine.begin(), fine.end());
        for (long long v : normal) EXPECT_EQ(fineSet.count(v), 1u) << v;
    }
}

TEST(Ladders, RuleLaddersRebuiltFromTheirRules) {
    // The parts hold 1, 15, 18, 190, 200 and 600 rows, which makes 1024. Each range starts one new
    // step after the previous end, as -9500 follows -9600, so no row appears twice.
    EXPECT_EQ(of(LevelExpression::FineTable),
              join({{-13801}, range(-13800, -9600, 300), range(-9500, -7800, 100), range(-7780, -4000, 20),
                    range(-3990, -2000, 10), range(-1995, 1000, 5)}));
    // Thirteen listed rows, then 10 and 20 from the ranges, make 43.
    EXPECT_EQ(of(LevelExpression::NormalTable),
              join({{-13801, -13800, -12000, -10500, -9000, -7000, -6000, -5500, -5000, -4500, -4000, -3500, -3000},
                    range(-2800, -1000, 200), range(-900, 1000, 100)}));
    EXPECT_EQ(of(AutoMixWeightExpression::NormalTable), join({{-10000}, range(-2950, 1500, 50)}));
    // The step widens as the ratio grows, from 10 up to 400, and the last seven rows are listed
    // singly because their gaps are uneven.
    EXPECT_EQ(of(Dyna480RatioExpression::NormalTable),
              join({range(100, 400, 10), range(420, 500, 20), range(540, 700, 40), range(800, 1000, 100),
                    range(1200, 2000, 200), range(2400, 4000, 400), {5000, 6000, 7000, 9000, 15000, 30000, 65535}}));
    EXPECT_EQ(of(Dyna480RatioExpression::FineTable),
              join({range(100, 400, 5), range(410, 500, 10), range(520, 700, 20), range(750, 1000, 50),
                    range(1100, 2000, 100), {2300, 2400}, range(2600, 4000, 200), range(4500, 7000, 500),
                    {8000, 9000, 10000, 15000, 20000, 30000, 50000, 65535}}));
    // The 40- and 80-per-decade series in tenths of a hertz, 20 Hz to 20 kHz.
    EXPECT_EQ(of(Freq12F24Expression::NormalTable), decades(kR40, 100, 200, 200000));
    // Counts 56 rows from 200 to 975, two full decades of 80, and 25 rows from 100000 to 200000,
    // which makes 241.
    EXPECT_EQ(of(Freq12F24Expression::FineTable), decades(kR80, 1000, 200, 200000));
    // The series gives 117 rows up to 160000; the last row, 160010, is outside it and has to be
    // appended.
    EXPECT_EQ(of(PingPongDelayFrequencyExpression::NormalTable), join({decades(kR40, 100, 200, 160000), {160010}}));
    EXPECT_EQ(of(AGCResponseTimeExpression::IndexToMsec), join({range(100, 1000, 50), range(1100, 5000, 100)}));
}

TEST(Ladders, FilledLaddersRebuiltByTheFillRule) {
    // The head ends at index 11 and the tail starts at 529 - 6 = 523, so 512 equal ratios lead
    // from 234 to 370000. The first filled row is about 237.4 and becomes 237.
    EXPECT_EQ(of(DeEsserFrequencyExpression::NormalTable),
              filled({200, 202, 205, 208, 212, 214, 218, 221, 224, 227, 230, 234},
                     {370000, 376000, 381000, 387000, 392000, 400000}, 529, 3));
    // The head is 28 rows, 10 to 37, and the curve starts from 37. The first filled row is about
    // 38.1, stored as 38.
    EXPECT_EQ(of(Dyna480AttackExpression::NormalTable), filled(range(10, 37, 1), {73120, 75350, 77640, 80000}, 284, 4));
    // Filled values stay below 9495, so four digits always cover them and only the rounding to
    // whole numbers has an effect.
    EXPECT_EQ(of(Dyna480ReleaseExpression::NormalTable),
              filled({62, 63, 64, 65, 66, 68, 69, 70}, {9495, 9657, 9822, 9990}, 301, 4));
    EXPECT_EQ(of(DynHoldExpression::NormalTable),
              filled({20, 40, 70, 90, 110, 140, 160, 180}, {1690000, 1780000, 1870000, 1960000}, 214, 3));
    // The curve starts at 25000, so the three-digit limit matters from the first filled row: about
    // 26177 is stored as 26200.
    EXPECT_EQ(of(DynReleaseExpression::NormalTable),
              filled({3340, 6680, 10000, 13400, 16700, 21600, 25000}, {37600000, 39300000, 41000000, 42700000}, 169, 3));
}

// Compares whole ladders, so a changed row in the middle fails here even when the count, the ends
// and the strict rise still hold.
TEST(Ladders, GivenInFull) {
    const Ladder q = {100,   105,   110,   120,   125,   130,   140,   150,   160,   170,   180,   190,   200,
                      210,   220,   240,   250,   270,   280,   300,   320,   330,   350,   380,   400,   420,
                      450,   470,   500,   530,   560,   600,   630,   670,   700,   750,   800,   850,   900,
                      950,   1000,  1050,  1100,  1200,  1250,  1300,  1400,  1500,  1600,  1700,  1800,  1900,
                      2000,  2100,  2200,  2400,  2500,  2700,  2800,  3000,  3200,  3300,  3500,  3800,  4000,
                      4200,  4500,  4700,  5000,  5300,  5600,  6000,  6300,  6700,  7000,  7500,  8000,  8400,
                      9000,  9500,  10000, 10500, 11000, 12000, 12500, 13000, 14000, 15000, 16000, 17000, 18000,
                      19000, 20000, 21000, 22000, 24000, 25000, 27000, 28000, 30000, 32000, 34000, 35000, 38000,
                      40000, 42000, 45000, 47000, 50000, 53000, 56000, 60000, 63000};
    EXPECT_EQ(of(Q6F12Expression::FineTable), q);
    const Ladder qNormal = {100,  110,  125,  140,  160,  180,  200,  220,  250,  280,  320,  350,  400,  450,  500,
                            560,  630,  700,  800,  900,  1000, 1100, 1250, 1400, 1600, 1800, 2000, 2200, 2500, 2800,
                            3200, 3500, 4000, 4500, 5000, 5600, 6300, 7000, 8000, 9000, 10000, 11000, 12500, 14000,
                            16000, 18000, 20000, 22000, 25000, 28000, 32000, 35000, 40000, 45000, 50000, 56000, 63000};
    // Equals every second row of q: indices 0, 2 and 4 give 100, 110 and 125, and 113 fine rows
    // leave 57.
    EXPECT_EQ(of(Q6F12Expression::NormalTable), qNormal);
    const Ladder rev = {279,  372,  466,  559,  652,  745,  838,  931,  1020, 1120, 1210,  1300,  1400,  1490,
                        1580, 1680, 1770, 1860, 1960, 2050, 2140, 2230, 2330, 2420, 2510,  2610,  2700,  2790,
                        2890, 2980, 3070, 3170, 3260, 3350, 3450, 3540, 3630, 3720, 3820,  3910,  4000,  4100,
                        4190, 4280, 4380, 4470, 4560, 4660, 5120, 5590, 6050, 6520, 6980,  7450,  7920,  8380,
                        8850, 9310, 10200, 11200, 12100, 13000, 14000, 14900, 15800, 16800, 17700, 18600, 23300, 27900};
    EXPECT_EQ(of(NimbRevTimeExpression::IndexToMsec), rev);
    const Ladder hz = {20,   22,   25,   28,   32,   36,   40,   45,   50,   56,    63,    70,    80,    90,    100,  110,
                       125,  140,  160,  180,  200,  225,  250,  280,  315,  355,   400,   450,   500,   560,   630,  700,
                       800,  900,  1000, 1100, 1200, 1400, 1600, 1800, 2000, 2200,  2500,  2800,  3200,  3600,  4000, 4500,
                       5000, 5600, 6300, 7000, 8000, 9000, 10000, 11000, 12000, 14000, 16000, 18000, 20000};
    // Each frequency rule keeps only its own part of the one ladder.
    EXPECT_EQ(of(NimbHPFExpression::IndexToHz), Ladder(hz.begin(), hz.begin() + 53));
    // The end position is exclusive, so this takes indices 1 to 59 of the 61 rows, 22 to 18000,
    // leaving out both 20 and 20000.
    EXPECT_EQ(of(NimbLowFreqExpression::IndexToHz), Ladder(hz.begin() + 1, hz.begin() + 60));
    // Index 34 is 1000, which leaves 27 rows up to 20000. Inserting a row into hz shifts these
    // offsets, so they must be changed together with it.
    EXPECT_EQ(of(NimbLPFExpression::IndexToHz), Ladder(hz.begin() + 34, hz.end()));
}

}  // namespace
