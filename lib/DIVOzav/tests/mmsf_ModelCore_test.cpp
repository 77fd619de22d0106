/*
 * Checks how a ModelCore turns path texts with inline channels into addresses and reports changed
 * values to the observers registered on them, and how a ModelCoreCollection spreads this over
 * several named cores. A core must be initialized with a field and a root before it can resolve a
 * text. The tests then resolve an address, register an observer on it, write through the field as
 * one subscriber and call notify for another. The observers share a log, which therefore shows who
 * was called, for which instance and in which order.
 */
#include "mmsf_ModelCore.h"

#include "hlib_TestHooks.h"
#include "mmsf_ModelTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace mmsf_model_core_test {

using DIVOZAV::MMSAddress;
using DIVOZAV::ModelCore;
using DIVOZAV::ModelCoreCollection;
using Observer = mmsf_test::RecordingModelObserver;
using mmsf_test::addressText;
using mmsf_test::channelsOf;

constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kAny = MMSAddress::CH_ANY;
// Values are written under one subscriber id and notify is asked for the other, so the reader sees
// changes it did not make itself.
constexpr uint32 kWriter = 1;
constexpr uint32 kReader = 2;
const char kRoot[] = "R";
const char kOtherRoot[] = "S";

// A model core that records the texts it is handed.
class RecordingCore : public ModelCore {
public:
    // The text is recorded before the real parsing runs, so refused texts are kept too. Null is
    // replaced because a std::string cannot be built from it.
    uint32 getModelAddress(MMSAddress& address, const char* modelAddress) override {
        texts.emplace_back(modelAddress != nullptr ? modelAddress : "<null>");
        return ModelCore::getModelAddress(address, modelAddress);
    }
    std::vector<std::string> texts;
};

class ModelCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(model.build({kRoot, kOtherRoot}), 0u);
        ASSERT_EQ(model.field.subscribe(0, kWriter, 1, false), 0u);
        ASSERT_EQ(model.field.subscribe(0, kReader, 1, false), 0u);
        // Index 1 is the slot with the field; index 0 of the collection is null. The final true
        // makes notify clear the changes it has reported.
        ASSERT_EQ(core.initialize("Mixer", collection, 1, kRoot, true), 0u);
        hlib_test::resetHooks();
    }

    void write(const char* text, std::vector<uint32> channels, const HVariant& value) {
        MMSAddress address(&model.field, kRoot, text);
        ASSERT_EQ(address.setChVector(channels.data(), static_cast<unsigned int>(channels.size())), 0u);
        ASSERT_EQ(address.setValue(value, 0, 0, 0, 0, kWriter), 0u) << text;
    }

    // The order matters: the collection points at the field of the model, and the core is set up
    // from both, so it is destroyed first.
    mmsf_test::ModelField model;
    mmsf_test::FixedCollection collection{{nullptr, &model.field}};
    RecordingCore core;
};

TEST_F(ModelCoreTest, ParsesAddressTextsWithInlineChannels) {
    // A level without ":" takes the wildcard. After ":" the digits are read up to the first other
    // character, so "2x" gives 2 and no digits give 0. In "2:1" the digits join to 21, which is
    // beyond the four instances, so the call fails and the channel stays 0.
    struct Case {
        const char* text;
        uint32 rc;
        const char* address; // the bound string address
        std::vector<uint32> channels;
    } const cases[] = {
        {"Input:3/Gain", 0, "Input/Gain", {3, kAny}},
        {"Out/EQ:1", 0, "Out/EQ", {kAny, 1}},
        {"/Input:2", 0, "Input", {2}},
        {"//Out:1/EQ:2/Freq", 0, "Out/EQ/Freq", {1, 2, kAny}},
        {"Input:/Gain", 0, "Input/Gain", {0, kAny}},
        {"Input:2x/Gain", 0, "Input/Gain", {2, kAny}},
        {"Input:2:1/Gain", kFail, "Input/Gain", {0, kAny}}, // a second ":" is skipped: channel 21
        // Saturates to 0xFFFFFFFF, which reads as the wildcard.
        {"Input:99999999999999999999/Gain", 0, "Input/Gain", {kAny, kAny}},
        {"Input:4294967295/Gain", 0, "Input/Gain", {kAny, kAny}},
        // Gain has one channel: the address binds, the channel is refused and stays 0.
        {"Input/Gain:1", kFail, "Input/Gain", {kAny, 0}},
        {"Input:4/Gain", kFail, "Input/Gain", {0, kAny}},
        // Texts that do not convert leave the address unresolved.
        {"Input:1/Nope", kFail, "", {}},
    };
    for (const Case& c : cases) {
        MMSAddress address;
        EXPECT_EQ(core.getModelAddress(address, c.text), c.rc) << c.text;
        // Field and root are checked for the failing texts too, as they are bound before the path
        // is resolved.
        EXPECT_EQ(address.field(), &model.field) << c.text;
        EXPECT_EQ(address.root(), kRoot) << c.text;
        EXPECT_EQ(addressText(address), c.address) << c.text;
        EXPECT_EQ(channelsOf(address), c.channels) << c.text;
    }

    // A null text fails after clearing the address.
    MMSAddress address(&model.field, kRoot, "Input/Gain");
    EXPECT_EQ(core.getModelAddress(address, nullptr), kFail);
    EXPECT_EQ(address.field(), nullptr);
    EXPECT_STREQ(core.name(), "Mixer");
}

