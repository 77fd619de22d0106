/*
 * Tests the links between parameters of the object component against a real parameter database. A
 * write marked as linked goes through the link set registered for the component, whose handlers
 * may refuse it, change it, copy it to a paired object or recompute derived parameters. A refresh
 * runs the update handlers instead and rebuilds the derived values from what is stored. The tests
 * therefore use two kinds of write: linked ones to drive the handlers, and plain ones to set up
 * state that no handler has reacted to. Results are read back from the database, so both the
 * return code and the stored values are checked.
 */
#include "oak_PDBLinkXw.h"

#include "hlib_TestHooks.h"
#include "oak_OakPDB.h"
#include "oak_OakValueHelpers.h"
#include "oak_OakXwSceneRecallSafe.h"
#include "oak_PDBLinkCoordinateTransformation.h"
#include "oak_PDBLinkPair.h"
#include "oak_PDBLinkRecallSafeAll.h"
#include "oak_PDBLinkSimple.h"
#include "oak_PDBLinkSolo.h"
#include "oak_VelumDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace oak_test;
using OAK::CATEGORY_OF_LinkPrm;
namespace X = OAK::XwCategory;

// The code a handler gives when it refuses a write. It differs from 0x80000001, which the pair
// tests expect when the database's own range check rejects a position, so the two kinds of refusal
// can be told apart.
constexpr uint32 kFail = 0x80000000u;
using Values = std::vector<HVariant>;

// Logical positions are written as floats, with 0.5 at the centre of the space and 1.0 at its
// upper edge. Physical positions are written as integers in hundredths of a metre, so the edge of
// the default square, 20 m from its centre, is 2000.
Values floats(float x, float y, float z) { return {HVariant(x), HVariant(y), HVariant(z)}; }
Values ints(int x, int y, int z) { return {HVariant(x), HVariant(y), HVariant(z)}; }

// The real object component with the object link table bound, registered and refreshed as the
// start-up leaves it: every space the component's default 40 m square, every object in zone 1.
class XwLinks : public VelumDatabase {
protected:
    void SetUp() override {
        VelumDatabase::SetUp();
        // The interface list is replaced before the first refresh, because that refresh already
        // runs the network handlers. The tests then depend on these two entries and not on the
        // machine they run on.
        OAK::setNicListSource([] {
            return std::vector<OAK::NicAddress>{{"eth0", "192.168.5.7"}, {"eth1", "10.0.0.2"}};
        });
        m_set = std::make_unique<OAK::PDBLinkXw>();
        ASSERT_EQ(0u, m_set->initialize(kVelum));
        // The registry holds a plain pointer and m_set keeps the ownership. From here on, linked
        // writes to the component reach the handlers of this set.
        m_registry[kVelum] = m_set.get();
        (void)OAK::pdb_lock();
        (void)m_set->update(OAK::Refresh, false);
        (void)OAK::pdb_unlock();
    }
    void TearDown() override {
        // The registry is emptied before the set is destroyed, so that it never holds a pointer to
        // a deleted set.
        m_registry.clear();
        m_set.reset();
        OAK::setNicListSource(nullptr);
        VelumDatabase::TearDown();
    }

    OAK::LinkPrmMap const& links() const { return m_set->links; }

    // Linked writes, as a unit or a direct caller makes them: no pair flag.
    static uint32 set(char const* name, uint32 x, HVariant const& v, uint32 y = 0) {
        // The value goes alone, without a trailing flag, so the handlers must take it as the value
        // to store even when it is 0 or 1.
        return OAK::pdb_setParam(kVelum, name, x, y, v, 1);
    }
    static uint32 setXYZ(char const* name, uint32 ch, Values const& v) {
        // The count passed is the number of values, 3 for a position. A flagged position has 4,
        // and that difference in count is what separates the two forms.
        return OAK::pdb_setParams(kVelum, name, "xyz", static_cast<uint32>(v.size()), ch, 0, v, 1);
    }
    // The memory service's form: the values and the pair flag.
    static uint32 setFlagged(char const* name, char const* postFix, uint32 ch, Values v, uint32 flag) {
        // The flag is appended as the last value and counted with the others: a single parameter
        // arrives as 2 values and a position as 4. The list is taken by value, so the caller's
        // list stays as it was.
        v.push_back(HVariant(flag));
        return OAK::pdb_setParams(kVelum, name, postFix, static_cast<uint32>(v.size()), ch, 0, v, 1);
    }
    // Plain writes, no link.
    static void put(char const* address, uint32 x, HVariant const& v, uint32 y = 0) {
        // A failed ASSERT returns from this helper only; the calling test goes on. Derived
        // parameters stay stale after a plain write until a linked write or a refresh recomputes
        // them, and several tests rely on that.
        ASSERT_FALSE(HLIB_FAILED(db().setVariant(db().getAddressId(PDB::UniqId(kVelum), address), x, y, v, 1)))
            << address;
    }
    int32 num(char const* address, uint32 x, uint32 y = 0) const { return stored(address, x, y).toInt32(); }
    std::string text(char const* address, uint32 x = 0) const { return stored(address, x).toStdString(); }
    std::vector<int> physical(uint32 ch) const {
        return {num("OBA/Object/PhysicalPosition@xyz@x", ch), num("OBA/Object/PhysicalPosition@xyz@y", ch),
                num("OBA/Object/PhysicalPosition@xyz@z", ch)};
    }
    std::vector<float> logical(char const* name, uint32 ch) const {
        std::vector<float> out;
        for (char const* axis : {"@xyz@x", "@xyz@y", "@xyz@z"}) {
            out.push_back(stored((std::string(name) + axis).c_str(), ch).toFloat());
        }
        return out;
    }
    void expectLogical(char const* name, uint32 ch, float x, float y, float z) const {
        // The values have passed through single-precision arithmetic, hence the tolerance instead
        // of an exact comparison.
        std::vector<float> const v = logical(name, ch);
        EXPECT_NEAR(v[0], x, 1e-4) << name << " " << ch;
        EXPECT_NEAR(v[1], y, 1e-4) << name << " " << ch;
        EXPECT_NEAR(v[2], z, 1e-4) << name << " " << ch;
    }
    // Reads positions 0 to n - 1 at y 0, so that a whole row of channels can be compared at once
    // and a wrong value in an unrelated channel is noticed too.
    std::vector<int> column(char const* address, uint32 n) const {
        std::vector<int> out;
        for (uint32 x = 0; x < n; ++x) {
            out.push_back(num(address, x));
        }
        return out;
    }

    std::unique_ptr<OAK::PDBLinkXw> m_set;
};

// ---- the table

enum Kind { None, Static, Solo, Pair, Summary, Space, Zone, SpeakerZone, Pattern, FadeIn, Nic };

