// Adding and removing the object component by message, and the refusals of incomplete messages.
#include "kestrel_AudioComponentCollection.h"
#include "logic_LogicComponentCollection.h"
#include "oak_NTVComponent.h"
#include "oak_VelumDatabase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

namespace {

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

class NoticeIgnored : public KESTREL::IAudioComponentCallback {
public:
    uint32 rawCallbackChangeAudioComponentConfig() override { return 0; }
};

// The component collection over an empty component folder (the type is registered by the
// database fixture), used by this thread.
class NTVComponentTest : public oak_test::VelumDatabase {
protected:
    void SetUp() override {
        VelumDatabase::SetUp();
        ASSERT_EQ(PDB::createPDB(11, "ComponentFT", &m_ftLock, 0), 0u);
        char folder[] = "/tmp/ntv_components_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        (void)LogicCtrl::LogicComponentCollection::singleton().initialize();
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
    static bool present(uint32 id) { return db().getComponentIndex(PDB::UniqId(id)) != 0xFFFFFFFFu; }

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
    EXPECT_EQ(NTVComponent::addComponent(v2), 0x80000000u);
    EXPECT_FALSE(present(13));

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
    EXPECT_FALSE(present(14));

    EXPECT_EQ(NTVComponent::removeComponent(request({{"ComponentName", "Velum"}})), 0x80000000u);
    EXPECT_EQ(NTVComponent::removeComponent(request({{"ComponentId", "12"}}, false)), 0u);
    EXPECT_FALSE(present(12));
    EXPECT_TRUE(present(oak_test::kVelum));

    // Backup and restore need the in-memory preset, which is not there yet.
    NTVComponent component;
    EXPECT_EQ(component.backupComponent(request({{"ComponentId", "3"}, {"ComponentName", "Velum"}})),
              0x80000000u);
    EXPECT_EQ(component.restoreComponent(request({{"ComponentId", "3"}, {"ComponentName", "Velum"}})),
              0x80000000u);
}

} // namespace
