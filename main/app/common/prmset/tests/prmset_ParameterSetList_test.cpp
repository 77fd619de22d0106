// The parameter-set list: loading a folder, look-ups, adding and duplicating, contents edits,
// snapshot lists, the reports of both folders' changes and the debug dump.
#include "dbgc_stdapi.h"
#include "prmset_ParameterSetFixture.h"
#include "prmset_ParameterSetList.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace PRMSET {

// Folder changes as the directory cache delivers them.
class ParameterSetListTestAccess {
public:
    // Hands one change straight to the list, without the disk or a poll. The cast lets a test pass
    // numbers the list does not act on, such as 9.
    static uint32 change(ParameterSetList& list, uint32 reason, const char* name) {
        return list.handleDirChange(static_cast<FILECACHE::IVDirTreeCallback::ChangeReason>(reason), name);
    }
};

}  // namespace PRMSET

using namespace PRMSET;
using namespace prmset_test;

namespace {

// The hexadecimal letters are upper case, so uuidString returns exactly these texts and they can
// be compared with reported handles. Set files named after them sort in the order A, B, C.
const char kUuidA[] = "0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A";
const char kUuidB[] = "0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B";
const char kUuidC[] = "0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C";

// One observer call reduced to values that can be compared. The number stays 0 for reports about a
// set, because that callback carries no snapshot number.
struct Report {
    bool snapshot;
    std::string handle;  // uuidString, or "-" for an invalid handle
    uint32 number;
    uint32 action;
    // Whole vectors of reports are compared with EXPECT_EQ, which needs this operator on the
    // element.
    bool operator==(const Report& o) const {
        return snapshot == o.snapshot && handle == o.handle && number == o.number && action == o.action;
    }
};

// GoogleTest finds this operator when a comparison fails and prints the report in words instead of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Report& r) {
    return os << (r.snapshot ? "snapshot " : "set ") << r.handle << " #" << r.number << " action " << r.action;
}

// Keeps the calls in the order of arrival, so a test can check their sequence and count. The last
// argument of both callbacks is dropped and therefore not checked by any test here.
class RecordingObserver : public IParameterSetObserver {
public:
    uint32 onParameterSetOperated(const ParameterSetHandle& handle, PRMSET_ACTION action, uint32) override {
        reports.push_back({false, name(handle), 0, action});
        return 0;
    }
    uint32 onSnapshotOperated(const ParameterSetHandle& handle, uint32 number, PRMSET_ACTION action,
                              uint32) override {
        reports.push_back({true, name(handle), number, action});
        return 0;
    }
    // An invalid handle would print as 32 zeros, like a valid handle of zero bytes; the dash keeps
    // the two apart in the expected reports.
    static std::string name(const ParameterSetHandle& h) { return h.isValid() ? h.uuidString() : "-"; }
    std::vector<Report> reports;
};

// Takes everything the debug print sends.
class RecordingChannel : public DBGC::IDebugConsoleLowIO {
public:
    uint32 initialize(DBGC::IDebugConsoleLowIOCallback&) override { return 0; }
    uint32 finalize() override { return 0; }
    uint32 pollChar() override { return 0; }
    // Reports zero bytes received along with success, so the console sees a channel on which
    // nothing was typed.
    uint32 receive(unsigned char*, unsigned int, unsigned int* received) override {
        *received = 0;
        return 0;
    }
    // Appends the piece under the lock and reports the full size as sent, so the sender has no
    // remainder to send again. One line of output may arrive in several pieces; they join up in
    // m_text.
    uint32 send(const unsigned char* data, unsigned int size, unsigned int* sent) override {
        std::lock_guard<std::mutex> g(m_mutex);
        m_text.append(reinterpret_cast<const char*>(data), size);
        *sent = size;
        return 0;
    }
    uint32 flush() override { return 0; }
    // Moves the text out by a swap under the lock. Each piece is returned once, and the next take
    // starts from empty.
    std::string take() {
        std::lock_guard<std::mutex> g(m_mutex);
        std::string out;
        out.swap(m_text);
        return out;
    }

private:
    std::mutex m_mutex;
    std::string m_text;
};

