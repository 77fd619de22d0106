/*
 * Maps the entries of fixed text tables to and from stored values, display texts, knob degrees and
 * scale ratios. toText, incDec and toDegree first resolve the value through entryOf, which takes a
 * number as it is and looks a text up with searchStrings. On the way back, fromText and fromRatio
 * store the entry number, while incDec and fromDegree store the entry's text, which entryOf can
 * resolve again. An object holds only a table pointer and a count, both fixed at construction, so
 * the calls depend on no order. The small classes at the end merely bind one table each to the
 * knob range 30 to 330.
 */
#include "expr_StringTableExpression.h"

#include "expr_Prefix.h"
#include "hlib_ctype.h"
#include "hlib_string.h"

#include <cmath>
#include <cstring>

namespace Expression {

namespace {

typedef StringTableExpression::TableForm Form;

constexpr uint32 kDegreeLow = 30;
constexpr uint32 kDegreeHigh = 330;

// The length is compared first, so a mere beginning of a form does not match and text needs no NUL
// of its own. The casts keep bytes above 0x7F from turning negative where char is signed.
bool sameIgnoringCase(char const* form, char const* text, uint32 n) {
    if (std::strlen(form) != n) return false;
    for (uint32 i = 0; i < n; ++i) {
        if (hlib_toupper(static_cast<unsigned char>(form[i])) != hlib_toupper(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// The low byte of the format word picks the length class.
bool knownClass(uint16 format) {
    const uint16 c = format & 0xFF;
    return c == FORMAT_LONG || c == FORMAT_MEDIUM || c == FORMAT_SHORT;
}

// Falls back to the long form when the wanted one is null, so the result is null only if the long
// form is. An unknown class would also get the long form, which is why callers test knownClass
// first.
char const* formOf(Form const& entry, uint16 format) {
    switch (format & 0xFF) {
        case FORMAT_MEDIUM: return entry.mediumForm != nullptr ? entry.mediumForm : entry.longForm;
        case FORMAT_SHORT: return entry.shortForm != nullptr ? entry.shortForm : entry.longForm;
        default: return entry.longForm;
    }
}

// Entries made with this have a long form only, so the built-in tables give the same text in all
// three length classes.
#define E(text) {text, nullptr, nullptr}
// An entry's position is its stored number: "Thru" is 0 and "6dB/Oct" is 1. Inserting or
// reordering texts here changes the meaning of stored numbers in the three tables that use this
// list.
#define FILTER_TEXTS                                                                                        \
    E("Thru"), E("6dB/Oct"), E("12dB/Oct AdjustGc"), E("12dB/Oct Butrwrth"), E("12dB/Oct Bessel"),          \
        E("12dB/Oct Linkwitz"), E("18dB/Oct AdjustGc"), E("18dB/Oct Butrwrth"), E("18dB/Oct Bessel"),       \
        E("24dB/Oct AdjustGc"), E("24dB/Oct Butrwrth"), E("24dB/Oct Bessel"), E("24dB/Oct Linkwitz"),       \
        E("36dB/Oct AdjustGc"), E("36dB/Oct Butrwrth"), E("36dB/Oct Bessel"), E("48dB/Oct AdjustGc"),       \
        E("48dB/Oct Butrwrth"), E("48dB/Oct Bessel"), E("48dB/Oct Linkwitz")
#define PEQ_TEXTS                                                                                           \
    E("PEQ"), E("L.SHELF 6dB/Oct"), E("L.SHELF 12dB/Oct"), E("H.SHELF 6dB/Oct"), E("H.SHELF 12dB/Oct"),     \
        E("HPF"), E("LPF")

constexpr Form kAutoMixChGroup[] = {E("a"), E("b"), E("c"), E("d"), E("e"), E("f"), E("g"), E("h")};
constexpr Form kAutoMixChMode[] = {E("mute"), E("man"), E("auto")};
constexpr Form kControlButtonType[] = {E("dB"), E("Hz"), E("Num")};
constexpr Form kControlCompareType[] = {E("Greater"), E("Less"), E("Equal")};
constexpr Form kControlFaderType[] = {E("dB"), E("Hz"), E("Num")};
constexpr Form kControlLogicType[] = {E("AND"), E("NAND"), E("OR"), E("NOR"), E("XOR"), E("NOT XOR"), E("1 of N")};
constexpr Form kControlNegateType[] = {E("Negate"), E("Square"), E("SquareRoot"), E("Absolute")};
constexpr Form kControlRadioButtonType[] = {E("dB"), E("Hz"), E("Num")};
constexpr Form kDeEsserFilterType[] = {E("BELL"), E("H.SHELF")};
constexpr Form kDelayScale[] = {E("ms"), E("sample"), E("meter"), E("feet")};
constexpr Form kDynEQAttackRelease[] = {E("Fast"), E("Slow"), E("Auto")};
constexpr Form kDynEQKeyIn[] = {E("Internal"), E("External")};
constexpr Form kDynEQMode[] = {E("Below"), E("Above")};
constexpr Form kDynKeyIn[] = {E("KeyIn"), E("Self")};
constexpr Form kDynKnee[] = {E("HARD"), E("1"), E("2"), E("3"), E("4"), E("5")};
constexpr Form kFilterType[] = {FILTER_TEXTS};
constexpr Form kGEQLimit[] = {E("+-15"), E("+-12"), E("+-6"), E("-24")};
constexpr Form kOscillatorWaveform[] = {E("SINE100Hz"),  E("SINE1kHz"),    E("SINE10kHz"),
                                        E("PINK NOISE"), E("BURST NOISE"), E("Vari")};
constexpr Form kPEQType[] = {PEQ_TEXTS};
constexpr Form kPingPongDelayHiRatio[] = {E("0.0"), E("0.1"), E("0.2"), E("0.3"), E("0.4"), E("0.5"),
                                          E("0.6"), E("0.7"), E("0.8"), E("0.9"), E("1.0")};
constexpr Form kPitchShiftFBSMode[] = {E("Speech"), E("Music")};
constexpr Form kNimbType[] = {E("HALL"), E("ROOM"), E("PLATE")};
constexpr Form kRoomCombinerBGM[] = {E("BGM1"), E("BGM2"), E("BGM3"), E("BGM4")};
// Extends the PEQ list at its end, so numbers 0 to 6 mean the same in both tables and "APF1" is 7.
constexpr Form kSpProcEQType[] = {PEQ_TEXTS, E("APF1"), E("APF2"), E("HORN")};
constexpr Form kSpProcFIRMode[] = {E("OFF"), E("FIR-X+FIR-EQ"), E("FIR-X"), E("FIR-EQ")};
constexpr Form kSpProcOutputMute[] = {E("UNMUTED"), E("MUTED")};
constexpr Form kSpProcXOverHPFType[] = {FILTER_TEXTS};
constexpr Form kSpProcXOverLPFType[] = {FILTER_TEXTS};
constexpr Form kSpProcXOverPolarity[] = {E("NORMAL"), E("INVERT")};

#undef PEQ_TEXTS
#undef FILTER_TEXTS
#undef E

}  // namespace

// Each initializer tests the other argument, so a null table and a count of 0 always occur
// together. The methods rely on this: testing either one is enough before indexing the table or
// computing m_count - 1. The table is not copied and must outlive the object.
StringTableExpression::StringTableExpression(TableForm const* table, uint32 count, uint32 lowestDegree,
                                             uint32 highestDegree)
    : DefaultExpression(lowestDegree, highestDegree),
      m_table(count == 0 ? nullptr : table),
      m_count(table == nullptr ? 0 : count) {}

// Having no table counts as success with a null text, so a caller must test the text as well as
// the code. The index is checked before the format, which decides the code when both are bad.
uint32 StringTableExpression::get_String(char const** text, uint32 index, uint16 format) const {
    if (text == nullptr) return EXPR_E_ARG;
    *text = nullptr;
    if (m_table == nullptr) return 0;
    if (index >= m_count) return EXPR_E_RANGE;
    if (!knownClass(format)) return EXPR_E_UNSUPPORTED;
    *text = formOf(m_table[index], format);
    return 0;
}

// Entries are tried in table order and, within one, long, medium, then short form, so a text
// shared by two entries gives the lower number. index may be null to test for presence only, and
// it is left unchanged on failure.
uint32 StringTableExpression::searchStrings(char const* text, uint32 length, uint32* index) const {
    if (text == nullptr || length == 0) return EXPR_E_ARG;
    if (m_table == nullptr) return EXPR_E_NOTABLE;
    const uint32 n = hlib_strlen(text, length);
    if (n == 0) return EXPR_E_ARG;  // an empty text never matches
    for (uint32 i = 0; i < m_count; ++i) {
        for (char const* form : {m_table[i].longForm, m_table[i].mediumForm, m_table[i].shortForm}) {
            if (form != nullptr && sameIgnoringCase(form, text, n)) {
                if (index != nullptr) *index = i;
                return 0;
            }
        }
    }
    return EXPR_E_ARG;
}

// Counts characters without the NUL, so a buffer for the longest text needs one more. A class
// other than long or medium is measured as short here instead of being refused; getTableNum
// rejects unknown classes before calling.
uint32 StringTableExpression::searchMaxStrlen(uint16 format) const {
    uint32 longest = 0;
    const uint16 c = format & 0xFF;
    for (uint32 i = 0; i < m_count; ++i) {
        Form const& e = m_table[i];
        char const* form = c == FORMAT_LONG     ? e.longForm
                           : c == FORMAT_MEDIUM ? (e.mediumForm != nullptr ? e.mediumForm : e.longForm)
                                                : (e.shortForm != nullptr ? e.shortForm : e.longForm);
        const uint32 n = static_cast<uint32>(std::strlen(form));
        if (n > longest) longest = n;
    }
    return longest;
}

// A number is passed on without a range check, because callers treat one past the table
// differently: toText refuses it, toDegree goes to the knob's end and incDec clamps it. Without a
// table a text fails with EXPR_E_NOTABLE, while a number still succeeds.
uint32 StringTableExpression::entryOf(HVariant const& value, uint32& index) const {
    switch (value.getType()) {
        case HVariant::STR: {
            char const* text = value.toString();
            if (text == nullptr || text[0] == '\0') return EXPR_E_ARG;
            // The limit bounds the search for the NUL, since the variant's text comes without a
            // length here.
            return searchStrings(text, HVariant::kTextLimit, &index);
        }
        case HVariant::BIN:
            return EXPR_E_RANGE;
        default:
            index = value.toUInt32();
            return 0;
    }
}

// Requires index < m_count. The text is one of the forms searchStrings compares, so a later
// entryOf can find the entry from it.
void StringTableExpression::putEntry(HVariant& out, uint32 index) const {
    Form const& e = m_table[index];
    char const* text = e.mediumForm != nullptr ? e.mediumForm : e.longForm;
    (void)out.setString(text, 0xFFFFFFFFu);
}

// With a table, speed, fineness and the attribute's limits play no part: delta counts entries and
// the table's ends are the stops. In a table of 3, entry 1 with delta 5 gives 6, clamped to 2.
uint32 StringTableExpression::incDec(HVariant& out, HVariant const& value, PrmAttribute const& attr, int delta,
                                     uint32 speed, FinenessOption fineness) const {
    if (m_table == nullptr) return DefaultExpression::incDec(out, value, attr, delta, speed, fineness);
    uint32 i = 0;
    const uint32 code = entryOf(value, i);
    if (code != 0) return code;
    // 64 bits keep the sum from wrapping: entry 0 with delta -1 is -1 and clamps to 0, where
    // uint32 would give 4294967295 and land on the last entry.
    int64 next = static_cast<int64>(i) + delta;
    if (next < 0) next = 0;
    if (next > static_cast<int64>(m_count) - 1) next = m_count - 1;
    putEntry(out, static_cast<uint32>(next));
    return 0;
}

// On success length includes the NUL, unlike in getTableText. Failures found before putText leave
// the buffer's contents alone; a text or unit that does not fit empties it.
uint32 StringTableExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                     PrmAttribute const& attr, uint16 format) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_BUFFER;
    uint32 i = 0;
    uint32 code = entryOf(value, i);
    if (code != 0) return code;
    // This also catches a number when there is no table, because m_count is then 0.
    if (i >= m_count) return EXPR_E_RANGE;
    if (!knownClass(format)) return EXPR_E_UNSUPPORTED;
    char const* text = formOf(m_table[i], format);
    const uint32 n = putText(buffer, capacity, text, std::strlen(text));
    if (n == 0) return EXPR_E_BUFFER;
    length = n;
    if ((format & FORMAT_WITH_UNIT) && attr.unitLength != 0) {
        const uint32 unitLength =
            attr.unitLength < PrmAttribute::kUnitCapacity ? attr.unitLength : PrmAttribute::kUnitCapacity - 1;
        // One byte must stay spare beyond text, NUL and unit: "Fast" takes 5 bytes, a 2-byte unit
        // makes 7, and the capacity must be at least 8. On failure the text already copied is
        // withdrawn too.
        if (length + unitLength >= capacity) {
            buffer[0] = '\0';
            length = 0;
            return EXPR_E_BUFFER;
        }
        // The unit follows the text's NUL without one of its own; length covers both.
        std::memcpy(buffer + length, attr.unit, unitLength);
        length += unitLength;
    }
    return 0;
}

// Stores the entry number, not the text, and does not apply the attribute's limits. out is
// untouched when nothing matches.
uint32 StringTableExpression::fromText(HVariant& out, char const* text, uint32 length, PrmAttribute const&) const {
    uint32 i = 0;
    const uint32 code = searchStrings(text, length, &i);
    if (code != 0) return code;
    out.setUInt32(i);
    return 0;
}

// Spreads the entries evenly from the lowest to the highest degree. With 4 entries over 30 to 330
// the spacing is 300 / 3 = 100, so entry 1 gives 130.
uint32 StringTableExpression::toDegree(uint32& degree, HVariant const& value, PrmAttribute const&) const {
    uint32 i = 0;
    const uint32 code = entryOf(value, i);
    if (code != 0) return code;
    const uint32 lo = lowestDegree();
    const uint32 hi = highestDegree();
    if (i >= m_count) {
        // Beyond the last entry (count itself included) the knob stays at its end.
        degree = hi;
    } else if (m_count == 1) {
        // A single entry has no spacing; the formula below would divide by m_count - 1 = 0.
        degree = lo;
    } else {
        const float q = static_cast<float>(hi - lo) * static_cast<float>(i) / static_cast<float>(m_count - 1);
        degree = static_cast<uint32>(static_cast<float>(lo) + q + 0.5f);
    }
    return 0;
}

// Picks the entry nearest to the knob position and stores its text. With 3 entries over 30 to 330,
// degree 104 gives 74 * 2 / 300 = 0.49 and entry 0, while 105 gives 0.5 and rounds up to entry 1.
uint32 StringTableExpression::fromDegree(HVariant& out, uint32 const& degree, PrmAttribute const&) const {
    if (m_table == nullptr) return EXPR_E_ARG;
    const uint32 lo = lowestDegree();
    const uint32 hi = highestDegree();
    // Clamps to the knob range before subtracting lo, as the unsigned difference would wrap for a
    // degree below it.
    const uint32 d = degree < lo ? 0 : (degree < hi ? degree : hi) - lo;
    uint32 i = 0;
    if (hi != lo) {
        const float q = static_cast<float>(d) * static_cast<float>(m_count - 1) / static_cast<float>(hi - lo);
        i = static_cast<uint32>(q + 0.5f);
    }
    // Single precision can round a very large count upward, so the result is checked before it
    // indexes the table.
    if (i >= m_count) return EXPR_E_ARG;
    putEntry(out, i);
    return 0;
}

// Valid entries map to 0 .. steps - 1, and steps itself marks a number outside the table. With 101
// steps and 3 entries, entry 1 gives 100 * 1 / 2 + 0.5 = 50.5, cut to 50.
uint32 StringTableExpression::toRatio(uint32& ratio, uint32 steps, HVariant const& value, PrmAttribute const&) const {
    if (steps == 0) {
        ratio = 0;
        return EXPR_E_ARG;
    }
    const uint32 i = value.toUInt32();
    if (m_count == 0 || i >= m_count) {
        ratio = steps;
    } else if (m_count == 1) {
        ratio = 0;
    } else {
        const float x = static_cast<float>(steps - 1) * static_cast<float>(i) / static_cast<float>(m_count - 1) + 0.5f;
        // Single precision rounds the largest scales up past steps - 1; the last entry stays on it.
        ratio = x >= static_cast<float>(steps - 1) ? steps - 1 : static_cast<uint32>(x);
    }
    return 0;
}

// Ratios from steps - 1 upward select the last entry. With 101 steps and 3 entries, ratio 24 gives
// 0.48 and entry 0, while 25 gives 0.5 and entry 1.
uint32 StringTableExpression::fromRatio(HVariant& out, uint32 const& ratio, uint32 steps, PrmAttribute const&) const {
    // One step would make the divisor steps - 1 zero. Here out is set to 0 although the call
    // fails.
    if (steps < 2) {
        out.setInt32(0);
        return EXPR_E_ARG;
    }
    uint32 i = 0;
    // Without a table m_count - 1 would wrap to 4294967295; the result is entry 0 with success
    // instead.
    if (m_count == 0) {
        i = 0;
    } else if (ratio < steps - 1) {
        const float q = static_cast<float>(ratio) * static_cast<float>(m_count - 1) / static_cast<float>(steps - 1);
        i = static_cast<uint32>(q + 0.5f);
    } else {
        i = m_count - 1;
    }
    out.setUInt32(i);
    return 0;
}

// The format matters only when longest is requested. If it is unknown, the call fails but count
// already holds the table's size.
uint32 StringTableExpression::getTableNum(uint32& count, uint32* longest, uint16 format) const {
    count = 0;
    if (m_table == nullptr) return EXPR_E_UNSUPPORTED;
    count = m_count;
    if (longest != nullptr) {
        if (!knownClass(format)) return EXPR_E_UNSUPPORTED;
        *longest = searchMaxStrlen(format);
    }
    return 0;
}

uint32 StringTableExpression::getTableText(char* buffer, uint32& length, uint32 capacity, uint32 index,
                                           uint16 format) const {
    length = 0;
    if (m_table == nullptr) return EXPR_E_UNSUPPORTED;
    if (index >= m_count) return EXPR_E_RANGE;
    if (!knownClass(format)) return EXPR_E_UNSUPPORTED;
    if (buffer == nullptr) return EXPR_E_BUFFER;
    char const* text = formOf(m_table[index], format);
    const uint32 n = putText(buffer, capacity, text, std::strlen(text));
    if (n == 0) return EXPR_E_BUFFER;
    // The NUL is left out of the length: "Fast" gives 4 here and 5 in toText.
    length = n - 1;
    return 0;
}

// Both the table's size and the attribute's range limit the index. With min 0 and max 3, a table
// of 5 entries admits 0 to 2.
uint32 StringTableExpression::indexToValue(HVariant& out, uint32 index, PrmAttribute const& attr) const {
    if (m_table == nullptr) return EXPR_E_UNSUPPORTED;
    // The maximum itself is refused.
    if (index >= m_count || index < attr.min.toUInt32() || index >= attr.max.toUInt32()) return EXPR_E_RANGE;
    out.setUInt32(index);
    return 0;
}

// Applies the same limits as indexToValue, so a number accepted by one is accepted by the other.
// index keeps its old content on failure.
uint32 StringTableExpression::valueToIndex(uint32& index, HVariant const& value, PrmAttribute const& attr) const {
    if (m_table == nullptr) return EXPR_E_UNSUPPORTED;
    const uint32 i = value.toUInt32();
    if (i >= m_count || i < attr.min.toUInt32() || i >= attr.max.toUInt32()) return EXPR_E_RANGE;
    index = i;
    return 0;
}

// With a table, the entries themselves are the steps, whatever the fineness.
uint32 StringTableExpression::getResolution(PrmAttribute const& attr, FinenessOption fineness) const {
    return m_count > 0 ? m_count : DefaultExpression::getResolution(attr, fineness);
}

// The sizeof quotient takes the count from the array, so adding an entry needs no second edit. It
// works only for a real array; a pointer would give a wrong count.
#define EXPR_STRING_TABLE_CTOR(Name, table) \
    Name::Name() : StringTableExpression(table, sizeof table / sizeof table[0], kDegreeLow, kDegreeHigh) {}

// The tables have static storage, so the pointers kept by these objects stay valid for the whole
// run.
EXPR_STRING_TABLE_CTOR(AutoMixChGroupExpression, kAutoMixChGroup)
EXPR_STRING_TABLE_CTOR(AutoMixChModeExpression, kAutoMixChMode)
EXPR_STRING_TABLE_CTOR(ControlButtonTypeExpression, kControlButtonType)
EXPR_STRING_TABLE_CTOR(ControlCompareTypeExpression, kControlCompareType)
EXPR_STRING_TABLE_CTOR(ControlFaderTypeExpression, kControlFaderType)
EXPR_STRING_TABLE_CTOR(ControlLogicTypeExpression, kControlLogicType)
EXPR_STRING_TABLE_CTOR(ControlNegateTypeExpression, kControlNegateType)
EXPR_STRING_TABLE_CTOR(ControlRadioButtonTypeExpression, kControlRadioButtonType)
EXPR_STRING_TABLE_CTOR(DeEsserFilterTypeExpression, kDeEsserFilterType)
EXPR_STRING_TABLE_CTOR(DelayScaleExpression, kDelayScale)
EXPR_STRING_TABLE_CTOR(DynEQAttackReleaseExpression, kDynEQAttackRelease)
EXPR_STRING_TABLE_CTOR(DynEQKeyInExpression, kDynEQKeyIn)
EXPR_STRING_TABLE_CTOR(DynEQModeExpression, kDynEQMode)
EXPR_STRING_TABLE_CTOR(DynKeyInExpression, kDynKeyIn)
EXPR_STRING_TABLE_CTOR(DynKneeExpression, kDynKnee)
EXPR_STRING_TABLE_CTOR(FilterTypeExpression, kFilterType)
EXPR_STRING_TABLE_CTOR(GEQLimitExpression, kGEQLimit)
EXPR_STRING_TABLE_CTOR(OscillatorWaveformExpression, kOscillatorWaveform)
EXPR_STRING_TABLE_CTOR(PEQTypeExpression, kPEQType)
EXPR_STRING_TABLE_CTOR(PingPongDelayHiRatioExpression, kPingPongDelayHiRatio)
EXPR_STRING_TABLE_CTOR(PitchShiftFBSModeExpression, kPitchShiftFBSMode)
EXPR_STRING_TABLE_CTOR(NimbTypeExpression, kNimbType)
EXPR_STRING_TABLE_CTOR(RoomCombinerBGMExpression, kRoomCombinerBGM)
EXPR_STRING_TABLE_CTOR(SpProcEQTypeExpression, kSpProcEQType)
EXPR_STRING_TABLE_CTOR(SpProcFIRModeExpression, kSpProcFIRMode)
EXPR_STRING_TABLE_CTOR(SpProcOutputMuteExpression, kSpProcOutputMute)
EXPR_STRING_TABLE_CTOR(SpProcXOverHPFTypeExpression, kSpProcXOverHPFType)
EXPR_STRING_TABLE_CTOR(SpProcXOverLPFTypeExpression, kSpProcXOverLPFType)
EXPR_STRING_TABLE_CTOR(SpProcXOverPolarityExpression, kSpProcXOverPolarity)

#undef EXPR_STRING_TABLE_CTOR

}  // namespace Expression
