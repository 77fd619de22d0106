// Recall-safe groups and recall undo on the real object component.
#include "oak_OakSendMessageFunc.h"
#include "oak_OakValueHelpers.h"
#include "oak_OakXwSceneRecallSafe.h"
#include "oak_SceneInfoDatabase.h"
#include "pdb_PresetContentsList.h"
#include "pdb_PresetFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using oak_test::kVelum;

// Names one value in the database by array address, x and y. As a tuple it has ordering and
// equality, so it can key the maps below and be compared directly with an expected list.
typedef std::tuple<std::string, uint32, uint32> Element;

// Building a std::string from a null pointer is undefined, so null becomes an empty string. Null
// and empty text therefore compare as equal in these tests.
std::string text(char const* s) {
    return s != nullptr ? s : "";
}

class SceneRecallSafe : public oak_test::SceneInfoDatabase {
protected:

    static PDB::AddressId addr(char const* name) { return db().getAddressId(PDB::UniqId(kVelum), name); }
    // Switches are written at y 0. A failed ASSERT leaves only this helper, so the calling test
    // carries on with its next line.
    static void setSwitch(char const* name, uint32 x, bool on) {
        ASSERT_EQ(0u, db().setVariant(addr(name), x, 0, HVariant(on ? 1u : 0u), 255)) << name;
    }

    // Keeps the order of the list, so comparing the result with an expected vector checks the
    // order as well as the contents.
    static std::vector<Element> elements(PDB::PresetContentsList const& list) {
        std::vector<Element> out;
        for (uint32 i = 0; i < list.itemNum(); ++i) {
            out.emplace_back(list.item(i).address(), list.item(i).x(), list.item(i).y());
        }
        return out;
    }

    // Every member of both tables, in table order.
    static std::vector<std::string> memberNames() {
        // Reads the global tables, where the names are available without resolving any addresses
        // first. Duplicates are not removed, which lets the table test look for them.
        std::vector<std::string> out;
        for (auto const* table : {&OAK::gl_recallSafeByChInfos, &OAK::gl_recallSafeAllXYInfos}) {
            for (OAK::T_RECALLSAFE_INFO const& g : *table) {
                for (OAK::T_RECALLSAFE_PARAM const& p : g.params) {
                    out.emplace_back(p.name);
                }
            }
        }
        return out;
    }

    // Moves an element away from its present value: the other end of its range, or a new text.
    static void change(std::string const& name, uint32 x, uint32 y) {
        PDB::AddressId const a = addr(name.c_str());
        HVariant now, lo, hi;
        ASSERT_EQ(0u, db().getVariant(now, a, x, y, nullptr, 0)) << name;
        // Text has no range to pick an end from, so it takes its own path. The new text is "Z", or
        // "Y" if "Z" is already there, so it always differs from the old one.
        if (now.getType() == HVariant::STR) {
            ASSERT_FALSE(HLIB_FAILED(db().setString(a, x, y, text(now.toString()) == "Z" ? "Y" : "Z", 255))) << name;
            return;
        }
        ASSERT_EQ(0u, db().getRange(lo, hi, a, x, y)) << name;
        // A value already at the upper end goes to the lower one, and any other goes to the upper.
        // In a range of 0 to 1, for example, 1 becomes 0 and 0 becomes 1.
        HVariant const target = now == hi ? lo : hi;
        ASSERT_FALSE(HLIB_FAILED(db().setVariant(a, x, y, target, 255))) << name;
        HVariant after;
        (void)db().getVariant(after, a, x, y, nullptr, 0);
        // Reads the value back, because a successful write alone does not prove a change. An array
        // whose two range ends are equal would fail here instead of making a later recall check
        // meaningless.
        ASSERT_FALSE(after == now) << name;
    }