// The channel is registered by reference and nothing here removes it again, so it is a static that
// outlives the test that first asked for it.
RecordingChannel& debugChannel() {
    static RecordingChannel channel;
    // The initializer of a local static runs once, so later calls do not register the channel a
    // second time. The debug mode is set before the channel is added.
    static const bool added = [] {
        (void)dbgSetDbgMode(1);
        return dbgAddLowIO(channel) == 0;
    }();
    // The stored result is checked at every call, so a failed registration shows in each test that
    // uses the channel and not just in the first.
    EXPECT_TRUE(added);
    return channel;
}

class ParameterSetListTest : public ParameterSetFixture {
protected:
    // A set file in the folder, written as the system writes it.
    void writeSet(const char* uuid, uint32 id, const std::string& title, const std::string& fileName = "") {
        // The set is a temporary one outside m_list, so the list learns of the file only through
        // the folder. An empty fileName selects the set's own name, the UUID plus ".krvp".
        ParameterSet set;
        ASSERT_EQ(set.initialize(m_dir.path().c_str(), handleOf(uuid), id, title, &m_lock), 0u);
        ASSERT_EQ(set.writeFile(m_dir.file(fileName.empty() ? set.fileName() : fileName)), 0u);
    }
    void start() {
        // An ASSERT in a helper leaves just the helper; the test body carries on after a failure
        // here.
        ASSERT_EQ(m_list.initialize("ParameterSet", m_dir.path().c_str(), device(), &m_lock, &m_observer), 0u);
    }
    static std::string fileOf(const char* uuid) { return std::string(uuid) + ".krvp"; }
    std::string title(const char* uuid) const {
        const ParameterSet* set = m_list.get(handleOf(uuid));
        // "(none)" marks a set that is not in the list, so it cannot be mistaken for a set whose
        // title is empty.
        return set != nullptr ? set->infoPrm(ParameterSet::TITLE, 0, 0).toStdString() : "(none)";
    }
    // Polls until a report arrives; at most three calls.
    int pollForReport() {
        // Comparing with the count at entry means that older reports need not be cleared first.
        // The result is the number of the call that brought a report, 1 to 3, or 0 if none did.
        const size_t before = m_observer.reports.size();
        for (int calls = 1; calls <= 3; ++calls) {
            EXPECT_EQ(m_list.cyclicCheck(), 0u);
            if (m_observer.reports.size() > before) return calls;
        }
        return 0;
    }
    // The uid argument has two uses: for component and parameter edits it is the component's id,
    // for link group edits it is the group index, so LinkGroupAddition with 4 adds group 4.
    uint32 edit(const char* uuid, ParameterSetList::EditType type, uint32 uid, const char* address = "", uint32 x = 0,
                uint32 y = 0) {
        return m_list.editContents(handleOf(uuid), type, PDB::UniqId(uid), address, x, y);
    }
    const PDB::SnapshotContentsList& contents(const char* uuid) const { return m_list.contentsList(handleOf(uuid)); }

    RecordingObserver m_observer;
    ParameterSetList m_list;
};

