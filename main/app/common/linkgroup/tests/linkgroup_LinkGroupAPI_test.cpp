// Link groups: masters moving members in each mode, offsets, editing failures, the online client,
// recalls, duplication as the strategy sees it, and the binding changing under writers.
#include "linkgroup_LinkGroupAPI.h"

#include "info_BasaltProductInfo.h"
#include "oswrap.h"
#include "pdb_LinkGroupFixture.h"
#include "tms_SystemInfo.h"
#include "tms_TestThread.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using pdb_test::kLinkGroupUid;
using pdb_test::kMemberUid;

// Brings up the oswrap layer once before the first test and shuts it down after the last.
class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(oswrap_init(), 0u); }
    void TearDown() override { oswrap_exit(); }
};
// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the object, so nothing here deletes it; the variable exists only to make the
// call happen.
[[maybe_unused]] ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

// Adds to the shared fixture a ready "Gain" group and ways to look at a member's factor and to
// report a member change by hand.
class LinkGroups : public pdb_test::LinkGroupFixture {
protected:
    // An active "Gain" group 0 in relative mode over Gain[0] = -10 and Gain[1] = +5, master 0.
    void makeGainGroup(bool active = true) {
        setMemberGain(0, -10);
        setMemberGain(1, 5);
        // Members get their values before they are added, since addLinkParameter measures the
        // offset from the value it finds. With the master at 0 the offsets equal the values.
        makeGroup(0, "Gain", active, 1);
        ASSERT_EQ(0u, api().addLinkParameter(0, kMemberUid, "Gain", 0, 0));
        ASSERT_EQ(0u, api().addLinkParameter(0, kMemberUid, "Gain", 1, 0));
        ASSERT_EQ(-10, offset(0, 0));
        ASSERT_EQ(5, offset(0, 1));
    }
    // The factor comes back through the fourth argument; the value itself is not needed. It shows
    // which kind of write touched the member last.
    static uint8 memberFactor(unsigned x) {
        uint8 f = 0;
        (void)db().getSInt32(member("Gain"), x, 0, &f, 0, nullptr);
        return f;
    }
    // What the dirty scan would report for a member position.
    static uint32 changed(char const* address, unsigned x) {
        // Calls the API directly, so a test decides when a change is reported and needs no running
        // scan.
        return api().onFoundChangedParameter(db(), db().getComponentIndex(PDB::UniqId(kMemberUid)),
                                             db().getAddressIndex(PDB::UniqId(kMemberUid), address), x, 0);
    }
};