    // All elements of the given arrays.
    static std::map<Element, std::string> values(std::vector<std::string> const& names) {
        std::map<Element, std::string> out;
        for (std::string const& n : names) {
            PDB::AddressId const a = addr(n.c_str());
            PDB::ParameterInfo const& info = db().paramInfo(a);
            for (uint32 x = 0; x < info.xSize(); ++x) {
                for (uint32 y = 0; y < info.ySize(); ++y) {
                    HVariant v;
                    (void)db().getVariant(v, a, x, y, nullptr, 0);
                    // The type is stored in front of the value, so a number and a text that print
                    // alike still count as different when two maps are compared.
                    out[Element(n, x, y)] = text(v.getTypeString()) + ":" + text(v.toString());
                }
            }
        }
        return out;
    }

    // A whole-component capture, as a scene holds it.
    static void capture(PDB::PresetData& scene) {
        // The contents list covers the whole component and is built before the scene is
        // initialized with it. Only store() then reads the current values, so callers must capture
        // before they edit.
        PDB::PresetContentsList contents;
        ASSERT_EQ(0u, contents.addComponent(db(), PDB::UniqId(kVelum)));
        ASSERT_EQ(0u, scene.initialize("Velum", 0, 0, "", contents, PDB::ImportAttr(2), ""));
        ASSERT_EQ(0u, scene.store(OAK::getSnapshotInfoPDB()));
    }

};

TEST_F(SceneRecallSafe, TablesResolveToTheFiftyNineSceneArrays) {
    std::vector<std::string> const names = memberNames();
    EXPECT_EQ(names.size(), 59u);
    // A set drops repeats, so an equal size shows that no array is listed twice across the two
    // tables.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 59u);
    EXPECT_EQ(OAK::gl_recallSafeByChInfos.size(), 12u);
    EXPECT_EQ(OAK::gl_recallSafeAllXYInfos.size(), 2u);

    // initialize() resolves addresses for this object's tables, which is why the loop below reads
    // them through rs and not through the globals.
    OAK::RecallSafe rs;
    ASSERT_EQ(0u, rs.initialize(kVelum));
    EXPECT_EQ(0u, OAK::pdb_addressCheck(rs.masterSwitch()));
    for (auto const* table : {&rs.byChannel(), &rs.allXY()}) {
        for (OAK::T_RECALLSAFE_INFO const& g : *table) {
            EXPECT_EQ(0u, OAK::pdb_addressCheck(g.address)) << g.name;
            for (OAK::T_RECALLSAFE_PARAM const& p : g.params) {
                EXPECT_EQ(0u, OAK::pdb_addressCheck(p.address)) << p.name;
                EXPECT_EQ(p.address.address(), p.name);
            }
        }
    }
    // The global tables stay unresolved.
    EXPECT_TRUE(OAK::gl_recallSafeByChInfos[0].address.address().empty());
    // A component without these parameters does not resolve.
    OAK::RecallSafe none;
    EXPECT_EQ(0x80000000u, none.initialize(77));
}

