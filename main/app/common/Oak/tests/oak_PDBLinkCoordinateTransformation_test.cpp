/*
 * Checks the conversion between an object's physical position, stored in whole centimetres, and
 * its logical position, where 0 to 1 spans a space, using the real link handlers on a test
 * database. The fixture wires those handlers to one shared converter list: linked writes run them,
 * while plain writes change stored values only. An object's zone number minus one picks the space
 * that converts it. The converters of a space come from its stored outline and heights, and are
 * rebuilt by a linked space write or a Refresh pass. Tests therefore build the space first, then
 * assign the zone, then write a position.
 */
#include "oak_PDBLinkCoordinateTransformation.h"

#include "oak_OakPDB.h"
#include "oak_VelumDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace oak_test;
namespace C = OAK::PositionCategory;

// Result of a refused write or a failed conversion in these tests. It is compared exactly, because
// an object number out of range gives a different failure, 0x80000001.
constexpr uint32 kFail = 0x80000000u;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Values = std::vector<HVariant>;

// The element type matters to the code under test. Logical positions and metres are floats and
// centimetres are ints, and isSameXY treats a float 0 as different from an integer 0.
Values floats(float x, float y, float z) { return {HVariant(x), HVariant(y), HVariant(z)}; }
Values ints(int x, int y, int z) { return {HVariant(x), HVariant(y), HVariant(z)}; }

// The real component with a link set of the position entries under the table's numbers: the
// space and zone handlers, and on the two positions the conversions that write them.
class Positions : public VelumDatabase {
protected:
    // The base database has to exist before the link set is initialised on it. A failed ASSERT
    // here makes the test framework skip the test body and go on to TearDown.
    void SetUp() override {
        VelumDatabase::SetUp();
        OAK::LinkPrmMap map;
        auto entry = [&](OAK::CATEGORY_OF_LinkPrm c, char const* name) -> OAK::T_LINK_PRM& {
            OAK::T_LINK_PRM& e = map[c];
            e.name = name;
            return e;
        };
        // The two position handlers capture this pointer rather than the fixture, so they work on
        // the same list that m_transformation was given.
        OAK::PDBLinkConverterList* const list = &m_list;
        entry(C::Pair, "OBA/Object/Pair");
        entry(C::PhysicalPosition, "OBA/Object/PhysicalPosition@xyz@x").linkHandler =
            [list](auto const& links, auto const&, PDB::AddressId const& w, uint32 x, uint32 y, Values const& v,
                   uint8 f) { return OAK::linkPrmPhysicalToLogicalWithSet(list, links, w, x, y, v, f); };
        entry(C::LogicalPosition, "OBA/Object/LogicalPosition@xyz@x").linkHandler =
            [list](auto const& links, auto const&, PDB::AddressId const& w, uint32 x, uint32 y, Values const& v,
                   uint8 f) { return OAK::linkPrmLogicalToPhysical(list, links, w, x, y, v, f); };
        // This entry gets no link handler. It gives the conversions a place for the unclipped
        // logical position, such as 1.5 for an object outside its space, next to the entry that
        // holds the value clipped to 0..1.
        entry(C::LogicalPositionInternal, "OBA/Object/LogicalPosition_Internal@xyz@x").targetOnly = 1;
        // Position, centre and height writes share one handler. It also receives the entry and the
        // written address, the arguments that differ between the three.
        auto space = [this](auto const& links, auto const& e, PDB::AddressId const& w, uint32 x, uint32 y,
                            Values const& v, uint8 f) { return m_transformation.linkPrmSpace(links, e, w, x, y, v, f); };
        OAK::T_LINK_PRM& position = entry(C::SpacePosition, "OBA/Space/Position@xy@x");
        position.linkHandler = space;
        // Among the four space and zone entries only this one has an update handler, so an update
        // pass enters the component here, while linked writes arrive through the link handlers.
        position.updateHandler = [this](auto const& links, auto const& e, PDB::AddressId const& a,
                                        OAK::CATEGORY_OF_LinkUpdateFactor f) {
            return m_transformation.update(links, e, a, f);
        };
        entry(C::SpaceCenter, "OBA/Space/Center@xy@x").linkHandler = space;
        entry(C::SpaceHeight, "OBA/Space/Height@LMH@L").linkHandler = space;
        entry(C::ObjectZone, "OBA/Object/Zone").linkHandler = [this](auto const& links, auto const& e,
                                                                     PDB::AddressId const& w, uint32 x, uint32 y,
                                                                     Values const& v, uint8 f) {
            return m_transformation.linkPrmZone(links, e, w, x, y, v, f);
        };
        // The flag puts these entries into the partial update pass as well;
        // UpdatePassRebuildsOnRefreshOnly ends by running that pass.
        for (auto c : {C::SpacePosition, C::SpaceCenter, C::SpaceHeight, C::ObjectZone}) {
            map[c].partialUpdate = true;
        }
        // The order matters: the table is set, then initialised for the kVelum unit, and only then
        // registered under the same number that the linked write helpers pass.
        ASSERT_EQ(0u, m_set.setLinks(map));
        ASSERT_EQ(0u, m_set.initialize(kVelum));
        m_registry[kVelum] = &m_set;
    }
    void TearDown() override {
        // The registry holds a plain pointer to m_set, a member of this fixture, so it is emptied
        // before the fixture and its link set are destroyed.
        m_registry.clear();
        VelumDatabase::TearDown();
    }

