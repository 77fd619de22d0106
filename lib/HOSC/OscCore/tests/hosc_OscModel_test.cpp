/*
 * Checks the parts beneath the OSC server that work without a network: attribute words and resets,
 * the default behaviour of the model base classes, error names, the command table, notifications
 * and small helpers. The tests share no state, since each builds its own objects. Outputs are
 * usually filled with a telling value before a call, so that a reset, an append and an untouched
 * output can be told apart. Expected tables are written out in full, which makes a change of order
 * or spelling show up as a failure.
 */
#include "hosc_OscAttrib.h"
#include "hosc_OscDeviceController.h"
#include "hosc_OscErrorId.h"
#include "hosc_OscMeter.h"
#include "hosc_OscParameter.h"
#include "hosc_OscServerCommands.h"
#include "hosc_OscServerNotification.h"
#include "hosc_OscUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace HOSC;

namespace {

// One enum with its words, where the position of a word is the value it stands for. The two
// functions hide the enum type behind uint32, so a single loop can check all the tables.
struct WordCase {
    const char* what;
    std::vector<const char*> words;
    std::function<const char*(uint32)> toWord;
    std::function<uint32(const char*, uint32&)> toValue;
};

}  // namespace

// Each word must convert to its value and back, so inserting or reordering an enum value without
// its word fails here.
TEST(OscAttrib, WordTablesBothWays) {
    const std::vector<WordCase> cases = {
        {"address type",
         {"integer", "freq", "binary", "string", "any"},
         [](uint32 v) {
             // The cast lets the loop pass numbers outside the enum as well, which is how the "?"
             // answer is reached.
             OscAddressAttrib a;
             a.type = static_cast<OscAddressAttrib::Type>(v);
             return a.typeToString();
         },
         [](const char* w, uint32& out) {
             // Starts at the last value, not the first, so a refusal that wrote nothing would come
             // out as 4 instead of the expected 0. The other converters below start at their last
             // value for the same reason.
             OscAddressAttrib::Type t = OscAddressAttrib::TYPE_ANY;
             const uint32 rc = OscAddressAttrib::stringToType(t, w);
             // Copied out even when the conversion failed, because the loop checks the value left
             // behind by a refusal.
             out = t;
             return rc;
         }},
        {"ui type",
         {"any", "fader", "latchsw", "unlatchsw", "list", "knob"},
         [](uint32 v) {
             OscAddressAttrib a;
             a.uiType = static_cast<OscAddressAttrib::UiType>(v);
             return a.uiTypeToString();
         },
         [](const char* w, uint32& out) {
             OscAddressAttrib::UiType t = OscAddressAttrib::UI_KNOB;
             const uint32 rc = OscAddressAttrib::stringToUiType(t, w);
             out = t;
             return rc;
         }},
        {"access",
         {"rw", "r", "w"},
         [](uint32 v) {
             OscAddressAttrib a;
             a.access = static_cast<OscAddressAttrib::Access>(v);
             return a.accessToString();
         },
         [](const char* w, uint32& out) {
             OscAddressAttrib::Access t = OscAddressAttrib::ACCESS_W;
             const uint32 rc = OscAddressAttrib::stringToAccess(t, w);
             out = t;
             return rc;
         }},
        {"meter type",
         {"level", "hold", "gr", "vu"},
         [](uint32 v) {
             OscMeterAttrib a;
             a.type = static_cast<OscMeterAttrib::Type>(v);
             return a.typeToString();
         },
         [](const char* w, uint32& out) {
             OscMeterAttrib::Type t = OscMeterAttrib::TYPE_VU;
             const uint32 rc = OscMeterAttrib::stringToType(t, w);
             out = t;
             return rc;
         }},
        {"snapshot attribute",
         {"empty", "user", "preinst", "reserve"},
         [](uint32 v) {
             OscSnapshotAttrib a;
             a.attrib = static_cast<OscSnapshotAttrib::Attrib>(v);
             return a.attribToString();
         },
         [](const char* w, uint32& out) {
             OscSnapshotAttrib::Attrib t = OscSnapshotAttrib::ATTRIB_RESERVE;
             const uint32 rc = OscSnapshotAttrib::stringToAttrib(t, w);
             out = t;
             return rc;
         }},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32 v = 0; v < c.words.size(); ++v) {
            EXPECT_STREQ(c.toWord(v), c.words[v]);
            // 99 lies beyond all the tables, so a conversion that failed to write its output
            // cannot pass by chance.
            uint32 out = 99;
            EXPECT_EQ(c.toValue(c.words[v], out), HLIB_OK);
            EXPECT_EQ(out, v);
        }
        // The first value past the end, such as 3 for access with its three words, catches a bound
        // that is off by one.
        EXPECT_STREQ(c.toWord(static_cast<uint32>(c.words.size())), "?");
        EXPECT_STREQ(c.toWord(0xFFFFFFFFu), "?");
        // Words are whole and case-sensitive; a refusal leaves the output at the first value.
        for (const char* bad : {"", "?", "RW", "Level", "vu ", "integers", "raw"}) {
            if (std::set<std::string>(c.words.begin(), c.words.end()).count(bad)) continue;
            uint32 out = 99;
            EXPECT_EQ(c.toValue(bad, out), HLIB_E_FAIL) << bad;
            EXPECT_EQ(out, 0u) << bad;
        }
    }
}