TEST_F(SceneRecallSafe, SwitchSetsGiveTheExactList) {
    OAK::RecallSafe rs;
    ASSERT_EQ(0u, rs.initialize(kVelum));
    // Starts from an empty list on each call, so nothing carries over between switch settings. It
    // uses EXPECT because ASSERT cannot be used in a function that returns a value.
    auto list = [&] {
        PDB::PresetContentsList l;
        EXPECT_EQ(0u, rs.getRecallSafeList(l));
        return elements(l);
    };
    // All off.
    EXPECT_TRUE(list().empty());

    // Groups on without the master switch keep nothing.
    setSwitch("OBA/Object/RecallSafe/Position", 5, true);
    setSwitch("OBA/Object/RecallSafe/Name", 5, true);
    EXPECT_TRUE(list().empty());

    // Position alone.
    setSwitch("OBA/Object/RecallSafe/Name", 5, false);
    // The Position switch at x 5 is still on from the step above, so turning on the switch for the
    // same x is all that is missing.
    setSwitch("OBA/Object/RecallSafe/On", 5, true);
    std::vector<Element> const position = {
        {"OBA/Object/PhysicalPosition@xyz@x", 5, 0}, {"OBA/Object/PhysicalPosition@xyz@y", 5, 0},
        {"OBA/Object/PhysicalPosition@xyz@z", 5, 0}, {"OBA/Object/LogicalPosition@xyz@x", 5, 0},
        {"OBA/Object/LogicalPosition@xyz@y", 5, 0},  {"OBA/Object/LogicalPosition@xyz@z", 5, 0}};
    EXPECT_EQ(list(), position);

    // Name keeps name, colour and icon but not the type.
    setSwitch("OBA/Object/RecallSafe/Position", 5, false);
    setSwitch("OBA/Object/RecallSafe/Name", 5, true);
    EXPECT_EQ(list(), (std::vector<Element>{
                          {"OBA/Label/Name", 5, 0}, {"OBA/Label/Color", 5, 0}, {"OBA/Label/Icon", 5, 0}}));
    setSwitch("OBA/Object/RecallSafe/Name", 5, false);
    // The per-object switch is off again from here on. The two groups below still give full lists,
    // so they do not depend on it.
    setSwitch("OBA/Object/RecallSafe/On", 5, false);

    // The main fader group keeps every element of its array, and nothing of the object faders.
    setSwitch("OBA/Object/RecallSafe/MainFader/Level", 0, true);
    // The expected list takes its size from the database and runs x outside and y inside, which is
    // the order the real list must have.
    PDB::ParameterInfo const& mf = db().paramInfo(addr("OBA/MainFader/Level"));
    std::vector<Element> expect;
    for (uint32 x = 0; x < mf.xSize(); ++x) {
        for (uint32 y = 0; y < mf.ySize(); ++y) {
            expect.emplace_back("OBA/MainFader/Level", x, y);
        }
    }
    // Without this, two empty lists would compare as equal and the next check would prove nothing.
    EXPECT_FALSE(expect.empty());
    EXPECT_EQ(list(), expect);
    setSwitch("OBA/Object/RecallSafe/MainFader/Level", 0, false);

    // 3D reverb: every element of its 35 arrays, the equaliser ones among them.
    setSwitch("OBA/Object/RecallSafe/3DRev", 0, true);
    std::vector<Element> const rev = list();
    std::set<std::string> arrays;
    size_t total = 0;
    for (OAK::T_RECALLSAFE_PARAM const& p : OAK::gl_recallSafeAllXYInfos[1].params) {
        total += db().paramInfo(addr(p.name)).totalNum();
    }
    for (Element const& e : rev) {
        arrays.insert(std::get<0>(e));
    }
    // The element count and the number of distinct arrays are checked together, since either one
    // alone could match while an array was missing or only partly listed.
    EXPECT_EQ(rev.size(), total);
    EXPECT_EQ(arrays.size(), 35u);
    EXPECT_EQ(arrays.count("3DRev/PEQ2/Bypass"), 1u);
}

