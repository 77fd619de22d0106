// Adding and removing the object component by message, and the refusals of incomplete messages.
#include "kestrel_AudioComponentCollection.h"
#include "logic_LogicComponentCollection.h"
#include "oak_NTVComponent.h"
#include "oak_OakValueHelpers.h"
#include "oak_PresetInfoDatabase.h"
#include "oak_VelumDatabase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace {

// Builds the message the component calls read their arguments from. With sizes false, NumX and
// NumY are left out: addComponent refuses such a message, while removal, backup and restore accept
// it.
TMS::AbstractMessage request(std::initializer_list<std::pair<char const*, char const*>> texts,
                             bool sizes = true) {
    TMS::AbstractMessage m;
    (void)m.initialize(TMS::MESSAGE_USER, 0);
    for (auto const& t : texts)
        (void)m.addData(t.first, t.second);
    if (sizes) {
        (void)m.addData("NumX", static_cast<int32>(32));
        (void)m.addData("NumY", static_cast<int32>(16));
    }
    return m;
}

// beginByThread needs a callback object; this one answers 0 (success) to each configuration change
// and does nothing else.
class NoticeIgnored : public KESTREL::IAudioComponentCallback {
public:
    uint32 rawCallbackChangeAudioComponentConfig() override { return 0; }
};

// The component collection over an empty component folder (the type is registered by the
// database fixture), used by this thread.
class NTVComponentTest : public oak_test::VelumDatabase {
protected:
    // The base SetUp has to run first, because it registers the component type and makes the
    // database that the collection works on.
    void SetUp() override {
        VelumDatabase::SetUp();
        // addComponent enters the component in database 11 as well, and AddAndRemove looks it up
        // there, so this database must exist before the first add.
        ASSERT_EQ(PDB::createPDB(11, "ComponentFT", &m_ftLock, 0), 0u);
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char folder[] = "/tmp/ntv_components_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        (void)LogicCtrl::LogicComponentCollection::singleton().initialize();
        // The collection gets the path with a trailing slash; m_folder keeps it without one for
        // the rmdir in TearDown.
        ASSERT_EQ(collection().initialize((m_folder + "/").c_str(), 4), 0u);
        ASSERT_EQ(collection().beginByThread(&m_notice), 0u);
    }
    void TearDown() override {
        (void)collection().endByThread();
        (void)PDB::destroyPDB(11);
        // The fixture's loader goes first, with the database that uses its strategy.
        VelumDatabase::TearDown();
        (void)collection().finalize();
        (void)LogicCtrl::LogicComponentCollection::singleton().finalize();
        (void)rmdir(m_folder.c_str());
    }
    static KESTREL::AudioComponentCollection& collection() { return KESTREL::AudioComponentCollection::singleton(); }
    // Index 0xFFFFFFFF means the id was not found. Only db() is searched, so database 11 needs its
    // own look-up.
    static bool present(uint32 id) { return db().getComponentIndex(PDB::UniqId(id)) != 0xFFFFFFFFu; }

    // Passed by address to createPDB, so it must outlive database 11; TearDown destroys that
    // database while this member still exists.
    PDB::ReadWriteMutex m_ftLock;
    NoticeIgnored m_notice;
    std::string m_folder;
};

TEST_F(NTVComponentTest, AddAndRemove) {
    using VDevice::NTVComponent;
    EXPECT_EQ(NTVComponent::addComponent(request({{"ComponentId", "12"}, {"ComponentName", "Velum"}})), 0u);
    EXPECT_TRUE(present(12));
    EXPECT_NE(PDB::gPDBCollection[11].getComponentIndex(PDB::UniqId(12)), 0xFFFFFFFFu);
    // An id already present is refused.
    EXPECT_EQ(NTVComponent::addComponent(request({{"ComponentId", "12"}, {"ComponentName", "Velum"}})),
              0x80000000u);
    // No version 2 of the type is known.
    TMS::AbstractMessage v2 = request({{"ComponentId", "13"}, {"ComponentName", "Velum"}});
    (void)v2.addData("Version", static_cast<int32>(2));
    // Id 13 is free and the rest of the message matches the one accepted for 12, so the version
    // alone causes the refusal.
    EXPECT_EQ(NTVComponent::addComponent(v2), 0x80000000u);
    EXPECT_FALSE(present(13));

    // Each row spoils one thing in an otherwise acceptable message, so a refusal points at that
    // one check. "14x" shows that leading digits are not enough: the whole text must be a number.
    // The last row is a message on which initialize was never called.
    struct {
        char const* what;
        TMS::AbstractMessage message;
    } const refused[] = {
        {"no id", request({{"ComponentName", "Velum"}})},
        {"empty id", request({{"ComponentId", ""}, {"ComponentName", "Velum"}})},
        {"id not a number", request({{"ComponentId", "14x"}, {"ComponentName", "Velum"}})},
        {"negative id", request({{"ComponentId", "-14"}, {"ComponentName", "Velum"}})},
        {"no name", request({{"ComponentId", "14"}})},
        {"no sizes", request({{"ComponentId", "14"}, {"ComponentName", "Velum"}}, false)},
        {"invalid message", TMS::AbstractMessage()},
    };
    for (auto const& r : refused) {
        EXPECT_EQ(NTVComponent::addComponent(r.message), 0x80000000u) << r.what;
    }
    // The rows that give a usable id all use 14, so one look-up here shows that no refused add
    // left a component behind.
    EXPECT_FALSE(present(14));

    // Removal goes by id: a type name alone is refused, and an id without name or sizes is enough.
    EXPECT_EQ(NTVComponent::removeComponent(request({{"ComponentName", "Velum"}})), 0x80000000u);
    EXPECT_EQ(NTVComponent::removeComponent(request({{"ComponentId", "12"}}, false)), 0u);
    EXPECT_FALSE(present(12));
    EXPECT_TRUE(present(oak_test::kVelum));
}

