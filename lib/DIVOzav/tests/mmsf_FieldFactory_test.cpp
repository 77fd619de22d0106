// The field factory: instances from a descriptor (file and memory) and from a field, the
// template's lifetime across instances, resetting to defaults, and the subscriber id.
#include "hlib_HVariant.h"
#include "hlib_TestHooks.h"
#include "mms_Field.h"
#include "mms_XmlParser.h"
#include "mmsf_FieldFactory.h"
#include "mmsf_TestUtil.h"
#include "oswrap.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace mmsf_field_factory_test {

using DIVOZAV::FieldFactory;

// Only the top bit is set. Most checks mask a result with it, so a set or get that answers with
// other bits still passes as long as this one is clear. Factory refusals are compared with the
// whole value.
constexpr uint32 kFactoryFail = 0x80000000u;
constexpr const char* kFactorySource = "lib/DIVOzav/mmsf_FieldFactory";

// Gain starts at 7 and may run from -100 to 100. The values the tests write (-5, 50, -50, 33, 12)
// lie inside that range and differ from 7, so a reset or a lost write shows.
constexpr char kDescriptor[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<function name="Mix" collections="4" parameters="4" stringsize="256" version="1.0">
  <collections>
    <collection name="Input" arraysize="2">
      <parameter name="Gain" type="int16_t"><minimum>-100</minimum><maximum>100</maximum><default>7</default></parameter>
    </collection>
  </collections>
</function>
)";

// The 10 is the length of "Input/Gain" and must change with the path. ch holds one entry per
// level: the channel of Input, which has two (0 and 1), then 0 for the parameter itself.
uint32 setGain(MMS::IField& field, const char* root, uint32 channel, int value) {
    const uint32 ch[2] = {channel, 0};
    return field.setPrm(HVariant(value), root, "Input/Gain", 10, ch, 2, 1, 0, 0, 0, 0, nullptr, 0, nullptr);
}

// A failed read is recorded but does not stop the test, so the returned number means something
// only if that check passed.
int gain(MMS::IField& field, const char* root, uint32 channel) {
    const uint32 ch[2] = {channel, 0};
    HVariant value;
    EXPECT_FALSE(field.getPrm(&value, nullptr, root, "Input/Gain", 10, ch, 2, 0, 0) & kFactoryFail);
    return value.toInt32();
}

// Counts just the breaks recorded under the factory's own source name, so one raised elsewhere
// does not upset the exact counts. A test that counts calls resetHooks() first.
size_t factoryBreaks() {
    size_t n = 0;
    for (const auto& b : hlib_test::debugBreaks()) {
        n += b.file == kFactorySource ? 1 : 0;
    }
    return n;
}

// Every call is one parse of the descriptor file.
int g_pathCalls = 0;
// The factory is given the plain address of countingPath, which has no state of its own, so the
// folder has to be a global. A test sets it before it creates an instance.
std::string g_descriptorDir;
std::string countingPath(const char*) {
    ++g_pathCalls;
    return g_descriptorDir;
}

// Traces the life of the template by counting parses: A and B share the first one, the template
// goes when both are destroyed, and C causes the second.
TEST(FieldFactory, DescriptorParsedOncePerPeriodOfInstances) {
    mmsf_test::TempDir dir;
    mmsf_test::writeFile(dir.file("Mix.xml"), kDescriptor);
    g_descriptorDir = dir.path();
    g_pathCalls = 0;
    hlib_test::resetHooks();
    FieldFactory factory("Mix", "Mix.xml", &countingPath);

    MMS::IField* a = factory.createInstance("A", nullptr, false);
    MMS::IField* b = factory.createInstance("B", nullptr, true);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(1, g_pathCalls);
    EXPECT_EQ(7, gain(*a, "A", 1));
    // Each instance has values of its own.
    EXPECT_FALSE(setGain(*a, "A", 1, -5) & kFactoryFail);
    // Channel 1 of A is now -5 while B still reads 7, although both came from one template.
    EXPECT_EQ(-5, gain(*a, "A", 1));
    EXPECT_EQ(7, gain(*b, "B", 1));

    EXPECT_EQ(0u, factory.destroyInstance(a));
    // A successful destroy also clears the caller's pointer, which it takes by reference.
    EXPECT_EQ(nullptr, a);
    EXPECT_EQ(7, gain(*b, "B", 0));
    EXPECT_EQ(0u, factory.destroyInstance(b));
    EXPECT_EQ(0u, factoryBreaks());

    MMS::IField* none = nullptr;
    EXPECT_EQ(kFactoryFail, factory.destroyInstance(none));
    // This field lives on the stack and did not come from the factory. The factory must refuse it
    // without deleting it, and the pointer stays as it was.
    MMS::Field stranger(nullptr, nullptr, nullptr, nullptr, nullptr);
    MMS::IField* strangerPtr = &stranger;
    EXPECT_EQ(kFactoryFail, factory.destroyInstance(strangerPtr));
    EXPECT_EQ(&stranger, strangerPtr);
    // The null pointer and the stranger are both refused, yet together they record just one break.
    EXPECT_EQ(1u, factoryBreaks());

    // The template went with the last instance: the next one parses again.
    MMS::IField* c = factory.createInstance("C", nullptr, false);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(2, g_pathCalls);
    EXPECT_EQ(7, gain(*c, "C", 0));
    EXPECT_EQ(0u, factory.destroyInstance(c));
}