TEST_F(ParameterSetListTest, LoadingTheFolder) {
    writeSet(kUuidA, 1, "A");
    // The file name is not B's UUID, so finding the set by handle below shows that the handle
    // comes from the file's contents.
    writeSet(kUuidB, 2, "B", "short.krvp");
    // Loading has to pass over this file and carry on: three files in the folder, two sets in the
    // list.
    std::ofstream(m_dir.file("notes.txt")) << "not a set";
    // Both refusals come before the real start on the same list, which shows that a refused
    // initialize does not keep a later one from working.
    EXPECT_EQ(m_list.initialize(nullptr, m_dir.path().c_str(), device(), &m_lock, &m_observer), 0x80000000u);
    EXPECT_EQ(m_list.initialize("ParameterSet", nullptr, device(), &m_lock, &m_observer), 0x80000000u);
    start();
    ASSERT_EQ(m_list.num(), 2u);
    // Sorted by file name.
    EXPECT_EQ(m_list.handle(0), handleOf(kUuidA));
    EXPECT_EQ(m_list.handle(1), handleOf(kUuidB));
    EXPECT_FALSE(m_list.handle(2).isValid());
    // Compares pointers: both look-ups must reach the same object, not two equal ones.
    EXPECT_EQ(m_list.getByFileName("short.krvp"), m_list.get(handleOf(kUuidB)));
    EXPECT_EQ(m_list.getByFileName(nullptr), nullptr);

    // A file named after a set's UUID reloads that set, which takes the file's name.
    writeSet(kUuidA, 1, "A2", std::string(kUuidA) + ".old");
    // load takes the name it is given, so the ".krvp" ending is not needed here.
    ASSERT_EQ(m_list.load(std::string(kUuidA) + ".old"), 0u);
    EXPECT_EQ(m_list.num(), 2u);
    EXPECT_EQ(title(kUuidA), "A2");
    EXPECT_EQ(m_list.get(handleOf(kUuidA))->fileName(), std::string(kUuidA) + ".old");
    // A stem that is not a UUID makes a further set at every load.
    ASSERT_EQ(m_list.load("short.krvp"), 0u);
    // The list now holds two sets read from the same file. The look-up by UUID that prevented this
    // for A cannot work with the stem "short".
    EXPECT_EQ(m_list.num(), 3u);
    EXPECT_EQ(m_list.load("notes.txt"), 0x80000000u);
    // The count is checked again because a failed load must not leave an empty set behind.
    EXPECT_EQ(m_list.num(), 3u);
    // refresh goes back to what the folder holds.
    ASSERT_EQ(m_list.refresh(), 0u);
    // A's second file reloads A; short.krvp makes one set.
    EXPECT_EQ(m_list.num(), 2u);
    // In name order ".krvp" comes before ".old", so the second file is the later of A's two and
    // its name is the one that stays.
    EXPECT_EQ(m_list.get(handleOf(kUuidA))->fileName(), std::string(kUuidA) + ".old");
    EXPECT_EQ(m_list.clear(), 0u);
    EXPECT_EQ(m_list.num(), 0u);
    // clear empties the list in memory and leaves the files, unlike remove, which deletes the
    // set's file.
    EXPECT_TRUE(std::filesystem::exists(m_dir.file("short.krvp")));
}