    OAK::LinkPrmMap const& links() const { return m_set.links; }

    // Linked writes of the space parameters.
    static uint32 writePoint(uint32 space, uint32 i, int x, int y) {
        // The result is returned, not asserted, because a refusal is an expected outcome in some
        // tests: a point that coincides with a stored outline point or the centre gives kFail and
        // stays unwritten.
        return OAK::pdb_setParams(kVelum, "OBA/Space/Position", "xy", 2, space, i, {HVariant(x), HVariant(y)}, 1);
    }
    static uint32 writeCentre(uint32 space, int x, int y) {
        return OAK::pdb_setParams(kVelum, "OBA/Space/Center", "xy", 2, space, 0, {HVariant(x), HVariant(y)}, 1);
    }
    static uint32 writeHeights(uint32 space, int l, int m, int h) {
        // The middle height sits at logical z 0.5, so the lower and upper halves scale separately.
        // With 0, 150, 400 a z of 0.25 gives 75 cm and a z of 0.75 gives 275 cm.
        return OAK::pdb_setParams(kVelum, "OBA/Space/Height", "LMH", 3, space, 0, ints(l, m, h), 1);
    }
    // A square of side 2 * half cm centred on the origin, through linked writes.
    static void square(uint32 space, int half) {
        // Normalised coordinates run from 0 to 1, so with half 500 an x of 0.75 becomes 750 - 500
        // = 250. Each point must differ from those already stored, so building the same square
        // twice in one space would be refused. The function returns void because the ASSERT macros
        // need it, and a failed one leaves this helper only, not the test.
        for (uint32 i = 0; i < OAK::kSpaceOutlinePoints; ++i) {
            xw::Vector2 const n = OAK::NormalizedPoint[i];
            ASSERT_EQ(0u, writePoint(space, i, static_cast<int>(2 * half * n.x) - half,
                                     static_cast<int>(2 * half * n.y) - half))
                << space << " point " << i;
        }
    }
    static uint32 writeZone(uint32 ch, uint32 zone) {
        // Zone n is converted by space n - 1, and zone 0 by none. The zone is stored even when the
        // conversion that follows fails, so kFail from this call does not mean that the old zone
        // is still there.
        return OAK::pdb_setParam(kVelum, "OBA/Object/Zone", ch, 0, HVariant(zone), 1);
    }
    static uint32 writePhysical(uint32 ch, int x, int y, int z) {
        return OAK::pdb_setParams(kVelum, "OBA/Object/PhysicalPosition", "xyz", 3, ch, 0, ints(x, y, z), 1);
    }
    static uint32 writeLogical(uint32 ch, float x, float y, float z) {
        return OAK::pdb_setParams(kVelum, "OBA/Object/LogicalPosition", "xyz", 3, ch, 0, floats(x, y, z), 1);
    }
    // Plain writes, no link.
    static void put(char const* address, uint32 x, uint32 y, HVariant const& v) {
        // Writes straight to the database, so no link handler runs and the converters keep their
        // old state until something rebuilds them. The check accepts every code that is not a
        // failure, not just 0.
        ASSERT_FALSE(HLIB_FAILED(db().setVariant(db().getAddressId(PDB::UniqId(kVelum), address), x, y, v, 1)))
            << address;
    }
    static void putXYZ(char const* name, uint32 ch, Values const& v) {
        static char const* const kAxes[] = {"@xyz@x", "@xyz@y", "@xyz@z"};
        for (uint32 i = 0; i < 3; ++i) {
            put((std::string(name) + kAxes[i]).c_str(), ch, 0, v[i]);
        }
    }

    Values read(char const* name, uint32 ch) const {
        Values v;
        for (char const* axis : {"@xyz@x", "@xyz@y", "@xyz@z"}) {
            v.push_back(stored((std::string(name) + axis).c_str(), ch));
        }
        return v;
    }
    std::vector<int> physical(uint32 ch) const {
        Values const v = read("OBA/Object/PhysicalPosition", ch);
        // Whole centimetres, so the tests can compare them exactly, unlike the logical floats,
        // which are compared with a tolerance.
        return {v[0].toInt32(), v[1].toInt32(), v[2].toInt32()};
    }
    void expectLogical(char const* name, uint32 ch, float x, float y, float z, char const* what) const {
        Values const v = read(name, ch);
        EXPECT_NEAR(v[0].toFloat(), x, 1e-5) << what << " " << name;
        EXPECT_NEAR(v[1].toFloat(), y, 1e-5) << what << " " << name;
        EXPECT_NEAR(v[2].toFloat(), z, 1e-5) << what << " " << name;
    }
    void expectBoth(uint32 ch, float x, float y, float z, char const* what) const {
        expectLogical("OBA/Object/LogicalPosition_Internal", ch, x, y, z, what);
        // The public logical position is the internal one with each axis clipped to 0..1. An
        // internal (1.5, 0.5, 0.5) is therefore expected here as (1.0, 0.5, 0.5).
        expectLogical("OBA/Object/LogicalPosition", ch, std::clamp(x, 0.0f, 1.0f), std::clamp(y, 0.0f, 1.0f),
                      std::clamp(z, 0.0f, 1.0f), what);
    }

