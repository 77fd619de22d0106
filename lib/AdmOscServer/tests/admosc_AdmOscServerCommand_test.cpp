// The nine object commands against an array-backed model, with the ranges of the real object
// component: conversions of every argument kind, the gain law both ways, mute inversion, width
// on two parameters, and values no integer can hold.
#include "admosc_AdmOscServerCommandBasic.h"
#include "admosc_RecordingModel.h"
#include "oak_VelumDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace ADMOSC;
using namespace admosc_test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The tag carries the type and the number always travels as a double, as in a received argument.
// An 'h' value beyond 2^53 may be rounded on the way; -2^63, used below, is a power of two and
// stays exact.
OscArgument num(char tag, double n) {
    return OscArgument{tag, n, std::string()};
}
OscArgument str(std::string s) {
    return OscArgument{'s', 0.0, std::move(s)};
}

// Prefixes the value with a letter for its type, so an expected string pins type and value
// together: an int 1 is "i1", a float 1 is "f1". Types without a case of their own give "-".
std::string render(const HVariant& v) {
    switch (v.getType()) {
    case HVariant::SINT:
        return "i" + std::to_string(v.toInt32());
    case HVariant::UINT:
        return "u" + std::to_string(v.toUInt32());
    case HVariant::FLT: {
        char b[32];
        // %g keeps six significant digits, so float expectations are compared to that precision
        // and not bit for bit.
        std::snprintf(b, sizeof b, "f%g", v.toFloat());
        return b;
    }
    case HVariant::STR:
        return std::string("s") + v.toString();
    default:
        return "-";
    }
}

std::string render(const std::vector<HVariant>& vs) {
    std::string out;
    // Testing for an empty string is enough to place the commas, because even an empty text
    // renders as "s" and the first value therefore leaves something in out.
    for (const HVariant& v : vs)
        out += (out.empty() ? "" : ",") + render(v);
    return out;
}

// Same notation for argument values. DT_CHAR and DT_INT64 have no case here and come out as "-",
// which is why the tests that meet those types look at them separately.
std::string render(const AdmOscVariant& v) {
    char b[64];
    switch (v.type()) {
    case DT_BOOL:
        return v.getBool() ? "T" : "F";
    case DT_INT32:
        std::snprintf(b, sizeof b, "i%lld", static_cast<long long>(v.getDouble()));
        return b;
    case DT_FLOAT:
        std::snprintf(b, sizeof b, "f%.6g", v.getDouble());
        return b;
    case DT_STRING:
        return std::string("s") + v.text();
    default:
        return "-";
    }
}

std::string render(const AdmOscVariantList& vs) {
    std::string out;
    for (const AdmOscVariant& v : vs)
        out += (out.empty() ? "" : ",") + render(v);
    return out;
}

// Runs commands the way a received message would, against the model that accessor points to. Tests
// that need another model redirect accessor.parameter to a local one and must point it back before
// that local is used again through set() or get().
class CommandTest : public oak_test::VelumDatabase {
protected:
    // Received arguments through the command's conversion and check, then set; the result.
    uint32 set(const char* name, const std::vector<OscArgument>& in, uint32 object = 4) {
        const CommandInfo* info = getServerCommandInfo(CATEGORY_OBJ, name);
        // A code of its own for an unknown name: a misspelt row then fails its test instead of
        // passing for a refusal, which is 0x80000000.
        if (info == nullptr)
            return 0xDEAD;
        AdmOscVariantList args;
        // Conversion and check both come before setParameter, so a refusal at either step leaves
        // the model without a write.
        if (HLIB_FAILED(info->command->convertArguments(in, args)))
            return 0x80000000u;
        if (!info->command->validArguments(args))
            return 0x80000000u;
        // Starts as true so that the check after the call proves setParameter cleared it.
        bool changed = true;
        const uint32 r = info->command->setParameter(144, object, 0, args, accessor, changed);
        EXPECT_FALSE(changed);
        return r;
    }
    // Renders the reply, or gives "fail" when the query failed; the raw code goes to result if the
    // caller wants it. The name must be in the table, since the entry is used without a check.
    std::string get(const char* name, uint32 object = 4, uint32* result = nullptr) {
        const CommandInfo* info = getServerCommandInfo(CATEGORY_OBJ, name);
        AdmOscVariantList out;
        const uint32 r = info->command->getParameter(144, object, 0, out, accessor);
        if (result != nullptr)
            *result = r;
        return HLIB_FAILED(r) ? "fail" : render(out);
    }

