// The field engine's lifecycle: build states, root names, subscribers, the event trigger and what
// is left after an allocation fails.
#include "hlib_HVariant.h"
#include "mms_Base.h"
#include "mms_BasedPlugin.h"
#include "mms_FieldTestHelpers.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_TestField.h"
#include "mms_TestHeapManager.h"
#include "mms_Utility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace MMS;
using MMS_test::changedFor;
using MMS_test::getLevel;
using MMS_test::RecordingDebugOutput;
using MMS_test::RecordingTrigger;
using MMS_test::setLevel;
using MMS_test::TestHeapManager;
using MMS_test::TriggerCall;

namespace {

using Vec = std::vector<uint32>;
// MissingDefaults counts this text in the debug output: twice when two roots are finished with a
// parameter lacking its default, not at all when linkBuild has reported the problem first.
char const kMessage[] = "[ MMS::DEFAULT ] Parameters without default value found.\n";

// Creates an empty root with the area sizes of the shared test tree and hands back the code of
// createRoot untouched, so callers can test refusals as well. The nodes themselves come from
// addTestTree; a root made here alone has no parameter to read.
uint32 create(Base& f, char const* name) {
    auto const sizes = MMS_test::testTreeArea();
    return f.createRoot(name, MMS_test::kTestRootName, sizes.maxCollections, sizes.maxParameters,
                        sizes.stringPool);
}

// Each test keeps its Base as a local, so it is gone before TearDown counts the live bytes. A Base
// held as a fixture member would still own its blocks at that point and fail the check.
class Field : public ::testing::Test {
protected:
    void SetUp() override { TestHeapManager::instance().reset(); }
    void TearDown() override {
        TestHeapManager::instance().reset();
        EXPECT_EQ(TestHeapManager::instance().liveBytes(), 0u) << "a field left heap-1 blocks behind";
    }
};

// Takes one field from ready to building and back, checking at each stage which calls are refused.
TEST_F(Field, BuildStates) {
    RecordingTrigger t;
    {
        Base f(&t, nullptr, nullptr, nullptr);
        uint8 status = 0;
        // Starts at 9 so that the 0 expected below proves that getRootNum wrote the result.
        uint32 n = 9;
        ASSERT_EQ(f.getStatus(&status), MMS_OK);
        EXPECT_EQ(status, MMS_FIELD_READY);
        EXPECT_EQ(f.getStatus(nullptr), MMS_E_BADARG);
        EXPECT_EQ(f.getRootNum(&n), MMS_OK);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(f.getRootNum(nullptr), MMS_E_BADARG);
        EXPECT_EQ(f.getEventTrigger(), &t);
        EXPECT_EQ(f.getMutex(), nullptr);
        // Roots can be created only while a build is open, so a freshly constructed field answers
        // with the state error.
        EXPECT_EQ(create(f, "A"), MMS_E_STATE);
        // A ready field finishes nothing and fires nothing.
        EXPECT_EQ(f.finishBuild(1), MMS_OK);
        EXPECT_TRUE(t.calls.empty());
        // Starting again inside an open build is accepted but opens no second one: after two calls
        // the build count is 1.
        EXPECT_EQ(f.startBuild(), MMS_OK);
        EXPECT_EQ(f.startBuild(), MMS_OK);
        EXPECT_EQ(f.getBuildCount(), 1u);
        EXPECT_TRUE(f.isExecuting());
        EXPECT_EQ(f.linkBuild(1), MMS_OK); // no roots
        EXPECT_EQ(f.finishBuild(1), MMS_OK);
        EXPECT_TRUE(f.isReady());
        // With the build closed linkBuild is a state error, whereas finishBuild was accepted in
        // the same ready state above.
        EXPECT_EQ(f.linkBuild(1), MMS_E_STATE);
    }
}

// The build stays open for the whole test, so a refusal here is about the name and not about the
// state. At the end the field holds "A" at index 0 and the 23-character name at index 1.
TEST_F(Field, RootNames) {
    Base f(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(f.startBuild(), MMS_OK);
    ASSERT_EQ(create(f, "A"), MMS_OK);
    // A name slot has 24 bytes including the terminator, so 23 characters is the longest name that
    // fits and 24 is the first that does not.
    std::string const longest(23, 'n'), tooLong(24, 'n');
    struct Row {
        char const* name;
        uint32 rc;
    } const rows[] = {{"A", MMS_E_EXISTS},
                      {"", MMS_E_BADARG},
                      {tooLong.c_str(), MMS_E_BADARG},
                      {nullptr, MMS_E_BADARG},
                      {longest.c_str(), MMS_OK}};
    // A refused name must leave no root behind. The count stays at 1 through the first four rows
    // and goes to 2 with the last.
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name == nullptr ? "(null)" : row.name);
        uint32 before = 0, after = 0;
        ASSERT_EQ(f.getRootNum(&before), MMS_OK);
        EXPECT_EQ(create(f, row.name), row.rc);
        ASSERT_EQ(f.getRootNum(&after), MMS_OK);
        EXPECT_EQ(after, before + (row.rc == MMS_OK ? 1 : 0));
    }
    // The identifier is the whole 24-byte slot; a caller's longer name is read only within 24 bytes.
    char id[25];
    // The buffer is one byte larger than the slot and filled with 'x'. If byte 24 still holds 'x'
    // after the call, nothing was written past the slot.
    std::memset(id, 'x', sizeof id);
    ASSERT_EQ(f.getRootIdentifier(id, 1), MMS_OK);
    EXPECT_EQ(std::string(id, 23), longest);
    EXPECT_EQ(id[23], '\0');
    EXPECT_EQ(id[24], 'x');
    // Two roots exist, so index 2 is the first one past the end.
    EXPECT_EQ(f.getRootIdentifier(id, 2), MMS_E_NOTFOUND);
    EXPECT_EQ(f.getRootIdentifier(nullptr, 0), MMS_E_BADARG);
    char unterminated[24];
    std::memcpy(unterminated, longest.c_str(), 23);
    unterminated[23] = 'n'; // 24 characters and no terminator in reach
    EXPECT_EQ(f.searchedRootCollection(unterminated), nullptr);
    // Putting the terminator back turns the buffer into the stored 23-character name. That it is
    // found now shows that the missing terminator caused the null result before.
    unterminated[23] = '\0';
    EXPECT_NE(f.searchedRootCollection(unterminated), nullptr);
}