// One expected entry of the link table. Of the link kind, the test compares only None against the
// rest, that is, whether a link handler is present; the other kinds tell the reader which handler
// is meant. The same name may appear under several numbers, since each number is a separate entry.
struct TableRow {
    uint32 number;
    char const* name;
    Kind link;
    bool update;
};

// Typed from the table of the object component's links.
TableRow const kExpected[] = {
    {0, "OBA/Object/PhysicalPosition@xyz@x", Static, false},
    {1, "OBA/Object/LogicalPosition@xyz@x", Static, false},
    {2, "OBA/MainFader/On", Solo, false},
    {3, "OBA/Solo/On", Solo, false},
    {4, "SpeakerOut/Solo/On", Solo, false},
    {5, "SubwooferOut/Solo/On", Solo, false},
    {6, "OBA/Object/Zone", Solo, false},
    {7, "3DRev/Zone", Solo, false},
    {8, "OBA/Object/DistanceAttenuation", Solo, false},
    {9, "OBA/Object/Precision", Solo, false},
    {10, "OBA/Object/Pair", Pair, true},
    {11, "OBA/Solo/On", Pair, false},
    {12, "OBA/Object/Fader/Level", Pair, false},
    {13, "OBA/Object/Fader/On", Pair, false},
    {14, "OBA/Object/Visible", Pair, false},
    {15, "OBA/Object/AuxSend/On", Pair, false},
    {16, "OBA/Object/AuxSend/Level", Pair, false},
    {17, "OBA/Object/RevSend/On", Pair, false},
    {18, "OBA/Object/RevSend/Level", Pair, false},
    {19, "OBA/Object/XYmode", Pair, false},
    {20, "OBA/Object/Zone", Pair, false},
    {21, "OBA/Object/PhysicalPosition@xyz@x", Pair, false},
    {22, "OBA/Object/LogicalPosition@xyz@x", Pair, false},
    {23, "OBA/Object/LogicalPosition_Internal@xyz@x", None, false},
    {24, "OBA/Object/SizeH", Pair, false},
    {25, "OBA/Object/SizeV", Pair, false},
    {26, "OBA/Object/SubSend/Level", Pair, false},
    {27, "OBA/Object/SubSend/On", Pair, false},
    {28, "OBA/Object/RecallSafe/Fader/Level", Pair, false},
    {29, "OBA/Object/RecallSafe/Fader/On", Pair, false},
    {30, "OBA/Object/RecallSafe/Visible", Pair, false},
    {31, "OBA/Object/RecallSafe/Zone", Pair, false},
    {32, "OBA/Object/RecallSafe/XYmode", Pair, false},
    {33, "OBA/Object/RecallSafe/SubSend", Pair, false},
    {34, "OBA/Object/RecallSafe/On", Pair, false},
    {35, "OBA/Object/RecallSafe/Size", Pair, false},
    {36, "OBA/Object/RecallSafe/AuxSend", Pair, false},
    {37, "OBA/Object/RecallSafe/RevSend", Pair, false},
    {38, "OBA/Object/RecallSafe/Position", Pair, false},
    {39, "OBA/Object/RecallSafe/Type", Pair, false},
    {40, "OBA/Label/Type", Pair, false},
    {41, "OBA/Object/RecallSafe/All", Summary, false},
    {42, "OBA/Object/RecallSafe/Name", Summary, false},
    {43, "OBA/Object/RecallSafe/Type", Summary, false},
    {44, "OBA/Object/RecallSafe/Fader/Level", Summary, false},
    {45, "OBA/Object/RecallSafe/Fader/On", Summary, false},
    {46, "OBA/Object/RecallSafe/Visible", Summary, false},
    {47, "OBA/Object/RecallSafe/Zone", Summary, false},
    {48, "OBA/Object/RecallSafe/XYmode", Summary, false},
    {49, "OBA/Object/RecallSafe/SubSend", Summary, false},
    {50, "OBA/Object/RecallSafe/Size", Summary, false},
    {51, "OBA/Object/RecallSafe/AuxSend", Summary, false},
    {52, "OBA/Object/RecallSafe/RevSend", Summary, false},
    {53, "OBA/Object/RecallSafe/Position", Summary, false},
    {54, "OBA/Solo/On", Solo, true},
    {55, "OBA/Solo/On_Internal", None, false},
    {56, "SpeakerOut/Solo/On", Solo, true},
    {57, "SpeakerOut/Solo/On_Internal", None, false},
    {58, "SubwooferOut/Solo/On", Solo, true},
    {59, "SubwooferOut/Solo/On_Internal", None, false},
    {60, "Show/On", Solo, false},
    {61, "OBA/Space/Position@xy@x", Space, true},
    {62, "OBA/Space/Center@xy@x", Space, false},
    {63, "OBA/Space/Height@LMH@L", Space, false},
    {64, "OBA/Object/Zone", Zone, false},
    {65, "OBA/Speaker/Zone", SpeakerZone, true},
    {66, "OBA/Speaker/Zone/Layer1", None, false},
    {67, "OBA/Speaker/Zone/Layer2", None, false},
    {68, "3DRev/Pattern", Pattern, true},
    {69, "3DRev/FIR16x4/IRNo", None, false},
    {70, "3DRev/SREV/IRNo", None, false},
    {71, "3DRev/Pattern", FadeIn, false},
    {72, "3DRev/FadeInTimeAuto", FadeIn, false},
    {73, "3DRev/RoomSize", FadeIn, false},
    {74, "3DRev/FadeInTime", FadeIn, false},
    {75, "Network/NIC/Name", Nic, true},
    {76, "Network/NIC/Address", Nic, true},
};

TEST_F(XwLinks, TheTableAsBound) {
    // The size check and the lookup of each number from 0 to 76 together prove that the table has
    // exactly these entries. A new entry needs a row here and a new count.
    ASSERT_EQ(77u, links().size());
    std::set<uint32> targetOnly;
    std::set<uint32> partial;
    for (TableRow const& row : kExpected) {
        auto const it = links().find(CATEGORY_OF_LinkPrm(row.number));
        ASSERT_NE(it, links().end()) << row.number;
        OAK::T_LINK_PRM const& e = it->second;
        EXPECT_STREQ(row.name, e.name) << row.number;
        EXPECT_EQ(row.link != None, static_cast<bool>(e.linkHandler)) << row.number;
        EXPECT_EQ(row.update, static_cast<bool>(e.updateHandler)) << row.number;
        // Bound: every name is a row of the component's descriptor.
        EXPECT_EQ(0u, OAK::pdb_addressCheck(e.address)) << row.number;
        // The bound address must lead back to the name it was made from, which catches an entry
        // bound to another row.
        EXPECT_EQ(std::string(row.name), e.address.address()) << row.number;
        if (e.targetOnly != 0) {
            targetOnly.insert(row.number);
        }
        if (e.partialUpdate) {
            partial.insert(row.number);
        }
        std::vector<uint32> related(e.relatedCategories.begin(), e.relatedCategories.end());
        // Only the three solo entries that also have an update handler name a related entry: the
        // internal switch numbered directly after them, such as 55 for 54.
        std::vector<uint32> const expected =
            row.number == 54 ? std::vector<uint32>{55}
            : row.number == 56 ? std::vector<uint32>{57}
            : row.number == 58 ? std::vector<uint32>{59}
                               : std::vector<uint32>{};
        EXPECT_EQ(expected, related) << row.number;
    }
    // The target-only entries are the same eight that have no link handler: they are written by
    // other entries' handlers and start nothing themselves.
    EXPECT_EQ((std::set<uint32>{23, 55, 57, 59, 66, 67, 69, 70}), targetOnly);
    EXPECT_EQ((std::set<uint32>{61, 62, 63, 64}), partial);
    // Initializing a set that is already bound must succeed again. Other tests depend on this when
    // they exchange the table and initialize a second time.
    EXPECT_EQ(0u, m_set->initialize(kVelum));
}

