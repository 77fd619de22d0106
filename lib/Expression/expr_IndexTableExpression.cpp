/*
 * Translates between a stored step number and the time or frequency text of that step. The ladder
 * classes differ in table, first step and text style, which their constructors hand to one shared
 * base: toText indexes the table with the step minus the first step, and fromText searches the
 * table and adds the first step back. The initial delay has no table; it splits a fixed-point
 * number by the attribute's scaling and multiplies it back when typed.
 */
#include "expr_IndexTableExpression.h"

#include "expr_Parse.h"
#include "expr_Prefix.h"
#include "expr_RuleTools.h"
#include "expr_Utilities.h"
#include "hlib_snprintf.h"

#include <cmath>

namespace Expression {

namespace {

using ParameterProc::Utilities;

constexpr uint32 kDegreeLow = 30;
constexpr uint32 kDegreeHigh = 330;
// Step of 1 kHz on the reverb's frequency ladder: from here on the kilo prefix.
constexpr uint32 kKiloStep = 34;

// A scaling of 0 would divide by zero; it counts as 1.
uint32 scalingOf(PrmAttribute const& attr) { return attr.scaling == 0 ? 1 : attr.scaling; }

}  // namespace

// Entry i is the time of step i: by 50 up to 1000 at step 18, then by 100 up to 5000 at step 58.
unsigned const AGCResponseTimeExpression::IndexToMsec[59] = {
    100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600, 650,
    700, 750, 800, 850, 900, 950, 1000, 1100, 1200, 1300, 1400, 1500,
    1600, 1700, 1800, 1900, 2000, 2100, 2200, 2300, 2400, 2500, 2600, 2700,
    2800, 2900, 3000, 3100, 3200, 3300, 3400, 3500, 3600, 3700, 3800, 3900,
    4000, 4100, 4200, 4300, 4400, 4500, 4600, 4700, 4800, 4900, 5000,
};

// Steps are about 93 ms apart up to 4660 at step 47 and widen from there to 27900 at step 69.
unsigned const NimbRevTimeExpression::IndexToMsec[70] = {
    279, 372, 466, 559, 652, 745, 838, 931, 1020, 1120, 1210, 1300,
    1400, 1490, 1580, 1680, 1770, 1860, 1960, 2050, 2140, 2230, 2330, 2420,
    2510, 2610, 2700, 2790, 2890, 2980, 3070, 3170, 3260, 3350, 3450, 3540,
    3630, 3720, 3820, 3910, 4000, 4100, 4190, 4280, 4380, 4470, 4560, 4660,
    5120, 5590, 6050, 6520, 6980, 7450, 7920, 8380, 8850, 9310, 10200, 11200,
    12100, 13000, 14000, 14900, 15800, 16800, 17700, 18600, 23300, 27900,
};

// The three frequency tables are cuts from one numbering and must stay aligned: 1000 Hz is at
// index 34 here, at index 33 in NimbLowFreqExpression (first step 1) and at index 0 in
// NimbLPFExpression (first step 34), so it is step 34 in each. toText relies on this when it picks
// the kilo prefix.
unsigned const NimbHPFExpression::IndexToHz[53] = {
    20, 22, 25, 28, 32, 36, 40, 45, 50, 56, 63, 70,
    80, 90, 100, 110, 125, 140, 160, 180, 200, 225, 250, 280,
    315, 355, 400, 450, 500, 560, 630, 700, 800, 900, 1000, 1100,
    1200, 1400, 1600, 1800, 2000, 2200, 2500, 2800, 3200, 3600, 4000, 4500,
    5000, 5600, 6300, 7000, 8000,
};

unsigned const NimbLowFreqExpression::IndexToHz[59] = {
    22, 25, 28, 32, 36, 40, 45, 50, 56, 63, 70, 80,
    90, 100, 110, 125, 140, 160, 180, 200, 225, 250, 280, 315,
    355, 400, 450, 500, 560, 630, 700, 800, 900, 1000, 1100, 1200,
    1400, 1600, 1800, 2000, 2200, 2500, 2800, 3200, 3600, 4000, 4500, 5000,
    5600, 6300, 7000, 8000, 9000, 10000, 11000, 12000, 14000, 16000, 18000,
};

unsigned const NimbLPFExpression::IndexToHz[27] = {
    1000, 1100, 1200, 1400, 1600, 1800, 2000, 2200, 2500, 2800, 3200, 3600,
    4000, 4500, 5000, 5600, 6300, 7000, 8000, 9000, 10000, 11000, 12000, 14000,
    16000, 18000, 20000,
};

// Only the pointer is kept, so the table must outlive the rule. The count must be the table's true
// length, as toText bounds its index by nothing else.
IndexLadderExpression::IndexLadderExpression(unsigned const* table, uint32 count, uint32 firstStep, Text text)
    : DefaultExpression(kDegreeLow, kDegreeHigh), m_table(table), m_count(count), m_firstStep(firstStep), m_text(text) {}

uint32 IndexLadderExpression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                       FinenessOption) const {
    // The value is already a step number, so there is no finer grid to choose and the fineness is
    // ignored.
    return clampSigned(out, value, attr);
}

