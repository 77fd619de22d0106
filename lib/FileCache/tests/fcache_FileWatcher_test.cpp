/*
 * Runs the directory watcher against real temporary folders and compares the exact list of reports
 * that each update delivers. A test changes files first and then calls update, which passes the
 * changes to a Recorder; taking the reports empties it for the next round. Most cases run once
 * with inotify and once with polling, and both must give the same reports in the same order.
 * Polling is forced through a static switch, so it has to be set before a watch is added and reset
 * afterwards. In the expected lists, action 1 is a file that appeared, 2 one that went away and 4
 * one that changed.
 */
#include "fcache_FileWatcher.h"
#include "fcache_FileWatcher_linux.h"
#include "fcache_TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace fcache_test;
namespace fs = std::filesystem;

namespace {

struct Report {
    FW::WatchID id;
    std::string dir;
    std::string name;
    int action;
    // Comparing whole vectors of reports with EXPECT_EQ needs this, and it makes their order part
    // of each expectation.
    bool operator==(const Report& o) const {
        return id == o.id && dir == o.dir && name == o.name && action == o.action;
    }
};

std::ostream& operator<<(std::ostream& os, const Report& r) {
    return os << "{" << r.id << " " << r.name << " " << r.action << "}";
}

// Stores each report before calling onReport, so a callback already finds the current report in
// the list and can tell the first one by a size of 1.
class Recorder : public FW::FileWatchListener {
public:
    void handleFileAction(FW::WatchID id, const std::string& dir, const std::string& name,
                          FW::Actions::Action action) override {
        reports.push_back({id, dir, name, static_cast<int>(action)});
        if (onReport) {
            onReport(id);
        }
    }
    std::vector<Report> take() {
        std::vector<Report> r;
        r.swap(reports);
        return r;
    }
    std::vector<Report> reports;
    std::function<void(FW::WatchID)> onReport;
};

// Each case runs with inotify events and with polling forced.
class FileWatcherTest : public testing::TestWithParam<bool> {
protected:
    // The fixture's watcher already exists when SetUp runs, so the switch has to take effect in
    // addWatch rather than at construction.
    void SetUp() override { FW::FileWatcher::forcePolling(GetParam()); }
    void TearDown() override { FW::FileWatcher::forcePolling(false); }

    FW::WatchID watchRoot() {
        const FW::WatchID id = watcher.addWatch(tmp.path(), &rec);
        EXPECT_EQ(GetParam(), watcher.isPolling(id));
        return id;
    }
    std::vector<Report> poll() {
        watcher.update();
        return rec.take();
    }
    Report r(FW::WatchID id, const std::string& name, int action) { return {id, tmp.path(), name, action}; }

    // Members are destroyed in reverse order: the watcher goes first, while its listener and the
    // watched folder still exist.
    TempDir tmp;
    Recorder rec;
    FW::FileWatcherLinux watcher;
};

}  // namespace

TEST_P(FileWatcherTest, NothingChangedReportsNothing) {
    // Files present when the watch is added form the baseline and are not reported as new.
    writeFile(tmp.file("a"), std::string("1"));
    watchRoot();
    EXPECT_TRUE(poll().empty());
    EXPECT_TRUE(poll().empty());
}

TEST_P(FileWatcherTest, FilesInNewSubdirectoriesAreReported) {
    const FW::WatchID id = watchRoot();
    fs::create_directory(tmp.file("sub"));
    EXPECT_TRUE(poll().empty());
    writeFile(tmp.file("sub/name"), std::string("x"));
    EXPECT_EQ(std::vector<Report>({r(id, "sub/name", 1)}), poll());
    // Folders and file all appear between two updates, so the file must be found by looking into
    // new folders, however deep. The folders themselves produce no report.
    fs::create_directories(tmp.file("sub/deeper/deepest"));
    writeFile(tmp.file("sub/deeper/deepest/f"), std::string("x"));
    EXPECT_EQ(std::vector<Report>({r(id, "sub/deeper/deepest/f", 1)}), poll());
}

TEST_P(FileWatcherTest, DeletingASubdirectoryReportsEveryFileBelowIt) {
    fs::create_directories(tmp.file("sub/in"));
    writeFile(tmp.file("sub/a"), std::string("1"));
    writeFile(tmp.file("sub/in/b"), std::string("2"));
    writeFile(tmp.file("top"), std::string("3"));
    const FW::WatchID id = watchRoot();
    fs::remove_all(tmp.file("sub"));
    EXPECT_EQ(std::vector<Report>({r(id, "sub/a", 2), r(id, "sub/in/b", 2)}), poll());
}