// The handlers of one parameter run in ascending number: wrapped, they log their numbers.
TEST_F(XwLinks, SharedNamesRunInAscendingOrder) {
    std::vector<uint32> order;
    // A copy is changed and handed back through setLinks, since links() gives read access only.
    // The set is then initialized again, so that the wrapped handlers work on bound entries.
    OAK::LinkPrmMap map = links();
    for (auto& entry : map) {
        if (!entry.second.linkHandler) {
            continue;
        }
        OAK::LinkHandler inner = entry.second.linkHandler;
        uint32 const number = entry.first;
        // The inner handler and its number are captured by value, because the loop variables end
        // with each pass. The log is captured by reference, so it must outlive every write made
        // through this set.
        entry.second.linkHandler = [inner, number, &order](auto const& l, auto const& e, PDB::AddressId const& w,
                                                             uint32 x, uint32 y, Values const& v, uint8 f) {
            order.push_back(number);
            return inner(l, e, w, x, y, v, f);
        };
    }
    ASSERT_EQ(0u, m_set->setLinks(map));
    ASSERT_EQ(0u, m_set->initialize(kVelum));
    struct Case {
        char const* name;
        uint32 x;
        HVariant value;
        std::vector<uint32> order;
    } const cases[] = {
        {"OBA/Solo/On", 4, HVariant(1u), {3, 11, 54}},
        {"OBA/Object/Zone", 4, HVariant(2u), {6, 20, 64}},
        {"3DRev/Pattern", 0, HVariant(std::string("Cathedral")), {68, 71}},
        {"OBA/Label/Color", 4, HVariant(3u), {}},
        {"OBA/Solo/On_Internal", 4, HVariant(0u), {}},
    };
    for (Case const& c : cases) {
        order.clear();
        EXPECT_EQ(0u, set(c.name, c.x, c.value)) << c.name;
        EXPECT_EQ(c.order, order) << c.name;
    }
    // A later element of a vector names no entry; the first element runs 0 and 21.
    order.clear();
    EXPECT_EQ(0u, set("OBA/Object/PhysicalPosition@xyz@y", 4, HVariant(100)));
    EXPECT_TRUE(order.empty());
    // A vector write is looked up under the name of its first element, so one entry covers x, y
    // and z. Entry 0 checks for static objects before entry 21 deals with the pair.
    EXPECT_EQ(0u, setXYZ("OBA/Object/PhysicalPosition", 4, ints(100, 200, 0)));
    EXPECT_EQ((std::vector<uint32>{0, 21}), order);
}

// Every update handler of a full pass, in order; the partial pass runs only the space entry.
TEST_F(XwLinks, UpdatePasses) {
    std::vector<uint32> order;
    OAK::LinkPrmMap map = links();
    for (auto& entry : map) {
        // Entries without an update handler are left alone. Wrapping an empty handler would make
        // it look present, and the pass would then call it.
        if (!entry.second.updateHandler) {
            continue;
        }
        OAK::UpdateHandler inner = entry.second.updateHandler;
        uint32 const number = entry.first;
        entry.second.updateHandler = [inner, number, &order](auto const& l, auto const& e, PDB::AddressId const& a,
                                                               OAK::CATEGORY_OF_LinkUpdateFactor f) {
            order.push_back(number);
            return inner(l, e, a, f);
        };
    }
    ASSERT_EQ(0u, m_set->setLinks(map));
    ASSERT_EQ(0u, m_set->initialize(kVelum));
    EXPECT_EQ(1u, m_set->update(OAK::Refresh, false));
    EXPECT_EQ((std::vector<uint32>{10, 54, 56, 58, 61, 65, 68, 75, 76}), order);
    order.clear();
    (void)m_set->update(OAK::Refresh, true);
    // Entries 61 to 64 are marked for the partial pass, but of these only 61 has an update
    // handler, so the log holds one number.
    EXPECT_EQ((std::vector<uint32>{61}), order);

    // A scene recall recomputes only the impulse-response numbers.
    put("OBA/Solo/On", 2, HVariant(1u));
    // These are plain writes, so each source now disagrees with its derived values. That makes it
    // visible below which of them a pass has recomputed.
    put("OBA/Speaker/Zone", 1, HVariant(1u), 3);
    put("3DRev/Pattern", 0, HVariant(std::string("Cathedral")));
    put("Network/NIC/Name", 0, HVariant(std::string("eth1")));
    put("OBA/Object/PhysicalPosition@xyz@x", 7, HVariant(500));
    std::vector<float> const before = logical("OBA/Object/LogicalPosition_Internal", 7);
    std::string const address = text("Network/NIC/Address");
    EXPECT_EQ(0u, m_set->update(OAK::SceneRecalled, false));
    // Object 3 still counts as audible although object 2 is soloed, because the recall left the
    // internal switches alone.
    EXPECT_EQ(1, num("OBA/Solo/On_Internal", 3));
    EXPECT_EQ(0, num("OBA/Speaker/Zone/Layer1", 1));
    EXPECT_EQ(226, num("3DRev/SREV/IRNo", 0));
    EXPECT_EQ(162, num("3DRev/FIR16x4/IRNo", 6));
    EXPECT_EQ(address, text("Network/NIC/Address"));
    EXPECT_EQ(before, logical("OBA/Object/LogicalPosition_Internal", 7));
    // A refresh recomputes them all.
    EXPECT_EQ(1u, m_set->update(OAK::Refresh, false));
    EXPECT_EQ(0, num("OBA/Solo/On_Internal", 3));
    EXPECT_EQ(1, num("OBA/Solo/On_Internal", 2));
    // Zone index 3 sets bit 3 of the first layer word, and 1 shifted left by 3 is 8.
    EXPECT_EQ(8, num("OBA/Speaker/Zone/Layer1", 1));
    EXPECT_EQ("10.0.0.2", text("Network/NIC/Address"));
    // The x value is 500, a quarter of the way from the centre to the edge at 2000: 0.5 + 0.5 *
    // 500 / 2000 = 0.625. An untouched y of 0 lies at the centre and gives 0.5.
    expectLogical("OBA/Object/LogicalPosition_Internal", 7, 0.625f, 0.5f, 0.0f);
}

