// The parameter model base: defaults that change nothing, the attribute words, and the session
// settings.
#include "admosc_AdmOscParameter.h"
#include "admosc_AdmOscSessionData.h"

#include <gtest/gtest.h>

using namespace ADMOSC;

namespace {

// Keeps no count: every method just returns 0. It exists because the test needs a concrete object
// whose address can be compared.
class CountingCallback : public IAdmOscParameterCallback {
public:
    uint32 onParameterChanged(uint8, uint32, uint32, uint32) override { return 0; }
    uint32 onFoundDirty(uint8, uint32, uint32, uint32) override { return 0; }
    uint32 onFoundDirtyWithTarget(uint8, uint32, uint32, uint32) override { return 0; }
    uint32 onSnapshotChanged(uint8, std::string const&, uint32, SSChangeReason) override { return 0; }
    uint32 onSnapshotChanged(uint8, std::string const&, std::string const&, SSChangeReason) override {
        return 0;
    }
};

// Pins down what a model gets from the base class for operations it does not override: result 0
// throughout, with outputs either reset or left alone. Outputs are given non-default values first,
// since a zero found afterwards proves a reset only if it was not there before.
TEST(AdmOscParameterDefaults, EveryOperationSucceedsAndChangesNothing) {
    AdmOscParameter p;
    EXPECT_EQ(p.callback(), nullptr);
    CountingCallback cb;
    EXPECT_EQ(p.initialize(&cb), 0u);
    // The base keeps the pointer itself, so it refers to the caller's object.
    EXPECT_EQ(p.callback(), &cb);

    uint32 index = 77;
    EXPECT_EQ(p.getIndexFromAddress(index, "/a"), 0u);
    EXPECT_EQ(index, 0u);
    std::string address = "kept?";
    EXPECT_EQ(p.getAddress(address, 3), 0u);
    EXPECT_TRUE(address.empty());
    EXPECT_EQ(p.getAddressNum(), 0u);
    EXPECT_EQ(p.setAddressNum(9), 0u);
    // One list serves all four writers.
    const std::vector<HVariant> one = {HVariant(1)};
    EXPECT_EQ(p.setValue(1, 2, 3, 4, one), 0u);
    EXPECT_EQ(p.setRatio(1, 2, 3, 4, one, 1000), 0u);
    EXPECT_EQ(p.incDec(1, 2, 3, 4, one, 0, 0), 0u);
    EXPECT_EQ(p.setText(1, 2, 3, 4, one), 0u);

    // getValue leaves what it was given; the other readers empty their lists.
    std::vector<HVariant> values = {HVariant(5)};
    EXPECT_EQ(p.getValue(values, 1, 39, 0, 0), 0u);
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(p.getRatio(values, 1000, 1, 39, 0, 0), 0u);
    EXPECT_TRUE(values.empty());
    // Filled again because getRatio() has just emptied the list; without this the check after
    // getText() would prove nothing.
    values.emplace_back(1);
    EXPECT_EQ(p.getText(values, 1, 39, 0, 0), 0u);
    EXPECT_TRUE(values.empty());
    std::vector<AdmOscAddressAttrib> attribs(2);
    EXPECT_EQ(p.getAttrib(attribs, 0), 0u);
    EXPECT_TRUE(attribs.empty());
    // The setter empties the list it is given too, so it needs an entry to lose. A caller that
    // still needs its list after setAttrib() has to keep a copy.
    attribs.resize(1);
    EXPECT_EQ(p.setAttrib(attribs, 0), 0u);
    EXPECT_TRUE(attribs.empty());
    index = 5;
    EXPECT_EQ(p.checkDirty(index), 0u);
    EXPECT_EQ(index, 0u);

    EXPECT_EQ(p.getSnapshotNum("scene"), 0u);
    EXPECT_EQ(p.setSnapshotNum("scene", 3), 0u);
    AdmOscSnapshotAttrib s;
    s.title = "t";
    s.attrib = 2;
    // The type of the last argument picks the overload: 1u selects a snapshot by number, a
    // std::string by name.
    EXPECT_EQ(p.getSnapshotAttrib(s, "scene", 1u), 0u);
    EXPECT_TRUE(s.title.empty());
    EXPECT_EQ(s.attrib, 0u);
    // Set only now, as a value given before the previous call could have been cleared by that one.
    s.comment = "c";
    EXPECT_EQ(p.getSnapshotAttrib(s, "scene", std::string("n")), 0u);
    EXPECT_TRUE(s.comment.empty());
    EXPECT_EQ(p.setSnapshotAttrib(s, "scene", 1u), 0u);
    EXPECT_EQ(p.setSnapshotAttrib(s, "scene", std::string("n")), 0u);
    bool modified = true;
    index = 4;
    EXPECT_EQ(p.getCurrentSnapshot(index, modified, "scene"), 0u);
    EXPECT_EQ(index, 0u);
    EXPECT_FALSE(modified);
    std::string name = "x";
    // The call by number has just set the flag to false, so it is raised again for the call by
    // name.
    modified = true;
    EXPECT_EQ(p.getCurrentSnapshot(name, modified, "scene"), 0u);
    EXPECT_TRUE(name.empty());
    EXPECT_FALSE(modified);
    // The overload by number resets the index it is given to 0. For the one by name only the
    // result is checked, not what becomes of the text.
    index = 9;
    EXPECT_EQ(p.setCurrentSnapshot(index, true, 1, "scene"), 0u);
    EXPECT_EQ(index, 0u);
    name = "kept";
    EXPECT_EQ(p.setCurrentSnapshot(name, true, 1, "scene"), 0u);
    EXPECT_EQ(p.recallSnapshot(1, "scene", 1u), 0u);
    EXPECT_EQ(p.updateSnapshot(1, "scene", 1u), 0u);
    EXPECT_EQ(p.recallSnapshot(1, "scene", std::string("n")), 0u);
    EXPECT_EQ(p.updateSnapshot(1, "scene", std::string("n")), 0u);
    // Unlike the index readers above, this one leaves its output alone, so a caller has to preset
    // the id to recognise that nothing was delivered.
    uint32 id = 1234;
    EXPECT_EQ(p.getVelumComponentId(id), 0u);
    EXPECT_EQ(id, 1234u);
    EXPECT_EQ(p.onChangeAudioComponentConfig(), 0u);
}

// Member pointers let one loop test three pairs of converters. The place of a word in its list is
// its code, "fader" being 1 for instance, so the order of the words is part of what is tested.
TEST(AdmOscAttributes, WordsBothWays) {
    struct Row {
        uint32 (AdmOscAddressAttrib::*toCode)(char const*);
        char const* (AdmOscAddressAttrib::*toWord)() const;
        uint32 AdmOscAddressAttrib::*field;
        std::vector<const char*> words;
    };
    const Row rows[] = {
        {&AdmOscAddressAttrib::stringToType,
         &AdmOscAddressAttrib::typeToString,
         &AdmOscAddressAttrib::type,
         {"integer", "freq", "binary", "string", "any"}},
        {&AdmOscAddressAttrib::stringToUiType,
         &AdmOscAddressAttrib::uiTypeToString,
         &AdmOscAddressAttrib::uiType,
         {"any", "fader", "latchsw", "unlatchsw", "list", "knob"}},
        {&AdmOscAddressAttrib::stringToAccess,
         &AdmOscAddressAttrib::accessToString,
         &AdmOscAddressAttrib::access,
         {"rw", "r", "w"}},
    };
    for (const Row& row : rows) {
        AdmOscAddressAttrib a;
        for (uint32 code = 0; code < row.words.size(); ++code) {
            // 99 is no valid code, so the setter must really write the field; for code 0 a
            // leftover zero would otherwise pass.
            a.*row.field = 99;
            EXPECT_EQ((a.*row.toCode)(row.words[code]), 0u) << row.words[code];
            EXPECT_EQ(a.*row.field, code);
            EXPECT_STREQ((a.*row.toWord)(), row.words[code]);
        }
        // The first code past the list gives "?", not null, so the result can be printed without a
        // check.
        a.*row.field = static_cast<uint32>(row.words.size());
        EXPECT_STREQ((a.*row.toWord)(), "?");
        // Words have to match exactly: an empty text, another case, a trailing blank and a longer
        // word are all refused.
        for (const char* bad : {"", "Fader", "rw ", "integers"}) {
            a.*row.field = 3;
            EXPECT_EQ((a.*row.toCode)(bad), 0x80000000u) << bad;
            // A refused word also resets the field to 0, which is itself a valid code ("integer",
            // "any" or "rw"). Only the returned result tells the two apart.
            EXPECT_EQ(a.*row.field, 0u);
        }
        // Null is refused like an unknown word, including the reset of the field.
        a.*row.field = 2;
        EXPECT_EQ((a.*row.toCode)(nullptr), 0x80000000u);
        EXPECT_EQ(a.*row.field, 0u);
    }
    // Tested outside the table because the member pointers there belong to the other attribute
    // type.
    AdmOscSnapshotAttrib s;
    const char* words[] = {"empty", "user", "preinst", "reserve"};
    for (uint32 code = 0; code < 4; ++code) {
        EXPECT_EQ(s.stringToAttrib(words[code]), 0u);
        EXPECT_EQ(s.attrib, code);
        EXPECT_STREQ(s.attribToString(), words[code]);
    }
    s.attrib = 4;
    EXPECT_STREQ(s.attribToString(), "?");
    // The wrong case is refused here too, and the 4 set above falls back to 0, the code of
    // "empty".
    EXPECT_EQ(s.stringToAttrib("User"), 0x80000000u);
    EXPECT_EQ(s.attrib, 0u);
}

TEST(AdmOscAttributes, ConstructionAndClearEmptyEverything) {
    AdmOscAddressAttrib a;
    EXPECT_TRUE(a.address.empty());
    EXPECT_FALSE(a.defaultValue.isValid());
    // The unit of a new object is an empty text, not null, as EXPECT_STREQ tells those apart.
    EXPECT_STREQ(a.unit, "");
    a.address = "x";
    a.xnum = 3;
    a.defaultValue = HVariant(4);
    a.scaling = 100;
    // The fields set above differ in kind (text, small integer, variant, unsigned), so clear() has
    // to deal with each of them.
    a.clear();
    EXPECT_TRUE(a.address.empty());
    EXPECT_EQ(a.xnum, 0);
    EXPECT_FALSE(a.defaultValue.isValid());
    EXPECT_EQ(a.scaling, 0u);
}

TEST(AdmOscSession, SettingsAndTheirLimits) {
    AdmOscSessionData s;
    EXPECT_FALSE(s.isEnabled());
    EXPECT_EQ(s.getFormat(), ADMOSC_FORMAT_DEFAULT);
    EXPECT_EQ(s.getResolution(), 1000u);
    EXPECT_EQ(s.getMaxMessageNum(), 0xFFFFFFFFu);
    EXPECT_EQ(s.changeAdmOscFormat(ADMOSC_FORMAT_DEFAULT), 0x80000001u);
    struct Row {
        uint32 (AdmOscSessionData::*set)(uint32);
        uint32 good, bad;
    };
    // Each bad value but the 7 lies right next to its limit: 2 is just above 1, 99 just below 100.
    const Row rows[] = {{&AdmOscSessionData::setEncoding, 1, 2},
                        {&AdmOscSessionData::setValueType, 1, 2},
                        {&AdmOscSessionData::setSnapshotType, 1, 7},
                        {&AdmOscSessionData::setResolution, 100, 99}};
    for (const Row& row : rows) {
        EXPECT_EQ((s.*row.set)(row.good), 0u);
        EXPECT_EQ((s.*row.set)(row.bad), 0x80000004u);
    }
    // The loop tried 99 after 100, so this shows that a refused value does not overwrite the
    // stored one.
    EXPECT_EQ(s.getResolution(), 100u);
    EXPECT_EQ(s.start(), 0u);
    EXPECT_TRUE(s.isEnabled());
    // Gives the port a value other than its default, so that the reset by initialize() can be seen
    // below.
    EXPECT_EQ(s.setTxPort(4002), 0u);
    EXPECT_EQ(s.initialize(), 0u);
    EXPECT_FALSE(s.isEnabled());
    EXPECT_EQ(s.getTxPort(), 0);
    EXPECT_EQ(s.getResolution(), 1000u);
    // No fixed number is expected, because the counter is shared by the process and other tests
    // may have moved it. The step of exactly one holds as long as no other thread draws a number
    // in between.
    const uint32 a = AdmOscSessionData::makeSessionNo();
    const uint32 b = AdmOscSessionData::makeSessionNo();
    EXPECT_GE(a, 1u);
    EXPECT_EQ(b, a + 1);
    EXPECT_TRUE(IsElapsed1000Ms(0, 1001));
    EXPECT_FALSE(IsElapsed1000Ms(0, 1000));
    // The count wraps between the two values: from 0xFFFFFF00 to 0x300 is 0x400, or 1024 ms, which
    // is over the limit although now is the smaller number.
    EXPECT_TRUE(IsElapsed1000Ms(0xFFFFFF00u, 0x300));
}

} // namespace
