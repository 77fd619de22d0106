/*
 * Runs the snapshot commands as text or JSON lines against a recording model and compares the
 * reply and the model call. A bench passes a line through the command layer to SnapshotParameter,
 * which notes the call, answers from a few settable fields and returns a chosen result code.
 * Recall changes the model's current index, so commands sent to one bench build on each other. The
 * last test uses the default model instead, to show what the commands answer when nothing is
 * overridden.
 */
#include "scp_CommandTestSupport.h"
#include "scp_ScpServerCommandSnapshot.h"
#include "scp_TestHeap.h"

#include <gtest/gtest.h>

using namespace SCP;
using scp_test::CommandBench;
using scp_test::narrow;

namespace {

// Snapshots 0..3 of every category; the calls are recorded with their category.
class SnapshotParameter : public scp_test::ArrayParameter {
public:
    // Written by a successful range check in recallSnapshot and reported by getCurrentSnapshot;
    // tests also set it directly.
    unsigned int current = 0;
    bool modified = false;
    // Returned by the calls that give a status, as long as their index is in range. The count
    // query ignores it.
    uint32 result = 0;
    // When false, getCurrentSnapshot leaves the caller's index untouched, which exposes the value
    // the caller started with.
    bool giveCurrent = true;

    uint32 getSnapshotNum(const UnicodeString& category) const override {
        calls.push_back("num [" + narrow(category) + "]");
        return narrow(category) == "scene" || narrow(category).empty() ? 4 : 0;
    }
    // The texts are filled in before the index is judged, so a refused index leaves data behind
    // and the caller has to go by the return value.
    uint32 getSnapshotAttrib(ScpSnapshotAttrib& a, const UnicodeString& category, unsigned int index) const override {
        calls.push_back("attrib [" + narrow(category) + "] " + std::to_string(index));
        const std::string n = std::to_string(index);
        (void)a.numtext.fromAscii(n.c_str(), 0xFFFFFFFFu);
        // The quotes in the title make the replies prove that quotes inside a string are escaped.
        const std::string t = "Scene \"" + n + "\"";
        (void)a.title.fromAscii(t.c_str(), 0xFFFFFFFFu);
        // Indexes 0 and 1 are user snapshots; 2 and 3 are cast straight to the enum and appear as
        // preinst and reserve in the replies.
        a.attrib = index < 2 ? ScpSnapshotAttrib::ATTRIB_USER : static_cast<ScpSnapshotAttrib::Attrib>(index);
        return index < 4 ? result : SCP_E_UNKNOWN_ADDRESS;
    }
    uint32 getCurrentSnapshot(unsigned int& index, bool& m, const UnicodeString& category) const override {
        calls.push_back("current [" + narrow(category) + "]");
        if (giveCurrent) index = current;
        m = modified;
        return result;
    }
    uint32 recallSnapshot(unsigned char s, const UnicodeString& category, unsigned int index) override {
        // The call is recorded before the range check, so a refused recall such as index 9 still
        // shows up in calls, but current and modified keep their values.
        calls.push_back("recall s" + std::to_string(s) + " [" + narrow(category) + "] " + std::to_string(index));
        if (index >= 4) return SCP_E_UNKNOWN_ADDRESS;
        current = index;
        modified = false;
        return result;
    }
    // Unlike a recall, an update changes neither current nor modified.
    uint32 updateSnapshot(unsigned char s, const UnicodeString& category, unsigned int index) override {
        calls.push_back("update s" + std::to_string(s) + " [" + narrow(category) + "] " + std::to_string(index));
        if (index >= 4) return SCP_E_UNKNOWN_ADDRESS;
        return result;
    }
};

struct SnapshotBench : scp_test::CommandBenchOf<SnapshotParameter> {
    SnapshotParameter& snapshots = parameter;
};

}  // namespace