TEST_F(SceneRecallSafe, RecallKeepsExactlyTheListedElements) {
    OAK::RecallSafe rs;
    ASSERT_EQ(0u, rs.initialize(kVelum));
    std::vector<std::string> const all = memberNames();
    struct Row {
        std::vector<std::pair<char const*, uint32>> switches;
        std::vector<Element> kept;  // of the changed elements, those that keep their new value
    };
    // The switches are set for x 5 only. In the first row the position at x 5 keeps its edit,
    // while the same array at x 6 must return to the scene's value.
    Row const rows[] = {
        {{{"OBA/Object/RecallSafe/On", 5}, {"OBA/Object/RecallSafe/Position", 5}},
         {{"OBA/Object/PhysicalPosition@xyz@x", 5, 0}}},
        {{{"OBA/Object/RecallSafe/On", 5}, {"OBA/Object/RecallSafe/Name", 5}}, {{"OBA/Label/Name", 5, 0}}},
        {{{"OBA/Object/RecallSafe/3DRev", 0}}, {{"3DRev/RoomSize", 0, 0}}},
    };
    std::vector<Element> const changed = {{"OBA/Object/PhysicalPosition@xyz@x", 5, 0},
                                          {"OBA/Object/PhysicalPosition@xyz@x", 6, 0},
                                          {"OBA/Label/Name", 5, 0},
                                          {"OBA/Label/Type", 5, 0},
                                          {"3DRev/RoomSize", 0, 0}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Each row captures a new scene, because the elements kept by the previous row still hold
        // their edited values and are the starting point now.
        PDB::PresetData scene;
        capture(scene);
        // Taken before the edits, so it matches what the scene has stored. The later snapshot
        // holds the edits, and each element must end up equal to one of the two.
        std::map<Element, std::string> const before = values(all);
        for (Element const& e : changed) {
            change(std::get<0>(e), std::get<1>(e), std::get<2>(e));
        }
        for (auto const& s : rows[i].switches) {
            setSwitch(s.first, s.second, true);
        }
        std::map<Element, std::string> const edited = values(all);
        PDB::PresetContentsList keep;
        ASSERT_EQ(0u, rs.getRecallSafeList(keep));
        ASSERT_EQ(0u, OAK::pdb_lock());
        // Recall runs between lock and unlock. EXPECT is used here so that a failed recall still
        // reaches the unlock, where ASSERT would return with the lock held.
        EXPECT_EQ(0u, scene.recall(db(), PDB::UniqId(kVelum), keep, true)) << i;
        ASSERT_EQ(0u, OAK::pdb_unlock());
        std::map<Element, std::string> const after = values(all);
        for (auto const& [e, v] : after) {
            bool const kept = std::find(rows[i].kept.begin(), rows[i].kept.end(), e) != rows[i].kept.end();
            // Checks every element of the listed arrays and not just the edited ones, so a recall
            // that disturbs something unrelated also fails.
            EXPECT_EQ(v, kept ? edited.at(e) : before.at(e)) << i << " " << std::get<0>(e) << " " << std::get<1>(e);
        }
        (void)OAK::setRecallSafe(kVelum, 0);
    }
}

TEST_F(SceneRecallSafe, EverySwitchOnKeepsAllSceneArrays) {
    // One message turns on the per-object switch and every group. The checks below sample three x
    // positions for the by-channel groups and x 0 for the others.
    EXPECT_EQ(0u, OAK::sendMessageSetRecallSafe(kVelum, 1));
    for (uint32 x : {0u, 5u, 127u}) {
        EXPECT_TRUE(OAK::toBoolFromVariant(stored("OBA/Object/RecallSafe/On", x)));
        for (OAK::T_RECALLSAFE_INFO const& g : OAK::gl_recallSafeByChInfos) {
            EXPECT_TRUE(OAK::toBoolFromVariant(stored(g.name, x))) << g.name << " " << x;
        }
    }
    for (OAK::T_RECALLSAFE_INFO const& g : OAK::gl_recallSafeAllXYInfos) {
        EXPECT_TRUE(OAK::toBoolFromVariant(stored(g.name, 0))) << g.name;
    }
    OAK::RecallSafe rs;
    ASSERT_EQ(0u, rs.initialize(kVelum));
    std::vector<std::string> const all = memberNames();
    PDB::PresetData scene;
    capture(scene);
    for (std::string const& n : all) {
        // Edits the last x of each array, so a list that covered only the first elements would
        // lose the edit. An array with xSize 1 is edited at x 0.
        change(n, db().paramInfo(addr(n.c_str())).xSize() - 1, 0);
    }
    std::map<Element, std::string> const edited = values(all);
    PDB::PresetContentsList keep;
    ASSERT_EQ(0u, rs.getRecallSafeList(keep));
    ASSERT_EQ(0u, OAK::pdb_lock());
    EXPECT_EQ(0u, scene.recall(db(), PDB::UniqId(kVelum), keep, true));
    ASSERT_EQ(0u, OAK::pdb_unlock());
    // The whole maps must match, so the edits survive the recall and the remaining elements are
    // unchanged too.
    EXPECT_EQ(values(all), edited);
    EXPECT_EQ(0u, OAK::setRecallSafe(kVelum, 0));
    EXPECT_FALSE(OAK::toBoolFromVariant(stored("OBA/Object/RecallSafe/3DRev", 0)));
}