    OAK::PDBLinkConverterList m_list;
    // Declared after m_list, whose address it takes, and before m_set, whose handlers refer to
    // both. Members are destroyed in reverse order, so the link set goes first; keep this order.
    OAK::PDBLinkCoordinateTransformation m_transformation{&m_list};
    OAK::PDBLink m_set;
};

// Space 2 (zone 3): the 10 m square, centre (0, 0), heights 0, 150, 400.
constexpr uint32 kTen = 2;
// Zones count from 1 and spaces from 0, so space 2 serves zone 3.
constexpr uint32 kTenZone = kTen + 1;

TEST_F(Positions, TenMetreSquareBuiltThroughLinkedWrites) {
    square(kTen, 500);
    ASSERT_EQ(0u, writeHeights(kTen, 0, 150, 400));
    ASSERT_EQ(0u, writeZone(5, kTenZone));

    // Across the 1000 cm square the expected x is (logical - 0.5) * 1000, so 0.25 gives -250 and
    // 1.5 gives 1000. Height is piecewise over 0, 150, 400: 0.25 is halfway up the lower part, 75
    // cm. Values beyond 0..1 extend x and y but stop at the lowest or highest height.
    struct Row {
        float x, y, z;
        int px, py, pz;
    } const rows[] = {
        {0.5f, 0.5f, 0.5f, 0, 0, 150},
        {1.0f, 1.0f, 1.0f, 500, 500, 400},
        {1.5f, 0.5f, 2.0f, 1000, 0, 400},  // plane extrapolated, height clamped
        {0.0f, 0.0f, 0.0f, -500, -500, 0},
        {0.25f, 0.75f, 0.25f, -250, 250, 75},
        {-1.0f, 0.5f, -1.0f, -1500, 0, 0},
    };
    for (auto const& r : rows) {
        EXPECT_EQ(0u, writeLogical(5, r.x, r.y, r.z));
        EXPECT_EQ(physical(5), (std::vector<int>{r.px, r.py, r.pz})) << r.x << "," << r.y << "," << r.z;
    }
    // A physical write keeps the unclipped logical position beside the clipped one.
    EXPECT_EQ(0u, writePhysical(5, 1000, 0, 150));
    expectLogical("OBA/Object/LogicalPosition_Internal", 5, 1.5f, 0.5f, 0.5f, "physical write");
    expectLogical("OBA/Object/LogicalPosition", 5, 1.0f, 0.5f, 0.5f, "physical write");
}

TEST_F(Positions, CentimetreInputAndBothLogicalPositions) {
    square(kTen, 500);
    ASSERT_EQ(0u, writeZone(6, kTenZone));
    Values logical;
    // Takes centimetres and returns the unclipped position: 1000 / 1000 + 0.5 = 1.5 for x. No
    // heights are written in this test, and 150 cm still lands on 0.5, the middle height.
    ASSERT_EQ(0u, OAK::toLogicalWithPhysicalInt(&m_list, links(), ints(1000, 0, 150), logical, 6));
    ASSERT_EQ(logical.size(), 3u);
    EXPECT_NEAR(logical[0].toFloat(), 1.5f, 1e-6);
    EXPECT_NEAR(logical[1].toFloat(), 0.5f, 1e-6);
    EXPECT_NEAR(logical[2].toFloat(), 0.5f, 1e-6);
    EXPECT_FALSE(HLIB_FAILED(OAK::setPrmLogicalBothClipAndNonClip(links(), logical, 6, 255)));
    expectBoth(6, 1.5f, 0.5f, 0.5f, "both written");

    HVariant centre[2];
    ASSERT_EQ(0u, OAK::getOBASpaceCenter(links(), kTen, centre));
    HVariant outline[OAK::kSpaceOutlinePoints][2];
    ASSERT_EQ(0u, OAK::getOBASpacePosition(links(), kTen, outline));
    // With half 500, point 4 has the normalised x 1, giving 1000 - 500 = 500, and point 13 the
    // normalised y 0.25, giving 250 - 500 = -250. These pin both the order of the points and the
    // order of x and y within a pair.
    EXPECT_EQ(outline[4][0].toInt32(), 500);
    EXPECT_EQ(outline[13][1].toInt32(), -250);
    // A match needs at least two values, both integers and both equal to the stored pair.
    // Signedness is ignored, and so is a third value.
    struct Row {
        Values values;
        bool same;
    } const rows[] = {
        {{HVariant(0), HVariant(0)}, true},
        {{HVariant(0u), HVariant(0)}, true},  // integers of either signedness
        {{HVariant(0.0f), HVariant(0.0f)}, false},
        {{HVariant(0)}, false},
        {{HVariant(0), HVariant(1)}, false},
        {{HVariant(0), HVariant(0), HVariant(5)}, true},
    };
    for (auto const& r : rows) {
        EXPECT_EQ(OAK::isSameXY(centre, r.values), r.same) << r.values.size();
    }
}