TEST_F(ParameterSetListTest, AddingFindingDuplicatingRemoving) {
    start();
    ASSERT_EQ(m_list.add(handleOf(kUuidA), 1, "A"), 0u);
    // Three separate reasons for refusal: a UUID already in the list, an id already in use (1
    // belongs to A), and an invalid handle. The count must stay 1 after them.
    EXPECT_EQ(m_list.add(handleOf(kUuidA), 5, "again"), 0x80000000u);
    EXPECT_EQ(m_list.add(handleOf(kUuidB), 1, "same id"), 0x80000000u);
    EXPECT_EQ(m_list.add(ParameterSetHandle(), 5, "no uuid"), 0x80000000u);
    EXPECT_EQ(m_list.num(), 1u);
    // add works in memory; the file appears with save.
    EXPECT_FALSE(std::filesystem::exists(m_dir.file(fileOf(kUuidA))));
    // The argument type selects the search: an unsigned number looks for the id, a string for the
    // title, and the title has to match in case.
    EXPECT_EQ(m_list.find(1u), handleOf(kUuidA));
    EXPECT_FALSE(m_list.find(2u).isValid());
    EXPECT_EQ(m_list.find(std::string("A")), handleOf(kUuidA));
    EXPECT_FALSE(m_list.find(std::string("a")).isValid());
    EXPECT_TRUE(m_list.hasParameterSet(handleOf(kUuidA)));

    // A gets one entry of each kind, so the checks on the copy can tell what duplicate carries
    // over: contents and link groups do, while the comment and the snapshots do not.
    ASSERT_EQ(edit(kUuidA, ParameterSetList::ComponentAddition, kMixA), 0u);
    ASSERT_EQ(edit(kUuidA, ParameterSetList::LinkGroupAddition, 4), 0u);
    ASSERT_EQ(m_list.addSnapshot(handleOf(kUuidA), 1, "s.krvs"), 0u);
    ASSERT_EQ(m_list.get(handleOf(kUuidA))->setInfoPrm(ParameterSet::COMMENT, 0, 0, HVariant("keep")), 0u);
    // The source comes first and the new handle second. C is unknown, so this is refused, and B is
    // still free for the next call.
    EXPECT_EQ(m_list.duplicate(handleOf(kUuidC), handleOf(kUuidB), 2, "B"), 0x80000000u);
    ASSERT_EQ(m_list.duplicate(handleOf(kUuidA), handleOf(kUuidB), 2, "B"), 0u);
    const ParameterSet* b = m_list.get(handleOf(kUuidB));
    ASSERT_NE(b, nullptr);
    // File name, title and id belong to the new set: they follow from the handle and arguments
    // passed in, not from A.
    EXPECT_EQ(b->fileName(), fileOf(kUuidB));
    EXPECT_EQ(title(kUuidB), "B");
    EXPECT_EQ(b->infoPrm(ParameterSet::ID, 0, 0).toUInt32(), 2u);
    EXPECT_EQ(b->infoPrm(ParameterSet::COMMENT, 0, 0).toStdString(), "");
    EXPECT_EQ(contents(kUuidB).itemNum(), 1u);
    EXPECT_EQ(m_list.linkGroupIndexList(handleOf(kUuidB)), std::vector<uint32>{4});
    EXPECT_TRUE(m_list.snapshotList(handleOf(kUuidB)).empty());

    ASSERT_EQ(m_list.save(handleOf(kUuidB)), 0u);
    EXPECT_EQ(m_list.save(handleOf(kUuidC)), 0x80000000u);
    EXPECT_TRUE(std::filesystem::exists(m_dir.file(fileOf(kUuidB))));
    EXPECT_EQ(m_list.remove(handleOf(kUuidB)), 0u);
    // remove deletes the file together with the entry, so a later refresh cannot bring the set
    // back.
    EXPECT_FALSE(std::filesystem::exists(m_dir.file(fileOf(kUuidB))));
    EXPECT_FALSE(m_list.hasParameterSet(handleOf(kUuidB)));
    // A set without a file and an unknown set: both 0.
    EXPECT_EQ(m_list.remove(handleOf(kUuidA)), 0u);
    EXPECT_EQ(m_list.remove(handleOf(kUuidC)), 0u);
    EXPECT_EQ(m_list.num(), 0u);

    // Unknown sets: shared empty lists and the null database.
    EXPECT_EQ(contents(kUuidC).itemNum(), 0u);
    EXPECT_TRUE(m_list.linkGroupIndexList(handleOf(kUuidC)).empty());
    EXPECT_FALSE(m_list.parameterSetInfo(handleOf(kUuidC)).isValid());
}