    RecordingModel model{oak_test::kVelum};
    AdmOscInfoAccessor accessor{&model, nullptr, 0};
};

TEST_F(CommandTest, TableRowsAndLookUp) {
    struct Row {
        const char* name;
        CommandType type;
        uint64 count;
        uint32 memoryIndex;
        uint64 element;
        double min, max;
    };
    // In the table's own order, because the loop compares by position. The three single
    // coordinates share one memory index and differ in element: x is 0, y is 1, z is 2. The width
    // row names kSizeH although a set also writes kSizeV.
    const Row rows[] = {
        {"w", COMMAND_W, 1, kSizeH, 0, 0.0, 1.0},       {"x", COMMAND_X, 1, kPosition, 0, -1.0, 1.0},
        {"y", COMMAND_Y, 1, kPosition, 1, -1.0, 1.0},   {"z", COMMAND_Z, 1, kPosition, 2, -1.0, 1.0},
        {"xy", COMMAND_XY, 2, kPosition, 0, -1.0, 1.0}, {"xyz", COMMAND_XYZ, 3, kPosition, 0, -1.0, 1.0},
        {"gain", COMMAND_GAIN, 1, kLevel, 0, 0.0, 1.0}, {"mute", COMMAND_MUTE, 1, kOn, 0, 0.0, 0.0},
        {"name", COMMAND_NAME, 1, kName, 0, 0.0, 0.0},
    };
    // Must be an ASSERT: the loop below indexes the table with the row count, and a shorter table
    // would be read past its end.
    ASSERT_EQ(serverCommmandInfoTable().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const CommandInfo& c = serverCommmandInfoTable()[i];
        EXPECT_STREQ(c.name, rows[i].name);
        EXPECT_EQ(c.type, rows[i].type);
        EXPECT_EQ(c.command->argumentCount(), rows[i].count);
        EXPECT_EQ(c.command->declaredTypes().size(), rows[i].count);
        EXPECT_EQ(static_cast<uint32>(c.command->memoryIndex()), rows[i].memoryIndex);
        EXPECT_EQ(c.command->element(), rows[i].element);
        EXPECT_EQ(c.command->minimum(), rows[i].min);
        EXPECT_EQ(c.command->maximum(), rows[i].max);
        // Compares addresses, not contents: both look-ups, by name and by type, have to lead to
        // the table's own entry. The same name under another category must find nothing.
        EXPECT_EQ(getServerCommandInfo(CATEGORY_OBJ, rows[i].name), &c);
        EXPECT_EQ(getServerCommandInfo(rows[i].type), &c);
        EXPECT_EQ(getServerCommandInfo(CATEGORY_ENV, rows[i].name), nullptr);
    }
    // Names match exactly: upper case, a trailing blank and an empty name all miss.
    EXPECT_EQ(getServerCommandInfo(CATEGORY_OBJ, "X"), nullptr);
    EXPECT_EQ(getServerCommandInfo(CATEGORY_OBJ, "xyz "), nullptr);
    EXPECT_EQ(getServerCommandInfo(CATEGORY_OBJ, ""), nullptr);
    EXPECT_EQ(getServerCommandInfo(11u), nullptr);
}