TEST_F(Positions, APointThatCoincidesIsRefused) {
    square(kTen, 500);
    // The rows run in order on one space and the two accepted moves come last, so the refused rows
    // all meet the untouched square. Point 3 starts at (250, 500) and the centre at (0, 0);
    // writing either back to its own place counts as coinciding too.
    struct Row {
        char const* what;
        bool centre;
        uint32 point;
        int x, y;
        uint32 result;
    } const rows[] = {
        {"point 3 onto point 5", false, 3, 500, 250, kFail},
        {"point 3 onto the centre", false, 3, 0, 0, kFail},
        {"point 3 onto itself", false, 3, 250, 500, kFail},
        {"centre onto point 8", true, 0, 500, -500, kFail},
        {"centre onto itself", true, 0, 0, 0, kFail},
        {"point 3 somewhere new", false, 3, 260, 500, 0},
        {"centre somewhere new", true, 0, 10, -10, 0},
    };
    for (auto const& r : rows) {
        // The stored pair is read before the write, so a refused row can show that neither
        // coordinate changed, not just that the call returned a failure.
        Values const before = {stored(r.centre ? "OBA/Space/Center@xy@x" : "OBA/Space/Position@xy@x", kTen, r.point),
                               stored(r.centre ? "OBA/Space/Center@xy@y" : "OBA/Space/Position@xy@y", kTen, r.point)};
        uint32 const result = r.centre ? writeCentre(kTen, r.x, r.y) : writePoint(kTen, r.point, r.x, r.y);
        EXPECT_EQ(result, r.result) << r.what;
        int const x = stored(r.centre ? "OBA/Space/Center@xy@x" : "OBA/Space/Position@xy@x", kTen, r.point).toInt32();
        int const y = stored(r.centre ? "OBA/Space/Center@xy@y" : "OBA/Space/Position@xy@y", kTen, r.point).toInt32();
        if (r.result == 0) {
            EXPECT_EQ(x, r.x) << r.what;
            EXPECT_EQ(y, r.y) << r.what;
        } else {
            EXPECT_EQ(x, before[0].toInt32()) << r.what;
            EXPECT_EQ(y, before[1].toInt32()) << r.what;
        }
    }
    // Heights are never refused, not even at their present values.
    EXPECT_EQ(0u, writeHeights(kTen, 0, 150, 400));
    EXPECT_EQ(0u, writeHeights(kTen, 500, 500, 500));
    // Fewer than two values leave nothing to compare.
    EXPECT_EQ(0u, OAK::canSetPositionTo(links(), {HVariant(500)}, kTen));
    // This is the corner held by point 8. The check can be called by itself and returns the same
    // code that the linked write passes on.
    EXPECT_EQ(kFail, OAK::canSetPositionTo(links(), {HVariant(500), HVariant(-500)}, kTen));
}

TEST_F(Positions, ZoneChangesKeepThePhysicalPosition) {
    square(kTen, 500);
    constexpr uint32 kTwenty = 4;  // zone 5: a 20 m square, heights 0, 100, 200
    square(kTwenty, 1000);
    ASSERT_EQ(0u, writeHeights(kTwenty, 0, 100, 200));
    ASSERT_EQ(0u, writeZone(7, kTenZone));
    ASSERT_EQ(0u, writePhysical(7, 250, 250, 150));
    // From the centre of a 1000 cm square, 250 cm is 250 / 1000 + 0.5 = 0.75, and 150 cm is the
    // middle height, so z is 0.5.
    expectBoth(7, 0.75f, 0.75f, 0.5f, "in the 10 m space");

    EXPECT_EQ(0u, writeZone(7, kTwenty + 1));
    EXPECT_EQ(physical(7), (std::vector<int>{250, 250, 150}));
    // The object has not moved, but its space has changed: 250 / 2000 + 0.5 = 0.625. With heights
    // 0, 100, 200 the 150 cm lie halfway up the upper part, so z is 0.75.
    expectBoth(7, 0.625f, 0.625f, 0.75f, "in the 20 m space");

    // Zone 0 is stored, then reported: no space converts it.
    EXPECT_EQ(kFail, writeZone(7, 0));
    EXPECT_EQ(stored("OBA/Object/Zone", 7).toUInt32(), 0u);
    expectBoth(7, 0.625f, 0.625f, 0.75f, "zone 0 keeps the logical position");
    // A failed conversion leaves the output list as it was, here with its single 9, so a caller
    // has to look at the result and not at the list.
    Values out = {HVariant(9)};
    EXPECT_EQ(kFail, OAK::toPhysical(&m_list, links(), floats(0.5f, 0.5f, 0.5f), out, 7));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(kFail, OAK::toPhysical(nullptr, links(), floats(0.5f, 0.5f, 0.5f), out, 5));
}

TEST_F(Positions, ASpaceWriteRecomputesOnlyItsZone) {
    square(kTen, 500);
    ASSERT_EQ(0u, writeZone(1, kTenZone));
    // A space never built: the zone is stored, its conversion reported as failed.
    ASSERT_EQ(kFail, writeZone(2, kTenZone + 1));
    ASSERT_EQ(stored("OBA/Object/Zone", 2).toUInt32(), kTenZone + 1);
    ASSERT_EQ(0u, writePhysical(1, 0, 0, 300));
    // Markers the recomputation would replace.
    for (uint32 ch : {0u, 1u, 2u}) {
        // 0.125 differs on every axis from the position that the height write gives object 1, so a
        // marker still in place shows that the object was not recomputed.
        putXYZ("OBA/Object/LogicalPosition_Internal", ch, floats(0.125f, 0.125f, 0.125f));
        putXYZ("OBA/Object/LogicalPosition", ch, floats(0.125f, 0.125f, 0.125f));
    }
    // With the middle at 200, 300 cm is halfway from 200 to 400, which gives z 0.5 + 0.25 = 0.75.
    // Object 1 is in zone 3, the zone of the written space, and its markers are replaced.
    ASSERT_EQ(0u, writeHeights(kTen, 0, 200, 400));  // 300 cm is now at three quarters
    expectBoth(1, 0.5f, 0.5f, 0.75f, "in the written space");
    expectBoth(0, 0.125f, 0.125f, 0.125f, "zone 1");
    expectBoth(2, 0.125f, 0.125f, 0.125f, "zone 4");
}