TEST_F(ModelCoreTest, InitializeNeedsTheCollectionsField) {
    ModelCore other;
    // Slot 0 holds no field, so this fails whatever the name; the core stays unnamed and unusable,
    // as the calls below show.
    EXPECT_EQ(other.initialize(nullptr, collection, 0, kRoot, true), kFail);
    EXPECT_STREQ(other.name(), "");
    EXPECT_EQ(other.notify(kReader), kFail) << "no field";
    MMSAddress address;
    EXPECT_EQ(other.getModelAddress(address, "Input:1/Gain"), kFail);
    EXPECT_EQ(address.field(), nullptr);
}

TEST_F(ModelCoreTest, NotifyCallsTheObserversOfChangedInstances) {
    // One log for the three observers, so the order between them is visible as well.
    std::vector<std::string> log;
    Observer gain("gain", log);
    Observer level("level", log);
    Observer mute("mute", log);
    // The first entry spells out the pair type, from which the type of the whole list is deduced.
    for (auto [observer, text] : {std::pair<Observer*, const char*>{&gain, "Input/Gain"},
                                  {&level, "Out/Level"},
                                  {&mute, "Input/Mute"}}) {
        MMSAddress address;
        (void)core.getModelAddress(address, text);
        // The texts carry no channels, so each observer is registered with wildcards and hears of
        // every instance of its node.
        ASSERT_EQ(core.registerObserver(observer, address), 0u) << text;
    }

    EXPECT_EQ(core.notify(kReader), 0u);
    EXPECT_TRUE(log.empty()) << "nothing changed yet";

    write("Input/Gain", {2, 0}, HVariant(12));
    write("Out/Level", {1, 0}, HVariant(0.25f));
    EXPECT_EQ(core.notify(kReader), 0u);
    // The observers are handed the concrete instance that changed, not the wildcard address they
    // registered. Nothing was written to Mute, so its observer stays silent.
    EXPECT_EQ(log, (std::vector<std::string>{"gain Input/Gain 2,0 flag 1", "level Out/Level 1,0 flag 1"}));

    // The core clears what it reported; the writer's own marks are its own.
    log.clear();
    EXPECT_EQ(core.notify(kReader), 0u);
    EXPECT_TRUE(log.empty());

    // Finalising drops the observers.
    write("Input/Gain", {0, 0}, HVariant(1));
    EXPECT_EQ(core.finalize(), 0u);
    // Still 0, unlike a core without a field, whose notify fails.
    EXPECT_EQ(core.notify(kReader), 0u);
    EXPECT_TRUE(log.empty());
}

TEST_F(ModelCoreTest, WithoutTheClearFlagChangesAreReportedAgain) {
    ModelCore keeping;
    // With false the reader's flag survives a notify, so a single write is reported by both calls
    // below.
    ASSERT_EQ(keeping.initialize("Keep", collection, 1, kRoot, false), 0u);
    std::vector<std::string> log;
    Observer gain("gain", log);
    MMSAddress address;
    ASSERT_EQ(keeping.getModelAddress(address, "Input/Gain"), 0u);
    ASSERT_EQ(keeping.registerObserver(&gain, address), 0u);
    write("Input/Gain", {3, 0}, HVariant(-4));
    EXPECT_EQ(keeping.notify(kReader), 0u);
    EXPECT_EQ(keeping.notify(kReader), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"gain Input/Gain 3,0 flag 1", "gain Input/Gain 3,0 flag 1"}));
}

TEST_F(ModelCoreTest, RegistrationComparesFieldAndRootPointers) {
    std::vector<std::string> log;
    Observer o("o", log);
    // A separate array, so its pointer differs from kRoot although the text is equal.
    const char sameText[] = "R"; // another pointer to the same root name
    struct Case {
        const char* what;
        MMSAddress address;
        uint32 rc;
    } const cases[] = {
        {"this core's root", MMSAddress(&model.field, kRoot, "Input/Gain"), 0},
        {"the same text at another pointer", MMSAddress(&model.field, sameText, "Input/Mute"), kFail},
        {"another root", MMSAddress(&model.field, kOtherRoot, "Input/Mute"), kFail},
        {"no field", MMSAddress(), kFail},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core.registerObserver(&o, c.address), c.rc) << c.what;
        // Unregistering follows the same rule, and for the accepted address it undoes the
        // registration just made.
        EXPECT_EQ(core.unregisterObserver(&o, c.address), c.rc) << c.what;
    }
}

