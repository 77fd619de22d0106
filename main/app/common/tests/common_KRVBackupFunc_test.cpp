/*
 * Drives KRVBackupFunc over a small database and a temporary directory, with a clock that the
 * tests set by hand. Most tests set a value, back it up and read it back through a new
 * KRVBackupFunc over a recreated database, so the value compared came from the file. They cover
 * the pending time, the fallback from M.bup to M.bup.old, an export that fails and a writer
 * process killed at work. The databases sit in a global collection, so SetUp and TearDown build
 * and clear it around every test.
 */
#include "common_KRVBackupFunc.h"
#include "hlib_TestHooks.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Defs.h"
#include "pdb_LocalParameterDB.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace PDB;

namespace {

// Must differ from 18, the number that SetUp gives to the switchable database.
constexpr unsigned kId = 17;
constexpr unsigned kUid = 3;
// The time in milliseconds that the code under test sees through testClock; it moves only when a
// test assigns it.
std::atomic<uint32> gNow{0};
uint32 testClock() { return gNow.load(); }

ComponentInfo memoryType() {
    ComponentInfo t;
    // EXPECT is used because the fatal ASSERT forms compile only in functions that return void.
    EXPECT_EQ(0u, t.initialize("KrvMem", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressUINT32("V", 1, 1, nullptr, nullptr, 0, 0xFFFFFFF0u, 0, 0, 1, 1,
                                     ParamAttr(ParamAttr::RECALLABLE | ParamAttr::NON_VOLATILE, 0), nullptr, nullptr,
                                     nullptr));
    return t;
}

// A database whose image export can be made to fail.
class SwitchableDB : public LocalParameterDB {
public:
    using LocalParameterDB::exportBinary;
    // This override alone would hide the base's other overloads, hence the using declaration. With
    // fail set, it returns before the buffer is touched.
    uint32 exportBinary(void* buffer, unsigned int size, unsigned int tag) const override {
        return fail ? PDB_E_FAIL : LocalParameterDB::exportBinary(buffer, size, tag);
    }
    bool fail = false;
};

class KRVBackup : public ::testing::Test {
protected:
    void SetUp() override {
        (void)getComponentInfoRepository().addComponentInfo(memoryType());
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and dir
        // is taken only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "krv_test_XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        dir = pattern;
        ASSERT_EQ(0u, switchable.initialize(18, "Switch"));
        freshDB();
        gNow = 0;
        hlib_test::resetHooks();
    }
    void TearDown() override {
        (void)destroyPDB(kId);
        (void)gPDBCollection.clear();
        std::error_code ec;
        // The overload with an error code does not throw, so a failed clean-up cannot end the test
        // run.
        std::filesystem::remove_all(dir, ec);
    }
    // The memories as a fresh start has them: defaults only.
    void freshDB() {
        // The check lets this serve both the first creation in SetUp and every later restart
        // within a test. The component type must already be in the repository.
        if (gPDBCollection[kId].isValid()) {
            ASSERT_EQ(0u, destroyPDB(kId));
        }
        ASSERT_EQ(0u, createPDB(kId, "Memories", &lock, 0));
        ASSERT_EQ(0u, db().addComponent(UniqId(kUid), "KrvMem", 1, 0, 0, 0));
    }
    IParameterDB& db() { return gPDBCollection[kId]; }
    void set(uint32 v) { ASSERT_EQ(0u, db().setUInt32(db().getComponentIndex(UniqId(kUid)), 0, 0, 0, v, 255)); }
    uint32 get() { return db().getUInt32(db().getComponentIndex(UniqId(kUid)), 0, 0, 0, nullptr, 0, nullptr); }
    void init(KRV::KRVBackupFunc& b, bool withSwitchable = false) {
        std::vector<PDBTableItem> list{PDBTableItem{&db(), 0}};
        if (withSwitchable) {
            list.push_back(PDBTableItem{&switchable, 0});
        }
        // The last argument is the pending time in milliseconds: after a backup at 1000, a request
        // is written at 11000 and not yet at 10999.
        ASSERT_EQ(0u, b.initialize(dir, "M.bup", "Velum", 0, list, 10000));
    }
    bool exists(char const* name) const { return std::filesystem::exists(dir + "/" + name); }
    // Searches for part of a line among those logged since the last resetHooks.
    bool logged(std::string const& text) const {
        for (auto const& line : hlib_test::logLines()) {
            if (line.message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // What a file holds, read into fresh databases.
    uint32 valueIn(char const* name) {
        // Recreating the databases means that the value can only come from the file. It also
        // discards the current memories, so checks on those must come first.
        freshDB();
        KRV::KRVBackupFunc reader(&testClock);
        init(reader);
        EXPECT_EQ(0u, reader.importFromFile(name));
        return get();
    }

    ReadWriteMutex lock;
    SwitchableDB switchable;
    std::string dir;
};

}  // namespace

TEST_F(KRVBackup, InitializeRefusesWhatCannotWork) {
    KRV::KRVBackupFunc b(&testClock);
    // Before initialize, restoring and writing fail, while the check for a pending backup returns
    // 0 because nothing was requested.
    EXPECT_EQ(0x80000000u, b.restore(false));
    EXPECT_EQ(0x80000000u, b.backup());
    EXPECT_EQ(0x80000000u, b.backupForcely());
    EXPECT_EQ(0u, b.checkPendedBackup());
    std::vector<PDBTableItem> const list;
    EXPECT_EQ(0x80000000u, b.initialize(dir, "", "Velum", 0, list, 10000));
    // Clears earlier breaks, so the one counted below belongs to the null argument.
    hlib_test::resetHooks();
    EXPECT_EQ(0x80000000u, b.initialize(dir, "M.bup", nullptr, 0, list, 10000));
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());
    // A failed initialisation leaves nothing that could write.
    EXPECT_EQ(0x80000000u, b.backup());
    EXPECT_EQ(0x80000000u, b.backupForcely());
    // Looks in the working directory as well as in dir, since a file name used without its
    // directory would end up there.
    EXPECT_FALSE(std::filesystem::exists("M.bup"));
    EXPECT_FALSE(exists("M.bup"));
}

TEST_F(KRVBackup, PendingBackupsAndRestores) {
    struct Case {
        char const* name;
        std::function<void(KRV::KRVBackupFunc&)> run;
    };
    Case const cases[] = {
        {"requests in quick succession write once, when the pending time has passed",
         [&](KRV::KRVBackupFunc& b) {
             // This backup sets the last time to 1000, from which the pending time of the requests
             // below is counted.
             gNow = 1000;
             ASSERT_EQ(0u, b.backup());
             EXPECT_EQ(0u, b.checkPendedBackup());
             for (int i = 0; i < 3; ++i) {
                 EXPECT_EQ(0u, b.requestBackup());
             }
             set(5);
             gNow = 5000;
             // A result of 1 means that a request is still waiting. The value 5 was set after the
             // requests, so finding it in the file shows that the memories are read when the write
             // happens.
             EXPECT_EQ(1u, b.checkPendedBackup());
             gNow = 10999;
             EXPECT_EQ(1u, b.checkPendedBackup());
             EXPECT_FALSE(b.isTimerExpired());
             gNow = 11000;
             EXPECT_TRUE(b.isTimerExpired());
             EXPECT_EQ(0u, b.checkPendedBackup());
             EXPECT_FALSE(b.isPending());
             EXPECT_EQ(0u, b.checkPendedBackup());
             EXPECT_EQ(5u, valueIn("M.bup"));
             EXPECT_TRUE(logged("[i] KRVBackupFunc::backup - memory backuped. [M.bup]"));
         }},
        {"a restore sets the last time",
         [&](KRV::KRVBackupFunc& b) {
             ASSERT_EQ(0u, b.backup());
             // Counted from the backup at 0, a request would be due at once; counted from the
             // restore, it is due at 60000.
             gNow = 50000;
             EXPECT_EQ(0u, b.restore(false));
             EXPECT_TRUE(logged("Memories were restored from backup file[M.bup]"));
             (void)b.requestBackup();
             gNow = 59999;
             EXPECT_EQ(1u, b.checkPendedBackup());
             gNow = 60000;
             EXPECT_EQ(0u, b.checkPendedBackup());
         }},
        {"after a restore from the old file with the flag, both files hold the memories",
         [&](KRV::KRVBackupFunc& b) {
             set(9);
             ASSERT_EQ(0u, b.backup());
             // Renaming leaves only the old generation, and the memories are then set to 0, so a 9
             // can only come from M.bup.old.
             std::filesystem::rename(dir + "/M.bup", dir + "/M.bup.old");
             set(0);
             EXPECT_EQ(0u, b.restore(true));
             EXPECT_EQ(9u, get());
             EXPECT_TRUE(logged("Backup file was corruped when previous power-off. Memories were restored from old "
                                "backup file[M.bup.old]"));
             EXPECT_EQ(9u, valueIn("M.bup"));
             EXPECT_EQ(9u, valueIn("M.bup.old"));
         }},
        {"the millisecond counter wrapping does not delay the next backup",
         [&](KRV::KRVBackupFunc& b) {
             gNow = 0xFFFFF000u;
             ASSERT_EQ(0u, b.backup());
             (void)b.requestBackup();
             // The counter wraps after 4096 ms, so this sum is 5903, less than the start. Only
             // unsigned subtraction still gives 9999 elapsed, one short of the pending time.
             gNow = 0xFFFFF000u + 9999u;
             EXPECT_EQ(1u, b.checkPendedBackup());
             gNow = 0xFFFFF000u + 10000u;
             EXPECT_EQ(0u, b.checkPendedBackup());
         }},
        {"neither file: the old file's import error and the error line",
         [&](KRV::KRVBackupFunc& b) {
             set(4);
             // With nothing to read, the restore must leave the memories at 4 and create no file.
             EXPECT_EQ(PDB_E_FAIL, b.restore(false));
             EXPECT_TRUE(logged("[E] KRVBackupFunc::restore - Cannot restore memories from backup file[M.bup.old]."));
             EXPECT_EQ(4u, get());
             EXPECT_FALSE(exists("M.bup"));
         }},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        // Every case starts with fresh memories, no files, the clock at 0 and empty logs, so the
        // cases do not depend on their order.
        freshDB();
        std::filesystem::remove(dir + "/M.bup");
        std::filesystem::remove(dir + "/M.bup.old");
        gNow = 0;
        hlib_test::resetHooks();
        KRV::KRVBackupFunc b(&testClock);
        init(b);
        k.run(b);
    }
}

TEST_F(KRVBackup, FailedBackupsKeepTheLastGoodGeneration) {
    KRV::KRVBackupFunc b(&testClock);
    // The switchable database joins the list, so its failed export makes the whole backup fail
    // although the other database is fine.
    init(b, true);
    set(1);
    ASSERT_EQ(0u, b.backup());  // A
    set(2);
    ASSERT_EQ(0u, b.backup());  // B
    switchable.fail = true;
    set(3);
    (void)b.requestBackup();
    // 20000 is well past the pending time, so the check attempts the write. After the failure the
    // request stays pending, which allows another attempt.
    gNow = 20000;
    EXPECT_EQ(0x80000000u, b.checkPendedBackup());
    EXPECT_TRUE(b.isPending());
    EXPECT_EQ(0x80000000u, b.backup());
    EXPECT_TRUE(logged("[E] KRVBackupFunc::backup - Cannot backup memories[M.bup]!"));
    EXPECT_EQ(0u, b.backupForcely());
    set(0);
    EXPECT_EQ(0u, b.restore(false));
    // The value is 2, from backup B: repeated failures must neither replace M.bup.old with
    // something older nor leave a partial M.bup behind.
    EXPECT_EQ(2u, get());
    EXPECT_TRUE(exists("M.bup.old"));
    EXPECT_FALSE(exists("M.bup"));

    // Writing again, both generations hold the memories.
    switchable.fail = false;
    set(6);
    // One forced backup is enough to put 6 into both files.
    EXPECT_EQ(0u, b.backupForcely());
    EXPECT_EQ(6u, valueIn("M.bup"));
    EXPECT_EQ(6u, valueIn("M.bup.old"));
}

// A backup killed at any moment leaves a generation that restores the last value reported as
// written, or the one being written when the kill came.
TEST_F(KRVBackup, KillNineDuringBackupsLosesNoGeneration) {
    // The environment can set the number of rounds; text that is not a number gives 0 rounds.
    char const* env = std::getenv("KRV_KILL_ROUNDS");
    int const rounds = env != nullptr ? std::atoi(env) : 200;
    constexpr uint32 kFailed = 0xFFFFFFFFu;
    // The fixed seed repeats the same counts and delays in each run, though where the kill lands
    // still depends on scheduling.
    std::mt19937 random(12345);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        // Removes everything in the directory, not just the two known names, since a killed writer
        // may leave other files.
        for (auto const& entry : std::filesystem::directory_iterator(dir)) {
            std::filesystem::remove(entry.path());
        }
        freshDB();
        {
            // A finished backup of the default value exists before the fork, so even a kill during
            // the very first write has a generation to fall back on.
            KRV::KRVBackupFunc first(&testClock);
            init(first);
            ASSERT_EQ(0u, first.backup());
        }
        // The child sends results through reports, and the parent sends go-aheads through acks.
        int reports[2], acks[2];
        ASSERT_EQ(0, pipe(reports));
        ASSERT_EQ(0, pipe(acks));
        pid_t const child = fork();
        ASSERT_GE(child, 0);
        // The child leaves only through _exit, so it never returns into the test framework, whose
        // TearDown would delete the directory the parent still needs.
        if (child == 0) {
            // One value per go-ahead: the writer never runs ahead of what the parent has seen.
            close(reports[0]);
            close(acks[1]);
            KRV::KRVBackupFunc writer(&testClock);
            std::vector<PDBTableItem> const list{PDBTableItem{&db(), 0}};
            if (writer.initialize(dir, "M.bup", "Velum", 0, list, 10000) != 0) {
                _exit(2);
            }
            char go = 0;
            // The read blocks until the next go-ahead and ends the loop once the parent's end is
            // closed.
            for (uint32 v = 1; read(acks[0], &go, 1) == 1; ++v) {
                (void)db().setUInt32(db().getComponentIndex(UniqId(kUid)), 0, 0, 0, v, 255);
                uint32 const report = writer.backup() == 0 ? v : kFailed;
                if (write(reports[1], &report, sizeof report) != sizeof report) {
                    _exit(3);
                }
            }
            _exit(0);
        }
        // With the parent's copy of the write end closed, a child that dies early makes the read
        // below end instead of blocking forever.
        close(reports[1]);
        close(acks[0]);
        int const wanted = static_cast<int>(random() % 6);
        uint32 last = 0;
        char const go = 1;
        for (int i = 0; i < wanted; ++i) {
            ASSERT_EQ(1, write(acks[1], &go, 1));
            ASSERT_EQ(ssize_t(sizeof last), read(reports[0], &last, sizeof last));
            ASSERT_NE(kFailed, last);
        }
        // One more go-ahead whose report is not read: after three confirmed values, last is 3 and
        // the child may be writing 4.
        ASSERT_EQ(1, write(acks[1], &go, 1));
        // A delay of 0 to 399 microseconds spreads the kills over different moments of the write.
        usleep(static_cast<useconds_t>(random() % 400));
        ASSERT_EQ(0, kill(child, SIGKILL));
        int status = 0;
        // Waiting for the child ensures that it no longer touches the files when the restore
        // starts.
        ASSERT_EQ(child, waitpid(child, &status, 0));
        close(reports[0]);
        close(acks[1]);

        freshDB();
        KRV::KRVBackupFunc restorer(&testClock);
        init(restorer);
        ASSERT_EQ(0u, restorer.restore(false));
        uint32 const value = get();
        // With last at 3, both 3 and 4 are right, as the kill may come before or after the new
        // file counts as complete.
        EXPECT_TRUE(value == last || value == last + 1) << "restored " << value << ", last reported " << last;
    }
}