TEST_F(Positions, UpdatePassRebuildsOnRefreshOnly) {
    // Never built: every conversion of space 0 fails.
    Values out;
    EXPECT_EQ(kFail, OAK::toPhysical(&m_list, links(), floats(0.75f, 0.25f, 0.5f), out, 0));

    square(kTen, 500);
    ASSERT_EQ(0u, writeZone(3, kTenZone));
    // Plain writes reach the converters only with a rebuild.
    for (uint32 i = 0; i < OAK::kSpaceOutlinePoints; ++i) {
        xw::Vector2 const n = OAK::NormalizedPoint[i];
        // Spreads the stored outline to a 20 m square, so the old and the new converters give
        // different answers: logical x 1.0 is 5 m before the rebuild and 10 m after it.
        put("OBA/Space/Position@xy@x", kTen, i, HVariant(static_cast<int>(2000 * n.x) - 1000));
        put("OBA/Space/Position@xy@y", kTen, i, HVariant(static_cast<int>(2000 * n.y) - 1000));
    }
    put("OBA/Object/PhysicalPosition@xyz@x", 0, 0, HVariant(1000));
    put("OBA/Object/PhysicalPosition@xyz@y", 0, 0, HVariant(-1000));
    put("OBA/Object/PhysicalPosition@xyz@z", 0, 0, HVariant(150));

    // A recalled scene succeeds without rebuilding anything. Object 3 still converts with the 10 m
    // square, and space 0 still has no usable converter.
    EXPECT_EQ(0u, m_set.update(OAK::SceneRecalled, false));
    ASSERT_EQ(0u, OAK::toPhysical(&m_list, links(), floats(1.0f, 0.5f, 0.0f), out, 3));
    EXPECT_NEAR(out[0].toFloat(), 5.0f, 1e-5);  // still the 10 m square
    EXPECT_EQ(kFail, OAK::toPhysical(&m_list, links(), floats(0.5f, 0.5f, 0.5f), out, 0));

    // Refresh rebuilds from what is stored now, so the plain outline writes above take effect, and
    // space 0 gets a converter without any linked write to it.
    EXPECT_EQ(0u, m_set.update(OAK::Refresh, false));
    ASSERT_EQ(0u, OAK::toPhysical(&m_list, links(), floats(1.0f, 0.5f, 0.0f), out, 3));
    EXPECT_NEAR(out[0].toFloat(), 10.0f, 1e-5);
    // Space 0 keeps the component's default outline: a 40 m square round the origin.
    ASSERT_EQ(0u, OAK::toPhysical(&m_list, links(), floats(0.75f, 0.25f, 0.5f), out, 0));
    Values cm;
    // toPhysical answers in metres, and this turns them into the stored centimetres. Across 40 m a
    // logical 0.75 is 0.25 * 40 = 10 m, or 1000 cm.
    ASSERT_EQ(0u, OAK::floatm_to_intcm(out, cm));
    EXPECT_EQ(cm[0].toInt32(), 1000);
    EXPECT_EQ(cm[1].toInt32(), -1000);
    EXPECT_EQ(cm[2].toInt32(), 150);
    // Refresh recomputed every object, the one in zone 1 too.
    expectBoth(0, 0.75f, 0.25f, 0.5f, "after refresh");
    // The partial pass runs the same handler.
    EXPECT_EQ(0u, m_set.update(OAK::Refresh, true));
}

TEST_F(Positions, AllZeroSpace) {
    constexpr uint32 kZero = 6;
    for (uint32 i = 0; i < OAK::kSpaceOutlinePoints; ++i) {
        // Plain writes are needed here: through the link, point 1 at (0, 0) would coincide with
        // point 0 and be refused.
        put("OBA/Space/Position@xy@x", kZero, i, HVariant(0));
        put("OBA/Space/Position@xy@y", kZero, i, HVariant(0));
    }
    // Plain writes leave the converters alone, so the space is rebuilt by hand.
    ASSERT_EQ(0u, m_transformation.linkPrmSpaceInternal(links(), kZero));
    // No physical point converts back: the zone is stored and the write reported as failed.
    ASSERT_EQ(kFail, writeZone(9, kZero + 1));
    ASSERT_EQ(stored("OBA/Object/Zone", 9).toUInt32(), kZero + 1);
    Values out;
    // Forward conversion still works when the outline has shrunk to one point: x and y become 0
    // whatever the input, while z follows the heights, 0.5 giving 1.5 m. The way back has no
    // single answer for x and y, so it fails.
    ASSERT_EQ(0u, OAK::toPhysical(&m_list, links(), floats(0.9f, 0.1f, 0.5f), out, 9));
    EXPECT_EQ(out[0].toFloat(), 0.0f);
    EXPECT_EQ(out[1].toFloat(), 0.0f);
    EXPECT_NEAR(out[2].toFloat(), 1.5f, 1e-6);
    out = {HVariant(1)};
    EXPECT_EQ(kFail, OAK::toLogical(&m_list, links(), floats(0.0f, 0.0f, 1.0f), out, 9));
    EXPECT_EQ(out.size(), 1u);
    // Rebuilding a space the list does not have fails.
    EXPECT_EQ(kFail, m_transformation.linkPrmSpaceInternal(links(), 32));
    OAK::PDBLinkCoordinateTransformation none(nullptr);
    EXPECT_EQ(kFail, none.linkPrmSpaceInternal(links(), 0));
}