// ---- solo and show mode

TEST_F(XwLinks, SoloFollowsTheSwitches) {
    // With nothing soloed the internal switches are all 1, not 0. Once one object is soloed, the
    // internal row equals the row of solo switches, and clearing the last solo brings the ones
    // back.
    EXPECT_EQ(std::vector<int>(128, 1), column("OBA/Solo/On_Internal", 128));
    EXPECT_EQ(0u, set("OBA/Solo/On", 3, HVariant(1u)));
    std::vector<int> only3(128, 0);
    only3[3] = 1;
    EXPECT_EQ(only3, column("OBA/Solo/On_Internal", 128));
    EXPECT_EQ(0u, set("OBA/Solo/On", 3, HVariant(0u)));
    EXPECT_EQ(std::vector<int>(128, 1), column("OBA/Solo/On_Internal", 128));

    // Show mode while a speaker output is soloed: every group cleared, then show mode stored.
    EXPECT_EQ(0u, set("SpeakerOut/Solo/On", 5, HVariant(1u)));
    // Output 4 is silenced because output 5 is soloed. This makes sure that there is a solo for
    // show mode to clear in the next step.
    EXPECT_EQ(0, num("SpeakerOut/Solo/On_Internal", 4));
    EXPECT_EQ(0u, set("Show/On", 0, HVariant(1u)));
    EXPECT_EQ(1, num("Show/On", 0));
    EXPECT_EQ(0, num("SpeakerOut/Solo/On", 5));
    // The internal switches must be recomputed as well when show mode clears the solos; otherwise
    // the outputs silenced by the old solo would stay at 0.
    EXPECT_EQ(std::vector<int>(64, 1), column("SpeakerOut/Solo/On_Internal", 64));

    // Locked in show mode: refused, value unchanged.
    struct Locked {
        char const* name;
        HVariant value;
    } const locked[] = {
        {"OBA/MainFader/On", HVariant(0u)},        {"OBA/Solo/On", HVariant(1u)},
        {"SpeakerOut/Solo/On", HVariant(1u)},      {"SubwooferOut/Solo/On", HVariant(1u)},
        {"OBA/Object/Zone", HVariant(3u)},         {"3DRev/Zone", HVariant(3u)},
        {"OBA/Object/DistanceAttenuation", HVariant(1u)}, {"OBA/Object/Precision", HVariant(1u)},
    };
    for (Locked const& l : locked) {
        // The old value is read first, so the test does not depend on the default of each
        // parameter.
        int32 const before = num(l.name, 0);
        EXPECT_EQ(kFail, set(l.name, 0, l.value)) << l.name;
        EXPECT_EQ(before, num(l.name, 0)) << l.name;
    }
    // Show mode off with nothing soloed: only the switch changes.
    EXPECT_EQ(0u, set("Show/On", 0, HVariant(0u)));
    EXPECT_EQ(0, num("Show/On", 0));
    EXPECT_EQ(0u, set("OBA/Object/Zone", 0, HVariant(2u)));
    EXPECT_EQ(2, num("OBA/Object/Zone", 0));
}

TEST_F(XwLinks, SoloFunctions) {
    EXPECT_TRUE(OAK::isSoloParameter(X::ObjectSolo));
    EXPECT_TRUE(OAK::isSoloParameter(X::SubwooferSolo));
    EXPECT_FALSE(OAK::isSoloParameter(X::ObjectSoloInternal));
    // Category 3 carries the same name, OBA/Solo/On, as the entry accepted above. The decision is
    // thus made by category and not by name.
    EXPECT_FALSE(OAK::isSoloParameter(CATEGORY_OF_LinkPrm(3)));
    EXPECT_FALSE(OAK::isAnySolo(links()));
    put("SubwooferOut/Solo/On", 1, HVariant(1u));
    EXPECT_TRUE(OAK::isAnySolo(links()));
    // isAnySolo looks across the groups, while isAnySoloInternal answers for the group it is
    // given: a soloed subwoofer output leaves the objects' answer false.
    EXPECT_TRUE(OAK::isAnySoloInternal(links(), X::SubwooferSolo));
    EXPECT_FALSE(OAK::isAnySoloInternal(links(), X::ObjectSolo));
    put("OBA/Solo/On", 9, HVariant(1u));
    put("OBA/Solo/On", 2, HVariant(1u));
    // The list starts with a value that does not belong in it, to show that the function replaces
    // the contents and does not append. Channels 9 and 2 are switched on in that order and come
    // back ascending.
    std::vector<uint32> channels{77};
    PDB::AddressId const solo = links().at(X::ObjectSolo).address;
    EXPECT_EQ(0u, OAK::makeChListWhenValueIsNot0(solo, 0, channels, false));
    EXPECT_EQ((std::vector<uint32>{2, 9}), channels);
    EXPECT_EQ(1u, OAK::makeChListWhenValueIsNot0(solo, 0, channels, true));
    EXPECT_TRUE(channels.empty());
    // No partner entry, or an empty value list.
    OAK::LinkPrmMap none;
    EXPECT_EQ(1u, OAK::linkPrmSolo(none, X::ObjectSoloInternal, solo));
    OAK::PDBLinkSolo handler;
    EXPECT_EQ(kFail, handler.linkPrm(links(), *links().find(X::ObjectSolo), solo, 0, 0, {}, 1));
}

// ---- recall-safe summary