// Each case starts from empty groups and zeroed members, which the loop at the end restores, so
// the cases do not depend on each other's order.
TEST_F(LinkGroups, MastersMoveMembersByModeAndType) {
    struct Case {
        char const* name;
        std::function<void()> run;
    };
    Case const cases[] = {
        {"relative gain: members keep their offsets, written with factor 176",
         [&] {
             makeGainGroup();
             EXPECT_EQ(0u, setGroupSInt("Gain", 0, 3));
             // The offsets -10 and 5 are added to the master 3, giving -7 and 8.
             EXPECT_EQ(-7, memberGain(0));
             EXPECT_EQ(8, memberGain(1));
             EXPECT_EQ(176, memberFactor(0));
             EXPECT_EQ(176, memberFactor(1));
             // The minus-infinity code reaches both members unchanged, without their offsets.
             EXPECT_EQ(0u, setGroupSInt("Gain", 0, -13801));
             EXPECT_EQ(-13801, memberGain(0));
             EXPECT_EQ(-13801, memberGain(1));
         }},
        {"inactive gain: members stay, offsets follow the master",
         [&] {
             makeGainGroup(false);
             EXPECT_EQ(0u, setGroupSInt("Gain", 0, 3));
             EXPECT_EQ(-10, memberGain(0));
             EXPECT_EQ(5, memberGain(1));
             // The master rises by 3 while the members stay, so both offsets fall by 3: -10 to -13
             // and 5 to 2.
             EXPECT_EQ(-13, offset(0, 0));
             EXPECT_EQ(2, offset(0, 1));
         }},
        {"absolute gain: members take the master",
         [&] {
             makeGainGroup();
             // Writing "Mode" moves nothing by itself; the new mode counts from the next master
             // write.
             EXPECT_EQ(0u, setGroupMode(0, 0));
             EXPECT_EQ(0u, setGroupSInt("Gain", 0, 7));
             EXPECT_EQ(7, memberGain(0));
             EXPECT_EQ(7, memberGain(1));
         }},
        {"a master of another name than the type's also links by the type",
         [&] {
             makeGainGroup();
             EXPECT_EQ(0u, setGroupSInt("Level", 0, 4));
             // The group's type is "Gain" and its mode relative, so the 4 written to "Level" is
             // added to the offsets: -10 + 4 and 5 + 4.
             EXPECT_EQ(-6, memberGain(0));
             EXPECT_EQ(9, memberGain(1));
         }},
        {"mode 2 and an unknown type link nothing",
         [&] {
             makeGainGroup();
             // Mode 2 selects no link function for any type. The second half goes back to mode 1
             // so that only the unknown type can be what stops the link.
             EXPECT_EQ(0u, setGroupMode(0, 2));
             EXPECT_EQ(0u, setGroupSInt("Gain", 0, 3));
             EXPECT_EQ(0u, setGroupMode(0, 1));
             EXPECT_EQ(0u, setGroupText("Type", 0, "Pan"));
             EXPECT_EQ(0u, setGroupSInt("Gain", 0, 4));
             EXPECT_EQ(-10, memberGain(0));
             EXPECT_EQ(5, memberGain(1));
         }},
        {"\"On\" opposite toggles every member whatever is written",
         [&] {
             // Member 0 is off and member 1 on, so a link that copied the master would make them
             // equal, while toggling keeps them different.
             setMemberOn(1, true);
             makeGroup(1, "On", true, 1);
             ASSERT_EQ(0u, api().addLinkParameter(1, kMemberUid, "On", 0, 0));
             ASSERT_EQ(0u, api().addLinkParameter(1, kMemberUid, "On", 1, 0));
             EXPECT_EQ(0u, setGroupBool("On", 1, true));
             EXPECT_TRUE(memberOn(0));
             EXPECT_FALSE(memberOn(1));
             EXPECT_EQ(0u, setGroupBool("On", 1, false));
             EXPECT_FALSE(memberOn(0));
             EXPECT_TRUE(memberOn(1));
         }},
        {"a relative link keeps the member's offset true in its other groups",
         [&] {
             makeGainGroup();
             makeGroup(2, "Gain", true, 1);
             // Set while the group has no members, so it moves nothing; the member added next is
             // then measured against 100, giving -10 - 100 = -110.
             ASSERT_EQ(0u, setGroupSInt("Gain", 2, 100));
             ASSERT_EQ(0u, api().addLinkParameter(2, kMemberUid, "Gain", 0, 0));
             ASSERT_EQ(-110, offset(2, 0));
             EXPECT_EQ(0u, setGroupSInt("Gain", 0, 3));
             EXPECT_EQ(-7, memberGain(0));
             // Group 0 moved the member to -7, so its distance to group 2's master is now -7 -
             // 100. No change was reported by hand: the relative link did this itself.
             EXPECT_EQ(-107, offset(2, 0));
         }},
        {"inside a recall bracket the master changes alone",
         [&] {
             makeGainGroup();
             // Between the two recall calls the strategy returns before reaching the API, so the
             // master takes 3 and the members stay.
             ASSERT_EQ(0u, db()._BeginRecall());
             EXPECT_EQ(0u, setGroupSInt("Gain", 0, 3));
             ASSERT_EQ(0u, db()._EndRecall());
             EXPECT_EQ(3, db().getSInt32(group("Gain"), 0, 0, nullptr, 0, nullptr));
             EXPECT_EQ(-10, memberGain(0));
             EXPECT_EQ(5, memberGain(1));
         }},
        {"matchValue sets every member to the master",
         [&] {
             // The group is inactive, so the write of 2 leaves the members alone and only
             // matchValue can have moved them.
             makeGainGroup(false);
             ASSERT_EQ(0u, setGroupSInt("Gain", 0, 2));
             EXPECT_EQ(0u, api().matchValue(0));
             EXPECT_EQ(2, memberGain(0));
             EXPECT_EQ(2, memberGain(1));
             // Group 3 was never created, so there is no master to match.
             EXPECT_EQ(0x80000000u, api().matchValue(3));
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        // Deleting a group that is not in use also succeeds, so all four can be cleared without
        // knowing which ones a case made.
        for (unsigned g = 0; g < 4; ++g) {
            ASSERT_EQ(0u, api().deleteLinkGroup(g));
        }
        // The groups are gone by now, so these resets concern the members alone.
        for (unsigned x = 0; x < 8; ++x) {
            setMemberGain(x, 0);
            setMemberOn(x, false);
        }
    }
}

// The member Gain[0] sits in two groups with different types and masters, so one reported change
// has to correct two offsets, each against its own master.
TEST_F(LinkGroups, MemberChangesReoffsetEveryGroupHoldingThem) {
    makeGainGroup();
    makeGroup(1, "Level 0dB", true, 1);
    ASSERT_EQ(0u, setGroupSInt("Level", 1, 20));
    ASSERT_EQ(0u, api().addLinkParameter(1, kMemberUid, "Gain", 0, 0));
    // The type "Level 0dB" measures against "Level": -10 - 20 = -30.
    ASSERT_EQ(-30, offset(1, 0));

    setMemberGain(0, -4);
    EXPECT_EQ(0u, changed("Gain", 0));
    // The member is now -4, so the offsets are -4 - 0 in group 0 and -4 - 20 in group 1. The other
    // member of group 0 keeps its 5.
    EXPECT_EQ(-4, offset(0, 0));
    EXPECT_EQ(-24, offset(1, 0));
    EXPECT_EQ(5, offset(0, 1));

    // The relative link's own writes carry factor 176 and leave the offsets alone.
    setMemberGain(0, 50, 176);
    EXPECT_EQ(0u, changed("Gain", 0));
    EXPECT_EQ(-4, offset(0, 0));
    EXPECT_EQ(-24, offset(1, 0));

    // A new type recomputes the group's offsets against its new master (inactive: the write of
    // "Level" would otherwise move the members of this "Gain" group).
    ASSERT_EQ(0u, setGroupBool("Active", 0, false));
    ASSERT_EQ(0u, setGroupSInt("Level", 0, 10));
    ASSERT_EQ(0u, setGroupText("Type", 0, "Level +10dB"));
    uint32 const lg = db().getComponentIndex(PDB::UniqId(kLinkGroupUid));
    // The type change is reported as the link-group component's own change, with x = 0 as the
    // group.
    EXPECT_EQ(0u, api().onFoundChangedParameter(db(), lg, db().getAddressIndex(PDB::UniqId(kLinkGroupUid), "Type"), 0, 0));
    // The members stand at 50 and 5 and the new master "Level" at 10, hence 40 and -5. The 50
    // counts now even though its own report was skipped, because the recomputation does not look
    // at factors.
    EXPECT_EQ(40, offset(0, 0));
    EXPECT_EQ(-5, offset(0, 1));
}

// Covers the refusals of a bound API first and then those of an unbound one, with the list
// functions showing that the groups stay as they were.
TEST_F(LinkGroups, EditingFailuresChangeNothing) {
    makeGainGroup();
    EXPECT_EQ(0x80000000u, api().addLinkParameter(0, kMemberUid, "Gain", 1, 0)) << "duplicate member";
    // Two members are already there, so these six fill all eight slots.
    for (unsigned x = 2; x < 8; ++x) {
        ASSERT_EQ(0u, api().addLinkParameter(0, kMemberUid, "Gain", x, 0));
    }
    EXPECT_EQ(0x80000000u, api().addLinkParameter(0, kMemberUid, "On", 0, 0)) << "full group";
    EXPECT_EQ(8u, api().parameterIndexList(0).size());
    EXPECT_EQ(0u, api().removeLinkParameter(0, kMemberUid, "Gain", 3, 0));
    EXPECT_EQ(0x80000000u, api().removeLinkParameter(0, kMemberUid, "Gain", 3, 0)) << "missing member";
    // Removing the member in slot 3 leaves a gap; the later slots keep their numbers.
    EXPECT_EQ((std::vector<uint32>{0, 1, 2, 4, 5, 6, 7}), api().parameterIndexList(0));
    EXPECT_EQ(0x80000000u, api().addLinkParameter(1, kMemberUid, "Gain", 0, 0)) << "invalid group";
    EXPECT_EQ(0x80000000u, api().addLinkParameter(0, 0, "Gain", 0, 0)) << "component 0";
    EXPECT_EQ(0x80000000u, api().createLinkGroup(0)) << "group in use";
    EXPECT_EQ(0x80000000u, api().createLinkGroup(4)) << "beyond the groups";
    // Unlike creation, deleting beyond the table is a success, as there is nothing to remove.
    EXPECT_EQ(0u, api().deleteLinkGroup(4)) << "delete beyond the groups";
    EXPECT_EQ((std::vector<uint32>{0}), api().groupIndexList());

    // From here on the API is unbound. Even deleteLinkGroup fails now, since it tests the binding
    // before the range.
    ASSERT_EQ(0u, api().clear());
    EXPECT_FALSE(api().isValid());
    EXPECT_EQ(0x80000000u, api().createLinkGroup(1));
    EXPECT_EQ(0x80000000u, api().deleteLinkGroup(0));
    EXPECT_EQ(0x80000000u, api().duplicateLinkGroup(0, 1));
    EXPECT_EQ(0x80000000u, api().addLinkParameter(0, kMemberUid, "On", 0, 0));
    EXPECT_EQ(0x80000000u, api().removeLinkParameter(0, kMemberUid, "Gain", 0, 0));
    EXPECT_EQ(0x80000000u, api().matchValue(0));
    EXPECT_EQ(0x80000000u, changed("Gain", 0));
    EXPECT_TRUE(api().groupIndexList().empty());
    // Unbound, a master write links nothing.
    EXPECT_EQ(0u, setGroupSInt("Gain", 0, 3));
    // The write itself succeeds and changes the master; only the link to the members is gone.
    EXPECT_EQ(-10, memberGain(0));
}

// Gives the group a name and two members first, so that text, flags and slot fields all have
// something to lose.
TEST_F(LinkGroups, DeleteResetsEveryField) {
    makeGainGroup();
    ASSERT_EQ(0u, setGroupText("Name", 0, "Front"));
    ASSERT_EQ(0u, api().deleteLinkGroup(0));
    EXPECT_FALSE(db().getBool(group("Valid"), 0, 0, nullptr, 0, nullptr));
    EXPECT_FALSE(db().getBool(group("Active"), 0, 0, nullptr, 0, nullptr));
    HVariant name;
    ASSERT_EQ(0u, db().getVariant(name, group("Name"), 0, 0, nullptr, 0));
    EXPECT_EQ("", name.toStdString());
    // Reads the second slot, to show that the reset goes beyond the first. An id of 0 is what
    // marks a slot as free.
    EXPECT_EQ(0u, db().getUInt32(group("Parameter/ComponentId"), 0, 1, nullptr, 0, nullptr));
    EXPECT_EQ(0, offset(0, 0));
    EXPECT_TRUE(api().groupIndexList().empty());
}

// Records, on every link-group write, whether the written group reads valid at that moment.
class RecordingStrategy : public KRV::PDBParameterStrategyForLinkGroup {
public:
    struct Seen {
        std::string address;
        uint32 x;
        bool valid;
    };
    uint32 linkParameterProc(PDB::IParameterDB& db, uint32 c, uint32 a, uint32 x, uint32 y,
                             PDB::ParameterInfo const& info, HVariant const& newValue, HVariant const& oldValue,
                             uint8 factor) const override {
        // Recorded before the base class runs, so the entry shows the group as the link code would
        // find it.
        seen.push_back({info.name(), x,
                        db.getBool(db.getAddressId(PDB::UniqId(kLinkGroupUid), "Valid"), x, 0, nullptr, 0, nullptr)});
        return PDBParameterStrategyForLinkGroup::linkParameterProc(db, c, a, x, y, info, newValue, oldValue, factor);
    }
    // Mutable because the overridden function is const but has to record.
    mutable std::vector<Seen> seen;
};

// Puts the recorder in the place of the normal strategy; since it passes each call on, links work
// as in the other tests. The pointer refers to a member, so it is good as long as the fixture
// object lives.
class Duplication : public LinkGroups {
protected:
    PDB::ParameterStrategy const* strategy() const override { return &m_recorder; }
    RecordingStrategy m_recorder;
};

// Compares what the strategy saw during the copy with the rule that the destination may be valid
// only at the first and the last write.
TEST_F(Duplication, CopiesEveryFieldWhileTheDestinationReadsInvalid) {
    makeGainGroup();
    ASSERT_EQ(0u, setGroupText("Name", 0, "Pair"));
    ASSERT_EQ(0u, setGroupSInt("Gain", 0, 6));
    ASSERT_EQ(0u, setGroupSInt("Level", 0, -30));
    ASSERT_EQ(0u, setGroupBool("On", 0, true));
    // The writes made while preparing group 0 were recorded too and have to go, since the checks
    // below expect only writes to group 3.
    m_recorder.seen.clear();
    ASSERT_EQ(0u, api().duplicateLinkGroup(0, 3));

    std::vector<RecordingStrategy::Seen> const seen = m_recorder.seen;
    ASSERT_FALSE(seen.empty());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(3u, seen[i].x);
        // The first write sets "Valid" and the last one copies it from the source. All between,
        // including the write that takes "Valid" back, must see the group invalid, or a copied
        // master could start a link.
        if (i == 0 || i + 1 == seen.size()) {
            EXPECT_EQ("Valid", seen[i].address);
            EXPECT_TRUE(seen[i].valid) << i;
        } else {
            EXPECT_FALSE(seen[i].valid) << seen[i].address;
        }
    }
    for (char const* a : {"Valid", "Name", "Type", "Active", "Mode", "Level", "Gain", "On"}) {
        HVariant from, to;
        ASSERT_EQ(0u, db().getVariant(from, group(a), 0, 0, nullptr, 0));
        ASSERT_EQ(0u, db().getVariant(to, group(a), 3, 0, nullptr, 0));
        // Comparing as text lets one loop check flags, numbers and names.
        EXPECT_EQ(from.toStdString(), to.toStdString()) << a;
    }
    // All eight slots are compared, the six unused ones too, because the copy does not skip them.
    for (unsigned s = 0; s < 8; ++s) {
        for (char const* a :
             {"Parameter/ComponentId", "Parameter/Address", "Parameter/X", "Parameter/Y", "Parameter/LevelOffset"}) {
            HVariant from, to;
            ASSERT_EQ(0u, db().getVariant(from, group(a), 0, s, nullptr, 0));
            ASSERT_EQ(0u, db().getVariant(to, group(a), 3, s, nullptr, 0));
            EXPECT_EQ(from.toStdString(), to.toStdString()) << a << " " << s;
        }
    }
    // The destination is in use as a result of the copy above, which makes the same call fail the
    // second time.
    EXPECT_EQ(0x80000000u, api().duplicateLinkGroup(0, 3)) << "destination in use";
    EXPECT_EQ(0x80000000u, api().duplicateLinkGroup(1, 2)) << "source not valid";
    EXPECT_EQ(0x80000000u, api().duplicateLinkGroup(0, 4)) << "destination beyond the groups";
}

// An editor bound while "Sync" reports EditorState 10 leaves the linking to the unit.
class OnlineClient : public LinkGroups {
protected:
    void SetUp() override {
        // The repository has to exist before the thread is initialised, and "Sync" has to be up
        // before a test asks for its state by name. TearDown undoes these steps in the opposite
        // order.
        ASSERT_EQ(TMS::createThreadRepository(), 0u);
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/linkgroup_info.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        ASSERT_EQ(m_sync.initialize("Sync", 0, 0, 0x4000, 0x10000, 50, 10, TMS::AbstractMessage::getNullDataMap()),
                  0u);
        ASSERT_EQ(m_sync.waitStatus(TMS::STOP), 0u);
        LinkGroups::SetUp();
    }
    void TearDown() override {
        LinkGroups::TearDown();
        (void)m_sync.release();
        // Runs before the directory is removed, because it writes its file there. The product info
        // is a singleton that outlives the test, so the editor setting must not stay in it.
        setApplication("");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        (void)TMS::destroyThreadRepository();
    }
    void setApplication(std::string const& type) {
        {
            std::ofstream f(m_dir + "/SystemSetting.ini", std::ios::trunc);
            f << "[ProductInfo]\nApplicationType=" << type << "\n";
        }
        BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
        // Used several times on the same singleton; when initialize reports a failure, load has to
        // read the new file instead.
        if (info.initialize(m_dir.c_str()) != 0u) {
            ASSERT_EQ(info.load(m_dir.c_str()), 0u);
        }
    }
    void setEditorState(uint32 state) {
        // Declared before info and therefore destroyed after it.
        TMS::TMSMutex mutex("TestInfo");
        TMS::SystemInfo info;
        ASSERT_EQ(info.initialize(mutex), 0u);
        ASSERT_EQ(info.addParams(BASALT::gSysInfoNodeTable, 23), 0u);
        ASSERT_EQ(info.setParam("EditorState", 0, HVariant(state)), 0u);
        ASSERT_EQ(m_sync.setSystemInfo(info), 0u);
    }

    std::string m_dir;
    // Stands in for the thread that isOnlineClient looks up under the name "Sync".
    tms_test::TestThread m_sync{20};
};

TEST_F(OnlineClient, MasterWritesMoveNothingOnlyWhenOnline) {
    // Has to come before the binding, which is when the application type is read.
    setApplication("EDITOR");
    ASSERT_EQ(0u, api().onLinkGroupComponentAdded());
    makeGainGroup();
    setEditorState(10);
    EXPECT_TRUE(api().isOnlineClient());
    EXPECT_EQ(0u, setGroupSInt("Gain", 0, 3));
    EXPECT_EQ(-10, memberGain(0));
    EXPECT_EQ(5, memberGain(1));
    // An online client answers a reported change with 0, not with a failure, and leaves the
    // offsets to the other side.
    EXPECT_EQ(0u, changed("Gain", 0));

    setEditorState(2);
    EXPECT_FALSE(api().isOnlineClient());
    EXPECT_EQ(0u, setGroupSInt("Gain", 0, 4));
    // The write of 3 made online left the offset at -10, so the master 4 now gives -10 + 4 = -6.
    EXPECT_EQ(-6, memberGain(0));

    // The application type counts at binding time only.
    setApplication("");
    setEditorState(10);
    // The editor flag from the last binding still holds, although the product info has changed;
    // the binding below replaces it.
    EXPECT_TRUE(api().isOnlineClient());
    ASSERT_EQ(0u, api().onLinkGroupComponentAdded());
    EXPECT_FALSE(api().isOnlineClient());
}

// Writers of the master while another thread binds and clears: the binding never changes under a
// writer that is reading it.
TEST_F(LinkGroups, BindingChangesWhileMastersAreWritten) {
    makeGainGroup();
    std::atomic<bool> stop{false};
    auto writer = [&](int32 base) {
        // The two writers use separate ranges, 0 to 49 and 100 to 149. Their results are ignored
        // because a write may fall into a moment without binding, when it links nothing, so the
        // members' final values are not predictable.
        for (int32 i = 0; !stop.load(); i = (i + 1) % 50) {
            (void)setGroupSInt("Gain", 0, base + i);
        }
    };
    std::thread a(writer, 0);
    std::thread b(writer, 100);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(0u, api().clear());
        ASSERT_EQ(0u, api().onLinkGroupComponentAdded());
    }
    stop = true;
    a.join();
    b.join();
    // Each round ends with a binding, so the API must be bound when the loop is done.
    EXPECT_TRUE(api().isValid());
}

}  // namespace