TEST_F(Positions, PositionsThatAreNotNumbersOrTooLarge) {
    square(kTen, 500);
    ASSERT_EQ(0u, writeZone(4, kTenZone));
    ASSERT_EQ(0u, writePhysical(4, 100, 200, 300));
    PDB::AddressId const written = links().at(C::LogicalPosition).address;
    // Refused rows leave the start position (100, 200, 300) in place. A logical x of 1e38 is
    // finite, but times 10 m it exceeds the float range. 1e30 stays finite in metres, saturates as
    // an integer and is then limited to 50000 by the database. An infinite z only reaches the top
    // height, 400.
    struct Row {
        char const* what;
        Values logical;
        bool refused;
        std::vector<int> physical;
    } const rows[] = {
        {"z NaN", floats(0.5f, 0.5f, kNaN), true, {100, 200, 300}},
        {"x NaN", floats(kNaN, 0.5f, 0.5f), true, {100, 200, 300}},
        {"x infinite", floats(kInf, 0.5f, 0.5f), true, {100, 200, 300}},
        {"y minus infinite", floats(0.5f, -kInf, 0.5f), true, {100, 200, 300}},
        {"x 1e38: overflows in metres", floats(1e38f, 0.5f, 0.5f), true, {100, 200, 300}},
        {"z infinite clamps to the top", floats(0.5f, 0.5f, kInf), false, {0, 0, 400}},
        {"x 1e30: clamped by the database", floats(1e30f, 0.5f, 0.5f), false, {50000, 0, 150}},
        {"x -1e30", floats(-1e30f, 0.5f, 0.5f), false, {-50000, 0, 150}},
    };
    for (auto const& r : rows) {
        uint32 const result = OAK::linkPrmLogicalToPhysicalInternal(&m_list, links(), written, 4, 0, r.logical, 255);
        EXPECT_EQ(HLIB_FAILED(result), r.refused) << r.what << " " << std::hex << result;
        if (r.refused) {
            EXPECT_EQ(result, kFail) << r.what;
        }
        EXPECT_EQ(physical(4), r.physical) << r.what;
        if (r.refused) {
            continue;
        }
        // An accepted row has moved the object, so the start position is restored for the next row
        // and for the checks after the loop.
        ASSERT_EQ(0u, writePhysical(4, 100, 200, 300));
    }
    // Metres that do not convert are refused before anything is written; finite ones saturate.
    for (Values const& bad : {floats(1.0f, 2.0f, kNaN), floats(kInf, 2.0f, 3.0f), floats(1.0f, -kInf, 3.0f)}) {
        EXPECT_EQ(kFail, OAK::setPrmPhysicalXYZ(links(), C::PhysicalPosition, 4, 0, bad, 255));
        EXPECT_EQ(physical(4), (std::vector<int>{100, 200, 300}));
    }
    // 3e7 m is 3e9 cm, more than a 32-bit integer holds, so it saturates first and the database
    // then limits it to 50000. The ordinary z of 1 m is stored unchanged as 100.
    EXPECT_FALSE(HLIB_FAILED(OAK::setPrmPhysicalXYZ(links(), C::PhysicalPosition, 4, 0, floats(3e7f, -3e7f, 1.0f), 255)));
    EXPECT_EQ(physical(4), (std::vector<int>{50000, -50000, 100}));
}