uint32 IndexLadderExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                     PrmAttribute const&, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    // Held in 64 bits because m_firstStep is unsigned: a 32-bit step of -1 would be compared as
    // 4294967295, pass the lower check and index before the table.
    const int64 step = value.toInt32();
    if (step < m_firstStep || step >= static_cast<int64>(m_firstStep) + m_count) return EXPR_E_UNSUPPORTED;
    if (capacity < 7) return answerSmallCapacity(buffer, capacity, length);
    const double entry = m_table[step - m_firstStep];
    TextBuilder b;
    switch (m_text) {
        case Text::ResponseTime: {
            int index;
            // Entries are milliseconds but selectPrefix is given seconds, so 250 goes in as 0.25.
            // Milli values print without decimals, larger ones with one.
            const double a = selectPrefix(entry / 1000, index);
            if (index < 0) {
                b.add("0.00");
            } else if (index >= PREFIX_INFINITE) {
                b.infinity();
            } else {
                b.number(index == PREFIX_MILLI ? "%3.0f" : "%1.1f", a).prefix(index);
            }
            break;
        }
        case Text::ReverbTime: {
            const double t = entry / 1000;
            // The decimals shrink as the time grows, which keeps three significant digits: 931
            // gives "0.931", 1020 gives "1.02" and 10200 gives "10.2".
            b.number(t < 1 ? "%1.3f" : t < 10 ? "%1.2f" : "%2.1f", t);
            break;
        }
        case Text::Frequency:
            // Decided by step, not by entry. Step 34 is 1000 Hz and prints "1.00" with the prefix;
            // 12000 Hz prints "12.0".
            if (step >= kKiloStep) {
                const double a = entry / 1000;
                b.number(a < 10 ? "%1.2f" : "%2.1f", a).prefix(PREFIX_KILO);
            } else {
                b.number("%3.0f", entry);
            }
            break;
    }
    return b.put(buffer, capacity, length);
}

uint32 IndexLadderExpression::fromText(HVariant& out, char const* text, uint32 length, PrmAttribute const& attr) const {
    double number = 0;
    const uint32 code = parseNumber(text, length, number);
    if (code != 0) return code;
    // Times are typed in seconds and kept in milliseconds; frequencies in hertz.
    if (m_text != Text::Frequency) number *= 1000;
    // Any fraction is dropped before the search. In NimbLowFreqExpression a typed 1000 is found at
    // index 33, and adding the first step 1 stores step 34.
    const uint32 index = Utilities::indexOfUInt(m_table, m_count, truncToUInt32(number));
    return clampSigned(out, HVariant(static_cast<int>(m_firstStep + index)), attr);
}

AGCResponseTimeExpression::AGCResponseTimeExpression()
    : IndexLadderExpression(IndexToMsec, 59, 0, Text::ResponseTime) {}

NimbRevTimeExpression::NimbRevTimeExpression() : IndexLadderExpression(IndexToMsec, 70, 0, Text::ReverbTime) {}

NimbHPFExpression::NimbHPFExpression() : IndexLadderExpression(IndexToHz, 53, 0, Text::Frequency) {}

// First step 1, because this table begins at 22 Hz, which is step 1 in NimbHPFExpression's table
// too.
NimbLowFreqExpression::NimbLowFreqExpression() : IndexLadderExpression(IndexToHz, 59, 1, Text::Frequency) {}

NimbLPFExpression::NimbLPFExpression() : IndexLadderExpression(IndexToHz, 27, kKiloStep, Text::Frequency) {}

NimbInitialDelayExpression::NimbInitialDelayExpression() : DefaultExpression(kDegreeLow, kDegreeHigh) {}

uint32 NimbInitialDelayExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                          PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    if (value.getType() == HVariant::STR || value.getType() == HVariant::BIN) return EXPR_E_RANGE;
    const uint32 v = value.toUInt32();
    const uint32 s = scalingOf(attr);
    const uint32 q = v / s;
    const uint32 r = v - q * s;
    // Two 32-bit numbers of up to 10 digits each, the point and the NUL need 22 characters, so 32
    // are enough.
    char text[32];
    uint32 written = 0;
    // The remainder prints without leading zeros, which suits a scaling of 10.
    if (HLIB_FAILED(hlib_snprintf(text, sizeof text, &written, "%u.%u", q, r))) return EXPR_E_ARG;
    // length is set only after the copy has succeeded, so every failure leaves it at 0.
    if (putText(buffer, capacity, text, written) == 0) return EXPR_E_BUFFER;
    length = written;
    return 0;
}

uint32 NimbInitialDelayExpression::fromText(HVariant& out, char const* text, uint32 length,
                                            PrmAttribute const& attr) const {
    if (text == nullptr) return EXPR_E_ARG;
    const std::string typed = boundedText(text, length);
    char const* start = Utilities::removeHeadSpace(typed.c_str(), static_cast<uint32>(typed.size()));
    // Text that is empty or only blanks is refused before it gets to the parser.
    if (start == nullptr || *start == '\0') return EXPR_E_ARG;
    double number = 0;
    const uint32 code = parseNumber(typed.c_str(), static_cast<uint32>(typed.size()), number);
    if (code != 0) return code;
    // Rounds to the nearest stored unit: 12.34 at scaling 10 is 123.4 and stores 123. The minimum
    // is applied last, so it wins if the attribute's limits cross.
    int32 v = roundToInt32(number * scalingOf(attr));
    if (v > attr.max.toInt32()) v = attr.max.toInt32();
    if (v < attr.min.toInt32()) v = attr.min.toInt32();
    out.setInt32(v);
    return 0;
}

}  // namespace Expression