TEST_F(XwLinks, RecallSafeSummary) {
    auto summary = [&](uint32 ch) { return num("OBA/Object/RecallSafe/All", ch); };
    // Counts the switches that are on by reading each one, so that the stored summary is compared
    // with the actual state and not with itself.
    auto switches = [&](uint32 ch) {
        int on = 0;
        for (char const* name : OAK::gl_RecallSafeParams) {
            on += num(name, ch) != 0 ? 1 : 0;
        }
        return on;
    };
    EXPECT_EQ(0u, set("OBA/Object/RecallSafe/Fader/Level", 4, HVariant(1u)));
    EXPECT_EQ(1, summary(4));
    // The summary toggles all twelve: some on -> all on, all on -> all off.
    EXPECT_EQ(0u, set("OBA/Object/RecallSafe/All", 4, HVariant(0u)));
    EXPECT_EQ(12, switches(4));
    EXPECT_EQ(2, summary(4));
    EXPECT_EQ(0u, set("OBA/Object/RecallSafe/All", 4, HVariant(2u)));
    EXPECT_EQ(0, switches(4));
    EXPECT_EQ(0, summary(4));
    // Switch by switch up to the twelfth.
    for (size_t i = 0; i < OAK::kRecallSafeParamNum; ++i) {
        EXPECT_EQ(0u, set(OAK::gl_RecallSafeParams[i], 6, HVariant(1u))) << OAK::gl_RecallSafeParams[i];
        // The summary is 0 with no switch on, 1 with some and 2 with all. It therefore stays 1 for
        // the first eleven switches and becomes 2 at the twelfth.
        EXPECT_EQ(i + 1 == OAK::kRecallSafeParamNum ? 2 : 1, summary(6)) << i;
    }
    // "On" is not one of them; "Name" is stored at y 0 whatever y was given.
    EXPECT_EQ(0u, set("OBA/Object/RecallSafe/On", 8, HVariant(1u)));
    EXPECT_EQ(0, summary(8));
    EXPECT_EQ(0u, set("OBA/Object/RecallSafe/Name", 8, HVariant(1u), 3));
    EXPECT_EQ(1, num("OBA/Object/RecallSafe/Name", 8));
    EXPECT_EQ(1, summary(8));
    EXPECT_EQ(OAK::AllOn, OAK::RecallSafeStatus(2));
    EXPECT_FALSE(OAK::getNewRecallSafeOnOff(OAK::AllOn));
    EXPECT_TRUE(OAK::getNewRecallSafeOnOff(OAK::Partial));
}

TEST_F(XwLinks, RecallSafeSwitchOnAPairRefreshesBothSummaries) {
    ASSERT_EQ(0u, set("OBA/Object/Pair", 0, HVariant(128u)));
    // The write goes to the second object of the pair with the flag set, so the switch is copied
    // back to object 0. The summary must then be recomputed for both objects, not just for the one
    // addressed.
    EXPECT_EQ(0u, setFlagged("OBA/Object/RecallSafe/Zone", "", 1, {HVariant(1u)}, 1));
    EXPECT_EQ(1, num("OBA/Object/RecallSafe/Zone", 0));
    EXPECT_EQ(1, num("OBA/Object/RecallSafe/All", 0));
    EXPECT_EQ(1, num("OBA/Object/RecallSafe/All", 1));
}

// ---- zones, static objects, reverb, network interface

TEST_F(XwLinks, SpeakerZoneLayers) {
    EXPECT_EQ(0u, set("OBA/Speaker/Zone", 2, HVariant(1u), 0));
    EXPECT_EQ(0u, set("OBA/Speaker/Zone", 2, HVariant(1u), 3));
    // Zone indices 0 and 3 give bits 0 and 3, so 1 + 8 = 9.
    EXPECT_EQ(9, num("OBA/Speaker/Zone/Layer1", 2));
    EXPECT_EQ(0u, set("OBA/Speaker/Zone", 2, HVariant(1u), 17));
    // Each layer word holds sixteen zones. Index 17 falls in the second word as bit 17 - 16 = 1,
    // which has the value 2, and the first word keeps its 9.
    EXPECT_EQ(2, num("OBA/Speaker/Zone/Layer2", 2));
    EXPECT_EQ(9, num("OBA/Speaker/Zone/Layer1", 2));
    // Past the last zone: offered to the database, which refuses the position, then refused.
    EXPECT_EQ(kFail, set("OBA/Speaker/Zone", 2, HVariant(1u), 32));
    OAK::PDBLinkSpeakerZone handler;
    EXPECT_EQ(kFail, handler.linkPrm(links(), *links().find(X::SpeakerZone), links().at(X::SpeakerZone).address, 2,
                                     0, {}, 1));
}

TEST_F(XwLinks, StaticObjectsRefusePositions) {
    // The comparison is case-sensitive: only the exact text "Static" locks an object. Object 4,
    // labelled "static", stays movable.
    put("OBA/Label/Type", 3, HVariant(std::string("Static")));
    put("OBA/Label/Type", 4, HVariant(std::string("static")));
    std::vector<int> const before = physical(3);
    EXPECT_EQ(kFail, setXYZ("OBA/Object/PhysicalPosition", 3, ints(100, 100, 100)));
    // Both forms of position are refused, since a logical write would otherwise move the physical
    // position by way of the conversion.
    EXPECT_EQ(kFail, setXYZ("OBA/Object/LogicalPosition", 3, floats(0.2f, 0.2f, 0.2f)));
    EXPECT_EQ(before, physical(3));
    EXPECT_EQ(0u, setXYZ("OBA/Object/PhysicalPosition", 4, ints(100, 100, 100)));
    EXPECT_EQ((std::vector<int>{100, 100, 100}), physical(4));
}

TEST_F(XwLinks, ReverbRoomAndFadeInTime) {
    // Room names match regardless of case: the lower-case name gives the same 226 as "Cathedral"
    // does in the other tests. This differs from the label "Static", where case counts.
    EXPECT_EQ(0u, set("3DRev/Pattern", 0, HVariant(std::string("cathedral"))));
    EXPECT_EQ(226, num("3DRev/SREV/IRNo", 0));
    EXPECT_EQ(233, num("3DRev/SREV/IRNo", 7));
    EXPECT_EQ(156, num("3DRev/FIR16x4/IRNo", 0));
    EXPECT_EQ(162, num("3DRev/FIR16x4/IRNo", 6));
    // An unknown room is still accepted and stored numbers are replaced, so the values of the
    // previous room do not linger.
    EXPECT_EQ(0u, set("3DRev/Pattern", 0, HVariant(std::string("Nowhere"))));
    EXPECT_EQ(186, num("3DRev/SREV/IRNo", 0));
    EXPECT_EQ(127, num("3DRev/FIR16x4/IRNo", 6));

    // Automatic fade-in off: a direct write is stored.
    EXPECT_EQ(0u, set("3DRev/FadeInTime", 0, HVariant(5000u)));
    EXPECT_EQ(5000, num("3DRev/FadeInTime", 0));
    EXPECT_EQ(0u, set("3DRev/FadeInTimeAuto", 0, HVariant(1u)));
    struct Row {
        char const* room;
        uint32 size;
        int fadeIn;
    } const rows[] = {
        {"Recital Hall", 10, 96000},
        {"Small Concert Hall", 15, 123450},
        {"Cathedral", 2, 32279},  // single precision, truncated
        {"Cathedral", 20, 322800},
    };
    for (Row const& r : rows) {
        EXPECT_EQ(0u, set("3DRev/RoomSize", 0, HVariant(r.size)));
        // Size and room each start a recalculation. The result is read after both are written,
        // since the first one still uses the room of the previous row.
        EXPECT_EQ(0u, set("3DRev/Pattern", 0, HVariant(std::string(r.room))));
        EXPECT_EQ(r.fadeIn, num("3DRev/FadeInTime", 0)) << r.room << " " << r.size;
        EXPECT_EQ(static_cast<uint32>(r.fadeIn), OAK::fadeInTimeOf(OAK::toRoomID(HVariant(std::string(r.room))),
                                                                   static_cast<int32>(r.size)));
    }
    // While the automatic is on, the time belongs to the calculation: a direct write is refused
    // and the value of the last row remains.
    EXPECT_EQ(kFail, set("3DRev/FadeInTime", 0, HVariant(1000u)));
    EXPECT_EQ(322800, num("3DRev/FadeInTime", 0));
}