// The position write in centimetres against the list-building one it stands for (conversion, then
// the element writer over the list): the same answers, stored elements and factors from the same
// start, for short and long lists and for a table without the entry.
TEST_F(Positions, PhysicalWriteMatchesTheListWrite) {
    struct Row {
        char const* what;
        Values metres;
        bool withEntry;
    };
    // The lists cover both sides of the three-element length, since shorter and longer ones must
    // act like the list write too. A missing entry gives 0 for finite metres, but a NaN still
    // fails, because the conversion comes before the table lookup.
    std::vector<Row> const rows = {
        {"every element changes", floats(1.5f, -2.25f, 0.125f), true},
        {"nothing changes", floats(1.0f, 2.0f, 3.0f), true},
        {"halves away from zero", floats(0.005f, -0.005f, 0.015f), true},
        {"saturated, clamped by the database", floats(3e7f, -3e7f, 1e30f), true},
        {"a NaN refuses all", floats(1.0f, kNaN, 2.0f), true},
        {"an infinity refuses all", floats(kInf, 1.0f, 2.0f), true},
        {"two elements", {HVariant(0.5f), HVariant(0.25f)}, true},
        {"one element", {HVariant(-7.0f)}, true},
        {"no element", {}, true},
        {"integers taken as metres", ints(2, -3, 4), true},
        {"four elements: the long path", {HVariant(0.5f), HVariant(0.25f), HVariant(1.0f), HVariant(2.0f)}, true},
        {"no entry", floats(1.5f, 2.5f, 3.5f), false},
        {"no entry, a NaN", floats(kNaN, 2.5f, 3.5f), false},
    };
    OAK::LinkPrmMap const none;
    auto const factors = [](uint32 ch) {
        std::vector<uint32> f;
        for (char const* axis : {"@xyz@x", "@xyz@y", "@xyz@z"}) {
            f.push_back(db().getFactor(
                db().getAddressId(PDB::UniqId(kVelum), (std::string("OBA/Object/PhysicalPosition") + axis).c_str()),
                ch, 0));
        }
        return f;
    };
    for (Row const& row : rows) {
        OAK::LinkPrmMap const& table = row.withEntry ? links() : none;
        // Both writes start from the same values and the same factor 1. The factor 77 used by the
        // writes under test then shows which elements each of them touched.
        putXYZ("OBA/Object/PhysicalPosition", 5, ints(100, 200, 300));
        Values cm;
        uint32 const converted = OAK::floatm_to_intcm(row.metres, cm);
        uint32 const expected =
            HLIB_FAILED(converted) ? converted : OAK::setVariantList(table, C::PhysicalPosition, 5, 0, cm, 77);
        std::vector<int> const expectedStored = physical(5);
        std::vector<uint32> const expectedFactors = factors(5);

        // Undoes the first write, values and factors alike. Without this the second write would
        // meet its own results already stored, and the comparison would prove little.
        putXYZ("OBA/Object/PhysicalPosition", 5, ints(100, 200, 300));
        uint32 const got = OAK::setPrmPhysicalXYZ(table, C::PhysicalPosition, 5, 0, row.metres, 77);
        EXPECT_EQ(expected, got) << row.what;
        EXPECT_EQ(expectedStored, physical(5)) << row.what;
        EXPECT_EQ(expectedFactors, factors(5)) << row.what;
    }
}

TEST_F(Positions, CentimetresAndMetres) {
    // Exact halves such as 0.125 m round away from zero, 12.5 to 13. The float nearest 0.005 lies
    // just below it, so it gives 0 and not 1. 21474836 and 21474838 are neighbouring floats: the
    // first gives 2147483600, which still fits 32 bits, and the second would give 2147483800, so
    // it saturates.
    struct Row {
        float m;
        int cm;
    } const rows[] = {{0.125f, 13}, {-0.125f, -13}, {0.375f, 38}, {-0.625f, -63}, {1.5f, 150},
                      {0.0f, 0},    {-0.0f, 0},     {1e9f, INT32_MAX}, {-1e9f, INT32_MIN},
                      {0.005f, 0},  {-0.015f, -1},  {21474836.0f, 2147483600}, {21474838.0f, INT32_MAX},
                      {-21474836.0f, -2147483600}, {-21474838.0f, INT32_MIN}};
    for (auto const& r : rows) {
        Values out;
        ASSERT_EQ(0u, OAK::floatm_to_intcm({HVariant(r.m)}, out)) << r.m;
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].getType(), HVariant::SINT);
        EXPECT_EQ(out[0].toInt32(), r.cm) << r.m;
    }
    // Every metre value rounds as the library's round-half-away-from-zero does.
    std::mt19937 rng(63);
    std::uniform_real_distribution<float> metres(-600.0f, 600.0f);
    for (int i = 0; i < 20000; ++i) {
        // Every second value is a multiple of 0.005 m, which puts many of them on or right beside
        // a half centimetre, where rounding is most delicate. The reference multiplies in double,
        // so the product is not rounded to float first.
        float const m = i % 2 == 0 ? metres(rng) : static_cast<float>(static_cast<int>(metres(rng) * 200)) / 200.0f;
        Values out;
        ASSERT_EQ(0u, OAK::floatm_to_intcm({HVariant(m)}, out));
        ASSERT_EQ(out[0].toInt32(), static_cast<int>(std::round(static_cast<double>(m) * 100.0))) << m;
    }
    Values kept = {HVariant(7)};
    // The first element would convert, but the NaN after it fails the whole list, and the output
    // keeps its old content.
    EXPECT_EQ(kFail, OAK::floatm_to_intcm({HVariant(1.0f), HVariant(kNaN)}, kept));
    EXPECT_EQ(kept.size(), 1u);
    Values m;
    ASSERT_EQ(0u, OAK::intcm_to_floatm({HVariant(150), HVariant(-1), HVariant(50000)}, m));
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].toFloat(), 1.5f);
    EXPECT_EQ(m[1].toFloat(), -0.01f);
    EXPECT_EQ(m[2].toFloat(), 500.0f);
}