class ModelCoreCollectionTest : public ModelCoreTest {
protected:
    void SetUp() override {
        ModelCoreTest::SetUp();
        // Shares the field with the first core but has the other root, so an address belongs to
        // exactly one of them.
        ASSERT_EQ(second.initialize("Second", collection, 1, kOtherRoot, true), 0u);
        ASSERT_EQ(models.initialize("Device"), 0u);
        ASSERT_EQ(models.addModelCore("Mixer", core), 0u);
        ASSERT_EQ(models.addModelCore("Second", second), 0u);
    }

    RecordingCore second;
    // Declared after the cores it refers to, so it is destroyed before them.
    ModelCoreCollection models;
};

TEST_F(ModelCoreCollectionTest, PathsNameTheirModelFirst) {
    // The first segment selects the core, and the rest is handed on with a single leading slash. A
    // name with nothing behind it fails before a core is asked.
    struct Case {
        const char* path;
        uint32 rc;
        const char* handed; // what Mixer received, or null
    } const cases[] = {
        {"Mixer/Input:3/Gain", 0, "/Input:3/Gain"},
        {"//Mixer/Out:1/EQ:2", 0, "/Out:1/EQ:2"},
        {"Mixer", kFail, nullptr},
        {"", kFail, nullptr},
        {"/", kFail, nullptr},
        {"Nobody/Input:1/Gain", kFail, nullptr},
    };
    for (const Case& c : cases) {
        core.texts.clear();
        // Bound beforehand to another node, so the failing paths can be shown to leave it alone.
        MMSAddress address(&model.field, kRoot, "Out/Level");
        EXPECT_EQ(models.getModelAddress(address, c.path), c.rc) << c.path;
        if (c.handed != nullptr) {
            EXPECT_EQ(core.texts, std::vector<std::string>{c.handed}) << c.path;
        } else {
            EXPECT_TRUE(core.texts.empty()) << c.path;
            EXPECT_EQ(addressText(address), "Out/Level") << "untouched: " << c.path;
        }
    }
    MMSAddress address;
    ASSERT_EQ(models.getModelAddress(address, "Mixer/Input:3/Gain"), 0u);
    EXPECT_EQ(addressText(address), "Input/Gain");
    EXPECT_EQ(channelsOf(address), (std::vector<uint32>{3, kAny}));
    EXPECT_EQ(models.getModelAddress(address, nullptr), kFail);
    EXPECT_STREQ(models.name(), "Device");
}

TEST_F(ModelCoreCollectionTest, RegistrationGoesToTheModelThatAcceptsIt) {
    std::vector<std::string> log;
    Observer o("o", log);
    MMSAddress address;
    ASSERT_EQ(models.getModelAddress(address, "Second/Input/Gain"), 0u);
    // Mixer, first in name order, refuses (another root); Second takes it.
    EXPECT_EQ(models.registerObserver(&o, address), 0u);
    EXPECT_EQ(models.registerObserver(nullptr, address), kFail);
    EXPECT_EQ(models.registerObserver(&o, MMSAddress()), kFail);

    // Writes through a concrete address on the second root. The single log line shows that the
    // change is reported once, by the core that took the observer.
    MMSAddress gain(&model.field, kOtherRoot, "Input/Gain");
    ASSERT_EQ(gain.setCh(0, 1), 0u);
    ASSERT_EQ(gain.setValue(HVariant(9), 0, 0, 0, 0, kWriter), 0u);
    EXPECT_EQ(models.notify(kReader), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"o Input/Gain 1,0 flag 1"}));

    EXPECT_EQ(models.unregisterObserver(&o, address), 0u);
    // The first call removed the registration, so there is nothing left to remove.
    EXPECT_EQ(models.unregisterObserver(&o, address), kFail);

    ModelCoreCollection empty;
    // With no cores nobody can accept the observer, which is a failure, whereas notify has nothing
    // that could fail and answers 0.
    EXPECT_EQ(empty.registerObserver(&o, address), kFail);
    EXPECT_EQ(empty.notify(kReader), 0u);
}

TEST_F(ModelCoreCollectionTest, NamesAreUniqueAndNotifyReportsAnyFailure) {
    ModelCore third;
    // A name already in use is refused and recorded as a debug break.
    EXPECT_EQ(models.addModelCore("Mixer", third), kFail);
    const auto breaks = hlib_test::debugBreaks();
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].file, "lib/DIVOzav/mmsf_ModelCoreCollection");

    // A core without a field makes notify fail, the others are still notified.
    EXPECT_EQ(models.addModelCore("Third", third), 0u);
    // The failure of one core decides the result, and once that core is removed notify succeeds
    // again.
    EXPECT_EQ(models.notify(kReader), kFail);
    EXPECT_EQ(models.removeModelCore("Third"), 0u);
    EXPECT_EQ(models.removeModelCore("Third"), kFail);
    EXPECT_EQ(models.notify(kReader), 0u);
    // A null name is accepted and reads back as an empty text.
    EXPECT_EQ(models.initialize(nullptr), 0u);
    EXPECT_STREQ(models.name(), "");
    EXPECT_EQ(models.removeModelCore("Mixer"), kFail) << "initialize empties the map";
}

} // namespace mmsf_model_core_test
