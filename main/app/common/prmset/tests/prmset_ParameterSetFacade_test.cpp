// The parameter-set facade: the thread rule and its command messages, the operations on
// "DeviceControl", the unit link, the last-snapshot record, contents trimming, the edit queue, the
// emergency snapshot, the component hooks and concurrent readers.
#include "prmset_ParameterSetFacade.h"

#include "fcache_MBDF.h"
#include "prmset_SnapshotFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace PRMSET;
using namespace prmset_test;

namespace {

// Answers 0 to both callbacks and records nothing. SetUp hands its address to initialize, so the
// fixture holds it as a member that outlives the finalize in TearDown.
class SetObserver : public IParameterSetObserver {
public:
    uint32 onParameterSetOperated(const ParameterSetHandle&, PRMSET_ACTION, uint32) override { return 0; }
    uint32 onSnapshotOperated(const ParameterSetHandle&, uint32, PRMSET_ACTION, uint32) override { return 0; }
};

// Several of these can share one log, which makes the order of calls across observers visible, not
// just their number.
class RecallObserver : public ISnapshotObserver {
public:
    // The log is held by reference, so it must be declared before the observers that write to it.
    RecallObserver(std::vector<std::string>& log, const char* name) : m_log(log), m_name(name) {}
    uint32 onSnapshotRecalled(const ParameterSetHandle& handle, uint32 number) override {
        // An entry reads like "first <uuid> 2": observer name, set, snapshot number.
        m_log.push_back(m_name + " " + handle.uuidString() + " " + std::to_string(number));
        return 0;
    }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

// Keeps one entry per callback, so calls.size() is the number of notifications and each entry
// still shows the order and repeats of its handles.
class CleanObserver : public IParameterSetCleanObserver {
public:
    uint32 onParameterSetCleaned(const std::vector<ParameterSetHandle>& handles) override {
        calls.push_back(handles);
        return 0;
    }
    std::vector<std::vector<ParameterSetHandle>> calls;
};

// Two upper-case digits per byte, so a 16-byte uuid gives 32 characters and compares directly with
// uuidString().
std::string hex(const uint8* p, uint32 n) {
    std::string out;
    // Two digits and the terminating null.
    char b[3];
    for (uint32 i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        out += b;
    }
    return out;
}

// The listed fields in the given order, each with its type; "+" and the count when there are others.
std::string fields(const TMS::AbstractMessage& m, const std::vector<const char*>& keys) {
    // The command name always leads and is not part of keys, which is why the count below compares
    // with keys.size() + 1.
    std::string out = m.data("CommandName").toStdString();
    for (const char* k : keys) {
        const HVariant& v = m.data(k);
        out += std::string(" ") + k + "=";
        // The letter before the value makes the type part of the comparison: a signed 7 prints
        // "s7" and an unsigned one "u7", so a field sent with the wrong signedness fails the test.
        switch (v.getType()) {
            case HVariant::SINT: out += "s" + std::to_string(v.toInt32()); break;
            case HVariant::UINT: out += "u" + std::to_string(v.toUInt32()); break;
            case HVariant::STR: out += "'" + v.toStdString() + "'"; break;
            case HVariant::BIN: out += "b" + hex(v.toBinary(), v.getBinaryLength()); break;
            default: out += "?"; break;
        }
    }
    // The printed count includes CommandName: with three keys, four arguments add nothing and five
    // add " +5".
    if (m.arguments().size() != keys.size() + 1) out += " +" + std::to_string(m.arguments().size());
    if (m.messageType() != TMS::MESSAGE_USER || m.messageId() != 0) out += " (not user 0)";
    return out;
}

// Lists the ids in the order they were requested. Tests call resetHooks first when they want only
// the warnings of the next step.
std::vector<std::string> warningIds() {
    std::vector<std::string> out;
    for (const hlib_test::WarningRequest& w : hlib_test::warningRequests()) out.push_back(w.id);
    return out;
}

// The facade is one shared instance, so every test starts it in SetUp and ends it in TearDown,
// both on the "DeviceControl" thread. A call made directly from the test body runs on another
// thread and takes the facade's other path.
class FacadeTest : public SnapshotFixture {
protected:
    void SetUp() override {
        SnapshotFixture::SetUp();
        // The thread has to carry its name before onDC can run the facade's initialize on it.
        init(m_dc, "DeviceControl");
        onDC([&] {
            EXPECT_EQ(facade().initialize(m_sets.c_str(), m_snaps.c_str(), &m_setObserver), 0u);
        });
    }
    void TearDown() override {
        // The reverse of SetUp: finalize still needs the running thread, so the thread is released
        // only afterwards and the base fixture goes last.
        onDC([&] { (void)facade().finalize(); });
        (void)m_dc.release();
        SnapshotFixture::TearDown();
    }