TEST_F(ParameterSetListTest, ContentsEdits) {
    start();
    ASSERT_EQ(m_list.add(handleOf(kUuidA), 1, "A"), 0u);
    // Three elements of 7 and one of 8, then the whole of 7.
    for (uint32 x = 0; x < 3; ++x) ASSERT_EQ(edit(kUuidA, ParameterSetList::ParameterAddition, kMixA, "Gain", x), 0u);
    // Has the same address as the elements of 7 but another component, so it must survive when the
    // whole of 7 is added next.
    ASSERT_EQ(edit(kUuidA, ParameterSetList::ParameterAddition, kMixB, "Gain", 1), 0u);
    ASSERT_EQ(edit(kUuidA, ParameterSetList::ComponentAddition, kMixA), 0u);
    // Four elements became two items: adding component 7 dropped its three elements and appended
    // one component item, so the element of 8 moved up to index 0.
    ASSERT_EQ(contents(kUuidA).itemNum(), 2u);
    EXPECT_EQ(contents(kUuidA).item(0).kind(), PDB::SnapshotContentsItem::KIND_PARAMETER);
    EXPECT_EQ(contents(kUuidA).item(0).uniqId(), PDB::UniqId(kMixB));
    EXPECT_EQ(contents(kUuidA).item(1).kind(), PDB::SnapshotContentsItem::KIND_COMPONENT);
    EXPECT_EQ(contents(kUuidA).item(1).uniqId(), PDB::UniqId(kMixA));
    // Elements of a selected component, and the same element twice, add nothing.
    EXPECT_EQ(edit(kUuidA, ParameterSetList::ParameterAddition, kMixA, "Gain", 3), 0u);
    EXPECT_EQ(edit(kUuidA, ParameterSetList::ParameterAddition, kMixB, "Gain", 1), 0u);
    EXPECT_EQ(contents(kUuidA).itemNum(), 2u);
    // The same address at another x adds.
    ASSERT_EQ(edit(kUuidA, ParameterSetList::ParameterAddition, kMixB, "Gain", 2), 0u);
    EXPECT_EQ(contents(kUuidA).itemNum(), 3u);
    // ParameterRemove leaves the component item; ComponentRemove takes every item of it.
    EXPECT_EQ(edit(kUuidA, ParameterSetList::ParameterRemove, kMixA, "Gain", 0), 0u);
    EXPECT_EQ(contents(kUuidA).itemNum(), 3u);
    // Matches on x as well: the element at x 1 goes and the one at x 2 stays, so the count falls
    // from 3 to 2.
    EXPECT_EQ(edit(kUuidA, ParameterSetList::ParameterRemove, kMixB, "Gain", 1), 0u);
    EXPECT_EQ(contents(kUuidA).itemNum(), 2u);
    EXPECT_EQ(edit(kUuidA, ParameterSetList::ComponentRemove, kMixB), 0u);
    ASSERT_EQ(contents(kUuidA).itemNum(), 1u);
    EXPECT_EQ(contents(kUuidA).item(0).uniqId(), PDB::UniqId(kMixA));
    // The whole device replaces everything and stops further additions.
    ASSERT_EQ(edit(kUuidA, ParameterSetList::DeviceAddition, 0), 0u);
    EXPECT_EQ(edit(kUuidA, ParameterSetList::ComponentAddition, kMixB), 0u);
    EXPECT_EQ(edit(kUuidA, ParameterSetList::ParameterAddition, kMixB, "Gain", 0), 0u);
    ASSERT_EQ(contents(kUuidA).itemNum(), 1u);
    EXPECT_EQ(contents(kUuidA).item(0).kind(), PDB::SnapshotContentsItem::KIND_PARAMETERDB);
    // The device item is identified by the name of its parameter database, which is the one
    // device() supplies.
    EXPECT_EQ(contents(kUuidA).item(0).pdbName(), "Component");
    EXPECT_EQ(edit(kUuidA, ParameterSetList::DeviceRemove, 0), 0u);
    EXPECT_EQ(contents(kUuidA).itemNum(), 0u);
    // Link groups: added once, removed entirely.
    EXPECT_EQ(edit(kUuidA, ParameterSetList::LinkGroupAddition, 3), 0u);
    EXPECT_EQ(edit(kUuidA, ParameterSetList::LinkGroupAddition, 3), 0u);
    EXPECT_EQ(m_list.linkGroupIndexList(handleOf(kUuidA)), std::vector<uint32>{3});
    // Written straight into the list because LinkGroupAddition would not add the second 3.
    // Removing 3 must then take both, leaving just 5.
    m_list.get(handleOf(kUuidA))->linkGroupList() = {3, 5, 3};
    EXPECT_EQ(edit(kUuidA, ParameterSetList::LinkGroupRemove, 3), 0u);
    EXPECT_EQ(m_list.linkGroupIndexList(handleOf(kUuidA)), std::vector<uint32>{5});
    // Refused edits.
    EXPECT_EQ(edit(kUuidA, static_cast<ParameterSetList::EditType>(8), 0), 0x80000000u);
    EXPECT_EQ(edit(kUuidC, ParameterSetList::ComponentAddition, kMixA), 0x80000000u);
    // Without initialize there is no set to edit, so even a removal is refused.
    ParameterSetList unstarted;
    EXPECT_EQ(unstarted.editContents(handleOf(kUuidA), ParameterSetList::DeviceRemove, PDB::UniqId(0), "", 0, 0),
              0x80000000u);
}