TEST(ScpSnapshotCommands, RepliesAndModelCalls) {
    struct Row {
        const char* line;
        const char* reply;
        const char* call;  // the last model call, or "" for none
    };
    const Row rows[] = {
        {"sscurrent", "OK sscurrent 0 unmodified\n", "current []"},
        {"sscurrent_ex scene", "OK sscurrent_ex scene 0 unmodified\n", "current [scene]"},
        {"ssrecall 3", "OK ssrecall 3\n", "recall s0 [] 3"},
        {"ssrecall -1", "ERROR ssrecall InvalidArgument\n", ""},
        {"ssrecall 9", "ERROR ssrecall UnknownAddress\n", "recall s0 [] 9"},
        {"ssrecall", "ERROR ssrecall WrongFormat\n", ""},
        {"ssrecall_ex scene 2", "OK ssrecall_ex scene 2\n", "recall s0 [scene] 2"},
        {"ssrecall_ex scene -1", "ERROR ssrecall_ex InvalidArgument\n", ""},
        {"ssupdate", "OK ssupdate 0\n", "update s0 [] 0"},
        {"ssupdate_ex scene 1", "OK ssupdate_ex scene 1\n", "update s0 [scene] 1"},
        // No sign check: the model sees the index as a large unsigned number and refuses it.
        {"ssupdate_ex scene -1", "ERROR ssupdate_ex UnknownAddress\n", "update s0 [scene] 4294967295"},
        {"ssinfo 1", "OK ssinfo 1 \"1\" \"Scene \\\"1\\\"\" \"\" user\n", "attrib [] 1"},
        {"ssinfo 2", "OK ssinfo 2 \"2\" \"Scene \\\"2\\\"\" \"\" preinst\n", "attrib [] 2"},
        {"ssinfo -1", "ERROR ssinfo InvalidArgument\n", ""},
        {"ssinfo 7", "ERROR ssinfo UnknownAddress\n", "attrib [] 7"},
        {"ssinfo_ex scene 3", "OK ssinfo_ex scene 3 \"3\" \"Scene \\\"3\\\"\" \"\" reserve\n", "attrib [scene] 3"},
        {"ssnum", "OK ssnum 4\n", "num []"},
        {"ssnum_ex scene", "OK ssnum_ex scene 4\n", "num [scene]"},
        {"ssnum_ex nosuch", "OK ssnum_ex nosuch 0\n", "num [nosuch]"},
        {"SSNUM_EX scene", "OK ssnum_ex scene 4\n", "num [scene]"},
    };
    for (const Row& r : rows) {
        // A new bench per row keeps current at 0. With a shared one, "ssrecall 3" would make the
        // later "ssupdate" answer 3 instead of 0.
        SnapshotBench b;
        EXPECT_EQ(b.exec(r.line), r.reply) << r.line;
        // An empty list compares as "", which shows that the command was turned down before it
        // reached the model. Only the last call counts, since ssupdate asks for the current
        // snapshot before it updates.
        EXPECT_EQ(b.snapshots.calls.empty() ? "" : b.snapshots.calls.back(), std::string(r.call)) << r.line;
    }
}

TEST(ScpSnapshotCommands, CurrentFollowsRecallAndChange) {
    SnapshotBench b;
    EXPECT_EQ(b.exec("ssrecall 3"), "OK ssrecall 3\n");
    EXPECT_EQ(b.exec("sscurrent"), "OK sscurrent 3 unmodified\n");
    // The model never sets this flag itself, so the test plays the part of an edit made after the
    // recall.
    b.snapshots.modified = true;
    EXPECT_EQ(b.exec("sscurrent"), "OK sscurrent 3 modified\n");
    // ssupdate stores over the current snapshot.
    EXPECT_EQ(b.exec("ssupdate"), "OK ssupdate 3\n");
    EXPECT_EQ(b.snapshots.calls.back(), "update s0 [] 3");
}

TEST(ScpSnapshotCommands, ModelResultsPassOn) {
    SnapshotBench b;
    b.snapshots.result = SCP_S_MODIFIED;
    EXPECT_EQ(b.exec("ssrecall 1"), "OKm ssrecall 1\n");
    // Both modified codes lead to the same "OKm" reply. The index is 1 because the recall above
    // took effect despite its special result.
    b.snapshots.result = SCP_S_MODIFIED2;
    EXPECT_EQ(b.exec("sscurrent_ex scene"), "OKm sscurrent_ex scene 1 unmodified\n");
    // Negative results drop the reply values.
    b.snapshots.result = SCP_E_BUSY;
    EXPECT_EQ(b.exec("sscurrent"), "ERROR sscurrent Busy\n");
    // The count is returned as a plain number and not as a status, so the busy result still set
    // here cannot reach it.
    EXPECT_EQ(b.exec("ssnum"), "OK ssnum 4\n");
    // The update's own result decides, not the query's.
    b.snapshots.result = 0;
    // With the index withheld, ssupdate falls back to 0 even though the model's current is 2.
    b.snapshots.giveCurrent = false;
    b.snapshots.current = 2;
    EXPECT_EQ(b.exec("ssupdate"), "OK ssupdate 0\n");
}

TEST(ScpSnapshotCommands, JsonMembers) {
    SnapshotBench b;
    (void)b.session.changeScpFormat(SCP_FORMAT_JSON);
    // The index is sent and answered as a JSON number, while the category is a string.
    EXPECT_EQ(b.exec("{\"command\":\"ssrecall_ex\",\"category\":\"scene\",\"index\":2}"),
              "{\"report\":\"OK\",\"command\":\"ssrecall_ex\",\"category\":\"scene\",\"index\":2}\n");
    EXPECT_EQ(b.snapshots.calls.back(), "recall s0 [scene] 2");
    // The index of 2 comes from the recall just made on the same bench.
    EXPECT_EQ(b.exec("{\"command\":\"sscurrent\"}"),
              "{\"report\":\"OK\",\"command\":\"sscurrent\",\"index\":2,\"status\":\"unmodified\"}\n");
}

TEST(ScpSnapshotCommands, DefaultModelAnswersEmpty) {
    // The default model reports success with empty values, so "ssinfo 0" gives three empty strings
    // and the attribute "empty" rather than an address error.
    CommandBench b;
    EXPECT_EQ(b.exec("ssnum_ex scene"), "OK ssnum_ex scene 0\n");
    EXPECT_EQ(b.exec("sscurrent"), "OK sscurrent 0 unmodified\n");
    EXPECT_EQ(b.exec("ssinfo 0"), "OK ssinfo 0 \"\" \"\" \"\" empty\n");
}