TEST_F(XwLinks, NetworkInterface) {
    EXPECT_EQ(0u, set("Network/NIC/Name", 0, HVariant(std::string("eth1"))));
    EXPECT_EQ("10.0.0.2", text("Network/NIC/Address"));
    // The link works both ways: a name fills in the address, and an address fills in the name. A
    // value that is not in the list is accepted but empties the other field, so no stale partner
    // is left.
    EXPECT_EQ(0u, set("Network/NIC/Address", 0, HVariant(std::string("192.168.5.7"))));
    EXPECT_EQ("eth0", text("Network/NIC/Name"));
    EXPECT_EQ(0u, set("Network/NIC/Name", 0, HVariant(std::string("wlan9"))));
    EXPECT_EQ("", text("Network/NIC/Address"));
    EXPECT_EQ(0u, set("Network/NIC/Address", 0, HVariant(std::string("10.9.9.9"))));
    EXPECT_EQ("", text("Network/NIC/Name"));
    EXPECT_EQ("10.0.0.2", OAK::getIPAddress("eth1"));
    EXPECT_EQ("eth0", OAK::getNICName("192.168.5.7"));
    OAK::setNicListSource([] { return std::vector<OAK::NicAddress>{}; });
    EXPECT_EQ("", OAK::getIPAddress("eth1"));
}

// ---- pairs

TEST_F(XwLinks, PairFunctions) {
    // A pair value states where the partner is: 128 means the next object, 1 the previous one, and
    // 0 no pair. The 0 returned for an unpaired object is also a valid object number, so callers
    // need to check the pair value first.
    EXPECT_EQ(6u, OAK::getPairCh(5, 128));
    EXPECT_EQ(4u, OAK::getPairCh(5, 1));
    EXPECT_EQ(0u, OAK::getPairCh(5, 0));
    // The result is not limited to existing objects: 0 - 1 wraps to the largest unsigned value and
    // 127 + 1 gives 128. A later range check has to catch these.
    EXPECT_EQ(0xFFFFFFFFu, OAK::getPairCh(0, 1));
    EXPECT_EQ(128u, OAK::getPairCh(127, 128));
    // Gives the value the partner must hold: if one object points to the next, the other points to
    // the previous. Anything that is not a pair value gives 0.
    EXPECT_EQ(1u, OAK::getPairRelation(128));
    EXPECT_EQ(128u, OAK::getPairRelation(1));
    EXPECT_EQ(0u, OAK::getPairRelation(7));
    EXPECT_FALSE(OAK::isPair(2));
    EXPECT_TRUE(OAK::isPair(128));
    EXPECT_FALSE(OAK::isPairCh(links(), 0));
    HVariant a(5);
    HVariant b(8);
    // The first value goes from 5 to 10 and the second moves by the same 5, from 8 to 13, so the
    // difference of 3 is kept. Both are changed in place.
    EXPECT_EQ(0u, OAK::clipValue(HVariant(10), a, b));
    EXPECT_EQ(10, a.toInt32());
    EXPECT_EQ(13, b.toInt32());
}

TEST_F(XwLinks, PairingCopiesAndUnpairing) {
    put("OBA/Object/Fader/Level", 0, HVariant(-600));
    put("OBA/Object/Visible", 0, HVariant(0u));
    put("OBA/Label/Type", 0, HVariant(std::string("Dialog")));
    put("OBA/Object/RecallSafe/Zone", 0, HVariant(1u));
    // This plain write leaves the internal switches as they were. The checks on them further down
    // therefore show that pairing itself recomputes the solo state.
    put("OBA/Solo/On", 0, HVariant(1u));
    put("OBA/Object/AuxSend/Level", 0, HVariant(-500));
    put("OBA/Object/PhysicalPosition@xyz@x", 1, HVariant(1000));
    ASSERT_EQ(0u, set("OBA/Object/Zone", 0, HVariant(2u)));
    // Zones count from 1 and spaces from 0, so zone 2 uses space 1.
    ASSERT_EQ(0u, set("OBA/Space/Center@xy@x", 1, HVariant(500)));  // space 1 of zone 2 off-centre
    EXPECT_EQ(0u, set("OBA/Object/Pair", 0, HVariant(128u)));
    EXPECT_EQ(128, num("OBA/Object/Pair", 0));
    EXPECT_EQ(1, num("OBA/Object/Pair", 1));
    EXPECT_EQ(-600, num("OBA/Object/Fader/Level", 1));
    EXPECT_EQ(0, num("OBA/Object/Visible", 1));
    EXPECT_EQ("Dialog", text("OBA/Label/Type", 1));
    EXPECT_EQ(1, num("OBA/Object/RecallSafe/Zone", 1));
    EXPECT_EQ(2, num("OBA/Object/Zone", 1));
    EXPECT_EQ(1, num("OBA/Solo/On", 1));
    EXPECT_EQ(1, num("OBA/Solo/On_Internal", 1));
    // Object 2 is neither soloed nor part of the pair, so it has to be silenced once the solo of
    // the pair takes effect.
    EXPECT_EQ(0, num("OBA/Solo/On_Internal", 2));
    // Difference levels are not copied.
    EXPECT_NE(-500, num("OBA/Object/AuxSend/Level", 1));
    // The partner's logical positions follow its new zone's space.
    std::vector<float> const zone2 = logical("OBA/Object/LogicalPosition_Internal", 1);
    // 10 m with the centre at 5 m and the edge at 20 m.
    EXPECT_NEAR(zone2[0], 0.5f + 0.5f * (10.0f - 5.0f) / 15.0f, 1e-4);

    struct Case {
        uint32 ch;
        uint32 value;
        uint32 result;
    } const refused[] = {
        {0, 1, kFail},         // a pair cannot be moved
        {2, 1, kFail},         // the partner is already paired
        {5, 7, kFail},         // not a pair value on an unpaired object
        {5, 0, kFail},         // unpairing an unpaired object
        {0, 3, kFail},         // not a pair value on a paired object
        {40, 1, 0},            // a fresh pair with the previous object
    };
    for (Case const& c : refused) {
        EXPECT_EQ(c.result, set("OBA/Object/Pair", c.ch, HVariant(c.value))) << c.ch << " " << c.value;
    }
    // Object 40 was paired with the previous object, so object 39 must hold the opposite value,
    // 128.
    EXPECT_EQ(128, num("OBA/Object/Pair", 39));
    // Across the ends: the database's range check.
    EXPECT_EQ(0x80000001u, set("OBA/Object/Pair", 127, HVariant(128u)));
    // The refused pairing must leave nothing behind: object 127 would otherwise point to a partner
    // that does not exist.
    EXPECT_EQ(0, num("OBA/Object/Pair", 127));
    // Unpairing goes through the second object here and must clear both sides, whichever of the
    // two is addressed.
    EXPECT_EQ(0u, set("OBA/Object/Pair", 1, HVariant(0u)));
    EXPECT_EQ(0, num("OBA/Object/Pair", 0));
    EXPECT_EQ(0, num("OBA/Object/Pair", 1));
}