TEST_F(ParameterSetListTest, SnapshotLists) {
    start();
    ASSERT_EQ(m_list.add(handleOf(kUuidA), 1, "A"), 0u);
    const ParameterSetHandle a = handleOf(kUuidA);
    EXPECT_EQ(m_list.addSnapshot(a, 2, "first.krvs"), 0u);
    // A number may occur twice in the list. The look-up below returns the earlier entry,
    // "first.krvs".
    EXPECT_EQ(m_list.addSnapshot(a, 2, "second.krvs"), 0u);
    EXPECT_EQ(m_list.addSnapshot(a, 3, "third.krvs"), 0u);
    EXPECT_EQ(m_list.snapshotList(a).size(), 3u);
    EXPECT_EQ(m_list.snapshotFileName(a, 2), "first.krvs");
    EXPECT_EQ(m_list.snapshotFileName(a, 4), "");
    EXPECT_EQ(m_list.snapshotFileName(handleOf(kUuidC), 2), "");
    // Removes both entries with number 2, so one of the three is left.
    EXPECT_EQ(m_list.removeSnapshot(a, 2), 0u);
    // 65539 would become 3 if it were cut to 16 bits. The entry with number 3 must survive, which
    // shows that the full number is compared; removing a number that is not there still returns 0.
    EXPECT_EQ(m_list.removeSnapshot(a, 65536 + 3), 0u);
    ASSERT_EQ(m_list.snapshotList(a).size(), 1u);
    EXPECT_EQ(m_list.snapshotList(a)[0], (SnapshotItem{3, "third.krvs"}));
    EXPECT_EQ(m_list.copySnapshotList(a, {{9, "x.krvs"}}), 0u);
    EXPECT_EQ(m_list.snapshotFileName(a, 9), "x.krvs");
    // Changes to an unknown set are refused, whereas the look-up of a file name above just gives
    // an empty text.
    EXPECT_EQ(m_list.addSnapshot(handleOf(kUuidC), 1, "x"), 0x80000000u);
    EXPECT_EQ(m_list.removeSnapshot(handleOf(kUuidC), 1), 0x80000000u);
    EXPECT_EQ(m_list.copySnapshotList(handleOf(kUuidC), {}), 0x80000000u);
}

TEST_F(ParameterSetListTest, FolderChangeReasons) {
    writeSet(kUuidA, 1, "A");
    start();
    ASSERT_EQ(m_list.num(), 1u);
    const std::string a = fileOf(kUuidA);
    const std::string b = fileOf(kUuidB);
    // The rows run in order on one list, so sets is the count after that row and depends on the
    // rows before it.
    struct Case {
        uint32 reason;
        std::string name;
        size_t sets;
        std::vector<Report> reports;
    };
    // B's file exists on disk but the cache has not seen it: an unknown set's arrival is checked
    // against the cache, so reason 1 for it does nothing until the cache holds it.
    writeSet(kUuidB, 2, "B");
    // Written after the start, so the list still holds the title "A" until the row with reason 3
    // reloads it.
    writeSet(kUuidA, 1, "A changed");
    // Reason 3 reloads a known set and reports action 0. Reasons 1 and 2 report action 1, with an
    // invalid handle for reason 2 even when the file was never loaded. Reasons 4 and 5 report
    // action 2 for the folder as a whole, and 9 does nothing. The removal of A comes last because
    // it empties the list.
    const Case cases[] = {
        {3, a, 1, {{false, kUuidA, 0, 0}}},
        {1, a, 1, {{false, kUuidA, 0, 1}}},
        {1, b, 1, {}},
        {3, b, 1, {}},
        {2, b, 1, {{false, "-", 0, 1}}},
        {4, "", 1, {{false, "-", 0, 2}}},
        {5, "", 1, {{false, "-", 0, 2}}},
        {9, a, 1, {}},
        {2, a, 0, {{false, "-", 0, 1}}},
    };
    for (const Case& c : cases) {
        m_observer.reports.clear();
        // An empty name in the table stands for a null pointer, which reasons 4 and 5 accept.
        EXPECT_EQ(PRMSET::ParameterSetListTestAccess::change(m_list, c.reason, c.name.empty() ? nullptr : c.name.c_str()),
                  0u)
            << c.reason << " " << c.name;
        EXPECT_EQ(m_observer.reports, c.reports) << c.reason << " " << c.name;
        EXPECT_EQ(m_list.num(), c.sets) << c.reason << " " << c.name;
        // The title is checked directly after the reload row, so that no later row can be the one
        // that brought the new title in.
        if (c.reason == 3 && c.name == a) {
            EXPECT_EQ(title(kUuidA), "A changed");
        }
    }
    // Reason 1 needs a name to know which file arrived, so null is refused here.
    EXPECT_EQ(PRMSET::ParameterSetListTestAccess::change(m_list, 1, nullptr), 0x80000000u);
}