// Each field is first moved away from its default, so a field that clear() forgot would keep its
// test value and fail. A new attribute field needs a line in both halves.
TEST(OscAttrib, ClearRestoresConstruction) {
    OscAddressAttrib a;
    a.name = "n";
    a.xNum = 2;
    a.yNum = 3;
    a.min = -4;
    a.max = 5;
    a.defaultValue = 7;
    a.unit = "dB";
    a.type = OscAddressAttrib::TYPE_STRING;
    a.uiType = OscAddressAttrib::UI_KNOB;
    a.access = OscAddressAttrib::ACCESS_R;
    a.scaling = -1;
    EXPECT_EQ(a.clear(), HLIB_OK);
    EXPECT_TRUE(a.name.empty());
    EXPECT_EQ(a.xNum + a.yNum, 0u);
    EXPECT_EQ(a.min, 0);
    EXPECT_EQ(a.max, 0);
    // The default value goes back to holding nothing, which is not the same as holding 0.
    EXPECT_FALSE(a.defaultValue.isValid());
    // The unit resets to a null pointer and not to an empty text, so code that prints it has to
    // check first.
    EXPECT_EQ(a.unit, nullptr);
    EXPECT_EQ(a.type, OscAddressAttrib::TYPE_INTEGER);
    EXPECT_EQ(a.uiType, OscAddressAttrib::UI_ANY);
    EXPECT_EQ(a.access, OscAddressAttrib::ACCESS_RW);
    EXPECT_EQ(a.scaling, 0);

    OscMeterAttrib m;
    m.name = "m";
    m.num = 4;
    m.type = OscMeterAttrib::TYPE_GR;
    EXPECT_EQ(m.clear(), HLIB_OK);
    EXPECT_TRUE(m.name.empty());
    EXPECT_EQ(m.num, 0u);
    EXPECT_EQ(m.type, OscMeterAttrib::TYPE_LEVEL);

    OscSnapshotAttrib s;
    s.numText = "1";
    s.title = "t";
    s.comment = "c";
    s.attrib = OscSnapshotAttrib::ATTRIB_USER;
    EXPECT_EQ(s.clear(), HLIB_OK);
    EXPECT_TRUE(s.numText.empty() && s.title.empty() && s.comment.empty());
    EXPECT_EQ(s.attrib, OscSnapshotAttrib::ATTRIB_EMPTY);
}

namespace {

// Counts calls of the plain getAddress, so the element form can be seen to delegate to it.
class AddressOnlyParameter : public OscParameter {
public:
    using OscParameter::getAddress;
    // Index 9 answers 2 so that a result other than success can be followed through the element
    // form.
    uint32 getAddress(std::string& address, uint32 index) const override {
        ++calls;
        address = "P/" + std::to_string(index);
        return index == 9 ? 2u : HLIB_OK;
    }
    // Mutable because getAddress is const and still has to count.
    mutable int calls = 0;
};

// Serves as an object to register; the test only asks for its address back, so the results given
// here play no part.
class NullCallback : public IOscParameterCallback {
public:
    uint32 onParameterChanged(uint8, uint32, uint32, uint32) override { return 0; }
    uint32 onFoundDirty(uint8, uint32, uint32, uint32) override { return 0; }
    uint32 onFoundDirtyWithTarget(uint8, uint32, uint32, uint32) override { return HLIB_E_FAIL; }
    uint32 onSnapshotChanged(uint8, const std::string&, uint32, SSChangeReason) override { return 0; }
    uint32 onSnapshotChanged(uint8, const std::string&, const std::string&, SSChangeReason) override { return 0; }
};

// Makes the inherited callback() public, so the test can see what initialize stored.
class ExposedParameter : public OscParameter {
public:
    using OscParameter::callback;
};

}  // namespace