// A recall undo whose next capture can be made to fail.
class FailingUndo : public OAK::RecallUndo {
public:
    using RecallUndo::RecallUndo;
    // Works once: capture() clears it when it fails, so the next attempt runs the real capture
    // without any reset by the test.
    bool failNext = false;

protected:
    uint32 capture(PDB::PresetData& buffer) override {
        if (failNext) {
            failNext = false;
            // Returns before the base class runs, so the buffer passed in is left untouched.
            return 0x80000000u;
        }
        return RecallUndo::capture(buffer);
    }
};

TEST_F(SceneRecallSafe, RecallUndoStatesAndToggle) {
    char const* const kName = "OBA/Label/Name";
    auto name = [&] { return text(stored(kName, 3).toString()); };
    FailingUndo undo(kVelum);
    ASSERT_NE(undo.buffer(0), nullptr);
    ASSERT_NE(undo.buffer(1), nullptr);
    EXPECT_FALSE(undo.canUndo());

    ASSERT_FALSE(HLIB_FAILED(db().setString(addr(kName), 3, 0, "before", 255)));
    // The undo point has to be stored before the edit, since undo() returns to the state captured
    // here.
    ASSERT_EQ(0u, undo.store());
    EXPECT_TRUE(undo.canUndo());
    ASSERT_FALSE(HLIB_FAILED(db().setString(addr(kName), 3, 0, "after", 255)));

    // Before, after, before.
    EXPECT_EQ(0u, undo.undo());
    EXPECT_EQ(name(), "before");
    EXPECT_TRUE(undo.canUndo());
    // Undo works as a toggle. The first call captured "after" before restoring "before", so the
    // second call has that state to return to.
    EXPECT_EQ(0u, undo.undo());
    EXPECT_EQ(name(), "after");
    EXPECT_EQ(0u, undo.undo());
    EXPECT_EQ(name(), "before");

    EXPECT_EQ(0u, undo.clear());
    EXPECT_FALSE(undo.canUndo());
    // Looks at the other buffer as well, since clear() must leave no undo point in either of them.
    EXPECT_EQ(0u, undo.switchBuffer());
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(SceneRecallSafe, FailedUndoCaptureKeepsTheUndoPoint) {
    char const* const kName = "OBA/Label/Name";
    FailingUndo undo(kVelum);
    ASSERT_FALSE(HLIB_FAILED(db().setString(addr(kName), 3, 0, "before", 255)));
    ASSERT_EQ(0u, undo.store());
    ASSERT_FALSE(HLIB_FAILED(db().setString(addr(kName), 3, 0, "recalled", 255)));
    // Remembered so the test can show that a failed undo does not move on to the other buffer.
    uint64 const current = undo.currentIndex();

    undo.failNext = true;
    EXPECT_EQ(0x80000000u, undo.undo());
    // The edited name is still there, which shows that undo() captures the current state first and
    // recalls nothing if that fails.
    EXPECT_EQ(text(stored(kName, 3).toString()), "recalled");
    EXPECT_EQ(undo.currentIndex(), current);
    EXPECT_TRUE(undo.canUndo());

    // A second try succeeds from the same undo point, so the failed one did not use it up or
    // overwrite it.
    EXPECT_EQ(0u, undo.undo());
    EXPECT_EQ(text(stored(kName, 3).toString()), "before");
}

}  // namespace