TEST_F(ParameterSetListTest, TheFolderIsFollowedWhenPolled) {
    start();
    EXPECT_EQ(m_list.num(), 0u);
    // A new set file: loaded and reported with its handle.
    writeSet(kUuidA, 1, "A");
    // The exact number of polls is left open; a report within three calls is enough.
    EXPECT_GT(pollForReport(), 0);
    EXPECT_EQ(m_list.num(), 1u);
    ASSERT_FALSE(m_observer.reports.empty());
    EXPECT_EQ(m_observer.reports.back(), (Report{false, kUuidA, 0, 1}));
    // A file of another extension: neither loaded nor reported.
    m_observer.reports.clear();
    std::ofstream(m_dir.file("readme.txt")) << "x";
    // Zero means that three polls passed without a report, so the file was not merely slow to be
    // noticed.
    EXPECT_EQ(pollForReport(), 0);
    EXPECT_TRUE(m_observer.reports.empty());
    EXPECT_EQ(m_list.num(), 1u);
    // A deleted file: the set goes, reported with an invalid handle.
    std::filesystem::remove(m_dir.file(fileOf(kUuidA)));
    EXPECT_GT(pollForReport(), 0);
    EXPECT_EQ(m_list.num(), 0u);
    // Arrival and deletion both carry action 1; the handle, valid or not, is what tells them
    // apart.
    EXPECT_EQ(m_observer.reports.back(), (Report{false, "-", 0, 1}));
    // Not watching: nothing arrives; watching again does not reload.
    EXPECT_EQ(m_list.stopCheck(), 0u);
    m_observer.reports.clear();
    writeSet(kUuidB, 2, "B");
    // The file for B is written while the watch is stopped, and three polls must bring nothing.
    EXPECT_EQ(pollForReport(), 0);
    EXPECT_EQ(m_list.startCheck(), 0u);
    // Checked before any further poll, so it covers what startCheck does by itself.
    EXPECT_EQ(m_list.num(), 0u);
    EXPECT_TRUE(m_observer.reports.empty());
}

TEST_F(ParameterSetListTest, SnapshotFolderChangesAreMappedAndLookedUp) {
    start();
    ASSERT_EQ(m_list.add(handleOf(kUuidA), 1, "A"), 0u);
    // A comes first and has no snapshots, so the search for a file name must go past it to reach
    // B.
    ASSERT_EQ(m_list.add(handleOf(kUuidB), 2, "B"), 0u);
    ASSERT_EQ(m_list.addSnapshot(handleOf(kUuidB), 7, "b7.krvs"), 0u);
    ASSERT_EQ(m_list.addSnapshot(handleOf(kUuidB), 8, "b8.krvs"), 0u);
    struct Case {
        uint32 reason;
        const char* name;
        Report report;
    };
    // Reasons 1 and 2 both become action 4, reason 3 becomes 3, and reasons 4 and 5 become 5. A
    // name that no set lists is still reported, with an invalid handle and number 0. The b7 rows
    // after its reason 2 still find number 7, so a report does not change the snapshot list.
    const Case cases[] = {
        {1, "b8.krvs", {true, kUuidB, 8, 4}},  {2, "b7.krvs", {true, kUuidB, 7, 4}},
        {3, "b7.krvs", {true, kUuidB, 7, 3}},  {4, nullptr, {true, "-", 0, 5}},
        {5, "b7.krvs", {true, kUuidB, 7, 5}},  {1, "other.krvs", {true, "-", 0, 4}},
    };
    for (const Case& c : cases) {
        m_observer.reports.clear();
        EXPECT_EQ(m_list.onSnapshotDirStatusChanged(static_cast<FILECACHE::IVDirTreeCallback::ChangeReason>(c.reason),
                                                    c.name),
                  0u);
        ASSERT_EQ(m_observer.reports.size(), 1u) << c.reason;
        EXPECT_EQ(m_observer.reports[0], c.report);
    }
    m_observer.reports.clear();
    // Reason 0 maps to no action: the call succeeds and the observer hears nothing.
    EXPECT_EQ(m_list.onSnapshotDirStatusChanged(static_cast<FILECACHE::IVDirTreeCallback::ChangeReason>(0), "b7.krvs"),
              0u);
    EXPECT_TRUE(m_observer.reports.empty());
}