TEST_F(XwLinks, PairOfTheFirstObjectWithThePrevious) {
    // The partner of object 0 would be 0 - 1, which wraps far beyond the last object. The
    // database's range check refuses it, as it does at the upper end.
    EXPECT_EQ(0x80000001u, set("OBA/Object/Pair", 0, HVariant(1u)));
    EXPECT_EQ(0, num("OBA/Object/Pair", 0));
}

TEST_F(XwLinks, PairDifferenceRule) {
    ASSERT_EQ(0u, set("OBA/Object/Pair", 0, HVariant(128u)));
    struct Row {
        int first, second;  // before
        int written;
        uint32 flag;
        int firstAfter, secondAfter;
    } const rows[] = {
        {-2000, -3000, -1000, 1, -1000, -2000},
        {0, 500, 1200, 1, 500, 1000},      // shifted down to the maximum, difference kept
        {-2000, -3000, -1000, 0, -1000, -3000},  // no flag: the written object only
    };
    for (Row const& r : rows) {
        // Plain writes set the starting levels, so that preparing one object does not move its
        // partner.
        put("OBA/Object/AuxSend/Level", 0, HVariant(r.first));
        put("OBA/Object/AuxSend/Level", 1, HVariant(r.second));
        EXPECT_EQ(0u, setFlagged("OBA/Object/AuxSend/Level", "", 0, {HVariant(r.written)}, r.flag));
        EXPECT_EQ(r.firstAfter, num("OBA/Object/AuxSend/Level", 0)) << r.written;
        EXPECT_EQ(r.secondAfter, num("OBA/Object/AuxSend/Level", 1)) << r.written;
    }
    // The flag on an unpaired object is a single-object write.
    put("OBA/Object/AuxSend/Level", 9, HVariant(-100));
    EXPECT_EQ(0u, setFlagged("OBA/Object/AuxSend/Level", "", 8, {HVariant(-300)}, 1));
    EXPECT_EQ(-300, num("OBA/Object/AuxSend/Level", 8));
    EXPECT_EQ(-100, num("OBA/Object/AuxSend/Level", 9));
    // A same-value parameter with the flag.
    EXPECT_EQ(0u, setFlagged("OBA/Object/Fader/Level", "", 1, {HVariant(-900)}, 1));
    EXPECT_EQ(-900, num("OBA/Object/Fader/Level", 0));
    EXPECT_EQ(-900, num("OBA/Object/Fader/Level", 1));
}

TEST_F(XwLinks, PairPositions) {
    ASSERT_EQ(0u, set("OBA/Object/Pair", 10, HVariant(128u)));
    // A logical position without the flag: the written object through the default 40 m square.
    EXPECT_EQ(0u, setXYZ("OBA/Object/LogicalPosition", 10, floats(0.5f, 0.5f, 0.5f)));
    EXPECT_EQ(0u, setXYZ("OBA/Object/LogicalPosition", 11, floats(0.75f, 0.25f, 0.5f)));
    // Logical 0.75 lies halfway between centre and upper edge, which is 1000 of 2000, and 0.25 is
    // the mirror image at -1000.
    EXPECT_EQ((std::vector<int>{1000, -1000, 150}), physical(11));
    // Type A: the partner keeps its logical offset, measured unclipped.
    EXPECT_EQ(0u, setFlagged("OBA/Object/LogicalPosition", "xyz", 10, floats(0.5f, 0.9f, 0.5f), 1));
    // The written object moves in y from 0.5 to 0.9, so the partner moves by the same 0.4, from
    // 0.25 to 0.65.
    expectLogical("OBA/Object/LogicalPosition_Internal", 11, 0.75f, 0.65f, 0.5f);
    EXPECT_EQ(0u, setFlagged("OBA/Object/LogicalPosition", "xyz", 10, floats(0.9f, 0.5f, 0.5f), 1));
    // In x the partner moves from 0.75 by 0.4 to 1.15. The internal position keeps this value
    // beyond the edge while the public one stops at 1.0; measuring from the clipped value would
    // shrink the distance between the two with each move.
    expectLogical("OBA/Object/LogicalPosition_Internal", 11, 1.15f, 0.25f, 0.5f);
    expectLogical("OBA/Object/LogicalPosition", 11, 1.0f, 0.25f, 0.5f);
    // The physical position follows the unclipped value: (1.15 - 0.5) / 0.5 * 2000 = 2600.
    EXPECT_EQ((std::vector<int>{2600, -1000, 150}), physical(11));

    // A physical position with the flag: the partner moves by the offset, clipped per element.
    put("OBA/Object/PhysicalPosition@xyz@x", 10, HVariant(0));
    put("OBA/Object/PhysicalPosition@xyz@x", 11, HVariant(40000));
    EXPECT_EQ(0u, setFlagged("OBA/Object/PhysicalPosition", "xyz", 10, ints(20000, 0, 150), 1));
    // The requested move of 20000 would carry the partner from 40000 to 60000. Its limit is 50000,
    // so both give up 10000, and the written object ends at 10000 instead of 20000 with the
    // distance unchanged.
    EXPECT_EQ(10000, num("OBA/Object/PhysicalPosition@xyz@x", 10));
    EXPECT_EQ(50000, num("OBA/Object/PhysicalPosition@xyz@x", 11));
    // 0.5 + 0.5 * 10000 / 2000 = 3.0, far outside the square, which the public value below again
    // limits to 1.0.
    expectLogical("OBA/Object/LogicalPosition_Internal", 10, 3.0f, 0.5f, 0.5f);
    expectLogical("OBA/Object/LogicalPosition", 10, 1.0f, 0.5f, 0.5f);

    // A zone with the flag: both objects get the zone and new logical positions.
    ASSERT_EQ(0u, set("OBA/Space/Center@xy@x", 2, HVariant(1000)));
    EXPECT_EQ(0u, setFlagged("OBA/Object/Zone", "", 10, {HVariant(3u)}, 1));
    EXPECT_EQ(3, num("OBA/Object/Zone", 10));
    EXPECT_EQ(3, num("OBA/Object/Zone", 11));
    // Changing the zone must not move the object: the physical position stays and the logical one
    // is derived anew from it.
    EXPECT_EQ(10000, num("OBA/Object/PhysicalPosition@xyz@x", 10));
    // 100 m with the centre at 10 m and the edge at 20 m.
    expectLogical("OBA/Object/LogicalPosition_Internal", 10, 5.0f, 0.5f, 0.5f);
    // The partner stands at 500 m, 490 m from the new centre, and 10 m separate centre and edge,
    // so x becomes 25. The centre was moved in x only, so y keeps its 0.25.
    expectLogical("OBA/Object/LogicalPosition_Internal", 11, 0.5f + 0.5f * 490.0f / 10.0f, 0.25f, 0.5f);
}

