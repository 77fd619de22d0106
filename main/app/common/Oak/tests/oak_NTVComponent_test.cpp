// Adding and removing the object component by message, and the refusals of incomplete messages.
#include "oak_NTVComponent.h"
#include "oak_VelumDatabase.h"

#include <gtest/gtest.h>

#include <initializer_list>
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

class NTVComponentTest : public oak_test::VelumDatabase {
protected:
    void SetUp() override {
        VelumDatabase::SetUp();
        ASSERT_EQ(PDB::createPDB(11, "ComponentFT", &m_ftLock, 0), 0u);
    }
    void TearDown() override {
        (void)PDB::destroyPDB(11);
        VelumDatabase::TearDown();
    }
    static bool present(uint32 id) { return db().getComponentIndex(PDB::UniqId(id)) != 0xFFFFFFFFu; }

    PDB::ReadWriteMutex m_ftLock;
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