    static ParameterSetFacade& facade() { return ParameterSetFacade::getInstance(); }
    void onDC(const std::function<void()>& fn) { m_dc.runOnThread(fn); }
    uint32 dc(const std::function<uint32()>& fn) {
        // Neither 0 nor a plain 0x80000000, and its top bit is set. If fn never ran, both the "==
        // 0" checks and the "& 0x80000000" checks of the callers fail.
        uint32 r = 0xDEADBEEF;
        // r is captured by reference and read on the next line, so this relies on runOnThread
        // returning only after fn has finished.
        onDC([&] { r = fn(); });
        return r;
    }
    // A set with component 9 (or the given items) and snapshot 1, made on "DeviceControl".
    ParameterSetHandle makeSet(uint32 id, const char* name, bool withSnapshot = true) {
        EXPECT_EQ(dc([&] { return facade().createParameterSet(id, name, 255); }), 0u);
        const ParameterSetHandle h = facade().find(id);
        EXPECT_TRUE(h.isValid());
        // Only the top bit counts as failure here. Edits may return other non-zero bits, so
        // comparing with 0 would be too strict.
        EXPECT_EQ(dc([&] { return facade().addComponent(h, PDB::UniqId(kComp9), 255); }) & 0x80000000u, 0u);
        if (withSnapshot) {
            // The title matters: the thread-rule test expects updateSnapshot to send 'one' again.
            EXPECT_EQ(dc([&] { return facade().storeSnapshot(h, 1, "one", 255); }), 0u);
        }
        return h;
    }
    // The iterator gives no fixed order, so the names are sorted to make lists comparable between
    // calls.
    std::vector<std::string> files(const std::string& dir, const char* extension) const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            if (e.path().extension() == extension) out.push_back(e.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string lastUuid() const {
        HVariant v;
        (void)setup().getVariant(v, setup().getAddressId(PDB::UniqId(0), "LastSnapshot/ParamSetUuid"), 0, 0, nullptr, 0);
        // An absent value gives an empty string, which stays distinct from a cleared record that
        // reads as 32 zeros.
        return v.getBinaryLength() == 0 ? "" : hex(v.toBinary(), v.getBinaryLength());
    }
    uint32 lastNumber() const {
        return setup().getUInt32(setup().getAddressId(PDB::UniqId(0), "LastSnapshot/SnapshotNumber"), 0, 0, nullptr,
                                 0, nullptr);
    }
    // Writes the record directly, without a recall, so a test can make it point at any number,
    // even one that has no snapshot.
    void setLast(const ParameterSetHandle& h, uint32 number) {
        ASSERT_EQ(setup().setBinary(setup().getAddressId(PDB::UniqId(0), "LastSnapshot/ParamSetUuid"), 0, 0, h.uuid(),
                                    16, 255),
                  0u);
        ASSERT_EQ(setup().setUInt32(setup().getAddressId(PDB::UniqId(0), "LastSnapshot/SnapshotNumber"), 0, 0, number,
                                    255),
                  0u);
    }

    SetObserver m_setObserver;
    tms_test::TestThread m_dc{3};
};

// The form lastUuid() gives for a record of 16 zero bytes, that is, no last snapshot.
const std::string kZeros(32, '0');

// Calls the facade from the test's own thread, where each operation is checked and then posted as
// a message to "DeviceControl". Each row is run once with the queue free and once with it full.
TEST_F(FacadeTest, TheThreadRulePostsCommands) {
    const ParameterSetHandle h = makeSet(1, "A");
    const std::string hx = h.uuidString();
    const ParameterSetHandle unknown(std::string("0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D"));
    // makeSet ran on the thread itself; emptying the list makes the first message found below the
    // one of the first row.
    m_dc.clearReceived();
    struct Case {
        const char* name;
        // Fails before anything is posted, for instance because the id is taken, the handle is
        // unknown or the edit queue is empty.
        std::function<uint32()> refused;  // a failed precondition
        std::function<uint32()> call;
        uint32 result;
        std::vector<const char*> keys;
        std::string message;
        // What call returns when the queue takes no more messages. Store, update, clear and
        // snapshot info still return 0; the other operations report 0x80000000.
        uint32 whenFull;
    };
    // Preconditions cover the set, not always the snapshot: recall 3, clear 4 and info 5 name
    // snapshots that don't exist and are posted all the same. Update has no command of its own and
    // goes out as storeSnapshot with the stored title. The delete row leaves h usable for the
    // later rows, since posting alone removes nothing. The lambdas capture h by reference, so the
    // table must not outlive it.
    const Case cases[] = {
        {"create", [&] { return facade().createParameterSet(1, "B", 7); },
         [&] { return facade().createParameterSet(5, "N", 7); }, 0, {"Id", "Name", "Factor"},
         "addParameterSet Id=u5 Name='N' Factor=s7", 0x80000000u},
        {"delete", [&] { return facade().deleteParameterSet(unknown, 7); },
         [&] { return facade().deleteParameterSet(h, 7); }, 0, {"Handle", "Factor"},
         "deleteParameterSet Handle=b" + hx + " Factor=s7", 0x80000000u},
        {"edit", [&] { return facade().addParameter(unknown, PDB::UniqId(9), "Gain", 1, 0, 7); },
         [&] { return facade().removeParameter(h, PDB::UniqId(9), "Gain", 1, 2, 7); }, 0,
         {"Handle", "Operation", "Type", "UniqId", "Address", "X", "Y", "Factor"},
         "editParameterSet Handle=b" + hx + " Operation='Delete' Type='Parameter' UniqId=u9 Address='Gain' X=u1 Y=u2 Factor=s7",
         0x80000000u},
        {"doEdit", [&] { return facade().doEdit(7); },
         [&] {
             (void)facade().setDeviceAddition(h);
             // doEdit refuses an empty edit queue, so the addition is queued right before it. It
             // is repeated on every call because this row runs a second time on the full queue.
             return facade().doEdit(7);
         },
         0, {"Factor"}, "editParameterSetContents Factor=s7", 0x80000000u},
        {"duplicate", [&] { return facade().duplicateParameterSet(h, 1, "D", true, 7); },
         [&] { return facade().duplicateParameterSet(h, 6, "D", true, 7); }, 0,
         {"SrcHandle", "Id", "Name", "WithSnapshot", "Factor"},
         "duplicateParameterSet SrcHandle=b" + hx + " Id=u6 Name='D' WithSnapshot=s1 Factor=s7", 0x80000000u},
        {"info", [&] { return facade().updateParameterSetInfo(unknown, 7); },
         [&] { return facade().updateParameterSetInfo(h, 7); }, 0, {"Handle", "Factor"},
         "updateParameterSetInfo Handle=b" + hx + " Factor=s7", 0x80000000u},
        {"store", [&] { return facade().storeSnapshot(unknown, 2, "S", 7); },
         [&] { return facade().storeSnapshot(h, 9, "S", 7); }, 0, {"Handle", "Number", "SnapshotName", "Factor"},
         "storeSnapshot Handle=b" + hx + " Number=u9 SnapshotName='S' Factor=s7", 0},
        {"update", [&] { return facade().updateSnapshot(unknown, 1, 7); },
         [&] { return facade().updateSnapshot(h, 1, 7); }, 0, {"Handle", "Number", "SnapshotName", "Factor"},
         "storeSnapshot Handle=b" + hx + " Number=u1 SnapshotName='one' Factor=s7", 0},
        {"recall", [&] { return facade().recallSnapshot(unknown, 1, 7); },
         [&] { return facade().recallSnapshot(h, 3, 7); }, 0, {"Handle", "Number", "Factor"},
         "recallSnapshot Handle=b" + hx + " Number=u3 Factor=s7", 0x80000000u},
        {"clear", [&] { return facade().clearSnapshot(unknown, 1, 7); },
         [&] { return facade().clearSnapshot(h, 4, 7); }, 0, {"Handle", "Number", "Factor"},
         "clearSnapshot Handle=b" + hx + " Number=u4 Factor=s7", 0},
        {"snapshot info", [&] { return facade().updateSnapshotInfo(unknown, 1, 7); },
         [&] { return facade().updateSnapshotInfo(h, 5, 7); }, 0, {"Handle", "Number", "Factor"},
         "updateSnapshotInfo Handle=b" + hx + " Number=u5 Factor=s7", 0},
    };
    for (const Case& c : cases) {
        // Drops the warnings of the previous row, so the list checked below belongs to this one.
        hlib_test::resetHooks();
        EXPECT_EQ(c.refused(), 0x80000000u) << c.name;
        EXPECT_EQ(c.call(), c.result) << c.name;
        // The refused call came first: had it posted, its message would be first in the queue.
        const std::vector<TMS::AbstractMessage> got = SnapshotFixture::got(m_dc, 1);
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(fields(got[0], c.keys), c.message) << c.name;
        if (std::string(c.name) == "recall") {
            // Exactly one warning after both calls: the refused recall raised it and the posted
            // one added none.
            EXPECT_EQ(warningIds(), std::vector<std::string>{"ALRT_NO_DEVNG_SNAPSHOT_RCALL_ERR"}) << "refused recall";
        }
    }

    // A full queue refuses the post.
    m_dc.block();
    // The thread takes this message and stops on it. Waiting for isBlocked() before filling
    // matters, because a thread still taking messages would free places in the queue again.
    ASSERT_EQ(TMS::AbstractMessage(TMS::MESSAGE_USER, 1).send(m_dc), 0u);
    ASSERT_TRUE(tms_test::eventually([&] { return m_dc.isBlocked(); }));
    // Sends until the first refusal, so the test doesn't depend on the queue's size.
    while (TMS::AbstractMessage(TMS::MESSAGE_USER, 1).send(m_dc) == 0u) {
    }
    for (const Case& c : cases) {
        hlib_test::resetHooks();
        EXPECT_EQ(c.call(), c.whenFull) << c.name << " on a full queue";
        if (std::string(c.name) == "recall") {
            // A recall that can't be posted warns the user just like one with a failed
            // precondition.
            EXPECT_EQ(warningIds(), std::vector<std::string>{"ALRT_NO_DEVNG_SNAPSHOT_RCALL_ERR"}) << "full queue";
        }
    }
    m_dc.open();
    ASSERT_TRUE(tms_test::eventually([&] { return !m_dc.isBlocked(); }));
    // An empty job, which returns once the thread is working again, so that the leftover messages
    // are cleared after that and not during it.
    onDC([] {});
    m_dc.clearReceived();
}

// Runs the operations on "DeviceControl" itself, where they take effect at once and their results
// can be read back directly.
TEST_F(FacadeTest, SetsAndSnapshotsOnDeviceControl) {
    ASSERT_EQ(dc([&] { return facade().createParameterSet(1, "A", 255); }), 0u);
    const ParameterSetHandle h = facade().find(1);
    ASSERT_TRUE(h.isValid());
    // The file is named after the set's uuid, not after its id or name.
    EXPECT_EQ(files(m_sets, ".krvp"), std::vector<std::string>{h.uuidString() + ".krvp"});
    // Id 1 is taken. The refusal leaves the count at 1 and the first name in place.
    EXPECT_EQ(dc([&] { return facade().createParameterSet(1, "again", 255); }), 0x80000000u);
    EXPECT_EQ(facade().num(), 1u);
    EXPECT_EQ(facade().find("A"), h);
    EXPECT_EQ(facade().handle(0), h);

    ASSERT_EQ(dc([&] { return facade().addComponent(h, PDB::UniqId(kComp9), 255); }) & 0x80000000u, 0u);
    // Number 3 is stored with no 1 or 2 before it: snapshot numbers may have gaps.
    ASSERT_EQ(dc([&] { return facade().storeSnapshot(h, 3, "three", 255); }), 0u);
    const std::vector<std::string> stored = files(m_snaps, ".krvs");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(facade().snapshotNumberList(h), std::vector<uint32>{3});
    EXPECT_TRUE(facade().hasSnapshot(h, 3));
    // 65539 is 65536 + 3, so a number cut to 16 bits would become the existing 3 and wrongly be
    // found. 65536 would become 0 in the same way.
    for (uint32 n : {0u, 2u, 65536u, 65539u}) {
        EXPECT_FALSE(facade().hasSnapshot(h, n)) << n;
    }
    EXPECT_EQ(info(facade().snapshotInfo(h, 3), "Info/Title").toStdString(), "three");
    EXPECT_FALSE(facade().snapshotInfo(h, 4).isValid());
    EXPECT_EQ(facade().snapshotNumAll(), 1u);
    // One request for everything since SetUp: creating the set and adding the component raised
    // none.
    EXPECT_EQ(warningIds(), std::vector<std::string>{"ALRT_NO_AMPINFO_SNAPSHOT_STORED"});

    // The set was saved with its new entry before the store.
    onDC([&] {
        (void)facade().finalize();
        (void)facade().initialize(m_sets.c_str(), m_snaps.c_str(), &m_setObserver);
    });
    // h was taken before the restart and still finds its set, now loaded from the files.
    EXPECT_TRUE(facade().hasSnapshot(h, 3));

    // Re-storing keeps file and information and sets the title.
    onDC([&] { setInfo(facade().snapshotInfo(h, 3), "Info/Comment", HVariant("note", 4)); });
    ASSERT_EQ(dc([&] { return facade().updateSnapshotInfo(h, 3, 255); }), 0u);
    ASSERT_EQ(dc([&] { return facade().storeSnapshot(h, 3, "drei", 255); }), 0u);
    // The same file name as after the first store: a second store to a number replaces the content
    // and adds no file.
    EXPECT_EQ(files(m_snaps, ".krvs"), stored);
    EXPECT_EQ(info(facade().snapshotInfo(h, 3), "Info/Title").toStdString(), "drei");
    EXPECT_EQ(info(facade().snapshotInfo(h, 3), "Info/Comment").toStdString(), "note");
    // updateSnapshot holds the lock and stores again under the same title.
    EXPECT_EQ(dc([&] { return facade().updateSnapshot(h, 3, 255); }), 0u);
    EXPECT_EQ(info(facade().snapshotInfo(h, 3), "Info/Title").toStdString(), "drei");
    // Storing creates a missing number, but updating needs an existing one.
    EXPECT_EQ(dc([&] { return facade().updateSnapshot(h, 4, 255); }), 0x80000000u);

    EXPECT_FALSE(facade().isSnapshotProtected(h, 3));
    onDC([&] { setInfo(facade().snapshotInfo(h, 3), "Info/Protect", HVariant(1u)); });
    // The flag counts as soon as it is set in the information; no updateSnapshotInfo is needed.
    // The set has its own protection, which stays off.
    EXPECT_TRUE(facade().isSnapshotProtected(h, 3));
    EXPECT_FALSE(facade().isParameterSetProtected(h));
    EXPECT_EQ(facade().contentsList(h).itemNum(), 1u);
    EXPECT_TRUE(facade().linkGroupIndexList(h).empty());
}

// Checks that a refused recall leaves the record, the observers and the gain alone, and that a
// successful one changes the values, writes the record, calls the observers and tells the sync
// thread.
TEST_F(FacadeTest, RecallsAndTheLastSnapshot) {
    const ParameterSetHandle h = makeSet(1, "A");
    setGain(original(), kComp9, 0, 5);
    ASSERT_EQ(dc([&] { return facade().storeSnapshot(h, 2, "two", 255); }), 0u);
    // Snapshot 2 holds gain 5. Going back to 0 makes the recall visible, as the value would
    // otherwise already be 5.
    setGain(original(), kComp9, 0, 0);
    std::vector<std::string> order;
    RecallObserver first(order, "first");
    RecallObserver second(order, "second");
    EXPECT_EQ(facade().registerSnapshotObserver(&first), 0u);
    // Null is accepted with 0 and adds no entry, as the order checked below shows.
    EXPECT_EQ(facade().registerSnapshotObserver(nullptr), 0u);
    EXPECT_EQ(facade().registerSnapshotObserver(&second), 0u);
    // A second registration of the same observer is kept, so "first" is called twice per recall,
    // in the order of registration.
    EXPECT_EQ(facade().registerSnapshotObserver(&first), 0u);
    m_sync.clearReceived();

    const ParameterSetHandle unknown(std::string("0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D"));
    // n = 1 tries an unknown set, n = 7 a known set without that snapshot. On this thread the
    // missing number is refused, while off the thread it would be posted.
    for (uint32 n : {1u, 7u}) {
        hlib_test::resetHooks();
        EXPECT_EQ(dc([&] { return facade().recallSnapshot(n == 1 ? unknown : h, n, 255); }), 0x80000000u) << n;
        EXPECT_EQ(lastUuid(), kZeros) << n;
        EXPECT_EQ(lastNumber(), 0u) << n;
        EXPECT_EQ(warningIds(), std::vector<std::string>{"ALRT_NO_DEVNG_SNAPSHOT_RCALL_ERR"}) << n;
    }
    EXPECT_TRUE(order.empty());

    hlib_test::resetHooks();
    // The factor 33 is used nowhere else in this test, so it can be recognised in the message to
    // the sync thread.
    EXPECT_EQ(dc([&] { return facade().recallSnapshot(h, 2, 33); }), 0u);
    EXPECT_EQ(gain(original(), kComp9, 0), 5);
    EXPECT_EQ(lastUuid(), h.uuidString());
    EXPECT_EQ(lastNumber(), 2u);
    const std::string id = " " + h.uuidString() + " 2";
    EXPECT_EQ(order, (std::vector<std::string>{"first" + id, "second" + id, "first" + id}));
    EXPECT_EQ(warningIds(), std::vector<std::string>{"ALRT_NO_AMPINFO_SNAPSHOT_RECALLED"});
    bool logged = false;
    for (const hlib_test::LogLine& l : hlib_test::logLines()) {
        logged = logged || l.message.find("ParameterSetFacade::recallSnapshot - ") != std::string::npos;
    }
    EXPECT_TRUE(logged);
    const auto toSync = got(m_sync, 1);
    ASSERT_EQ(toSync.size(), 1u);
    // Here Handle is sent as text, unlike the commands to "DeviceControl", which carry it as
    // binary.
    EXPECT_EQ(fields(toSync[0], {"Operation", "Status", "Handle", "Number", "Factor"}),
              "Snapshot Operation='Recall' Status='Start' Handle='" + h.uuidString() + "' Number=u2 Factor=s33");

    // One call removes both registrations of "first"; only "second" is left for the next recall.
    EXPECT_EQ(facade().unregisterSnapshotObserver(&first), 0u);
    order.clear();
    EXPECT_EQ(dc([&] { return facade().recallSnapshot(h, 1, 255); }), 0u);
    EXPECT_EQ(order, std::vector<std::string>{"second " + h.uuidString() + " 1"});
    // The observers are locals of this test and the facade outlives it, so none may stay
    // registered.
    EXPECT_EQ(facade().unregisterSnapshotObserver(&second), 0u);
}

// As an online client the facade reports stores and information edits with Status 'End', since
// they are done locally, and sends a recall as 'Start'. The set is made before the switch so that
// its own store is not among the reports.
TEST_F(FacadeTest, OnlineClientReportsToSync) {
    const ParameterSetHandle h = makeSet(1, "A");
    setApplication("EDITOR");
    setEditorState(10);
    ASSERT_TRUE(facade().isOnlineClient());
    ASSERT_FALSE(facade().isServer());
    m_sync.clearReceived();
    m_dc.clearReceived();
    hlib_test::resetHooks();
    EXPECT_EQ(dc([&] { return facade().storeSnapshot(h, 1, "one", 4); }), 0u);
    EXPECT_EQ(dc([&] { return facade().updateSnapshotInfo(h, 1, 5); }), 0u);
    // This test's own thread is no registered thread: the recall goes to the unit.
    EXPECT_EQ(facade().recallSnapshot(h, 1, 6), 0u);
    std::vector<std::string> seen;
    // Waits for all three messages. The factors 4, 5 and 6 tie each one to its call.
    for (const auto& m : got(m_sync, 3)) seen.push_back(fields(m, {"Operation", "Status", "Handle", "Number", "Factor"}));
    const std::string tail = "' Handle='" + h.uuidString() + "' Number=u1 Factor=s";
    EXPECT_EQ(seen, (std::vector<std::string>{"Snapshot Operation='Store' Status='End" + tail + "4",
                                              "Snapshot Operation='Edit' Status='End" + tail + "5",
                                              "Snapshot Operation='Recall' Status='Start" + tail + "6"}));
    // The same store raises a warning request when it is not made by an online client.
    EXPECT_TRUE(warningIds().empty());
    // Absence can only be shown by waiting: nothing may reach "DeviceControl" within this short
    // time, so the recall was not posted there.
    EXPECT_FALSE(tms_test::eventually([&] { return !m_dc.received().empty(); }, 100));
    // Not synchronised: not online.
    setEditorState(9);
    EXPECT_FALSE(facade().isOnlineClient());
}

// The last-snapshot record is reset only if the removed snapshot or set is the one it names. Each
// near miss is tried before the match.
TEST_F(FacadeTest, DeletingAndClearingTheLastSnapshot) {
    const ParameterSetHandle a = makeSet(1, "A");
    const ParameterSetHandle b = makeSet(2, "B");
    ASSERT_EQ(dc([&] { return facade().storeSnapshot(a, 2, "two", 255); }), 0u);
    // Snapshots 1 and 2 of A and snapshot 1 of B.
    ASSERT_EQ(files(m_snaps, ".krvs").size(), 3u);

    setLast(a, 2);
    // Number 1 of B differs from the record in both set and number; the next clear has the right
    // set but the wrong number.
    EXPECT_EQ(dc([&] { return facade().clearSnapshot(b, 1, 255); }), 0u);
    EXPECT_EQ(lastUuid(), a.uuidString()) << "another set";
    EXPECT_EQ(dc([&] { return facade().clearSnapshot(a, 1, 255); }), 0u);
    EXPECT_EQ(lastNumber(), 2u) << "another number";
    EXPECT_EQ(dc([&] { return facade().clearSnapshot(a, 1, 255); }), 0x80000000u) << "no such snapshot any more";
    EXPECT_EQ(files(m_snaps, ".krvs").size(), 1u);
    EXPECT_EQ(dc([&] { return facade().deleteParameterSet(b, 255); }), 0u);
    EXPECT_EQ(lastUuid(), a.uuidString());
    // Set and number both match now, so uuid and number are reset together.
    EXPECT_EQ(dc([&] { return facade().clearSnapshot(a, 2, 255); }), 0u);
    EXPECT_EQ(lastUuid(), kZeros);
    EXPECT_EQ(lastNumber(), 0u);

    ASSERT_EQ(dc([&] { return facade().storeSnapshot(a, 5, "five", 255); }), 0u);
    // A has no snapshot 9. Deleting the set must still reset the record, because there only the
    // set is compared.
    setLast(a, 9);
    EXPECT_EQ(dc([&] { return facade().deleteParameterSet(a, 255); }), 0u);
    EXPECT_EQ(lastUuid(), kZeros);
    EXPECT_EQ(lastNumber(), 0u);
    // Snapshot 5 was still stored, so deleting a set also removes its snapshot files.
    EXPECT_TRUE(files(m_snaps, ".krvs").empty());
    EXPECT_TRUE(files(m_sets, ".krvp").empty());
    EXPECT_EQ(facade().num(), 0u);
}

// Removing an item from a set must also remove its values from the stored snapshots. A set without
// items keeps no snapshots at all.
TEST_F(FacadeTest, RemovalsTrimTheSnapshots) {
    const ParameterSetHandle h = makeSet(1, "A", false);
    // The second item besides component 9, so one can be removed while the set still has contents.
    ASSERT_EQ(dc([&] { return facade().addParameter(h, PDB::UniqId(kComp8), "Gain", 1, 0, 255); }) & 0x80000000u, 0u);
    ASSERT_EQ(dc([&] { return facade().storeSnapshot(h, 1, "one", 255); }), 0u);
    ASSERT_EQ(dc([&] { return facade().storeSnapshot(h, 2, "two", 255); }), 0u);
    const std::vector<std::string> names = files(m_snaps, ".krvs");
    ASSERT_EQ(names.size(), 2u);
    // Counts the parameter data blocks of a file as stored on disk; here there is one per item of
    // the set.
    auto ssBlocks = [&](const std::string& name) {
        int n = 0;
        for (const RawBlock& b : rawBlocks(readBytes(m_snaps + "/" + name))) n += b.tag == "#PDB SS" ? 1 : 0;
        return n;
    };
    // Reads the container's own uuid from the file, which is separate from the file name and from
    // the set's uuid.
    auto uuidOf = [&](const std::string& name) {
        FILECACHE::MBDF c;
        EXPECT_EQ(c.readAll((m_snaps + "/" + name).c_str(), true, nullptr, nullptr, 0), 0u) << name;
        return std::string(reinterpret_cast<const char*>(c.uuid()), c.uuidSize());
    };
    std::vector<std::string> before;
    for (const std::string& n : names) {
        EXPECT_EQ(ssBlocks(n), 2) << n;
        before.push_back(uuidOf(n));
    }
    // One of two items goes: each file is cleaned, with a new identity.
    ASSERT_EQ(dc([&] { return facade().removeParameter(h, PDB::UniqId(kComp8), "Gain", 1, 0, 255); }) & 0x80000000u,
              0u);
    // The files keep their names, so the same index compares each one with its earlier uuid.
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(ssBlocks(names[i]), 1) << names[i];
        EXPECT_NE(uuidOf(names[i]), before[i]) << names[i];
    }
    // The last item goes through the queue: every snapshot goes.
    EXPECT_EQ(facade().setComponentRemove(h, PDB::UniqId(kComp9)), 0u);
    EXPECT_EQ(dc([&] { return facade().doEdit(255); }) & 0x80000000u, 0u);
    EXPECT_TRUE(files(m_snaps, ".krvs").empty());
    // The set itself stays and can be filled again below; only its snapshots are gone.
    EXPECT_TRUE(facade().snapshotNumberList(h).empty());
    EXPECT_EQ(facade().snapshotNumAll(), 0u);