TEST_F(ParameterSetListTest, DebugDump) {
    RecordingChannel& channel = debugChannel();
    start();
    // The id 12 appears twice in the dump, in brackets in the heading and again in the id row.
    ASSERT_EQ(m_list.add(handleOf(kUuidA), 12, "Show"), 0u);
    ParameterSet* set = m_list.get(handleOf(kUuidA));
    const uint32 stamp[6] = {2026, 3, 4, 5, 6, 7};
    for (uint32 i = 0; i < 6; ++i) {
        // Adding i to TIMESTAMP_YEAR relies on the six time fields following one another from year
        // to second. The dump pads the values, so 2026, 3, 4, 5, 6, 7 prints as 2026/03/04
        // 05:06:07.
        ASSERT_EQ(set->setInfoPrm(static_cast<ParameterSet::AddressType>(ParameterSet::TIMESTAMP_YEAR + i), 0, 0,
                                  HVariant(stamp[i])),
                  0u);
    }
    ASSERT_EQ(set->setInfoPrm(ParameterSet::COMMENT, 0, 0, HVariant("c")), 0u);
    ASSERT_EQ(set->setInfoPrm(ParameterSet::OWNER_NAME, 0, 0, HVariant("o")), 0u);
    // The items go in through contents() because editContents adds nothing once the whole device
    // is selected. One item of each kind makes the dump print its four layouts.
    ASSERT_EQ(set->contents().addParameterDB(device()), 0u);
    ASSERT_EQ(set->contents().addComponent(device(), PDB::UniqId(kMixA)), 0u);
    ASSERT_EQ(set->contents().addParameterArray(device(), PDB::UniqId(kMixB), "On"), 0u);
    ASSERT_EQ(set->contents().addParameter(device(), PDB::UniqId(kMixB), "Gain", 3, 0), 0u);
    ASSERT_EQ(m_list.addSnapshot(handleOf(kUuidA), 5, "five.krvs"), 0u);
    (void)channel.take();
    // The channel is shared by the process, so it is emptied just before this call and the text
    // taken afterwards belongs to this dump.
    EXPECT_EQ(m_list.printDebugInfo(), 0u);
    // The leading std::string makes the later joins with kUuidA legal, since two character arrays
    // cannot be added. Spaces and line ends are part of the comparison.
    const std::string expected = std::string("----\n") +
                                 "ParameterSet Num = 1\n"
                                 "ParameterSet[0]  (12)\n"
                                 "  ParamSetInfo\n"
                                 "    name         : KRVa\n"
                                 "    subname      : \n"
                                 "    datatype     : 0\n"
                                 "    protect      : 0\n"
                                 "    title        : Show\n"
                                 "    comment      : c\n"
                                 "    ownername    : o\n"
                                 "    uuid         : " + kUuidA + "\n"
                                 "    id           : 12\n"
                                 "    timestamp    : (UTC) 2026/03/04 05:06:07\n"
                                 "  Contents Num   : 4\n"
                                 "  Contents[0]\n"
                                 "    type         : DB(Device)\n"
                                 "    pdbName      : Component\n"
                                 "  Contents[1]\n"
                                 "    type         : Component\n"
                                 "    pdbName      : Component\n"
                                 "    uniqId       : 7\n"
                                 "    componentName: PrmSetMix\n"
                                 "  Contents[2]\n"
                                 "    type         : ParamArray\n"
                                 "    pdbName      : Component\n"
                                 "    uniqId       : 8\n"
                                 "    componentName: PrmSetMix\n"
                                 "  Contents[3]\n"
                                 "    type         : Param\n"
                                 "    pdbName      : Component\n"
                                 "    uniqId       : 8\n"
                                 "    componentName: PrmSetMix\n"
                                 "    strAddress   : Gain\n"
                                 "    x            : 3\n"
                                 "    y            : 0\n"
                                 "  Snapshot Num   : 1\n"
                                 "    No   5       : five.krvs\n";
    EXPECT_EQ(channel.take(), expected);
}

}  // namespace