TEST_F(Positions, EntryMapAccessorsOnMissingEntries) {
    OAK::LinkPrmMap const empty;
    HVariant out(42);
    // The single-value accessors treat a missing entry as nothing to do: they return 0 and leave
    // the output alone. The calls below that need all three axes or a zone report kFail instead.
    EXPECT_EQ(0u, OAK::getVariant(empty, C::ObjectZone, 0, 0, out, 0));
    EXPECT_EQ(out.toInt32(), 42);
    EXPECT_EQ(0u, OAK::setVariant(empty, C::ObjectZone, 0, 0, HVariant(3), 1));
    EXPECT_EQ(0u, OAK::setVariantList(empty, C::PhysicalPosition, 0, 0, ints(1, 2, 3), 1));
    EXPECT_EQ(0u, OAK::setVariantList(links(), C::PhysicalPosition, 0, 0, {}, 1));
    Values xyz = {HVariant(1)};
    EXPECT_EQ(kFail, OAK::getPrmXYZ(empty, C::PhysicalPosition, 0, 0, xyz));
    EXPECT_EQ(kFail, OAK::getPrmPhysicalXYZ(empty, C::PhysicalPosition, 0, 0, xyz));
    EXPECT_EQ(xyz.size(), 1u);
    EXPECT_EQ(kFail, OAK::setPrmLogicalXYZ(empty, C::LogicalPosition, 0, 0, floats(0, 0, 0), 1));
    // A logical write needs all three axes, so a shorter list is refused although the entry
    // exists.
    EXPECT_EQ(kFail, OAK::setPrmLogicalXYZ(links(), C::LogicalPosition, 0, 0, {HVariant(0.5f)}, 1));
    EXPECT_EQ(kFail, OAK::updateLogicalFromPhysical(&m_list, empty, true, 0));
    uint32 zone = 99;
    EXPECT_EQ(kFail, OAK::getZoneNo(empty, 0, zone));
    EXPECT_EQ(zone, 99u);
    // No zone has been written for object 0, and the number returned is 0, which is also the space
    // that converts this object in the refresh test.
    EXPECT_EQ(0u, OAK::getZoneNo(links(), 0, zone));
    EXPECT_EQ(zone, 0u);
    EXPECT_EQ(out.toInt32(), 42);

    // Present entries: reads by element, writes of every element.
    ASSERT_FALSE(HLIB_FAILED(OAK::setVariantList(links(), C::PhysicalPosition, 3, 0, ints(10, 20, 30), 1)));
    // The list still holds one value from the checks above. The size of 3 shows that a successful
    // read replaces the content and does not append to it.
    ASSERT_EQ(0u, OAK::getPrmXYZ(links(), C::PhysicalPosition, 3, 0, xyz));
    EXPECT_EQ(xyz.size(), 3u);
    EXPECT_EQ(xyz[2].toInt32(), 30);
    // The last argument picks the element counted from the entry's address, so 1 is y, 20.
    EXPECT_EQ(0u, OAK::getVariant(links(), C::PhysicalPosition, 3, 0, out, 1));
    EXPECT_EQ(out.toInt32(), 20);
    // Object 128 is one past the last object, 127, and fails with its own code.
    EXPECT_EQ(0x80000001u, OAK::getVariant(links(), C::PhysicalPosition, 128, 0, out, 0));
}

TEST_F(Positions, OneZoneUpdateAnswersForTheLastObject) {
    square(kTen, 500);
    ASSERT_EQ(0u, writeZone(0, kTenZone));
    EXPECT_EQ(0u, OAK::updateLogicalFromPhysical(&m_list, links(), false, kTen));
    // Object 127 is the last one visited, and zone 0 has no space, so its failure becomes the
    // result of the whole call. The plain write keeps the link from reporting it earlier.
    put("OBA/Object/Zone", 127, 0, HVariant(0u));
    EXPECT_EQ(kFail, OAK::updateLogicalFromPhysical(&m_list, links(), false, kTen));
    // Object 0 was still recomputed before the last object's failure.
    putXYZ("OBA/Object/LogicalPosition", 0, floats(0.125f, 0.125f, 0.125f));
    EXPECT_EQ(kFail, OAK::updateLogicalFromPhysical(&m_list, links(), false, kTen));
    // Object 0 was never moved, so it sits at the centre of the square and at the lowest height,
    // which is (0.5, 0.5, 0.0).
    expectLogical("OBA/Object/LogicalPosition", 0, 0.5f, 0.5f, 0.0f, "zone 3 object");
}

TEST_F(Positions, RefreshBesideLinkedWritesOnAnotherThread) {
    square(kTen, 500);
    ASSERT_EQ(0u, writeZone(1, kTenZone));
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    // Nothing fatal may be asserted between this line and the join: an ASSERT would return from
    // the test and destroy a thread that is still joinable, which ends the process. The thread
    // itself uses EXPECT for each write, which must succeed even while the converters are being
    // rebuilt.
    std::thread writer([&] {
        int i = 0;
        while (!stop.load()) {
            // Runs from 0.00 to 0.99 and starts again, so every position stays inside the space
            // and consecutive writes differ.
            float const v = static_cast<float>(i++ % 100) / 100.0f;
            EXPECT_EQ(0u, writeLogical(1, v, 1.0f - v, v));
            ++writes;
        }
    });
    int refreshes = 0;
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        // Without holding the lock, as the initialisation's refresh does.
        (void)m_set.update(OAK::Refresh, false);
        ++refreshes;
    }
    // The flag must be set before the join, since the writer's loop has no other way to end.
    stop = true;
    writer.join();
    EXPECT_GT(writes.load(), 0);
    EXPECT_GT(refreshes, 0);
    // With the writer gone, one more write shows that the converters came through intact: (0.25 -
    // 0.5) * 1000 = -250, (0.75 - 0.5) * 1000 = 250, and the middle height 150.
    ASSERT_EQ(0u, writeLogical(1, 0.25f, 0.75f, 0.5f));
    EXPECT_EQ(physical(1), (std::vector<int>{-250, 250, 150}));
}

}  // namespace