// A parameter model that overrides nothing answers success and resets its outputs, so a caller
// cannot tell from the result that nothing is there. getValue is the exception: it adds to its
// output.
TEST(OscParameter, DefaultsAnswerAsIfNothingWereThere) {
    ExposedParameter p;
    NullCallback cb;
    EXPECT_EQ(p.callback(), nullptr);
    EXPECT_EQ(p.initialize(&cb), HLIB_OK);
    EXPECT_EQ(p.callback(), &cb);

    uint32 index = 77;
    // Any address is accepted and becomes index 0; a model with real addresses must override this
    // to refuse unknown ones.
    EXPECT_EQ(p.getIndexFromAddress(index, "anything"), HLIB_OK);
    EXPECT_EQ(index, 0u);
    std::vector<uint32> indices = {1, 2};
    EXPECT_EQ(p.getIndexListFromAddress(indices, "x"), HLIB_OK);
    EXPECT_TRUE(indices.empty());
    std::string text = "old";
    EXPECT_EQ(p.getAddress(text, 3), HLIB_OK);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(p.getAddressNum(), 0u);

    std::vector<HVariant> values;
    // The 5 put in beforehand shows the difference: getValue keeps it and adds a 0 behind it,
    // while getRatio then empties the whole list.
    values.emplace_back(5);
    EXPECT_EQ(p.getValue(values, 1, 2, 3, 4), HLIB_OK);
    ASSERT_EQ(values.size(), 2u);  // appended, one signed 0
    EXPECT_EQ(values[1].getType(), HVariant::SINT);
    EXPECT_EQ(values[1].toInt32(), 0);
    EXPECT_EQ(p.getRatio(values, 1000, 1, 2, 3, 4), HLIB_OK);
    EXPECT_TRUE(values.empty());
    // Filled again because getRatio has just emptied the list; otherwise getText could not be seen
    // to clear it.
    values.emplace_back(1);
    EXPECT_EQ(p.getText(values, 1, 2, 3, 4), HLIB_OK);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(p.setValue(1, 2, 3, 4, values), HLIB_OK);

    // Two entries to begin with, so that an empty list afterwards proves they were removed.
    std::vector<OscAddressAttrib> attribs(2);
    EXPECT_EQ(p.getAttrib(attribs, 0), HLIB_OK);
    EXPECT_TRUE(attribs.empty());

    OscSnapshotAttrib s;
    s.title = "t";
    EXPECT_EQ(p.getSnapshotAttrib(s, "c", 1u), HLIB_OK);
    EXPECT_TRUE(s.title.empty());
    // Starts as true so that the reset to false can be seen; it is set again before the text form
    // for the same reason.
    bool modified = true;
    index = 5;
    EXPECT_EQ(p.getCurrentSnapshot(index, modified, "c"), HLIB_OK);
    EXPECT_EQ(index, 0u);
    EXPECT_FALSE(modified);
    text = "x";
    modified = true;
    EXPECT_EQ(p.getCurrentSnapshot(text, modified, "c"), HLIB_OK);
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(modified);
    index = 5;
    // The index is an output here as well, although this is a setter: the 5 passed in comes back
    // as 0.
    EXPECT_EQ(p.setCurrentSnapshot(index, true, 1, "c"), HLIB_OK);
    EXPECT_EQ(index, 0u);
    index = 5;
    EXPECT_EQ(p.checkDirty(index), HLIB_OK);
    EXPECT_EQ(index, 0u);
}

