/*
 * Tests preset facades from outside: creation by the factory, the neutral answers of the null
 * facade, lookup in a collection, and the posting of operations to the device-control thread.
 * Tests that create facades first set up a WorkingDirectory, because the factory's paths are
 * relative. The routing tests run a recording thread under the name "DeviceControl" and judge an
 * operation by its return value and the messages that arrive. The pools stay empty throughout, so
 * operations that need an existing preset are tested for their failure.
 */
#include "hlib_TestHooks.h"
#include "pdb_ParameterDBNULL.h"
#include "preset_PresetFacade.h"
#include "preset_PresetFacadeCollection.h"
#include "preset_PresetFacadeFactory.h"
#include "preset_PresetFacadeNull.h"
#include "preset_TestEnv.h"
#include "tms_TestThread.h"
#include "tms_ThreadRepository.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace KRV;
using preset_test::WorkingDirectory;

namespace {

constexpr uint32 E_FAIL = 0x80000000u;

// Lets unique_ptr give facades back through the factory, the counterpart of create, even when an
// assertion ends a test early.
struct FacadeDeleter {
    void operator()(IPresetFacade* f) const { (void)PresetFacadeFactory::destroy(f); }
};
using FacadePtr = std::unique_ptr<IPresetFacade, FacadeDeleter>;

TEST(PresetFactory, SceneFacadeAndItsDirectory) {
    // Declared before the facade, and therefore destroyed after it, so the directory outlasts the
    // pool that uses it.
    WorkingDirectory wd;
    FacadePtr facade(PresetFacadeFactory::create(3, "Scene"));
    ASSERT_NE(facade, nullptr);
    EXPECT_FALSE(facade->isNull());
    EXPECT_EQ(facade->componentId(), 3u);
    EXPECT_EQ(facade->presetType(), "Scene");
    // Relative to the working directory.
    EXPECT_TRUE(std::filesystem::is_directory(wd.path() / "UserData" / "3" / "Scene"));

    // The cast to a reference throws if create returned some other class, which fails the test at
    // once.
    auto const& real = dynamic_cast<PresetFacade const&>(*facade);
    EXPECT_EQ(real.capacity(), 1000u);
    EXPECT_EQ(real.pool().directory(), "UserData/3/Scene");
    EXPECT_EQ(real.pool().name(), "Scene");
    EXPECT_EQ(real.pool().capacity(), 1000u);

    PDB::PresetContentsList const& contents = facade->contentsList();
    ASSERT_EQ(contents.itemNum(), 59u);
    for (uint32 i = 0; i < 59; ++i) {
        EXPECT_EQ(contents.item(i).address(), PresetFacadeFactory::kSceneContents[i]) << i;
        EXPECT_EQ(contents.item(i).kind(), PDB::PresetContentsItem::KIND_PARAMETER_ARRAY) << i;
        EXPECT_EQ(contents.item(i).uniqId(), PDB::UniqId(3)) << i;
        // rfind with position 0 tests for a prefix. Entries 0 to 23 begin with "OBA/", the
        // remaining 35 do not.
        bool const object = std::string(contents.item(i).address()).rfind("OBA/", 0) == 0;
        EXPECT_EQ(object, i < 24) << i;
    }
    // The loop compares the list with the table itself and cannot notice a reordered table; these
    // literal texts can.
    EXPECT_STREQ(PresetFacadeFactory::kSceneContents[0], "OBA/Label/Name");
    EXPECT_STREQ(PresetFacadeFactory::kSceneContents[14], "OBA/Object/PhysicalPosition@xyz@x");
    EXPECT_STREQ(PresetFacadeFactory::kSceneContents[31], "3DRev/FadeInTimeAuto");
    EXPECT_STREQ(PresetFacadeFactory::kSceneContents[58], "3DRev/SubSend/On");
}

TEST(PresetFactory, OnlySceneIsKnown) {
    WorkingDirectory wd;
    // Wrong case, a trailing space, an empty type and another word: the comparison is exact,
    // without trimming or folding.
    for (char const* type : {"scene", "SCENE", "Scene ", "", "Snapshot"}) {
        EXPECT_EQ(PresetFacadeFactory::create(3, type), nullptr) << type;
    }
    // An unknown type has to be refused before any directory is made.
    EXPECT_FALSE(std::filesystem::exists(wd.path() / "UserData"));
    // A file where the directory should be: the pool cannot be set up, so no facade.
    std::ofstream(wd.path() / "UserData") << "x";
    EXPECT_EQ(PresetFacadeFactory::create(3, "Scene"), nullptr);

    EXPECT_EQ(PresetFacadeFactory::destroy(nullptr), 0u);
    // The line after this uses the null object again, which is valid only because destroy left it
    // alone.
    EXPECT_EQ(PresetFacadeFactory::destroy(&PresetFacadeNull::getNullObject()), 0u);
    EXPECT_TRUE(PresetFacadeNull::getNullObject().isNull());
}

TEST(PresetFacadeNullObject, AnswersNeutralValues) {
    // Held as the interface type, so the calls go through the virtual functions as they do for
    // users of a facade.
    IPresetFacade& null = PresetFacadeNull::getNullObject();
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.store(1, "t", "c", 255), 0u);
    EXPECT_EQ(null.update(1, 255), 0u);
    EXPECT_EQ(null.recall(1, 255), 0u);
    EXPECT_EQ(null.duplicate(1, 2, "t", "c", 255), 0u);
    EXPECT_EQ(null.clear(1, 255), 0u);
    EXPECT_EQ(null.setProtect(1, true, 255), 0u);
    EXPECT_EQ(null.setTitle(1, "t", 255), 0u);
    EXPECT_EQ(null.setComment(1, "c", 255), 0u);
    EXPECT_EQ(null.updatePresetInfo(1, 255), 0u);
    // The results are joined with a bitwise or: the sum is 0 only if each call returned 0.
    EXPECT_EQ(null.startCheck() | null.stopCheck() | null.cyclicCheck() | null.refresh(), 0u);
    EXPECT_EQ(null.readLock() | null.readUnlock() | null.writeLock() | null.writeUnlock(), 0u);
    EXPECT_FALSE(null.isProtect(1));
    EXPECT_EQ(null.title(1), "");
    EXPECT_EQ(null.comment(1), "");
    EXPECT_EQ(null.presetType(), "");
    EXPECT_EQ(null.componentId(), 0u);
    // Addresses are compared, since the point is that the shared null database comes back and not
    // an equal one.
    EXPECT_EQ(&null.presetInfo(1), &PDB::ParameterDBNULL::getNullObject());
    EXPECT_EQ(null.contentsList().itemNum(), 0u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(null.printDebug(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(PresetCollection, LookUpByIdAndExactType) {
    WorkingDirectory wd;
    PresetFacadeCollection collection;
    FacadePtr a(PresetFacadeFactory::create(3, "Scene"));
    FacadePtr b(PresetFacadeFactory::create(4, "Scene"));
    // Same id and type as a, but a different object: it shows which of two matches a lookup
    // prefers.
    FacadePtr a2(PresetFacadeFactory::create(3, "Scene"));
    ASSERT_TRUE(a && b && a2);
    EXPECT_TRUE(collection.get(3, "Scene").isNull());

    EXPECT_EQ(collection.add(*a), 0u);
    EXPECT_EQ(collection.add(*b), 0u);
    EXPECT_EQ(collection.add(*a2), 0u);
    EXPECT_EQ(collection.add(*a), 0u); // no duplicate check
    // The list is now a, b, a2, a.
    EXPECT_EQ(collection.size(), 4u);
    EXPECT_EQ(&collection.get(3, "Scene"), a.get()); // the first in list order
    EXPECT_EQ(&collection.get(4, "Scene"), b.get());
    EXPECT_TRUE(collection.get(3, "scene").isNull());
    EXPECT_TRUE(collection.get(5, "Scene").isNull());
    EXPECT_EQ(&collection.get(9, "x"), &PresetFacadeNull::getNullObject());

    // Both entries of a go and b, a2 remain, so the lookup for component 3 now finds a2. Removing
    // a once more still succeeds.
    EXPECT_EQ(collection.remove(*a), 0u); // every entry of it
    EXPECT_EQ(collection.size(), 2u);
    EXPECT_EQ(&collection.get(3, "Scene"), a2.get());
    EXPECT_EQ(collection.remove(*a), 0u);
    EXPECT_EQ(collection.startCheck() | collection.stopCheck() | collection.cyclicCheck() |
                  collection.refresh(),
              0u);

    // The printout follows list order, not the order of ids: b with component 4 comes before a2
    // with component 3.
    testing::internal::CaptureStdout();
    EXPECT_EQ(collection.printDebug(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Component[4] : Scene\n- Capacity   : 1000\n- PresetNum  : 0\n\n"
              "Component[3] : Scene\n- Capacity   : 1000\n- PresetNum  : 0\n\n");
    EXPECT_EQ(&PresetFacadeCollection::getInstance(), &PresetFacadeCollection::getInstance());
}

// Every preset operation, called on the device-control thread and elsewhere, against the pool
// that holds no presets.
struct PresetRouting : ::testing::Test {
    // Members are destroyed in reverse order, so the facade goes first and the directory last.
    WorkingDirectory wd;
    tms_test::TestThread deviceControl{1};
    FacadePtr facade;

    void SetUp() override {
        preset_test::setApplicationType("");
        facade.reset(PresetFacadeFactory::create(7, "Scene"));
        ASSERT_NE(facade, nullptr);
        ASSERT_EQ(0u, deviceControl.initialize("DeviceControl", 0, 0, 0x4000, 0x10000, 20, 0,
                                               TMS::AbstractMessage::getNullDataMap()));
        // The thread has to reach STOP before it may be started, otherwise start could overtake
        // its initialisation.
        ASSERT_EQ(0u, deviceControl.waitStatus(TMS::STOP));
        ASSERT_EQ(0u, deviceControl.start(TMS::AbstractMessage::getNullDataMap()));
    }
    void TearDown() override {
        // Opened first, because a test that failed while the thread was blocked would otherwise
        // leave it unable to finish its release.
        deviceControl.open();
        (void)deviceControl.release();
        (void)deviceControl.waitForRelease();
    }
    // Posting returns before the thread has handled the message, so this waits until at least n
    // have arrived. More than n may come back, which is why the tests check the size as well.
    std::vector<TMS::AbstractMessage> received(size_t n) {
        EXPECT_TRUE(tms_test::eventually([&] { return deviceControl.received().size() >= n; }));
        return deviceControl.received();
    }
};

TEST_F(PresetRouting, StoreOffTheThreadPostsItsFields) {
    EXPECT_EQ(facade->store(12, "Title", "Comment", 200), 0u);
    auto const sent = received(1);
    ASSERT_EQ(sent.size(), 1u);
    TMS::AbstractMessage const& m = sent[0];
    EXPECT_EQ(m.messageType(), TMS::MESSAGE_USER);
    EXPECT_EQ(m.messageId(), 0u);
    EXPECT_STREQ(m.destination(), "DeviceControl");
    // Only the member that fits the type is compared: text for strings, number for the rest. The
    // other one is a filler.
    struct Field {
        char const* key;
        HVariant::Type type;
        std::string text;
        uint32 number;
    } const fields[] = {
        {"CommandName", HVariant::STR, "storePreset", 0},
        {"ComponentId", HVariant::UINT, "", 7},
        {"PresetType", HVariant::STR, "Scene", 0},
        {"Number", HVariant::UINT, "", 12},
        {"Title", HVariant::STR, "Title", 0},
        {"Comment", HVariant::STR, "Comment", 0},
        {"Factor", HVariant::SINT, "", 200},
    };
    // The count catches an extra argument, which the loop over the expected keys would miss.
    EXPECT_EQ(m.arguments().size(), std::size(fields));
    for (auto const& f : fields) {
        HVariant const& v = m.data(f.key);
        EXPECT_EQ(v.getType(), f.type) << f.key;
        if (f.type == HVariant::STR) {
            EXPECT_EQ(v.toStdString(), f.text) << f.key;
        } else {
            EXPECT_EQ(v.toUInt32(), f.number) << f.key;
        }
    }
}

TEST_F(PresetRouting, ARefusedPostFails) {
    // The thread holds the first message; the second fills its queue; the third is refused.
    deviceControl.block();
    EXPECT_EQ(facade->store(1, "", "", 255), 0u);
    // The first message must have left the queue before the second is posted. Without this wait
    // the second could find the queue still full and be refused in place of the third.
    ASSERT_TRUE(tms_test::eventually([&] { return deviceControl.isBlocked(); }));
    EXPECT_EQ(facade->store(2, "", "", 255), 0u);
    EXPECT_EQ(facade->store(3, "", "", 255), E_FAIL);
    deviceControl.open();
    auto const sent = received(2);
    // The refused third message must not turn up later either, so only numbers 1 and 2 are
    // received.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].data("Number").toUInt32(), 2u);
}

TEST_F(PresetRouting, MissingPresetsFailBeforeAnyPost) {
    EXPECT_EQ(facade->update(1, 255), E_FAIL);
    EXPECT_EQ(facade->recall(1, 255), E_FAIL);
    EXPECT_EQ(facade->duplicate(1, 2, "t", "c", 255), E_FAIL);
    EXPECT_EQ(facade->clear(1, 255), E_FAIL);
    EXPECT_EQ(facade->updatePresetInfo(1, 255), E_FAIL);
    EXPECT_EQ(facade->store(4, "", "", 255), 0u); // store checks nothing: it comes first in the queue
    auto const sent = received(1);
    // A message posted by one of the failed calls would stand ahead of this one and show up here.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data("CommandName").toStdString(), "storePreset");
}

TEST_F(PresetRouting, InformationOfAMissingPreset) {
    EXPECT_FALSE(facade->isProtect(1));
    EXPECT_EQ(facade->title(1), "");
    EXPECT_EQ(facade->comment(1), "");
    // The information database of a missing preset is the null one, whose writes fail.
    EXPECT_TRUE(HLIB_FAILED(facade->setTitle(1, "t", 255)));
    EXPECT_TRUE(HLIB_FAILED(facade->setProtect(1, true, 255)));
    EXPECT_TRUE(HLIB_FAILED(facade->setComment(1, "c", 255)));
    EXPECT_EQ(&facade->presetInfo(1), &PDB::ParameterDBNULL::getNullObject());
    // A holder of the facade's lock may call its operations.
    EXPECT_EQ(facade->writeLock(), 0u);
    // The same thread takes the read lock while holding the write lock and then calls store. A
    // lock that did not allow this nesting would hang the test here.
    EXPECT_EQ(facade->readLock(), 0u);
    EXPECT_EQ(facade->store(3, "", "", 255), 0u);
    // Released in the reverse order of taking.
    EXPECT_EQ(facade->readUnlock(), 0u);
    EXPECT_EQ(facade->writeUnlock(), 0u);
    EXPECT_EQ(facade->startCheck() | facade->stopCheck() | facade->cyclicCheck() | facade->refresh(), 0u);

    testing::internal::CaptureStdout();
    EXPECT_EQ(facade->printDebug(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Component[7] : Scene\n- Capacity   : 1000\n- PresetNum  : 0\n\n");
    // A preset number maps to its file name in decimal without padding; this name is also the key
    // in the pool's map.
    EXPECT_EQ(PresetFacade::fileName(12), "12.krvps");
}

} // namespace