// ---- the pair flag of a direct write

TEST_F(XwLinks, AWriteWithoutAPairFlagKeepsItsValue) {
    ASSERT_EQ(0u, set("OBA/Object/Pair", 0, HVariant(128u)));
    // One value: the value itself, not a flag.
    EXPECT_EQ(0u, set("OBA/Object/RecallSafe/Position", 0, HVariant(1u)));
    EXPECT_EQ(1, num("OBA/Object/RecallSafe/Position", 0));
    EXPECT_EQ(0, num("OBA/Object/RecallSafe/Position", 1));
    // Three values of a paired object's physical position: a single-object write.
    EXPECT_EQ(0u, setXYZ("OBA/Object/PhysicalPosition", 1, ints(300, 400, 150)));
    EXPECT_EQ((std::vector<int>{300, 400, 150}), physical(1));
    EXPECT_EQ((std::vector<int>{0, 0, 0}), physical(0));
    // Through the memory service the flag still reaches the partner.
    EXPECT_EQ(0u, setFlagged("OBA/Object/RecallSafe/Visible", "", 0, {HVariant(1u)}, 1));
    EXPECT_EQ(1, num("OBA/Object/RecallSafe/Visible", 1));
    // An empty list is refused.
    OAK::PDBLinkPair pair(m_set->converterList);
    EXPECT_EQ(kFail, pair.linkPrm(links(), *links().find(X::PairVisible), links().at(X::PairVisible).address, 0, 0,
                                  {}, 1));
}

TEST_F(XwLinks, RecallSafeOfAllObjectsOnPairs) {
    ASSERT_EQ(0u, set("OBA/Object/Pair", 0, HVariant(128u)));
    // Sets the switches of all objects in one call. On a pair a switch can be written for the
    // object itself and copied from its partner, so both objects are checked to end fully on, with
    // the summary at 2.
    EXPECT_EQ(0u, OAK::setRecallSafe(kVelum, 1));
    for (uint32 ch : {0u, 1u}) {
        for (char const* name : OAK::gl_RecallSafeParams) {
            EXPECT_EQ(1, num(name, ch)) << name << " " << ch;
        }
        EXPECT_EQ(2, num("OBA/Object/RecallSafe/All", ch));
    }
}

// ---- a handler object that could not be made

TEST_F(XwLinks, AMissingHandlerObjectRefusesItsEntries) {
    hlib_test::resetHooks();
    // The failure must be arranged before the set is constructed, since the handler objects are
    // made in its constructor.
    OAK::PDBLinkXw::failAllocationForTest(OAK::XwHandler::Solo);
    OAK::PDBLinkXw missing;
    EXPECT_EQ(nullptr, missing.soloLink);
    EXPECT_NE(nullptr, missing.pairLink);
    size_t errors = 0;
    for (auto const& l : hlib_test::logLines()) {
        // Searching backwards from position 0 can match only at the start of the text, so this
        // counts the messages that begin with the prefix. One missing handler must be reported
        // once, not once for each entry that needs it.
        errors += l.message.rfind("[E] PDBLinkXw::PDBLinkXw", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(1u, errors);
    ASSERT_EQ(0u, missing.initialize(kVelum));
    // The registry now points to a local object. It is set back to m_set below, before that object
    // goes out of scope.
    m_registry[kVelum] = &missing;
    EXPECT_EQ(kFail, set("Show/On", 0, HVariant(1u)));
    EXPECT_EQ(0, num("Show/On", 0));
    // The zone also has pair and position handlers, which do exist here. The write is still
    // refused, because its first entry belongs to the missing solo handler and a show-mode lock
    // that cannot be checked must not be skipped.
    EXPECT_EQ(kFail, set("OBA/Object/Zone", 0, HVariant(2u)));
    EXPECT_FALSE(static_cast<bool>(missing.links.at(X::ObjectSolo).updateHandler));
    put("OBA/Solo/On", 4, HVariant(1u));
    (void)missing.update(OAK::Refresh, false);
    // Object 4 is soloed, yet object 0 keeps its 1: without an update handler the refresh passes
    // over the solo entries and leaves their internal switches as they were.
    EXPECT_EQ(1, num("OBA/Solo/On_Internal", 0));
    // Other handlers still work.
    EXPECT_EQ(0u, set("3DRev/Pattern", 0, HVariant(std::string("Cathedral"))));
    EXPECT_EQ(226, num("3DRev/SREV/IRNo", 0));
    m_registry[kVelum] = m_set.get();
    // The next set is whole again.
    OAK::PDBLinkXw whole;
    EXPECT_NE(nullptr, whole.soloLink);
}

// ---- linked writes beside refreshes on other threads

TEST_F(XwLinks, WritesAndRefreshesOnThreeThreads) {
    std::atomic<bool> stop{false};
    // Each writer has two objects of its own, ch and ch + 1, so the threads compete for the table
    // and the database but not for the same positions. The return codes are dropped; the test
    // looks for crashes, deadlocks and damaged state.
    auto writer = [&](uint32 ch) {
        for (int i = 0; !stop.load(); ++i) {
            float const v = static_cast<float>(i % 100) / 100.0f;
            (void)setXYZ("OBA/Object/LogicalPosition", ch, floats(v, 1.0f - v, 0.5f));
            (void)setXYZ("OBA/Object/PhysicalPosition", ch + 1, ints(i % 1000, -(i % 500), 100));
        }
    };
    std::thread a(writer, 20);
    std::thread b(writer, 40);
    // Holds the database lock around the whole refresh, as SetUp does, while the writers call the
    // linked write functions without taking it themselves.
    std::thread c([&] {
        while (!stop.load()) {
            (void)OAK::pdb_lock();
            (void)m_set->update(OAK::Refresh, false);
            (void)OAK::pdb_unlock();
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop = true;
    a.join();
    b.join();
    c.join();
    // A last write with a known result shows that the links still work after the threads have
    // ended. It is the same conversion as in the pair position test, on an unpaired object.
    EXPECT_EQ(0u, setXYZ("OBA/Object/LogicalPosition", 20, floats(0.75f, 0.25f, 0.5f)));
    EXPECT_EQ((std::vector<int>{1000, -1000, 150}), physical(20));
}

}  // namespace