// A model that overrides only the plain getAddress still works when asked for an element: x, y and
// the session are ignored, and text and result pass through unchanged.
TEST(OscParameter, ElementAddressDelegatesToThePlainOne) {
    AddressOnlyParameter p;
    SCP::ScpSessionParam session;
    std::string a;
    EXPECT_EQ(p.getAddress(a, 4, 1, 2, session), HLIB_OK);
    EXPECT_EQ(a, "P/4");
    EXPECT_EQ(p.getAddress(a, 9, 0, 0, session), 2u);
    // Two element calls made exactly two plain ones, so the text came from the override and not
    // from a stored copy.
    EXPECT_EQ(p.calls, 2);
}

// Unlike the parameter defaults, these report success and leave the outputs alone, so callers must
// set their variables before the call or they read whatever was there.
TEST(OscModels, MeterAndDeviceDefaultsWriteNothing) {
    OscMeter m;
    uint32 index = 7;
    std::string text = "keep";
    EXPECT_EQ(m.initialize(), HLIB_OK);
    EXPECT_EQ(m.getIndexFromAddress(index, "a"), HLIB_OK);
    EXPECT_EQ(index, 7u);
    EXPECT_EQ(m.getAddress(text, 1), HLIB_OK);
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(m.getAddressNum(), 0u);
    const uint8* bytes = nullptr;
    uint32 length = 3;
    EXPECT_EQ(m.getMeters(bytes, length, 0), HLIB_OK);
    // The pointer stays null while the length keeps its 3, so a length is no proof that there are
    // bytes to read.
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(length, 3u);

    OscDeviceController d;
    // A controller may be initialized without a callback.
    EXPECT_EQ(d.initialize(nullptr), HLIB_OK);
    EXPECT_EQ(d.getDeviceInfo(text, "k"), HLIB_OK);
    EXPECT_EQ(text, "keep");
    std::vector<HVariant> reply;
    SCP::ScpSessionParam param;
    EXPECT_EQ(d.runEvent("e", {}, param, &reply, 1), HLIB_OK);
    EXPECT_TRUE(reply.empty());
    uint32 n = 1, head = 2, tail = 3;
    EXPECT_EQ(d.getListItemNum("c", n, head, tail), HLIB_OK);
    // Still 1 + 2 + 3, so none of the three outputs was written.
    EXPECT_EQ(n + head + tail, 6u);
    EXPECT_EQ(d.runIdentify(60), HLIB_OK);
}

// The codes 0x80000000 to 0x8000000D have a name each. The next one, 0x8000000E, and all bits set
// fall back to InternalError, so an unknown code still gives a printable name.
TEST(OscErrorId, NamesByLowBitsAndInternalErrorBeyond) {
    const std::vector<std::pair<uint32, const char*>> cases = {
        {0x80000000u, "InternalError"},   {0x80000001u, "UnknownCommand"}, {0x80000002u, "UnsupportedCommand"},
        {0x80000003u, "WrongFormat"},     {0x80000004u, "InvalidArgument"}, {0x80000005u, "UnknownAddress"},
        {0x80000006u, "UnknownEventID"},  {0x80000007u, "TooLongCommand"}, {0x80000008u, "AccessDenied"},
        {0x80000009u, "ReadOnly"},        {0x8000000Au, "NoPermission"},   {0x8000000Bu, "Overload"},
        {0x8000000Cu, "Overflow"},        {0x8000000Du, "Clipped"},        {0x8000000Eu, "InternalError"},
        {0xFFFFFFFFu, "InternalError"},
    };
    for (const auto& c : cases) EXPECT_STREQ(getErrorName(c.first), c.second) << std::hex << c.first;
}