TEST_P(FileWatcherTest, ModificationTimeDecides) {
    writeFile(tmp.file("f"), std::string("1"));
    setMtime(tmp.file("f"), 1000, 500);
    const FW::WatchID id = watchRoot();
    struct Step {
        long sec;
        long nsec;
        bool reported;
    };
    // All steps act on one file that starts at 1000 s and 500 ns, so their order matters. One
    // nanosecond more is enough for a report; an equal or an older time gives none.
    const Step steps[] = {{1000, 501, true}, {1001, 0, true}, {1001, 0, false}, {900, 0, false}, {1001, 1, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.sec << "." << s.nsec);
        setMtime(tmp.file("f"), s.sec, s.nsec);
        const std::vector<Report> got = poll();
        if (s.reported) {
            EXPECT_EQ(std::vector<Report>({r(id, "f", 4)}), got);
        } else {
            EXPECT_TRUE(got.empty());
        }
    }
}

TEST_P(FileWatcherTest, RenameReportsDeletionFirstAndChangesCombine) {
    writeFile(tmp.file("b"), std::string("1"));
    writeFile(tmp.file("c"), std::string("1"));
    setMtime(tmp.file("c"), 1000);
    const FW::WatchID id = watchRoot();
    fs::rename(tmp.file("b"), tmp.file("a"));
    setMtime(tmp.file("c"), 1001);
    setMtime(tmp.file("c"), 1002);
    // The deletion of "b" comes before the addition of "a", although "a" sorts first, and the two
    // time changes of "c" give a single report.
    EXPECT_EQ(std::vector<Report>({r(id, "b", 2), r(id, "a", 1), r(id, "c", 4)}), poll());
}

TEST_P(FileWatcherTest, TemporaryStateFilesNeverShow) {
    const FW::WatchID id = watchRoot();
    writeFile(tmp.file("state.ini.tmp~AbC123"), std::string("partial"));
    EXPECT_TRUE(poll().empty());
    // Moving the temporary file to its final name shows up as a plain addition, with no deletion
    // reported for the hidden name.
    fs::rename(tmp.file("state.ini.tmp~AbC123"), tmp.file("state.ini"));
    EXPECT_EQ(std::vector<Report>({r(id, "state.ini", 1)}), poll());
    writeFile(tmp.file("x.tmp~1"), std::string("y"));
    fs::remove(tmp.file("x.tmp~1"));
    EXPECT_TRUE(poll().empty());
}

TEST_P(FileWatcherTest, RootRemovedAndMadeAgain) {
    const std::string root = tmp.file("root");
    fs::create_directory(root);
    writeFile(root + "/old", std::string("1"));
    const FW::WatchID id = watcher.addWatch(root, &rec);
    fs::remove_all(root);
    // The watch outlives its root: the files below it are reported as deleted once, and the same
    // id serves the folder when it is made again.
    EXPECT_EQ(std::vector<Report>({{id, root, "old", 2}}), poll());
    EXPECT_TRUE(poll().empty());
    fs::create_directories(root + "/sub");
    writeFile(root + "/new", std::string("1"));
    writeFile(root + "/sub/deep", std::string("1"));
    EXPECT_EQ(std::vector<Report>({{id, root, "new", 1}, {id, root, "sub/deep", 1}}), poll());
    // The new root is watched again: later changes keep arriving.
    writeFile(root + "/sub/later", std::string("1"));
    EXPECT_EQ(std::vector<Report>({{id, root, "sub/later", 1}}), poll());
}

TEST_P(FileWatcherTest, ListenerMayRemoveItsOwnWatchDuringAReport) {
    const FW::WatchID id = watchRoot();
    TempDir other;
    const FW::WatchID second = watcher.addWatch(other.path(), &rec);
    // Fill every slot, so the slot freed during the report is the one the next watch takes.
    for (int i = 2; i < 20; ++i) {
        (void)watcher.addWatch(other.path() + "/none", &rec);
    }
    writeFile(tmp.file("a"), std::string("1"));
    writeFile(tmp.file("b"), std::string("1"));
    writeFile(other.file("c"), std::string("1"));
    rec.onReport = [&](FW::WatchID from) {
        if (from == id && rec.reports.size() == 1) {
            watcher.removeWatch(id);
            // The new watch takes the freed id at once; it must not receive the old watch's reports.
            EXPECT_EQ(id, watcher.addWatch(tmp.path(), &rec));
        }
    };
    const std::vector<Report> got = poll();
    // Only "a" arrives from the first watch. The pending report for "b" dies with the removed
    // watch, and the new watch takes both files as its baseline, while the second watch still
    // delivers "c".
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(r(id, "a", 1), got[0]);
    EXPECT_EQ((Report{second, other.path(), "c", 1}), got[1]);
    // The list is empty again after poll, so the report for "d" would meet the callback's
    // condition and replace the watch once more.
    rec.onReport = nullptr;
    writeFile(tmp.file("d"), std::string("1"));
    EXPECT_EQ(std::vector<Report>({r(id, "d", 1)}), poll());
}