TEST(FieldFactory, CopyDefPrmResetsToTheDescriptorDefaults) {
    // Length 0 does not stand for an empty text: the instance built below has the descriptor's
    // defaults.
    FieldFactory factory("Mix", kDescriptor, 0u);
    MMS::IField* target = nullptr;
    // No template before the first instance.
    EXPECT_EQ(kFactoryFail, factory.copyDefPrm(nullptr, "A", nullptr));

    MMS::IField* a = factory.createInstance("A", nullptr, false);
    ASSERT_NE(nullptr, a);
    // target is still null. The template exists by now, so this refusal is about the missing field
    // and not about the template.
    EXPECT_EQ(kFactoryFail, factory.copyDefPrm(target, "A", nullptr));
    // Both channels are moved off the default, in opposite directions, so a reset that reached
    // only one of them would show.
    ASSERT_FALSE(setGain(*a, "A", 0, 50) & kFactoryFail);
    ASSERT_FALSE(setGain(*a, "A", 1, -50) & kFactoryFail);
    EXPECT_EQ(0u, factory.copyDefPrm(a, "A", nullptr));
    EXPECT_EQ(7, gain(*a, "A", 0));
    EXPECT_EQ(7, gain(*a, "A", 1));
    EXPECT_EQ(kFactoryFail, factory.copyDefPrm(a, "NoSuchRoot", nullptr));
    EXPECT_EQ(0u, factory.destroyInstance(a));
}

TEST(FieldFactory, BadDescriptorsGiveNoInstance) {
    struct Case {
        const char* what;
        const char* text;
        unsigned int length;
    };
    // The second text is well formed but is cut after 120 bytes, which ends inside the function
    // tag.
    const Case cases[] = {
        {"not XML", "<function name=", 0},
        {"cut short", kDescriptor, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that the count of one below belongs to this descriptor alone.
        hlib_test::resetHooks();
        FieldFactory factory("Bad", c.text, c.length);
        EXPECT_EQ(nullptr, factory.createInstance("A", nullptr, false));
        EXPECT_EQ(1u, factoryBreaks());
    }
    mmsf_test::TempDir dir;
    g_descriptorDir = dir.path();
    hlib_test::resetHooks();
    // The folder exists but holds no such file, so this is a failure to read and not one to parse.
    FieldFactory missing("Mix", "Missing.xml", &countingPath);
    EXPECT_EQ(nullptr, missing.createInstance("A", nullptr, false));
    EXPECT_EQ(1u, factoryBreaks());
}

TEST(FieldFactory, CopiesOfAGivenField) {
    MMS::Field original(nullptr, nullptr, nullptr, nullptr, nullptr);
    // The lengths 4 and 5 and the sizeof all count the ending zero.
    ASSERT_EQ(0u, MMS::XmlParser::Parse(&original, "Mix", 4, "Orig", 5, kDescriptor, sizeof kDescriptor,
                                        MMS::MMS_BUILD_FINISH, nullptr, 0));
    // 33 is not the descriptor's default, so finding it in a copy proves that current values are
    // copied and not the defaults.
    ASSERT_FALSE(setGain(original, "Orig", 1, 33) & kFactoryFail);

    hlib_test::resetHooks();
    FieldFactory empty(nullptr);
    EXPECT_EQ(nullptr, empty.createInstance("A", nullptr, false));
    EXPECT_EQ(1u, factoryBreaks());

    {
        FieldFactory copies(&original);
        MMS::IField* copy = copies.createInstance("Copy", nullptr, false);
        ASSERT_NE(nullptr, copy);
        // The copy answers under its own root name, "Copy", and not under "Orig".
        EXPECT_EQ(33, gain(*copy, "Copy", 1));
        EXPECT_EQ(0u, copies.destroyInstance(copy));
        EXPECT_EQ(nullptr, copy);
        // A field factory keeps no count: a copy left alive is the caller's to delete.
        MMS::IField* kept = copies.createInstance("Kept", nullptr, true);
        ASSERT_NE(nullptr, kept);
        delete kept;
    }
    // The given template is not the factory's.
    EXPECT_EQ(33, gain(original, "Orig", 1));
}

// The instance is joined onto the template's root: the template must outlive it even when the
// factory does not.
TEST(FieldFactory, InstanceOutlivesItsFactory) {
    hlib_test::resetHooks();
    MMS::IField* instance = nullptr;
    {
        FieldFactory factory("Mix", kDescriptor, 0u);
        instance = factory.createInstance("A", nullptr, false);
        ASSERT_NE(nullptr, instance);
        ASSERT_FALSE(setGain(*instance, "A", 1, 12) & kFactoryFail);
    }
    // Destroying the factory while an instance is alive is reported by one break, but the instance
    // stays usable, as the reads below show.
    EXPECT_EQ(1u, factoryBreaks());
    EXPECT_EQ(12, gain(*instance, "A", 1));
    EXPECT_EQ(7, gain(*instance, "A", 0));
    delete instance;
}

TEST(FieldFactory, LocalSubscribeIdIsTheTaskId) {
    uint16 mine = 0;
    ASSERT_EQ(OSWRAP_E_OK, oswrap_GetTskId(&mine));
    EXPECT_EQ(mine, DIVOZAV::getLocalSubscribeId());
    // Starts at 0, so the check for a nonzero value also shows that the thread wrote it. The join
    // comes before the read, which makes the plain variable enough.
    uint32 other = 0;
    std::thread([&other] { other = DIVOZAV::getLocalSubscribeId(); }).join();
    EXPECT_NE(0u, other);
    EXPECT_NE(DIVOZAV::getLocalSubscribeId(), other);
}

} // namespace mmsf_field_factory_test