    // Directly as well.
    ASSERT_EQ(dc([&] { return facade().addComponent(h, PDB::UniqId(kComp9), 255); }) & 0x80000000u, 0u);
    ASSERT_EQ(dc([&] { return facade().storeSnapshot(h, 4, "four", 255); }), 0u);
    ASSERT_EQ(dc([&] { return facade().removeComponent(h, PDB::UniqId(kComp9), 255); }) & 0x80000000u, 0u);
    EXPECT_TRUE(files(m_snaps, ".krvs").empty());
    EXPECT_TRUE(facade().snapshotNumberList(h).empty());
}

// Edits are collected by the set... calls on any thread and applied together by doEdit.
TEST_F(FacadeTest, TheEditQueue) {
    const ParameterSetHandle a = makeSet(1, "A", false);
    const ParameterSetHandle unknown(std::string("0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D"));
    // With nothing queued, doEdit fails on either thread, so no empty command is posted.
    EXPECT_EQ(facade().doEdit(255), 0x80000000u) << "off DeviceControl";
    EXPECT_EQ(dc([&] { return facade().doEdit(255); }), 0x80000000u) << "on DeviceControl";
    // The handle is checked when the edit is queued, not only when doEdit applies it.
    EXPECT_EQ(facade().setComponentAddition(unknown, PDB::UniqId(kComp8)), 0x80000000u);
    EXPECT_EQ(facade().setComponentAddition(a, PDB::UniqId(kComp8)), 0u);
    // Already held through the whole component.
    EXPECT_EQ(facade().setParameterAddition(a, PDB::UniqId(kComp9), "Gain", 3, 0), 0u);
    EXPECT_EQ(facade().setLinkGroupAddition(a, 4), 0u);
    // Edits are applied in the order they were queued: group 4 is added and then removed, so the
    // list ends empty.
    EXPECT_EQ(facade().setLinkGroupRemove(a, 4), 0u);
    EXPECT_EQ(dc([&] { return facade().doEdit(255); }) & 0x80000000u, 0u);
    // Component 9 from makeSet and the new component 8. The single Gain adds no third item.
    EXPECT_EQ(facade().contentsList(a).itemNum(), 2u);
    EXPECT_TRUE(facade().linkGroupIndexList(a).empty());
    EXPECT_EQ(dc([&] { return facade().doEdit(255); }), 0x80000000u) << "the queue was emptied";
}

// Store and recall are called straight from the test's thread and act at once, without a set or a
// posted command.
TEST_F(FacadeTest, EmergencyRestoration) {
    setGain(original(), kComp9, 0, 11);
    // An empty store is no error: the call returns 0 and changes no value.
    EXPECT_EQ(facade().recallSnapshotForEmergencyRestoration(), 0u) << "nothing stored";
    EXPECT_EQ(gain(original(), kComp9, 0), 11);
    EXPECT_EQ(facade().storeSnapshotForEmergencyRestoration(), 0u);
    setGain(original(), kComp9, 0, 22);
    // A different value than in the original, so that the two databases can't be mistaken for each
    // other below.
    setGain(shadow(), kComp9, 0, 23);
    EXPECT_EQ(facade().recallSnapshotForEmergencyRestoration(), 0u);
    EXPECT_EQ(gain(original(), kComp9, 0), 11);
    // The shadow value at the time of the store was 0, so both databases are saved and restored,
    // each with its own values.
    EXPECT_EQ(gain(shadow(), kComp9, 0), 0);
    setGain(original(), kComp9, 0, 33);
    EXPECT_EQ(facade().recallSnapshotForEmergencyRestoration(), 0u);
    // The first recall used the snapshot up; this one again finds nothing and leaves 33 alone.
    EXPECT_EQ(gain(original(), kComp9, 0), 33) << "restored once";
    EXPECT_TRUE(files(m_snaps, ".krvs").empty()) << "memory only";
}

// A holds component 8 through two single parameters, B as a whole, and both also hold component 9,
// which must survive.
TEST_F(FacadeTest, ComponentHooks) {
    const ParameterSetHandle a = makeSet(1, "A", false);
    const ParameterSetHandle b = makeSet(2, "B", false);
    ASSERT_EQ(dc([&] { return facade().addParameter(a, PDB::UniqId(kComp8), "Gain", 1, 0, 255); }) & 0x80000000u, 0u);
    ASSERT_EQ(dc([&] { return facade().addParameter(a, PDB::UniqId(kComp8), "Gain", 2, 0, 255); }) & 0x80000000u, 0u);
    ASSERT_EQ(dc([&] { return facade().addComponent(b, PDB::UniqId(kComp8), 255); }) & 0x80000000u, 0u);
    CleanObserver cleaned;
    EXPECT_EQ(facade().registerParameterSetCleanObserver(&cleaned), 0u);

    EXPECT_EQ(dc([&] { return facade().onComponentChanged(kComp8); }), 0u);
    EXPECT_TRUE(cleaned.calls.empty()) << "every element still fits";
    EXPECT_EQ(dc([&] { return facade().onComponentRemoved({kComp8}); }), 0u);
    ASSERT_EQ(cleaned.calls.size(), 1u);
    // One handle per removed element, not per set: A lost two parameters and is listed twice, B
    // lost one component.
    EXPECT_EQ(cleaned.calls[0], (std::vector<ParameterSetHandle>{a, a, b}));
    EXPECT_EQ(facade().contentsList(a).itemNum(), 1u);
    EXPECT_EQ(facade().contentsList(b).itemNum(), 1u);
    EXPECT_EQ(dc([&] { return facade().onComponentRemoved({kComp8}); }), 0u);
    // No call at all is made when nothing was removed, not a call with an empty list.
    EXPECT_EQ(cleaned.calls.size(), 1u) << "nothing left to clean";
    // cleaned is a local of this test, so its address must not stay with the facade.
    EXPECT_EQ(facade().registerParameterSetCleanObserver(nullptr), 0u);
}

// Two threads read while the set is stored and recalled on "DeviceControl". The test is about
// locking: the readers must find the set on every round and nothing may hang.
TEST_F(FacadeTest, ReadersRunBesideStoresAndRecalls) {
    const ParameterSetHandle h = makeSet(1, "A");
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    auto reader = [&] {
        while (!stop.load()) {
            EXPECT_EQ(facade().find(1), h);
            (void)facade().snapshotInfo(h, 1);
            (void)facade().isSnapshotProtected(h, 1);
            ++reads;
        }
    };
    std::thread r1(reader);
    std::thread r2(reader);
    for (int i = 0; i < 10; ++i) {
        // Alternates between snapshots 1 and 2 (i = 0 gives 1, i = 1 gives 2), so an existing
        // snapshot is replaced and, in the second round, a new one is added while the readers run.
        EXPECT_EQ(dc([&] { return facade().storeSnapshot(h, 1 + i % 2, "s", 255); }), 0u);
        EXPECT_EQ(dc([&] { return facade().recallSnapshot(h, 1, 255); }), 0u);
    }
    // Must be set before the joins, as the readers loop until they see it.
    stop = true;
    r1.join();
    r2.join();
    // Without a single completed round the test would have shown nothing.
    EXPECT_GT(reads.load(), 0);
}

}  // namespace