// One write per row: what reaches the model (the whole element list of the parameter).
TEST_F(CommandTest, SetsWriteTheRescaledValues) {
    // The index is that of the last write. A null written stands for the shortened long name,
    // which is built in the loop instead of being spelled out.
    struct Row {
        const char* name;
        std::vector<OscArgument> args;
        uint32 index;
        uint32 result;
        const char* written;
    };
    // Longer than the 1024 characters that are expected to reach the model.
    const std::string longName(2000, 'n');
    // Positions map -1 … 1 to 0 … 1, so x 0.5 becomes (0.5 + 1) / 2 = 0.75, and 1.5 is first held
    // at 1. Gain follows 2000 * log10(gain): 0.5 gives -602.06, stored as -602; zero, negative and
    // NaN gains give the smallest int32. Mute is stored inverted, so T writes 0. For T and F the
    // tag decides and the number 0 is ignored. Width 0.5 becomes 5000 of 10000.
    const Row rows[] = {
        {"x", {num('f', 1.5)}, kPosition, 0, "f1,f0.5,f0.5"},
        {"x", {num('f', -1.0)}, kPosition, 0, "f0,f0.5,f0.5"},
        {"x", {num('f', 0.0)}, kPosition, 0, "f0.5,f0.5,f0.5"},
        {"x", {num('f', 0.5)}, kPosition, 0, "f0.75,f0.5,f0.5"},
        {"y", {num('d', -0.5)}, kPosition, 0, "f0.5,f0.25,f0.5"},
        {"z", {num('i', 1)}, kPosition, 0, "f0.5,f0.5,f1"},
        {"z", {num('T', 0)}, kPosition, 0, "f0.5,f0.5,f1"},
        {"z", {num('F', 0)}, kPosition, 0, "f0.5,f0.5,f0.5"},
        {"xy", {num('f', -1.0), num('f', 1.0)}, kPosition, 0, "f0,f1,f0.5"},
        {"xyz", {num('f', 0.5), num('f', -0.5), num('f', 0.0)}, kPosition, 0, "f0.75,f0.25,f0.5"},
        // A float argument takes 0 from a text.
        {"xyz", {num('f', 1.0), num('f', 1.0), str("abc")}, kPosition, 0, "f1,f1,f0.5"},
        // Infinities hold at the bounds; a huge 64-bit integer too.
        {"x", {num('f', kInf)}, kPosition, 0, "f1,f0.5,f0.5"},
        {"x", {num('d', -kInf)}, kPosition, 0, "f0,f0.5,f0.5"},
        {"x", {num('h', -9223372036854775808.0)}, kPosition, 0, "f0,f0.5,f0.5"},
        {"gain", {num('f', 1.0)}, kLevel, 0, "i0"},
        {"gain", {num('f', 2.0)}, kLevel, 0, "i0"},
        {"gain", {num('f', 0.5)}, kLevel, 0, "i-602"},
        {"gain", {num('f', 0.0)}, kLevel, 0, "i-2147483648"},
        {"gain", {num('f', -3.0)}, kLevel, 0, "i-2147483648"},
        {"gain", {num('f', kNaN)}, kLevel, 0, "i-2147483648"},
        {"mute", {num('T', 0)}, kOn, 0, "i0"},
        {"mute", {num('F', 0)}, kOn, 0, "i1"},
        {"mute", {num('i', 1)}, kOn, 0, "i0"},
        {"mute", {num('f', 0.4)}, kOn, 0, "i1"},
        {"mute", {num('f', 1e30)}, kOn, 0, "i0"},
        {"mute", {num('h', -9223372036854775808.0)}, kOn, 0, "i0"},
        {"mute", {num('f', -kInf)}, kOn, 0, "i0"},
        {"name", {str("Lead vocal")}, kName, 0, "sLead vocal"},
        {"name", {str(longName)}, kName, 0, nullptr},
        {"w", {num('f', 0.5)}, kSizeV, 0, "i5000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(&row - rows));
        // A new model for each row, so the elements a set leaves alone still hold their starting
        // 0.5 and the recorded writes belong to this row.
        RecordingModel fresh(oak_test::kVelum);
        accessor.parameter = &fresh;
        EXPECT_EQ(set(row.name, row.args), row.result);
        const std::vector<Write> writes = fresh.writes();
        // Stops here when nothing was written, because back() on an empty vector is undefined.
        ASSERT_FALSE(writes.empty());
        // A width set makes two writes and the last one goes to kSizeV, hence the index in that
        // row.
        const Write& w = writes.back();
        EXPECT_EQ(w.index, row.index);
        EXPECT_EQ(w.x, 4u);
        EXPECT_EQ(w.y, 0u);
        EXPECT_EQ(w.clientNo, 144);
        if (row.written != nullptr) {
            EXPECT_EQ(render(w.values), row.written);
        } else {
            EXPECT_EQ(render(w.values), "s" + std::string(1024, 'n'));
        }
    }
    // The last row's model is gone by now, so the accessor would otherwise keep a dangling
    // pointer.
    accessor.parameter = &model;
}

// Refused before anything is written: wrong counts and types, and NaN where a number must become
// an integer or pass the linear rescaling.
TEST_F(CommandTest, RefusedSetsWriteNothing) {
    struct Row {
        const char* name;
        std::vector<OscArgument> args;
    };
    // Too few arguments, too many, then NaN. One NaN among three coordinates refuses the whole
    // xyz, so its good neighbours are not written either. Gain is absent on purpose: it accepts
    // NaN and stores the lowest level, as the test above shows.
    const Row rows[] = {
        {"xy", {num('f', 0.5)}},
        {"x", {num('f', 0.5), num('f', 0.5)}},
        {"xyz", {num('f', 0.5), num('f', 0.5), num('f', 0.5), num('f', 0.5)}},
        {"x", {num('f', kNaN)}},
        {"xyz", {num('f', 0.0), num('d', kNaN), num('f', 0.0)}},
        {"w", {num('d', kNaN)}},
        {"mute", {num('f', kNaN)}},
        {"name", {str("a"), str("b")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(&row - rows));
        RecordingModel fresh(oak_test::kVelum);
        accessor.parameter = &fresh;
        EXPECT_EQ(set(row.name, row.args), 0x80000000u);
        EXPECT_TRUE(fresh.writes().empty());
    }
    accessor.parameter = &model;
}

TEST_F(CommandTest, QueriesReportTheOscRange) {
    // The inverse of the set: x is 0.75 * 2 - 1 = 0.5 and y is 0.25 * 2 - 1 = -0.5. Level -602
    // gives 10^(-602/2000) = 0.500035, not quite 0.5, because the stored level is a whole number.
    // On = 0 reads as muted, and the width is the larger size, 7500 / 10000.
    model.put(kPosition, 4, {HVariant(0.75f), HVariant(0.25f), HVariant(0.5f)});
    model.put(kLevel, 4, {HVariant(-602)});
    model.put(kOn, 4, {HVariant(0)});
    model.put(kSizeH, 4, {HVariant(2500)});
    model.put(kSizeV, 4, {HVariant(7500)});
    model.put(kName, 4, {HVariant(std::string("Choir"))});
    struct Row {
        const char* name;
        const char* reply;
    };
    const Row rows[] = {
        {"x", "f0.5"},         {"y", "f-0.5"}, {"z", "f0"},    {"xy", "f0.5,f-0.5"}, {"xyz", "f0.5,f-0.5,f0"},
        {"gain", "f0.500035"}, {"mute", "T"},  {"w", "f0.75"}, {"name", "sChoir"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(get(row.name), row.reply);
    }
    // The larger of the two sizes, whichever holds it.
    model.put(kSizeH, 4, {HVariant(9000)});
    EXPECT_EQ(get("w"), "f0.9");
    // The default model answers nothing at all.
    ADMOSC::AdmOscParameter empty;
    accessor.parameter = &empty;
    for (const CommandInfo& c : serverCommmandInfoTable())
        EXPECT_EQ(get(c.name), "fail") << c.name;
    accessor.parameter = &model;
}

TEST_F(CommandTest, GainLawAtItsEdges) {
    struct Row {
        int level;
        const char* reply;
    };
    // Levels above 0 are held at gain 1. -13800 gives 10^-6.9 = 1.25893e-07 and is the last level
    // with a gain of its own; one step lower reads as 0.
    const Row rows[] = {
        {1000, "f1"}, {0, "f1"}, {-601, "f0.500611"}, {-13800, "f1.25893e-07"}, {-13801, "f0"},
    };
    for (const Row& row : rows) {
        model.put(kLevel, 4, {HVariant(row.level)});
        EXPECT_EQ(get("gain"), row.reply) << row.level;
    }
}

// A controller that echoes what it reads leaves every level where it was.
TEST_F(CommandTest, GainRoundTripIsExactForEveryLevel) {
    const CommandInfo* gain = getServerCommandInfo(CATEGORY_OBJ, "gain");
    int drifted = 0;
    // The range is where each level has its own gain. Above 0 every level reads as 1, and below
    // -13800 the gain is 0, which would be written back as the smallest int32. Neighbouring levels
    // differ by a factor of 10^(1/2000), about 1.00115, which a float still tells apart.
    for (int level = -13800; level <= -1; ++level) {
        model.put(kLevel, 4, {HVariant(level)});
        AdmOscVariantList reply;
        ASSERT_EQ(gain->command->getParameter(144, 4, 0, reply, accessor), 0u);
        bool changed = false;
        // The reply goes straight back in as the arguments, with no conversion between, so the
        // test covers the gain law and the rounding to a whole level alone.
        ASSERT_EQ(gain->command->setParameter(144, 4, 0, reply, accessor, changed), 0u);
        // Counted rather than asserted, so that a broken law reports one number and not thousands
        // of failures.
        if (model.values(kLevel, 4)[0].toInt32() != level)
            ++drifted;
    }
    EXPECT_EQ(drifted, 0);
}

TEST_F(CommandTest, WidthQueryWhenOneSizeCannotBeRead) {
    model.put(kSizeH, 4, {HVariant(2000)});
    model.put(kSizeV, 4, {HVariant(1000)});
    // With the first size unreadable the reply comes from the other, 1000 / 10000 = 0.1, although
    // the unreadable one is larger.
    model.failGet(kSizeH);
    EXPECT_EQ(get("w"), "f0.1");
    // Adds to the failure above: now neither size can be read and the query itself must fail.
    model.failGet(kSizeV);
    uint32 r = 0;
    EXPECT_EQ(get("w", 4, &r), "fail");
    EXPECT_EQ(r, 0x80000000u);
}

TEST_F(CommandTest, WidthSetFailsWhenEitherWriteFails) {
    // The model records a write even when it reports failure, so the list below shows attempts:
    // 0.25 of 10000 is 2500, twice.
    model.failSet(kSizeV);
    EXPECT_EQ(set("w", {num('f', 0.25)}), 0x80000000u);
    // Both were tried, with the same value.
    const std::vector<Write> w = model.writes();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(render(w[0].values), "i2500");
    EXPECT_EQ(render(w[1].values), "i2500");
}

TEST_F(CommandTest, ModelFailuresPassThrough) {
    // Setting x writes the whole position, so the current y and z must be read first. When that
    // read fails, the set has to stop before writing, or it would overwrite them with made-up
    // values.
    model.failGet(kPosition);
    EXPECT_EQ(set("x", {num('f', 0.5)}), 0x80000000u);
    EXPECT_EQ(get("x"), "fail");
    EXPECT_TRUE(model.writes().empty());
    // No component: no range, no write.
    RecordingModel lost(0xFFFFFFFFu);
    accessor.parameter = &lost;
    EXPECT_EQ(set("gain", {num('f', 0.5)}), 0x80000000u);
    EXPECT_TRUE(lost.writes().empty());
    accessor.parameter = &model;
}

// Receiving: tags to numbers, then the declared type.
TEST(CommandArguments, ConversionPerDeclaredType) {
    // Only the declared type matters in this test; memory index, element and range are
    // placeholders.
    const AdmOscServerCommandBasic chars(1, {DT_CHAR}, OAK::MemoryIndex(0), 0, 0, 0);
    const AdmOscServerCommandBasic bools(1, {DT_BOOL}, OAK::MemoryIndex(0), 0, 0, 0);
    const AdmOscServerCommandBasic ints(1, {DT_INT32}, OAK::MemoryIndex(0), 0, 0, 0);
    const AdmOscServerCommandBasic longs(1, {DT_INT64}, OAK::MemoryIndex(0), 0, 0, 0);
    const AdmOscServerCommandBasic texts(1, {DT_STRING}, OAK::MemoryIndex(0), 0, 0, 0);
    struct Row {
        const AdmOscServerCommandBasic* command;
        OscArgument in;
        uint32 result;
        const char* out;
    };
    // An empty out with result 0 means the argument was accepted but added no value, as for
    // character 10. Integers come out as if 0.5 were added and the fraction cut off: 2.5 gives 3,
    // and -0.7 gives -0.2 and so 0. Bools are not rounded: 0.2 is already true. Numbers too large
    // stop at the type's bounds, while NaN fails.
    const Row rows[] = {
        {&chars, num('c', 'A'), 0, "c65"},
        {&chars, num('i', 10), 0, ""},
        {&chars, num('f', 64.6), 0, "c65"},
        {&chars, num('f', kNaN), 0x80000000u, ""},
        {&bools, num('f', -0.5), 0, "F"},
        {&bools, num('f', 0.2), 0, "T"},
        {&bools, num('d', kNaN), 0x80000000u, ""},
        {&ints, num('f', 2.5), 0, "i3"},
        {&ints, num('f', -0.7), 0, "i0"},
        {&ints, num('d', 1e300), 0, "i2147483647"},
        {&ints, num('d', -kInf), 0, "i-2147483648"},
        {&ints, num('d', kNaN), 0x80000000u, ""},
        {&ints, num('N', 0), 0, "i0"},
        {&ints, num('t', 5), 0, "i0"},
        {&longs, num('d', 1e300), 0, "h9223372036854775807"},
        {&texts, str("abc"), 0, "sabc"},
        {&texts, num('i', 3), 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(&row - rows));
        AdmOscVariantList out;
        EXPECT_EQ(row.command->convertArguments({row.in}, out), row.result);
        // After a refusal the content of the list is not looked at, so the empty out in those rows
        // is a filler.
        if (row.result != 0)
            continue;
        std::string got;
        for (const AdmOscVariant& v : out) {
            switch (v.type()) {
            case DT_CHAR:
                got = "c" + std::to_string(static_cast<int>(v.getDouble()));
                break;
            case DT_BOOL:
                got = v.getBool() ? "T" : "F";
                break;
            case DT_INT32:
                got = "i" + std::to_string(static_cast<int32>(v.getDouble()));
                break;
            case DT_INT64: {
                // The largest int64 becomes 2^63 as a double, one more than the type can hold, and
                // a plain cast back would be undefined. roundToInt64 brings it to the bound the
                // row expects.
                int64 h = 0;
                (void)roundToInt64(v.getDouble(), h);
                got = "h" + std::to_string(h);
                break;
            }
            case DT_STRING:
                got = std::string("s") + v.text();
                break;
            default:
                got = "?";
            }
        }
        EXPECT_EQ(got, row.out);
    }
    // An argument beyond the declared ones fails the message.
    AdmOscVariantList out;
    EXPECT_EQ(ints.convertArguments({num('i', 1), num('i', 2)}, out), 0x80000000u);
}

TEST(CommandArguments, ValidArgumentsNeedCountAndKind) {
    // Any of float, int32 or bool passes where a float is declared, but a char does not, and a
    // number never stands in for a text. The count must match exactly, so an empty list fails too.
    const AdmOscServerCommandBasic two(2, {DT_FLOAT, DT_STRING}, OAK::MemoryIndex(0), 0, 0, 0);
    EXPECT_TRUE(two.validArguments({AdmOscVariant(1.0f), AdmOscVariant("a")}));
    EXPECT_TRUE(two.validArguments({AdmOscVariant(int32{1}), AdmOscVariant("a")}));
    EXPECT_TRUE(two.validArguments({AdmOscVariant(true), AdmOscVariant("a")}));
    EXPECT_FALSE(two.validArguments({AdmOscVariant('c'), AdmOscVariant("a")}));
    EXPECT_FALSE(two.validArguments({AdmOscVariant(1.0f), AdmOscVariant(1.0f)}));
    EXPECT_FALSE(two.validArguments({AdmOscVariant(1.0f)}));
    EXPECT_FALSE(two.validArguments({}));
}

TEST(CommandRescale, LinearKeepsTypesAndLeavesOthersAlone) {
    const AdmOscServerCommandBasic c(1, {DT_FLOAT}, OAK::MemoryIndex(0), 0, -1.0, 1.0);
    struct Row {
        AdmOscVariant in;
        double smin, smax, dmin, dmax;
        uint32 result;
        const char* out;
    };
    // The first row is (0.5 + 1) / 2 * 10000 = 7500. An int32 stays an int32: 1 of 0 … 4 onto 0 …
    // 10 is 2.5, stored as 3. Values outside the source range are held at its end, so 9 maps to 1.
    // The last row computes 5e11 and stops at the largest int32. Bools and texts pass through
    // unchanged.
    const Row rows[] = {
        {AdmOscVariant(0.5f), -1, 1, 0, 10000, 0, "f7500"},
        {AdmOscVariant(int32{1}), 0, 4, 0, 10, 0, "i3"},     // 2.5 rounds away from zero
        {AdmOscVariant(int32{-1}), -4, 0, -10, 0, 0, "i-3"}, // -2.5 likewise
        {AdmOscVariant(9.0f), -1, 1, 0, 1, 0, "f1"},
        {AdmOscVariant(0.3f), 0, 0, 0, 1, 0, "f0.3"}, // empty source range
        {AdmOscVariant(0.3f), 0, 1, 0, 1, 0, "f0.3"}, // same ranges
        {AdmOscVariant(true), 0, 1, 0, 10, 0, "T"},
        {AdmOscVariant("t"), 0, 1, 0, 10, 0, "st"},
        {AdmOscVariant(std::numeric_limits<float>::quiet_NaN()), -1, 1, 0, 1, 0x80000000u, nullptr},
        {AdmOscVariant(int32{5}), 0, 10, 0, 1e12, 0, "i2147483647"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(&row - rows));
        // rescaleValue changes its argument in place, so it works on a copy and the row stays
        // const.
        AdmOscVariant v = row.in;
        EXPECT_EQ(c.rescaleValue(v, row.smin, row.smax, row.dmin, row.dmax), row.result);
        if (row.out != nullptr) {
            EXPECT_EQ(render(v), row.out);
        }
    }
}

// Conversions between parameter values and argument values, both ways.
TEST(VariantConversion, ParameterValuesToDeclaredTypesAndBack) {
    struct Row {
        HVariant in;
        DataType type;
        uint32 result;
        const char* out;
    };
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    // Bools are rounded here, 0.4 to false and 0.6 to true, unlike received arguments, where 0.2
    // is true. A pair with no sensible conversion, such as an int to a text, still succeeds but
    // leaves the value without a type, shown as "-". NaN fails for int and bool and passes as a
    // float.
    const Row rows[] = {
        {HVariant(65), DT_CHAR, 0, "c"},
        {HVariant(7), DT_CHAR, 0, "-"},
        {HVariant(0.4f), DT_BOOL, 0, "F"},
        {HVariant(0.6f), DT_BOOL, 0, "T"},
        {HVariant(-2.5f), DT_INT32, 0, "i-3"},
        {HVariant(4000000000u), DT_INT32, 0, "i2147483647"},
        {HVariant(1e30f), DT_INT32, 0, "i2147483647"},
        {HVariant(nanf), DT_INT32, 0x80000000u, nullptr},
        {HVariant(nanf), DT_BOOL, 0x80000000u, nullptr},
        {HVariant(nanf), DT_FLOAT, 0, "fnan"},
        {HVariant(std::string("x")), DT_STRING, 0, "sx"},
        {HVariant(3), DT_STRING, 0, "-"},
        {HVariant(std::string("x")), DT_FLOAT, 0, "f0"},
        {HVariant(1), DT_INVALID, 0, "-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(&row - rows));
        AdmOscVariant v;
        EXPECT_EQ(HVariantToAdmOscVariant(row.in, row.type, v), row.result);
        if (row.out == nullptr)
            continue;
        // render() shows a char as "-", the same as a value without a type, so the type is checked
        // here instead; the character itself is not compared.
        if (v.type() == DT_CHAR) {
            EXPECT_STREQ("c", row.out);
        } else {
            EXPECT_EQ(render(v), row.out);
        }
    }
    // The type of replaced, the value about to be overwritten, selects the type of the result.
    struct Back {
        AdmOscVariant in;
        HVariant replaced;
        uint32 result;
        const char* out;
    };
    // A negative number for an unsigned parameter wraps, so -1 becomes 4294967295, while one too
    // large for an int stops at the bound. A double beyond the float range becomes the largest
    // float, 3.40282e+38, and not infinity. A number for a text parameter succeeds but yields no
    // value.
    const Back back[] = {
        {AdmOscVariant(2.5f), HVariant(0), 0, "i3"},
        {AdmOscVariant(-1.0f), HVariant(0u), 0, "u4294967295"},
        {AdmOscVariant(1e30), HVariant(0), 0, "i2147483647"},
        {AdmOscVariant(std::numeric_limits<double>::quiet_NaN()), HVariant(0), 0x80000000u, nullptr},
        {AdmOscVariant(std::numeric_limits<double>::quiet_NaN()), HVariant(0u), 0x80000000u, nullptr},
        {AdmOscVariant(0.25), HVariant(0.0f), 0, "f0.25"},
        {AdmOscVariant(1e300), HVariant(0.0f), 0, "f3.40282e+38"},
        {AdmOscVariant("abc"), HVariant(std::string("")), 0, "sabc"},
        {AdmOscVariant(1.0f), HVariant(std::string("")), 0, "-"},
        {AdmOscVariant(true), HVariant(0), 0, "i1"},
    };
    for (const Back& row : back) {
        // The prefix tells these rows from those of the first loop, whose trace numbers also start
        // at 0.
        SCOPED_TRACE("back " + std::to_string(&row - back));
        HVariant out;
        EXPECT_EQ(AdmOscVariantToHVariant(row.in, row.replaced, out), row.result);
        if (row.out != nullptr) {
            EXPECT_EQ(render(out), row.out);
        }
    }
}

} // namespace