// The preset container takes its info block from the "PresetInfo" database.
class NTVComponentCopyTest : public NTVComponentTest {
protected:
    // Made after the base fixture and released before it in TearDown, so the databases go in the
    // reverse order of their creation.
    void SetUp() override {
        NTVComponentTest::SetUp();
        m_info = std::make_unique<oak_test::PresetInfoDatabase>();
    }
    void TearDown() override {
        m_info.reset();
        NTVComponentTest::TearDown();
    }
    // A failed ASSERT leaves only this helper, so the test carries on after reporting the
    // parameter name.
    static void set(uint32 id, char const* name, uint32 x, HVariant const& v) {
        ASSERT_EQ(db().setVariant(db().getAddressId(PDB::UniqId(id), name), x, 0, v, 255), 0u) << name;
    }
    // A failed read is not reported: the value stays default-constructed, and the caller's
    // comparison has to reveal it.
    static HVariant get(uint32 id, char const* name, uint32 x) {
        HVariant v;
        (void)db().getVariant(v, db().getAddressId(PDB::UniqId(id), name), x, 0, nullptr, 0);
        return v;
    }

    std::unique_ptr<oak_test::PresetInfoDatabase> m_info;
};

TEST_F(NTVComponentCopyTest, BackupAndRestoreCarryEveryParameterOver) {
    using VDevice::NTVComponent;
    // Backup and restore share the copy held in this object, so both must be called on the same
    // instance; add and remove are static and need none.
    NTVComponent component;
    // The id text must name the same component as kVelum, since the values to be carried are
    // written through that constant.
    TMS::AbstractMessage const three = request({{"ComponentId", "3"}, {"ComponentName", "Velum"}}, false);
    TMS::AbstractMessage const twelve = request({{"ComponentId", "12"}, {"ComponentName", "Velum"}});
    // Nothing backed up yet.
    EXPECT_TRUE(HLIB_FAILED(component.restoreComponent(three)));

    set(oak_test::kVelum, "OBA/Label/Name", 4, HVariant(std::string("carried")));
    set(oak_test::kVelum, "OBA/Object/Fader/Level", 2, HVariant(-500));
    // Not recallable, so no scene carries it; the component copy does.
    set(oak_test::kVelum, "OBA/Object/RecallSafe/On", 5, HVariant(1u));
    ASSERT_EQ(component.backupComponent(three), 0u);
    EXPECT_TRUE(component.presetData().isCached());
    EXPECT_EQ(component.presetData().productName(), "KRVa");
    EXPECT_EQ(component.presetData().dataVersion(), 1u);

    struct {
        char const* what;
        TMS::AbstractMessage message;
    } const refused[] = {
        {"another type name", request({{"ComponentId", "3"}, {"ComponentName", "Velo"}}, false)},
        {"not in the database", request({{"ComponentId", "99"}, {"ComponentName", "Velum"}}, false)},
        {"id not a number", request({{"ComponentId", "3x"}, {"ComponentName", "Velum"}}, false)},
        {"empty name", request({{"ComponentId", "3"}, {"ComponentName", ""}}, false)},
        {"no name", request({{"ComponentId", "3"}}, false)},
        {"invalid message", TMS::AbstractMessage()},
    };
    // A refused backup keeps the copy made before.
    set(oak_test::kVelum, "OBA/Label/Name", 4, HVariant(std::string("later")));
    // The label now reads "later". Had a refused backup copied anyway, the restore below would
    // bring back "later" instead of "carried".
    for (auto const& r : refused) {
        EXPECT_EQ(component.backupComponent(r.message), 0x80000000u) << r.what;
    }

    ASSERT_EQ(NTVComponent::addComponent(twelve), 0u);
    // Shows that the new component does not start out with the carried name, so the match after
    // the restore can only come from the copy.
    EXPECT_NE(OAK::toStr(get(12, "OBA/Label/Name", 4)), "carried");
    EXPECT_EQ(component.restoreComponent(twelve), 0u);
    EXPECT_EQ(OAK::toStr(get(12, "OBA/Label/Name", 4)), "carried");
    EXPECT_EQ(get(12, "OBA/Object/Fader/Level", 2).toInt32(), -500);
    EXPECT_EQ(get(12, "OBA/Object/RecallSafe/On", 5).toUInt32(), 1u);

    // The copy stays for another restore; the name is not read.
    set(12, "OBA/Label/Name", 4, HVariant(std::string("edited")));
    EXPECT_EQ(component.restoreComponent(request({{"ComponentId", "12"}, {"ComponentName", ""}}, false)), 0u);
    EXPECT_EQ(OAK::toStr(get(12, "OBA/Label/Name", 4)), "carried");
    // Restore still wants a ComponentName entry: an empty one passes, as above, but a message
    // without it is refused.
    EXPECT_EQ(component.restoreComponent(request({{"ComponentId", "12"}}, false)), 0x80000000u);
    EXPECT_EQ(component.restoreComponent(request({{"ComponentId", "twelve"}, {"ComponentName", "Velum"}}, false)),
              0x80000000u);
    EXPECT_EQ(NTVComponent::removeComponent(twelve), 0u);
}

} // namespace