// The Level values act as labels for the root that a null name reaches: 200 stands for A, 300 and
// later 400 for B. MMS_E_NODEFAULT is the expected outcome of buildTestRoots here, and the roots
// are usable after it.
TEST_F(Field, NullNameIsTheOlderRoot) {
    Base f(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(MMS_test::buildTestRoots(f, {"A", "B"}), MMS_E_NODEFAULT);
    ASSERT_EQ(setLevel(f, "A", 200), MMS_S_CHANGED);
    ASSERT_EQ(setLevel(f, "B", 300), MMS_S_CHANGED);
    EXPECT_EQ(getLevel(f, nullptr), 200u);
    ASSERT_EQ(f.startBuild(), MMS_OK);
    ASSERT_EQ(f.destroyRoot("B"), MMS_OK);
    EXPECT_TRUE(f.isReady()); // removing a root ends the build
    // B is created again after A and is therefore the younger root. A null name must go on reading
    // 200; an answer of 400 would mean that B had moved ahead of A.
    ASSERT_EQ(MMS_test::buildTestRoots(f, {"B"}), MMS_E_NODEFAULT);
    ASSERT_EQ(setLevel(f, "B", 400), MMS_S_CHANGED);
    EXPECT_EQ(getLevel(f, nullptr), 200u);
    char id[24];
    ASSERT_EQ(f.getRootIdentifier(id, 0), MMS_OK);
    EXPECT_STREQ(id, "A");
    // Three builds: one for each buildTestRoots call and one for the startBuild ahead of
    // destroyRoot.
    EXPECT_EQ(f.getBuildCount(), 3u);
    // A null name is the older root for destruction too.
    ASSERT_EQ(f.startBuild(), MMS_OK);
    ASSERT_EQ(f.destroyRoot(nullptr), MMS_OK);
    // With A gone, B is the oldest root left, so the null name now reads its 400.
    EXPECT_EQ(getLevel(f, nullptr), 400u);
}

// A destroyRoot that finds nothing closes the build just as a successful one does. The next
// destroyRoot therefore gets a state error although "A" exists, and a caller must start a new
// build before trying again.
TEST_F(Field, DestroyingAnUnknownRootEndsTheBuild) {
    Base f(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(f.startBuild(), MMS_OK);
    ASSERT_EQ(create(f, "A"), MMS_OK);
    EXPECT_EQ(f.destroyRoot("Nope"), MMS_E_NOTFOUND);
    EXPECT_TRUE(f.isReady());
    EXPECT_EQ(f.getBuildCount(), 1u);
    EXPECT_EQ(f.destroyRoot("A"), MMS_E_STATE);
    // The unfinished root stays unfinished in a ready field.
    uint8 state = 0;
    ASSERT_EQ(f.getRootStatus("A", &state), MMS_OK);
    EXPECT_EQ(state, MMS_ROOT_BUILDING);
    EXPECT_EQ(f.getRootStatus("A", nullptr), MMS_E_BADARG);
    EXPECT_EQ(f.getRootStatus("Nope", &state), MMS_E_NOTFOUND);
    // No parameter was added to A, so index 4 leads nowhere. The answer is still the state error,
    // because the unfinished root is what counts first.
    Vec idx{4}, ch{0};
    HVariant out;
    EXPECT_EQ(f.getPrmFast(&out, nullptr, "A", idx.data(), ch.data(), 1, 0, 0), MMS_E_STATE);
}

// Follows subscribers through registration before and after a root exists, through removal, and
// into a build, where the list cannot be changed.
TEST_F(Field, Subscribers) {
    Base f(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(f.subscribe(0, 0, 1, false), MMS_E_BADARG);
    EXPECT_EQ(f.subscribe(0, 7, 1, false), MMS_OK);
    EXPECT_EQ(f.subscribe(0, 7, 1, false), MMS_E_EXISTS);
    // Removing an unknown id succeeds, whereas looking one up below gives MMS_E_NOMORE.
    EXPECT_EQ(f.unsubscribe(99), MMS_OK);
    Base::T_SUBSCRIBE_LIST* record = nullptr;
    EXPECT_EQ(f.searchedSubscribeInfo(nullptr, 7), MMS_E_BADARG);
    EXPECT_EQ(f.searchedSubscribeInfo(&record, 99), MMS_E_NOMORE);
    ASSERT_EQ(f.searchedSubscribeInfo(&record, 7), MMS_OK);
    EXPECT_EQ(record->subscriberId, 7u);
    // Entered into the roots finished later: the addition flag reads 1 once.
    ASSERT_EQ(MMS_test::buildTestRoots(f, {"A"}), MMS_E_NODEFAULT);
    // Passing 1 last takes the flag with the read, so the same call then returns 0. The return
    // value carries either the flag or an error code, which is how the unknown id 99 shows up.
    EXPECT_EQ(f.getRootAdditionFlag("A", 7, 1), 1u);
    EXPECT_EQ(f.getRootAdditionFlag("A", 7, 1), 0u);
    EXPECT_EQ(f.getRootAdditionFlag("A", 99, 1), MMS_E_NOMORE);
    // A root present at registration is not an addition.
    EXPECT_EQ(f.subscribe(0, 8, 1, false), MMS_OK);
    EXPECT_EQ(f.getRootAdditionFlag("A", 8, 0), 0u);
    // One write must mark both subscribers, 7 that was registered before the root was built and 8
    // that came after it.
    ASSERT_EQ(setLevel(f, "A", 200), MMS_S_CHANGED);
    EXPECT_TRUE(changedFor(f, "A", 7));
    EXPECT_TRUE(changedFor(f, "A", 8));
    EXPECT_EQ(f.unsubscribe(7), MMS_OK);
    // Unsubscribing has to reach the root as well as the field's own list, so both are asked for
    // id 7.
    EXPECT_EQ(f.getRootAdditionFlag("A", 7, 0), MMS_E_NOMORE);
    EXPECT_EQ(f.searchedSubscribeInfo(&record, 7), MMS_E_NOMORE);
    EXPECT_EQ(f.subscribe(0, 7, 0, false), MMS_E_BADARG); // no dirty area
    // The refused registration above must not leave a half-made record for id 7.
    EXPECT_EQ(f.searchedSubscribeInfo(&record, 7), MMS_E_NOMORE);
    EXPECT_NE(f.getTaskDirtyMem("A", 8), nullptr);
    EXPECT_EQ(f.getTaskDirtyMem("A", 7), nullptr);
    EXPECT_EQ(f.getTaskDirtyMem("Nope", 8), nullptr);
    ASSERT_EQ(f.startBuild(), MMS_OK);
    // Subscriber 8 is still registered, but its dirty memory is not handed out while a build is
    // open. Code that keeps such a pointer has to ask again after the build.
    EXPECT_EQ(f.getTaskDirtyMem("A", 8), nullptr);
    EXPECT_EQ(f.subscribe(0, 9, 1, false), MMS_E_STATE);
    EXPECT_EQ(f.unsubscribe(8), MMS_E_STATE);
    EXPECT_EQ(f.finishBuild(0), MMS_OK);
}

// Compares the two places where a missing default is noticed: in finishing the roots, which writes
// the message, and in an earlier linkBuild, which reports it by return code alone.
TEST_F(Field, MissingDefaults) {
    {
        RecordingDebugOutput out;
        Base f(nullptr, nullptr, nullptr, nullptr);
        // The error code does not mean that the build was abandoned. Both roots are finished, one
        // message is written for each, and Level of B reads 100.
        EXPECT_EQ(MMS_test::buildTestRoots(f, {"A", "B"}, 1), MMS_E_NODEFAULT);
        EXPECT_EQ(out.count(kMessage), 2u);
        EXPECT_TRUE(f.isReady());
        uint8 state = 0;
        ASSERT_EQ(f.getRootStatus("B", &state), MMS_OK);
        EXPECT_EQ(state, MMS_ROOT_READY);
        EXPECT_EQ(getLevel(f, "B"), 100u);
    }
    {
        RecordingDebugOutput out;
        Base f(nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(f.startBuild(), MMS_OK);
        ASSERT_EQ(create(f, "A"), MMS_OK);
        ASSERT_EQ(MMS_test::addTestTree(*f.searchedRootCollection("A")), MMS_OK);
        // linkBuild leaves the build open, and the finishBuild after it returns MMS_OK with no
        // message, so the problem is reported once.
        EXPECT_EQ(f.linkBuild(1), MMS_E_NODEFAULT);
        EXPECT_TRUE(f.isExecuting());
        EXPECT_EQ(f.finishBuild(1), MMS_OK);
        EXPECT_EQ(out.count(kMessage), 0u);
        EXPECT_EQ(getLevel(f, "A"), 100u);
    }
}

// A plug-in that does no work: execute and getDefault return 0 and leave their arguments alone. It
// exists only to be attached to the Ch collection and removed again.
class NoPlugin : public BasedPlugin {
public:
    int execute(HVariant const&, HVariant const*, unsigned int, unsigned int const*, unsigned int const*,
                unsigned int, ILinkReason&, MMS_PLUGIN_STRUCT*) override {
        return 0;
    }
    int getDefault(HVariant*, unsigned int, unsigned int const*, unsigned int const*, unsigned int,
                   MMS_PLUGIN_STRUCT*) const override {
        return 0;
    }
    // Hands out a pointer to the member table, not a copy, so the entries are valid only as long
    // as the plug-in object lives.
    unsigned int getAddrTable(PLUGIN_ADDR_INFO** out, unsigned int* count) override {
        *out = table;
        *count = 1;
        return 0;
    }
    // The one entry names "P", the parameter the test adds under Ch.
    PLUGIN_ADDR_INFO table[1] = {{"P", {}, 0, 0}};
};

// The order of the steps matters: the collection comes before the parameter inside it, linkBuild
// before appendPlugin, and finishBuild after all changes to the tree.
TEST_F(Field, TreeBuildingThroughTheField) {
    Base f(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(f.startBuild(), MMS_OK);
    // Zero for both node counts still admits the collection and the parameter added below.
    ASSERT_EQ(f.createRoot("A", "Top", 0, 0, 64), MMS_OK);
    uint32 index = 9;
    HVariant const def(3u);
    EXPECT_EQ(f.addCollection(&index, "A", "", 0, "Ch", 2), MMS_OK);
    EXPECT_EQ(index, 0u);
    // Serves addPrmFast as a path of one index: node 0 below the top, which is Ch.
    Vec ch{0};
    EXPECT_EQ(f.addPrmFast(&index, "A", ch.data(), 1, "P", 1, MMS_TYPE_U8, nullptr, nullptr, &def, nullptr,
                           nullptr, nullptr, 0, 1, 0, nullptr, 0),
              MMS_OK);
    EXPECT_EQ(f.addPrm(&index, "Nope", "Ch", 2, "Q", 1, MMS_TYPE_U8, nullptr, nullptr, &def, nullptr, nullptr,
                       nullptr, 0, 1, 0, nullptr, 0),
              MMS_E_NOTFOUND);
    EXPECT_EQ(f.setDescName("A", "Project"), MMS_OK);
    EXPECT_EQ(f.setDescVersion("A", "1.0"), MMS_OK);
    ASSERT_EQ(f.linkBuild(1), MMS_OK); // lays out the plug-in slots
    NoPlugin plugin;
    EXPECT_EQ(f.appendPlugin(&plugin, "A", "Ch", 2), MMS_OK);
    uint8 is = 9;
    EXPECT_EQ(f.isPlugin(&is, "A", "Ch", 2), MMS_OK);
    EXPECT_EQ(is, 1);
    // The plug-in is declared after the field and so is destroyed before it. Removing it here,
    // with the later append being refused, means the field holds no pointer to it by then.
    EXPECT_EQ(f.removePlugin("A", "Ch", 2), MMS_OK);
    EXPECT_EQ(f.isPlugin(&is, "A", "Ch", 2), MMS_OK);
    EXPECT_EQ(is, 0);
    EXPECT_EQ(f.isPlugin(nullptr, "A", "Ch", 2), MMS_E_BADARG);
    EXPECT_EQ(f.isPluginFast(&is, "A", ch.data(), 1), MMS_OK);
    EXPECT_EQ(is, 0);
    // Nodes are never deleted.
    using Del = std::function<uint32(char const*)>;
    // Each entry wraps one delete call and leaves only the root name open, so the same list can be
    // run in both field states.
    std::vector<Del> const dels = {
        [&](char const* r) { return f.delCollection(r, "Ch", 2); },
        [&](char const* r) { return f.delCollectionFast(r, ch.data(), 1); },
        [&](char const* r) { return f.delPrm(r, "Ch/P", 4); },
        [&](char const* r) { return f.delPrmFast(r, ch.data(), 1); },
    };
    for (auto const& del : dels) {
        // The root is looked up first: a known one gives the unsupported error, an unknown one is
        // not found.
        EXPECT_EQ(del("A"), MMS_E_UNSUPPORTED);
        EXPECT_EQ(del("Nope"), MMS_E_NOTFOUND);
    }
    ASSERT_EQ(f.finishBuild(1), MMS_OK);
    for (auto const& del : dels) {
        // Once the build is finished the state is checked ahead of the missing support, so the
        // same calls on "A" give another code.
        EXPECT_EQ(del("A"), MMS_E_STATE);
    }
    char text[24] = {};
    EXPECT_EQ(f.getDescName(text, "A"), MMS_OK);
    EXPECT_STREQ(text, "Project");
    EXPECT_EQ(f.setDescName("A", "Other"), MMS_E_STATE);
    EXPECT_EQ(f.appendPlugin(&plugin, "A", "Ch", 2), MMS_E_STATE);
    // Only changing a plug-in needs an open build; asking for one still works in the finished
    // field.
    EXPECT_EQ(f.isPlugin(&is, "A", "Ch", 2), MMS_OK);
    uint32 fast[5] = {}, depth = 0, colls = 0, prms = 0;
    EXPECT_EQ(f.cnvStrToFastAddr(fast, &depth, 5, "A", "Ch/P", 4), MMS_OK);
    EXPECT_EQ(depth, 2u);
    char address[32] = {};
    // Turns the two-step index address back into text. The result starts with "Top", the root name
    // given to createRoot, and not with "A", under which the field knows the root.
    EXPECT_EQ(f.cnvFastToStrAddr(address, sizeof address, "A", fast, depth, 1), MMS_OK);
    EXPECT_STREQ(address, "/Top/Ch/P");
    EXPECT_EQ(f.getNodeAddrNum(&colls, &prms, "A"), MMS_OK);
    uint32 onlyColls = 0, onlyPrms = 0;
    EXPECT_EQ(f.getColAddrNum(&onlyColls, "A"), MMS_OK);
    EXPECT_EQ(f.getPrmAddrNum(&onlyPrms, "A"), MMS_OK);
    EXPECT_EQ(onlyColls, colls);
    EXPECT_EQ(onlyPrms, prms);
    HVariant d0, d1;
    EXPECT_EQ(f.getPrmDef(&d0, "A", "Ch/P", 4), MMS_OK);
    EXPECT_EQ(f.getPrmDefFast(&d1, "A", fast, depth), MMS_OK);
    EXPECT_EQ(d0.toUInt32(), 3u);
    EXPECT_EQ(d1.toUInt32(), 3u);
}

// One representative operation per row of the state table, in each field status.
TEST_F(Field, StateTable) {
    // Each operation is run on a new field in each of three statuses, and only the state error is
    // told apart from other results. An operation may thus fail for another reason and still count
    // as permitted.
    struct Op {
        char const* name;
        std::function<uint32(Base&)> run;
        bool okIn[4]; // by status 0..3; "ok" means anything but MMS_E_STATE
    };
    uint32 n = 0;
    // In okIn, column 1 is building and column 2 is ready: createRoot is true only in the first,
    // subscribe only in the second. getBuildCount has no separate error code, so its wrapper turns
    // the value 0xFFFFFFFF into the state error.
    std::vector<Op> const ops = {
        {"getBuildCount",
         [](Base& f) { return f.getBuildCount() == 0xFFFFFFFFu ? MMS_E_STATE : MMS_OK; },
         {false, true, true, true}},
        {"getRootNum", [&](Base& f) { return f.getRootNum(&n); }, {false, true, true, false}},
        {"createRoot", [](Base& f) { return create(f, "Z"); }, {false, true, false, false}},
        {"startBuild", [](Base& f) { return f.startBuild(); }, {false, true, true, false}},
        {"finishBuild", [](Base& f) { return f.finishBuild(0); }, {false, true, true, false}},
        {"subscribe", [](Base& f) { return f.subscribe(0, 9, 1, false); }, {false, false, true, false}},
        {"getDumpSizeFast", [&](Base& f) { return f.getDumpSizeFast(&n); }, {false, false, true, false}},
    };
    for (uint8 status : {MMS_FIELD_BUILDING, MMS_FIELD_READY, MMS_FIELD_BROKEN}) {
        for (Op const& op : ops) {
            SCOPED_TRACE(std::string(op.name) + " in status " + std::to_string(status));
            if (status == MMS_FIELD_BROKEN) {
                // Must be armed before the constructor runs, since a failed first allocation there
                // is what makes the field broken. The reset after construction keeps the planned
                // failure away from the operation under test.
                TestHeapManager::instance().failAllocation(1);
            }
            Base f(nullptr, nullptr, nullptr, nullptr);
            TestHeapManager::instance().reset();
            if (status == MMS_FIELD_BUILDING) {
                ASSERT_EQ(f.startBuild(), MMS_OK);
            }
            uint8 actual = 0;
            ASSERT_EQ(f.getStatus(&actual), MMS_OK);
            ASSERT_EQ(actual, status);
            uint32 const rc = op.run(f);
            if (op.okIn[status]) {
                EXPECT_NE(rc, MMS_E_STATE);
            } else {
                EXPECT_EQ(rc, MMS_E_STATE);
            }
        }
    }
}

// A recorded call holds two numbers and the ids in the subscriber list. For a write, the numbers
// are the last two arguments of setLevel; for the field's own calls they are 1 and 0.
TEST_F(Field, TriggerCalls) {
    RecordingTrigger t;
    Base f(&t, nullptr, nullptr, nullptr);
    ASSERT_EQ(f.subscribe(0, 7, 1, false), MMS_OK);
    EXPECT_TRUE(t.calls.empty());
    // Once per freshly finished root, with that root's subscribers.
    ASSERT_EQ(MMS_test::buildTestRoots(f, {"A", "B"}), MMS_E_NODEFAULT);
    EXPECT_EQ(t.calls, (std::vector<TriggerCall>{{1, 0, {7}}, {1, 0, {7}}}));
    t.calls.clear();
    // A and B were finished by the earlier build, so only C fires and one call is expected, not
    // three.
    ASSERT_EQ(MMS_test::buildTestRoots(f, {"C"}), MMS_E_NODEFAULT);
    EXPECT_EQ(t.calls, (std::vector<TriggerCall>{{1, 0, {7}}}));
    t.calls.clear();
    // Raise-all: a list of exactly the new subscriber, after its flags were raised.
    ASSERT_EQ(f.subscribe(0, 9, 1, true), MMS_OK);
    EXPECT_EQ(t.calls, (std::vector<TriggerCall>{{1, 0, {9}}}));
    EXPECT_TRUE(changedFor(f, "B", 9));
    // Subscriber 7 must not be marked by the raise-all of 9.
    EXPECT_FALSE(changedFor(f, "B", 7));
    t.calls.clear();
    // Writes: only a change fires, with the writer's arguments.
    ASSERT_EQ(setLevel(f, "B", 200, 0, 1, 7), MMS_S_CHANGED);
    // Writes the value already stored, so the result is MMS_OK and no call is added: three writes,
    // two calls.
    ASSERT_EQ(setLevel(f, "B", 200, 0, 1, 7), MMS_OK);
    ASSERT_EQ(setLevel(f, "A", 300, 0, 0, 9), MMS_S_CHANGED);
    EXPECT_EQ(t.calls, (std::vector<TriggerCall>{{1, 7, {7, 9}}, {0, 9, {7, 9}}}));
    t.calls.clear();
    // destroyRoot: before the subscribers are dropped.
    ASSERT_EQ(f.startBuild(), MMS_OK);
    ASSERT_EQ(f.destroyRoot("C"), MMS_OK);
    EXPECT_EQ(t.calls, (std::vector<TriggerCall>{{1, 0, {7, 9}}}));
    // getTaskItem's edges.
    EXPECT_EQ(getTaskItem(nullptr), nullptr);
    // A list without an array has no item even if its second member is not zero.
    T_TASK_LIST empty{nullptr, 8};
    EXPECT_EQ(getTaskItem(&empty), nullptr);
    EXPECT_EQ(Base::sendEventTrigger(nullptr, 1, 0, &empty), 0u);
}

// A failing allocation at every step leaves a consistent field and nothing allocated behind.
TEST_F(Field, AllocationFailureSweeps) {
    TestHeapManager& heap = TestHeapManager::instance();
    bool done = false;
    uint32 failures = 0;
    // Fails the first allocation, then the second, and so on, until a build gets through. The
    // limit of 2000 only keeps the loop finite; reaching it leaves done false, which is checked
    // after the loop.
    for (uint32 n = 1; n < 2000 && !done; ++n) {
        SCOPED_TRACE("build, allocation " + std::to_string(n));
        RecordingTrigger t;
        {
            Base f(&t, nullptr, nullptr, nullptr);
            ASSERT_EQ(f.subscribe(0, 1, 1, false), MMS_OK);
            ASSERT_EQ(f.subscribe(0, 2, 2, false), MMS_OK);
            ASSERT_EQ(f.startBuild(), MMS_OK);
            // Armed after the subscriptions and startBuild, so that counting begins with
            // createRoot.
            heap.failAllocation(n);
            uint32 rc = create(f, "A");
            if (!mmsFailed(rc)) {
                rc = MMS_test::addTestTree(*f.searchedRootCollection("A"));
            }
            if (!mmsFailed(rc)) {
                rc = f.finishBuild(1);
            }
            heap.reset();
            // The test tree has a parameter without default, so MMS_E_NODEFAULT is what a complete
            // build returns and marks the end of the sweep.
            if (rc == MMS_E_NODEFAULT) {
                done = true;
                EXPECT_EQ(t.calls, (std::vector<TriggerCall>{{1, 0, {1, 2}}}));
            } else {
                ++failures;
                EXPECT_TRUE(mmsFailed(rc));
                EXPECT_TRUE(t.calls.empty());
            }
        }
        EXPECT_EQ(heap.liveBytes(), 0u);
    }
    EXPECT_TRUE(done);
    // Guards the sweep itself: if the planned failures had no effect, the first pass would succeed
    // and this count would be 0.
    EXPECT_GT(failures, 20u);

    // Here one field serves all attempts, so each failure has to be undone completely. A leftover
    // record of subscriber 5 would make the next attempt return MMS_E_EXISTS where MMS_E_NOMEM is
    // expected.
    Base f(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(MMS_test::buildTestRoots(f, {"A", "B", "C"}), MMS_E_NODEFAULT);
    done = false;
    for (uint32 n = 1; n < 200 && !done; ++n) {
        SCOPED_TRACE("subscribe, allocation " + std::to_string(n));
        heap.failAllocation(n);
        uint32 const rc = f.subscribe(0, 5, 2, false);
        heap.reset();
        done = rc == MMS_OK;
        if (!done) {
            ++failures;
            EXPECT_EQ(rc, MMS_E_NOMEM);
            Base::T_SUBSCRIBE_LIST* record = nullptr;
            EXPECT_EQ(f.searchedSubscribeInfo(&record, 5), MMS_E_NOMORE);
            // The failure can strike after some roots have already taken the subscriber, so all
            // three are checked.
            for (char const* root : {"A", "B", "C"}) {
                EXPECT_EQ(f.getRootAdditionFlag(root, 5, 0), MMS_E_NOMORE) << root;
            }
        }
    }
    EXPECT_TRUE(done);
    EXPECT_GT(failures, 23u);
}

// Brings in a root from a description of another field's root, with two subscribers waiting, and
// fails each allocation in turn. The source field is declared first and outlives the fields that
// use its description.
TEST_F(Field, DescribedRootsLeaveNothingWhenASubscriberCannotEnter) {
    TestHeapManager& heap = TestHeapManager::instance();
    Base source(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(MMS_test::buildTestRoots(source, {"S"}), MMS_E_NODEFAULT);
    ASSERT_EQ(setLevel(source, "S", 500), MMS_S_CHANGED);
    sharedRootInfo info{};
    ASSERT_EQ(source.shareRootFast(&info, "S", nullptr, nullptr, 0), MMS_OK);
    using Enter = std::function<uint32(Base&)>;
    std::vector<std::pair<char const*, Enter>> const kinds = {
        {"addRoot", [&](Base& f) { return f.addRoot("X", info); }},
        {"jointRoot", [&](Base& f) { return f.jointRoot("X", info, MMS_JOINT_DATA_ONLY); }},
    };
    for (auto const& kind : kinds) {
        bool done = false;
        uint32 failures = 0;
        for (uint32 n = 1; n < 500 && !done; ++n) {
            SCOPED_TRACE(std::string(kind.first) + ", allocation " + std::to_string(n));
            RecordingTrigger t;
            Base f(&t, nullptr, nullptr, nullptr);
            ASSERT_EQ(f.subscribe(0, 5, 1, false), MMS_OK);
            ASSERT_EQ(f.subscribe(0, 6, 1, false), MMS_OK);
            ASSERT_EQ(f.startBuild(), MMS_OK);
            heap.failAllocation(n);
            uint32 const rc = kind.second(f);
            heap.reset();
            uint32 roots = 9;
            ASSERT_EQ(f.getRootNum(&roots), MMS_OK);
            // Entering the root fires nothing even when it succeeds; the single call comes with
            // finishBuild below.
            EXPECT_TRUE(t.calls.empty());
            if (mmsFailed(rc)) {
                ++failures;
                // A failed entry must take the root out again, including when only one of the two
                // subscribers could be entered.
                EXPECT_EQ(roots, 0u);
                continue;
            }
            done = true;
            EXPECT_EQ(roots, 1u);
            ASSERT_EQ(f.finishBuild(0), MMS_OK);
            EXPECT_EQ(t.calls, (std::vector<TriggerCall>{{1, 0, {5, 6}}}));
            EXPECT_EQ(f.getRootAdditionFlag("X", 5, 0), 1u);
        }
        EXPECT_TRUE(done);
        EXPECT_GT(failures, 3u);
    }
}

} // namespace