TEST_P(FileWatcherTest, SymbolicLinksAreEntriesNeverDescended) {
    makeLinkFixture(tmp.file("links"));
    const FW::WatchID id = watchRoot();
    // This link leads back to the watched root, so a watcher that entered linked folders would go
    // round in a circle. Creating it also changes the time of "links", which is what "self"
    // reports.
    fs::create_directory_symlink("..", tmp.file("links/up2"));
    // "self" carries the status of what it points to: the folder that just changed.
    EXPECT_EQ(std::vector<Report>({r(id, "links/self", 4), r(id, "links/up2", 1)}), poll());
    fs::remove(tmp.file("links/self"));
    EXPECT_EQ(std::vector<Report>({r(id, "links/self", 2)}), poll());
}

TEST_P(FileWatcherTest, TwentyWatchesAndSlotReuse) {
    std::vector<FW::WatchID> ids;
    for (int i = 0; i < 20; ++i) {
        ids.push_back(watcher.addWatch(tmp.path(), &rec));
        EXPECT_EQ(static_cast<FW::WatchID>(i + 1), ids.back());
    }
    EXPECT_EQ(FW::FileWatcher::INVALID_ID, watcher.addWatch(tmp.path(), &rec));
    // Id 3 becomes the only free slot, so the next watch must get it; removing the unknown id 99
    // has no effect.
    watcher.removeWatch(3);
    watcher.removeWatch(99);
    EXPECT_EQ(3u, watcher.addWatch(tmp.path(), &rec));
    // By directory: the first watch in id order.
    TempDir other;
    watcher.removeWatch(5);
    EXPECT_EQ(5u, watcher.addWatch(other.path(), &rec));
    watcher.removeWatch(other.path());
    writeFile(tmp.file("x"), std::string("1"));
    // Of the 20 watches, the one on the other folder is gone again. The remaining 19 share this
    // folder and the recorder, and each reports "x" once.
    EXPECT_EQ(19u, poll().size());
}

// The value false selects inotify and true polling; the generator turns them into readable test
// name suffixes.
INSTANTIATE_TEST_SUITE_P(Modes, FileWatcherTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Polling" : "Inotify"; });

TEST(FileWatcherHandle, ForwardsToItsImplementation) {
    TempDir tmp;
    Recorder rec;
    FW::FileWatcher w;
    const FW::WatchID id = w.addWatch(tmp.path(), &rec);
    writeFile(tmp.file("f"), std::string("1"));
    w.update();
    EXPECT_EQ(std::vector<Report>({{id, tmp.path(), "f", 1}}), rec.take());
    w.removeWatch(id);
    writeFile(tmp.file("g"), std::string("1"));
    w.update();
    EXPECT_TRUE(rec.take().empty());
}

// A queue that overflowed lost events: the watch falls back to relisting at every poll.
TEST(FileWatcherOverflow, LostEventsTurnTheWatchIntoPolling) {
    FW::FileWatcher::forcePolling(false);
    TempDir tmp;
    writeFile(tmp.file("a"), std::string("1"));
    writeFile(tmp.file("b"), std::string("1"));
    Recorder rec;
    FW::FileWatcherLinux watcher;
    const FW::WatchID id = watcher.addWatch(tmp.path(), &rec);
    ASSERT_FALSE(watcher.isPolling(id));
    // Alternating files keep the kernel from merging the events; the queue holds 16384 by default.
    long t = 2000000000;
    for (int i = 0; i < 20000; ++i) {
        setMtime(tmp.file(i % 2 == 0 ? "a" : "b"), ++t);
    }
    watcher.update();
    EXPECT_TRUE(watcher.isPolling(id));
    // Although events were lost, the relisting finds both files changed and reports each once, not
    // once per event.
    EXPECT_EQ(2u, rec.take().size());
    // A new file after the overflow shows that the watch goes on working in its polling mode.
    writeFile(tmp.file("c"), std::string("1"));
    watcher.update();
    EXPECT_EQ(std::vector<Report>({{id, tmp.path(), "c", 1}}), rec.take());
}