// Fixes position, spelling and reply flag of each command. A new command needs its row at the same
// place in this list.
TEST(OscServerCommands, TableOrderWordsAndReplyFlags) {
    const std::vector<std::pair<const char*, bool>> expected = {
        {"get", true},          {"getn", true},          {"gett", true},         {"set", false},
        {"setn", false},        {"setr", false},         {"sett", false},        {"prminfo", true},
        {"prmnum", true},       {"subscribe", false},    {"unsubscribe", false}, {"mtrinfo", true},
        {"mtrnum", true},       {"mtrstart", false},     {"mtrstop", false},     {"sscurrent_ex", true},
        {"sscurrentt_ex", true}, {"ssinfo_ex", true},    {"ssinfot_ex", true},   {"ssnum_ex", true},
        {"ssrecall_ex", false}, {"ssrecallt_ex", false}, {"ssupdate_ex", false}, {"ssupdatet_ex", false},
        {"devinfo", true},      {"devmode", false},      {"devstatus", true},    {"event", false},
        {"scpmode", false},     {"listitem", true},      {"listitemnum", true},  {"identify", false},
        {"keepalive", false},
    };
    // Has to stop the test on a mismatch, because the loop below uses the table's count to index
    // this list.
    ASSERT_EQ(expected.size(), kServerCommandCount);
    // Collects the command objects by address; one object entered in two slots would leave the set
    // smaller than the table.
    std::set<const OscServerCommand*> distinct;
    for (uint32 i = 0; i < kServerCommandCount; ++i) {
        ASSERT_NE(sServerCommmandTable[i], nullptr);
        EXPECT_STREQ(sServerCommmandTable[i]->getCommandName(), expected[i].first) << i;
        EXPECT_EQ(sServerCommmandTable[i]->shouldReply(), expected[i].second) << i;
        distinct.insert(sServerCommmandTable[i]);
    }
    EXPECT_EQ(distinct.size(), kServerCommandCount);

    OscServerCommand base;
    EXPECT_STREQ(base.getCommandName(), "");
    EXPECT_FALSE(base.shouldReply());
    // All four pointers are null, so the base run has to fail without using any of them.
    OscInfoAccessor info(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(base.run(0, OscCommandData(), {}, info, nullptr), HLIB_E_FAIL);
}

TEST(OscServerNotification, MakeNotificationCopiesWhatIsAskedFor) {
    OscServerNotification n;
    n.kind = "notify";
    n.command = "set";
    n.address = "A";
    n.x = "1";
    n.y = "2";
    n.args.emplace_back(3);
    OscCommandData head;
    // Set to true beforehand, as in a head left over from a request, so the test sees
    // makeNotification turn it off.
    head.xyAsReceived = true;
    std::vector<HVariant> args;
    EXPECT_EQ(n.makeNotification(&head, &args), HLIB_OK);
    // Joining the five fields checks them in one comparison: a field that was missed or swapped
    // changes the text.
    EXPECT_EQ(head.kind + head.command + head.address + head.x + head.y, "notifysetA12");
    EXPECT_FALSE(head.xyAsReceived);
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0].toInt32(), 3);
    // Both outputs are optional; a null one is skipped and the call still succeeds.
    EXPECT_EQ(n.makeNotification(nullptr, nullptr), HLIB_OK);
    // The notification's own list as the target must survive the copy: it is neither emptied nor
    // doubled.
    EXPECT_EQ(n.makeNotification(nullptr, &n.args), HLIB_OK);
    EXPECT_EQ(n.args.size(), 1u);
}

TEST(OscUtil, SessionParamCopiesAndElapsedTest) {
    SCP::ScpSessionParam a;
    SCP::ScpSessionParam b;
    ASSERT_EQ(a.setNotifyAddressType(1), HLIB_OK);
    // A null target is accepted and answers success.
    EXPECT_EQ(toScpSessionParam(nullptr, a), HLIB_OK);
    EXPECT_EQ(toScpSessionParam(&b, a), HLIB_OK);
    EXPECT_EQ(b.getNotificationAddressType(), 1u);
    (void)a.clear();
    // Here too the second argument is copied into the first: b still holds 1 from the earlier
    // copy, and the cleared a brings it to 0.
    EXPECT_EQ(fromScpSessionParam(&b, a), HLIB_OK);
    EXPECT_EQ(b.getNotificationAddressType(), 0u);

    // Exactly 1000 ms does not count as elapsed yet; 1001 ms does.
    EXPECT_FALSE(IsElapsed1000Ms(100, 1100));
    EXPECT_TRUE(IsElapsed1000Ms(100, 1101));
    // 256 ms lead up to the wrap and 749 follow it, together 1005. A plain comparison of the two
    // times would take the later one for the earlier.
    EXPECT_TRUE(IsElapsed1000Ms(0xFFFFFF00u, 0x000002EDu));  // across the wrap: 1005 ms
    uint16 task = 0;
    (void)OscGetTaskId(&task);
    // A null output is answered with an error code, not ignored as toScpSessionParam does with its
    // null target.
    EXPECT_EQ(OscGetTaskId(nullptr), 0x80000005u);
}
