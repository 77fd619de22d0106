/*
 * Runs the fsw_ functions against real files, folders, links and /dev/full, and checks result
 * codes, output values and what is left on disk. Tests that look at hooks open a HookScope, whose
 * recorders count calls in the global g_log and take from it what the open and close pre hooks
 * answer. Many tests walk a table of cases and stream the case text into the failure message. Some
 * change state of the whole process, namely the effective user, TZ or the working folder, and set
 * it back before later tests run.
 */
#include "fsw.h"
#include "fsw_testDir.h"
#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- hook recorder ----------------------------------------------------------------------------------

struct HookLog {
    int preOpen = 0;
    int postOpen = 0;
    // Post-open calls that got a null handle pointer, which is how the hook learns that the open
    // failed.
    int postOpenNull = 0;
    int preClose = 0;
    int postClose = 0;
    int preRemoveFile = 0;
    int preReadDir = 0;
    int preCloseDir = 0;
    // The answer of recPreOpen; a failure code here stops the open before the file is created and
    // becomes the caller's result.
    uint32 openResult = 0;
    // Passed back through the post argument of the open and close pre hooks: 1 requests the
    // matching post hook, 0 leaves it out.
    int askPost = 1;
};
HookLog g_log;

uint32 recPreOpen(int* post, char const*, uint32) {
    ++g_log.preOpen;
    *post = g_log.askPost;
    return g_log.openResult;
}
uint32 recPostOpen(FSW_HANDLE* h, char const*, uint32) {
    ++g_log.postOpen;
    g_log.postOpenNull += h == nullptr ? 1 : 0;
    return 0;
}
uint32 recPreClose(int* post, FSW_HANDLE*) {
    ++g_log.preClose;
    *post = g_log.askPost;
    return 0;
}
uint32 recPostClose(FSW_HANDLE*) {
    ++g_log.postClose;
    return 0;
}
// Asks for no post call, as do the two folder recorders below; HookScope installs no post hook for
// these operations.
uint32 recPreRemove(int* post, char const*) {
    ++g_log.preRemoveFile;
    *post = 0;
    return 0;
}
uint32 recPreReadDir(int* post, FSW_DIR*) {
    ++g_log.preReadDir;
    *post = 0;
    return 0;
}
uint32 recPreCloseDir(int* post, FSW_DIR*) {
    ++g_log.preCloseDir;
    *post = 0;
    return 0;
}

// Installs recording hooks in an otherwise empty table; puts a do-nothing table back afterwards.
class HookScope {
public:
    HookScope() {
        // Fresh counters, so the numbers cover only what runs after the scope was opened.
        g_log = HookLog();
        FSW_CALLBACK t = {};
        t.preOpen = recPreOpen;
        t.postOpen = recPostOpen;
        t.preClose = recPreClose;
        t.postClose = recPostClose;
        t.preRemoveFile = recPreRemove;
        t.preReadDir = recPreReadDir;
        t.preCloseDir = recPreCloseDir;
        EXPECT_EQ(fsw_setCallback(&t), FSW_OK);
    }
    ~HookScope() {
        // fsw_setCallback refuses a null table, so the recorders are taken out by installing one
        // whose entries are all null.
        FSW_CALLBACK empty = {};
        EXPECT_EQ(fsw_setCallback(&empty), FSW_OK);
    }
};

class Fsw : public FswTempDir {};

uint32 openFile(FSW_HANDLE* h, std::string const& p, uint32 flags) { return fsw_open(h, p.c_str(), flags); }

std::vector<std::string> listing(std::string const& dir) {
    std::vector<std::string> names;
    FSW_DIR d = nullptr;
    EXPECT_EQ(fsw_openDir(&d, dir.c_str()), FSW_OK);
    char name[FSW_DIR_NAME_SIZE];
    while (fsw_readDir(&d, name, sizeof name) == FSW_OK) {
        names.push_back(name);
    }
    EXPECT_EQ(fsw_closeDir(&d), FSW_OK);
    // The order in which a folder yields its entries is unspecified; sorting lets callers compare
    // whole vectors.
    std::sort(names.begin(), names.end());
    return names;
}

// Runs body with an unprivileged effective user when running as root (root passes permission
// checks); false when that switch is not possible.
bool asUnprivileged(std::function<void()> const& body) {
    if (geteuid() != 0) {
        body();
        return true;
    }
    struct passwd* pw = getpwnam("nobody");
    // The number is used when the account lookup finds no such user.
    uid_t uid = pw != nullptr ? pw->pw_uid : 65534;
    // Only the effective id changes. The saved id stays 0, and that is what allows the switch back
    // to root after body has run.
    if (seteuid(uid) != 0) {
        return false;
    }
    body();
    EXPECT_EQ(seteuid(0), 0);
    return true;
}

}  // namespace

TEST_F(Fsw, OpenChoosesModeFromFlags) {
    HookScope hooks;
    std::string existing = path("existing");
    writeText(existing, "0123456789");
    struct Case {
        char const* what;
        uint32 flags;
        bool onExisting;
        uint32 result;
        // 0 for flag sets that are refused before any hook runs. Otherwise both open hooks run
        // once, even when the open itself fails.
        int hookCalls;
        std::string contentAfterWritingX;  // "" when nothing is written
    };
    // The ten digits show which mode was chosen. Opening for update overwrites the first byte and
    // gives X123456789, create truncates and gives X, append gives 0123456789X. Write access needs
    // one of existing, create or append next to it, while read alone is enough.
    Case const cases[] = {
        {"write alone", FSW_WRITE, true, FSW_E_INVAL, 0, ""},
        {"read+write alone", FSW_READ | FSW_WRITE, true, FSW_E_INVAL, 0, ""},
        {"neither", FSW_EXISTING, true, FSW_E_INVAL, 0, ""},
        {"write existing, missing", FSW_WRITE | FSW_EXISTING, false, FSW_E_NOENT, 1, ""},
        {"read, missing", FSW_READ, false, FSW_E_NOENT, 1, ""},
        {"read existing", FSW_READ | FSW_EXISTING, true, FSW_OK, 1, ""},
        {"write existing keeps", FSW_WRITE | FSW_EXISTING, true, FSW_OK, 1, "X123456789"},
        {"write create truncates", FSW_WRITE | FSW_CREATE, true, FSW_OK, 1, "X"},
        {"write append", FSW_WRITE | FSW_APPEND, true, FSW_OK, 1, "0123456789X"},
        {"rw create on missing", FSW_READ | FSW_WRITE | FSW_CREATE, false, FSW_OK, 1, "X"},
        {"rw append beats existing", FSW_READ | FSW_WRITE | FSW_APPEND | FSW_EXISTING, true, FSW_OK, 1,
         "0123456789X"},
    };
    for (auto const& c : cases) {
        // An earlier case may have truncated or extended the file, so each case starts from the
        // ten digits again.
        writeText(existing, "0123456789");
        std::string p = c.onExisting ? existing : path("missing");
        g_log = HookLog();
        FSW_HANDLE h = nullptr;
        EXPECT_EQ(openFile(&h, p, c.flags), c.result) << c.what;
        EXPECT_EQ(g_log.preOpen, c.hookCalls) << c.what;
        EXPECT_EQ(g_log.postOpen, c.hookCalls) << c.what;
        if (c.result != FSW_OK) {
            // For flags refused up front the handle is not checked; a failed open that got as far
            // as the hooks must leave FSW_INVALID_HANDLE.
            if (c.hookCalls != 0) {
                EXPECT_EQ(h, FSW_INVALID_HANDLE) << c.what;
                EXPECT_EQ(g_log.postOpenNull, 1) << c.what;
            }
            continue;
        }
        if (!c.contentAfterWritingX.empty()) {
            uint32 n = 0;
            EXPECT_EQ(fsw_write("X", &n, 1, &h), FSW_OK) << c.what;
        }
        // Closing comes before the content check because the written byte may still sit in the
        // stream's buffer.
        EXPECT_EQ(fsw_close(&h), FSW_OK) << c.what;
        if (!c.contentAfterWritingX.empty()) {
            EXPECT_EQ(readText(p), c.contentAfterWritingX) << c.what;
        }
        // Only the create case leaves this file behind. For the others remove finds nothing and
        // returns false, which is not an error.
        std::filesystem::remove(path("missing"));
    }
}

TEST_F(Fsw, OpenPreHookCanRefuseAndPostHookOnlyWhenAsked) {
    HookScope hooks;
    std::string p = path("f");
    // askPost is still 1 here, so the post hook stays silent because of the refusal and not
    // because it was not requested.
    g_log.openResult = FSW_E_NOTSUP;
    FSW_HANDLE h = nullptr;
    EXPECT_EQ(openFile(&h, p, FSW_WRITE | FSW_CREATE), FSW_E_NOTSUP);
    EXPECT_FALSE(exists(p));
    EXPECT_EQ(g_log.postOpen, 0);

    g_log = HookLog();
    // recPreClose reads the same field, so this one setting turns off the post hook of the open
    // and of the close.
    g_log.askPost = 0;
    ASSERT_EQ(openFile(&h, p, FSW_WRITE | FSW_CREATE), FSW_OK);
    EXPECT_EQ(fsw_close(&h), FSW_OK);
    EXPECT_EQ(g_log.preOpen, 1);
    EXPECT_EQ(g_log.postOpen, 0);
    EXPECT_EQ(g_log.preClose, 1);
    EXPECT_EQ(g_log.postClose, 0);

    EXPECT_EQ(fsw_setCallback(nullptr), FSW_E_INVAL);
}

TEST_F(Fsw, ReadStopsAtEndOfFile) {
    std::string p = path("forty");
    writeText(p, std::string(40, 'a'));
    FSW_HANDLE h = nullptr;
    ASSERT_EQ(openFile(&h, p, FSW_READ | FSW_EXISTING), FSW_OK);
    char buf[100];
    // Preset so that the zero-byte read is seen to store 0 in the count.
    uint32 n = 12345;
    EXPECT_EQ(fsw_read(buf, &n, 0, &h), FSW_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(fsw_read(buf, &n, 10, &h), FSW_OK);
    EXPECT_EQ(n, 10u);
    // Of 40 bytes 10 are gone, so a request for 100 delivers the last 30 and already returns
    // FSW_S_EOF. Callers must use the count even with that result; only the next read has nothing
    // left.
    EXPECT_EQ(fsw_read(buf, &n, 100, &h), FSW_S_EOF);
    EXPECT_EQ(n, 30u);
    EXPECT_EQ(fsw_read(buf, &n, 100, &h), FSW_S_EOF);
    EXPECT_EQ(n, 0u);

    uint32 pos = 0;
    EXPECT_EQ(fsw_seek(5, 0, &h), FSW_OK);
    EXPECT_EQ(fsw_tell(&pos, &h), FSW_OK);
    EXPECT_EQ(pos, 5u);
    // Origin 2 counts from the end, so the position becomes 40 - 2 = 38. The value 3 further down
    // names no origin and is refused.
    EXPECT_EQ(fsw_seek(-2, 2, &h), FSW_OK);
    EXPECT_EQ(fsw_tell(&pos, &h), FSW_OK);
    EXPECT_EQ(pos, 38u);
    EXPECT_EQ(fsw_seek(0, 3, &h), FSW_E_INVAL);
    EXPECT_EQ(fsw_close(&h), FSW_OK);
}

// The open size is read without moving the stream: a read goes on where it stopped, and bytes still
// in a write buffer are counted.
TEST_F(Fsw, OpenSizeLeavesThePositionAndCountsBufferedWrites) {
    std::string p = path("forty");
    // The change from a to b at offset 20 reveals a moved stream: after 19 bytes the next two must
    // be the last a and the first b, and the position must then be 21.
    writeText(p, std::string(20, 'a') + std::string(20, 'b'));
    FSW_HANDLE h = nullptr;
    ASSERT_EQ(openFile(&h, p, FSW_READ | FSW_EXISTING), FSW_OK);
    char buf[40];
    uint32 n = 0;
    ASSERT_EQ(fsw_read(buf, &n, 19, &h), FSW_OK);
    uint64 size = 0;
    EXPECT_EQ(fsw_getOpenSize(&size, &h), FSW_OK);
    EXPECT_EQ(size, 40u);
    ASSERT_EQ(fsw_read(buf, &n, 2, &h), FSW_OK);
    EXPECT_EQ(std::string(buf, 2), "ab");
    uint32 pos = 0;
    EXPECT_EQ(fsw_tell(&pos, &h), FSW_OK);
    EXPECT_EQ(pos, 21u);
    EXPECT_EQ(fsw_close(&h), FSW_OK);

    ASSERT_EQ(openFile(&h, path("growing"), FSW_WRITE | FSW_CREATE), FSW_OK);
    ASSERT_EQ(fsw_write("twelve bytes", &n, 12, &h), FSW_OK);
    EXPECT_EQ(fsw_getOpenSize(&size, &h), FSW_OK);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(fsw_close(&h), FSW_OK);
    EXPECT_EQ(fsw_getOpenSize(nullptr, &h), FSW_E_INVAL);
}

TEST_F(Fsw, BadArgumentsAndInvalidHandles) {
    FSW_HANDLE invalid = FSW_INVALID_HANDLE;
    char buf[4];
    uint32 n = 0;
    uint64 size = 0;
    struct Case {
        char const* what;
        uint32 result;
    };
    // The calls run in order while the table is being built; the loop after it only compares the
    // stored results.
    Case const cases[] = {
        {"open null handle", fsw_open(nullptr, "x", FSW_READ)},
        {"open null path", fsw_open(&invalid, nullptr, FSW_READ)},
        {"read invalid", fsw_read(buf, &n, 4, &invalid)},
        {"read null count", fsw_read(buf, nullptr, 4, &invalid)},
        {"write invalid", fsw_write(buf, &n, 4, &invalid)},
        {"seek invalid", fsw_seek(0, 0, &invalid)},
        {"tell invalid", fsw_tell(&n, &invalid)},
        {"open size invalid", fsw_getOpenSize(&size, &invalid)},
        {"flush invalid", fsw_flush(&invalid)},
        {"fsync invalid", fsw_fsync(&invalid)},
        {"nobuf invalid", fsw_setNoBuf(&invalid)},
        {"close invalid", fsw_close(&invalid)},
        {"close null", fsw_close(nullptr)},
        {"size null", fsw_getSize(nullptr, "x")},
        {"attribute null path", fsw_getAttribute(&n, nullptr)},
        {"datetime null path", fsw_getDateTime(nullptr, nullptr, nullptr, nullptr)},
        {"copyDir null", fsw_copyDir(nullptr, "x")},
        {"findNext none", fsw_findNext(nullptr, buf, 4)},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.result, FSW_E_INVAL) << c.what;
    }
    // A folder handle that is not open gives FSW_E_NOTDIR, unlike file and find handles, which
    // give FSW_E_INVAL.
    FSW_DIR closed = nullptr;
    EXPECT_EQ(fsw_readDirSize(&closed, &n), FSW_E_NOTDIR);
    EXPECT_EQ(fsw_readDir(&closed, buf, 4), FSW_E_NOTDIR);
    EXPECT_EQ(fsw_closeDir(&closed), FSW_E_NOTDIR);
    FSW_FIND none = nullptr;
    EXPECT_EQ(fsw_closeFindEntry(&none), FSW_E_INVAL);
}

TEST_F(Fsw, ErrorCodesOfFailingPaths) {
    std::string file = path("file");
    writeText(file, "x");
    std::string full = path("full");
    std::filesystem::create_directory(full);
    writeText(full + "/a", "a");
    // Each link names the other, so resolving a path through either of them never ends and the
    // system gives up with ELOOP.
    std::filesystem::create_directory_symlink("loop2", path("loop1"));
    std::filesystem::create_directory_symlink("loop1", path("loop2"));
    // 300 characters are more than the 255 bytes that common Linux file systems allow for one
    // name.
    std::string longName = path(std::string(300, 'n'));
    uint32 v = 0;
    FSW_HANDLE h = nullptr;
    FSW_DIR dir = nullptr;
    struct Case {
        char const* what;
        uint32 result;
        uint32 expected;
    };
    // Several causes share a code. A file used as a folder, a folder opened for writing and a link
    // loop all give FSW_E_NOTDIR; removing a folder as a file gives the same FSW_E_NOTEMPTY as
    // removing one that has entries. fsw_makeDir reports its failures here as FSW_E_DIROP.
    Case const cases[] = {
        {"size of missing", fsw_getSize(&v, path("missing").c_str()), FSW_E_NOENT},
        {"attribute of missing", fsw_getAttribute(&v, path("missing").c_str()), FSW_E_NOENT},
        {"remove missing", fsw_removeFile(path("missing").c_str()), FSW_E_NOENT},
        {"rename missing", fsw_rename(path("missing").c_str(), path("b").c_str()), FSW_E_NOENT},
        {"path through a file", fsw_getSize(&v, (file + "/x").c_str()), FSW_E_NOTDIR},
        {"open a folder to write", openFile(&h, full, FSW_WRITE | FSW_EXISTING), FSW_E_NOTDIR},
        {"link loop", fsw_getAttribute(&v, (path("loop1") + "/x").c_str()), FSW_E_NOTDIR},
        {"name too long", fsw_getSize(&v, longName.c_str()), FSW_E_NAMETOOLONG},
        {"remove non-empty folder", fsw_removeDir(full.c_str(), false), FSW_E_NOTEMPTY},
        {"remove folder as file", fsw_removeFile(full.c_str()), FSW_E_NOTEMPTY},
        {"make through a file", fsw_makeDir((file + "/sub/dir").c_str()), FSW_E_DIROP},
        {"make over a file", fsw_makeDir(file.c_str()), FSW_E_DIROP},
        {"copy missing source", fsw_copy(path("missing").c_str(), path("c").c_str()), FSW_E_NOENT},
        {"copyDir missing source", fsw_copyDir(path("missing").c_str(), path("c2").c_str()), FSW_E_NOENT},
        {"removeDir missing", fsw_removeDir(path("missing").c_str(), true), FSW_E_NOENT},
        {"open missing folder", fsw_openDir(&dir, path("missing").c_str()), FSW_E_NOENT},
        {"setSemId", fsw_setSemId(1), FSW_E_NOTSUP},
        {"format", fsw_format("/"), FSW_E_OTHER},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
    EXPECT_EQ(fsw_sync(), FSW_OK);
}

TEST_F(Fsw, PermissionDeniedEvenForRoot) {
    std::string locked = path("locked");
    std::filesystem::create_directory(locked);
    writeText(locked + "/f", "secret");
    // Under root the folder belongs to root, and 0700 shuts out the user that asUnprivileged
    // switches to. An ordinary user owns the folder and is shut out by mode 0 instead.
    ASSERT_EQ(chmod(locked.c_str(), 0700), 0);
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    }
    bool ran = asUnprivileged([&] {
        FSW_HANDLE h = nullptr;
        uint32 size = 0;
        // Denied access has no code of its own: open and size report FSW_E_OTHER, while making a
        // folder reports FSW_E_DIROP.
        EXPECT_EQ(openFile(&h, locked + "/f", FSW_READ), FSW_E_OTHER);
        EXPECT_EQ(h, FSW_INVALID_HANDLE);
        EXPECT_EQ(fsw_getSize(&size, (locked + "/f").c_str()), FSW_E_OTHER);
        EXPECT_EQ(fsw_makeDir((locked + "/sub").c_str()), FSW_E_DIROP);
    });
    // Done before the skip below returns, so that the folder is accessible to its owner on either
    // way out of the test.
    chmod(locked.c_str(), 0700);
    if (!ran) {
        GTEST_SKIP() << "running as root without a way to drop privileges: root passes every permission check";
    }
    EXPECT_EQ(readText(locked + "/f"), "secret");
}

TEST_F(Fsw, FullDeviceReportsStorageFull) {
    // On Linux this device can be opened for writing, but data that reaches it fails with ENOSPC.
    // That imitates a full disk without filling one.
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    char data[100] = {};
    uint32 n = 0;
    FSW_HANDLE h = nullptr;
    ASSERT_EQ(fsw_open(&h, "/dev/full", FSW_WRITE | FSW_EXISTING), FSW_OK);
    EXPECT_EQ(fsw_write(data, &n, sizeof data, &h), FSW_OK);  // buffered
    EXPECT_EQ(fsw_flush(&h), FSW_E_FULL);
    // After the failed flush some bytes may still be pending, so this close may fail or succeed.
    // If it fails, the handle is still to be freed by a second close.
    if (fsw_close(&h) != FSW_OK) {
        EXPECT_EQ(fsw_close(&h), FSW_OK);
    }

    ASSERT_EQ(fsw_open(&h, "/dev/full", FSW_WRITE | FSW_EXISTING), FSW_OK);
    EXPECT_EQ(fsw_write(data, &n, sizeof data, &h), FSW_OK);
    EXPECT_EQ(fsw_close(&h), FSW_E_FULL);  // a failing close is reported
    // The handle the caller still holds is refused, never used, and the next close frees it.
    uint32 pos = 0;
    EXPECT_EQ(fsw_write(data, &n, sizeof data, &h), FSW_E_INVAL);
    EXPECT_EQ(fsw_tell(&pos, &h), FSW_E_INVAL);
    EXPECT_EQ(fsw_close(&h), FSW_OK);

    ASSERT_EQ(fsw_open(&h, "/dev/full", FSW_WRITE | FSW_EXISTING), FSW_OK);
    // Without a buffer the write itself meets the error, instead of a later flush or close.
    ASSERT_EQ(fsw_setNoBuf(&h), FSW_OK);
    n = 77;
    EXPECT_EQ(fsw_write(data, &n, sizeof data, &h), FSW_E_FULL);
    EXPECT_EQ(n, 77u);  // count untouched on failure
    EXPECT_EQ(fsw_close(&h), FSW_OK);

    std::string src = path("src");
    writeText(src, std::string(1000, 's'));
    // The copy reports the same full device as FSW_E_OTHER, not as FSW_E_FULL.
    EXPECT_EQ(fsw_copy(src.c_str(), "/dev/full"), FSW_E_OTHER);
    // No space left and quota exceeded are different errno values that callers see as one result.
    EXPECT_EQ(fsw_errnoToResult(ENOSPC), fsw_errnoToResult(EDQUOT));
}

TEST_F(Fsw, CopyChecksEveryStepAndClosesWhatItOpened) {
    std::string src = path("src");
    std::string big;
    for (int i = 0; i < 1000; ++i) {
        // Since 7 is odd, i * 7 modulo 256 takes every byte value within 256 steps. The 1000 bytes
        // thus include zeros and line ends, which a copy that treated the data as text would
        // damage.
        big.push_back((char)(i * 7));
    }
    writeText(src, big);
    EXPECT_EQ(fsw_copy(src.c_str(), path("dst").c_str()), FSW_OK);
    EXPECT_EQ(readText(path("dst")), big);

    // Counts the descriptors of this process. The one the iterator itself needs is included in
    // both counts and cancels out in the comparison.
    auto openFds = [] {
        int n = 0;
        for (auto const& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            (void)e;
            ++n;
        }
        return n;
    };
    int before = openFds();
    // The source exists but the destination's folder does not; an unchanged count shows that
    // nothing opened on the way was left open.
    EXPECT_EQ(fsw_copy(src.c_str(), path("no/such/dir/dst").c_str()), FSW_E_NOENT);
    EXPECT_EQ(openFds(), before);

    // Copying a file onto itself must not truncate it.
    EXPECT_EQ(fsw_copy(src.c_str(), src.c_str()), FSW_E_OTHER);
    EXPECT_EQ(readText(src), big);
    // The hard link has another path but is the same file, so comparing path names would not be
    // enough to notice this case.
    std::filesystem::create_hard_link(src, path("hard"));
    EXPECT_EQ(fsw_copy(path("hard").c_str(), src.c_str()), FSW_E_OTHER);
    EXPECT_EQ(readText(src), big);

    std::filesystem::create_directory(path("folder"));
    // A folder as source must be refused without leaving an empty destination file behind.
    EXPECT_EQ(fsw_copy(path("folder").c_str(), path("dst2").c_str()), FSW_E_NOTDIR);
    EXPECT_FALSE(exists(path("dst2")));
}

TEST_F(Fsw, AttributesFromModes) {
    struct Case {
        char const* what;
        bool dir;
        mode_t mode;
        uint32 expected;
    };
    // One execute bit in any class is enough for FSW_ATTR_EXEC, as mode 0001 shows; without one
    // FSW_ATTR_NO_EXEC is set instead. The modes without a write bit, 0444 and 0001, carry both
    // FSW_ATTR_READONLY and FSW_ATTR_NO_WRITE.
    Case const cases[] = {
        {"file rw-r--r--", false, 0644,
         FSW_ATTR_FILE | FSW_ATTR_NO_EXEC | FSW_ATTR_USR_R | FSW_ATTR_USR_W | FSW_ATTR_GRP_R | FSW_ATTR_OTH_R},
        {"dir rwxr-xr-x", true, 0755,
         FSW_ATTR_DIR | FSW_ATTR_EXEC | FSW_ATTR_USR_R | FSW_ATTR_USR_W | FSW_ATTR_USR_X | FSW_ATTR_GRP_R |
             FSW_ATTR_GRP_X | FSW_ATTR_OTH_R | FSW_ATTR_OTH_X},
        {"file r--r--r--", false, 0444,
         FSW_ATTR_FILE | FSW_ATTR_READONLY | FSW_ATTR_NO_WRITE | FSW_ATTR_NO_EXEC | FSW_ATTR_USR_R |
             FSW_ATTR_GRP_R | FSW_ATTR_OTH_R},
        {"file ------x", false, 0001, FSW_ATTR_FILE | FSW_ATTR_READONLY | FSW_ATTR_NO_WRITE | FSW_ATTR_EXEC |
                                          FSW_ATTR_OTH_X},
    };
    for (auto const& c : cases) {
        // The case text also serves as the file name, so every row gets its own entry.
        std::string p = path(c.what);
        if (c.dir) {
            std::filesystem::create_directory(p);
        } else {
            writeText(p, "x");
        }
        // Set explicitly because the umask can take bits away from the mode a file is created
        // with.
        ASSERT_EQ(chmod(p.c_str(), c.mode), 0);
        uint32 a = 12345;
        EXPECT_EQ(fsw_getAttribute(&a, p.c_str()), FSW_OK) << c.what;
        EXPECT_EQ(a, c.expected) << c.what;
        chmod(p.c_str(), 0755);
    }
    // Preset to show that a failing call clears the output to 0 and does not leave the old value.
    uint32 a = 12345;
    EXPECT_EQ(fsw_getAttribute(&a, path("missing").c_str()), FSW_E_NOENT);
    EXPECT_EQ(a, 0u);
}

TEST_F(Fsw, SetAttributeToModes) {
    struct Case {
        uint32 attribute;
        mode_t mode;
    };
    // With no permission bits given, a default applies: 0644, 0444 for read-only, 0755 for a
    // folder. With them, the mode is built from the bits, and read-only takes write away again:
    // user read and write would be 0600 and become 0400.
    Case const cases[] = {
        {0, 0644},
        {FSW_ATTR_READONLY, 0444},
        {FSW_ATTR_READONLY | FSW_ATTR_EXEC, 0555},
        {FSW_ATTR_DIR, 0755},
        {FSW_ATTR_USR_R | FSW_ATTR_USR_W, 0600},
        {FSW_ATTR_USR_R | FSW_ATTR_USR_W | FSW_ATTR_READONLY, 0400},
        {FSW_ATTR_USR_R | FSW_ATTR_NO_WRITE, 0622},
        {FSW_ATTR_USR_R | FSW_ATTR_USR_X, 0400},  // no executable bit: execute removed
        {FSW_ATTR_USR_R | FSW_ATTR_USR_X | FSW_ATTR_EXEC, 0500},
        {FSW_ATTR_USR_R | FSW_ATTR_EXEC | FSW_ATTR_NO_EXEC, 0511},
        {FSW_ATTR_USR_R | FSW_ATTR_DIR | FSW_ATTR_EXEC, 0511},
        {FSW_ATTR_OTH_R | FSW_ATTR_OTH_X | FSW_ATTR_EXEC, 0005},
    };
    std::string p = path("f");
    writeText(p, "x");
    for (auto const& c : cases) {
        EXPECT_EQ(fsw_setAttribute(c.attribute, p.c_str()), FSW_OK) << std::hex << c.attribute;
        struct stat st;
        ASSERT_EQ(stat(p.c_str(), &st), 0);
        // The mask drops the file type but keeps the set-id and sticky bits, so one that was set
        // by mistake would fail the comparison.
        EXPECT_EQ(st.st_mode & 07777, c.mode) << std::hex << c.attribute;
    }
    EXPECT_EQ(fsw_setAttribute(0, path("missing").c_str()), FSW_E_NOENT);
}

TEST_F(Fsw, TimeStamps) {
    char const* oldTz = getenv("TZ");
    // A copy is needed because the setenv below may invalidate the string that getenv returned.
    std::string savedTz = oldTz != nullptr ? oldTz : "";
    // A fixed zone without daylight saving makes the expected records the same on every machine;
    // tzset makes the C library take up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    std::string p = path("f");
    writeText(p, "x");
    FSW_DATETIME set = {2021, 6, 15, 10, 20, 30};
    EXPECT_EQ(fsw_setTimeStamp(&set, p.c_str()), FSW_OK);
    FSW_DATETIME got = {};
    EXPECT_EQ(fsw_getTimeStamp(&got, p.c_str()), FSW_OK);
    EXPECT_EQ(std::memcmp(&got, &set, sizeof set), 0);

    struct Bad {
        char const* what;
        FSW_DATETIME r;
    };
    // Each row has one field out of range and the others valid, so a refusal can only come from
    // that field. 1899 lies one below the base year 1900 of struct tm.
    Bad const bad[] = {
        {"hour 24", {2021, 6, 15, 24, 0, 0}},
        {"minute 60", {2021, 6, 15, 1, 60, 0}},
        {"second 62", {2021, 6, 15, 1, 0, 62}},
        {"year 1899", {1899, 6, 15, 1, 0, 0}},
    };
    for (auto const& b : bad) {
        EXPECT_EQ(fsw_setTimeStamp(&b.r, p.c_str()), FSW_E_INVAL) << b.what;
        EXPECT_EQ(fsw_getTimeStamp(&got, p.c_str()), FSW_OK);
        EXPECT_EQ(std::memcmp(&got, &set, sizeof set), 0) << b.what;  // unchanged
    }

    FSW_DATETIME modified = {};
    // Null outputs are allowed here and simply not filled; only the path is required.
    EXPECT_EQ(fsw_getDateTime(nullptr, nullptr, &modified, p.c_str()), FSW_OK);
    EXPECT_EQ(std::memcmp(&modified, &set, sizeof set), 0);

    FSW_DATETIME accessed = {2010, 1, 2, 3, 4, 5};
    EXPECT_EQ(fsw_setDateTime(nullptr, &accessed, nullptr, p.c_str()), FSW_OK);
    FSW_DATETIME a = {};
    FSW_DATETIME m = {};
    EXPECT_EQ(fsw_getDateTime(nullptr, &a, &m, p.c_str()), FSW_OK);
    EXPECT_EQ(std::memcmp(&a, &accessed, sizeof a), 0);
    FSW_DATETIME const epoch = {1970, 1, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&m, &epoch, sizeof m), 0);  // a record not given means time 0

    FSW_DATETIME d = {};
    EXPECT_EQ(fsw_getTimeStamp(&d, path("missing").c_str()), FSW_E_NOENT);
    // A failing read still fills the record, with this fixed date, and does not leave the zeros it
    // held before.
    FSW_DATETIME const dflt = {2000, 1, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&d, &dflt, sizeof d), 0);

    // An empty TZ does not mean the same to the C library as an unset one, so a variable that was
    // absent is removed again.
    if (oldTz != nullptr) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST_F(Fsw, MakeDirCreatesParentsAndChecksLength) {
    std::string deep = path("a/b/c");
    EXPECT_EQ(fsw_makeDir(deep.c_str()), FSW_OK);
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    // An existing folder counts as success, with or without a trailing slash.
    EXPECT_EQ(fsw_makeDir(deep.c_str()), FSW_OK);
    EXPECT_EQ(fsw_makeDir((deep + "/").c_str()), FSW_OK);
    struct stat st;
    ASSERT_EQ(stat(path("a").c_str(), &st), 0);

    // Relative paths of exactly 1025 and 1026 characters.
    std::string cwd = std::filesystem::current_path().string();
    // Relative paths keep the length exact, however long the path of the test folder is.
    ASSERT_EQ(chdir(m_root.c_str()), 0);
    std::string ok;
    // The length grows 1, 3, 5 and so on, and meets 1025 exactly, ending in d. An even limit needs
    // the lines after the loop: for 1026 the loop would stop at 1027, the cut would leave a slash
    // at the end, and that would become an e.
    while (ok.size() < 1025) {
        ok += ok.empty() ? "d" : "/d";
    }
    ok.resize(1025);
    if (ok.back() == '/') {
        ok.back() = 'e';
    }
    // Drops breaks recorded earlier, so that those looked at below come from these two calls.
    hlib_test::resetHooks();
    EXPECT_EQ(fsw_makeDir(ok.c_str()), FSW_OK);
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
    // One character more fails and also raises exactly one debug break, while the path of 1025
    // characters raises none.
    std::string tooLong = ok + "x";
    EXPECT_EQ(fsw_makeDir(tooLong.c_str()), FSW_E_DIROP);
    auto breaks = hlib_test::debugBreaks();
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].line, 1311u);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST_F(Fsw, RemoveDirNeverFollowsLinks) {
    std::string outside = path("outside");
    std::filesystem::create_directories(outside);
    writeText(outside + "/keep", "k");
    std::string tree = path("tree");
    std::filesystem::create_directories(tree + "/sub/deeper");
    writeText(tree + "/f", "f");
    writeText(tree + "/sub/deeper/g", "g");
    writeText(tree + "/state.ini.tmp~AbC123", "leftover");
    // This link leads out of the tree. It must be deleted itself, while the folder it names keeps
    // its content.
    std::filesystem::create_directory_symlink(outside, tree + "/link");
    std::filesystem::create_directory(path("empty"));

    EXPECT_EQ(fsw_removeDir(path("empty").c_str(), false), FSW_OK);
    {
        // The inner block ends the recording before the checks and the second removal that follow.
        HookScope hooks;
        EXPECT_EQ(fsw_removeDir(tree.c_str(), true), FSW_OK);
        EXPECT_EQ(g_log.preRemoveFile, 4);  // f, g, the leftover temporary file and the link
        EXPECT_GT(g_log.preReadDir, 0);
        // One close for each folder walked: tree, sub and deeper. Walking into the linked folder
        // would make it four.
        EXPECT_EQ(g_log.preCloseDir, 3);
    }
    EXPECT_FALSE(exists(tree));
    EXPECT_EQ(readText(outside + "/keep"), "k");

    // The same rule holds for the path the caller passes: a link there is removed as a link, even
    // with recursion requested.
    std::filesystem::create_directory_symlink(outside, path("toplink"));
    EXPECT_EQ(fsw_removeDir(path("toplink").c_str(), true), FSW_OK);
    EXPECT_FALSE(exists(path("toplink")));
    EXPECT_EQ(readText(outside + "/keep"), "k");
}

TEST_F(Fsw, CopyDirCopiesTreeButNoLinkedFolder) {
    std::string src = path("src");
    std::filesystem::create_directories(src + "/sub");
    writeText(src + "/a", "A");
    writeText(src + "/sub/b", "B");
    // Names ending in .tmp~ and six characters, like this one, are left out of a copy, although
    // recursive removal deletes them.
    writeText(src + "/x.tmp~QwErTy", "partial");
    std::filesystem::create_symlink(src + "/a", src + "/filelink");
    EXPECT_EQ(fsw_copyDir(src.c_str(), path("dst").c_str()), FSW_OK);
    EXPECT_EQ(readText(path("dst/a")), "A");
    EXPECT_EQ(readText(path("dst/sub/b")), "B");
    EXPECT_EQ(readText(path("dst/filelink")), "A");
    EXPECT_FALSE(exists(path("dst/x.tmp~QwErTy")));

    // The first copy filled dst with a file named a, so following this link would create
    // dst2/dirlink/a. The whole call reports FSW_E_DIROP because of the link.
    std::filesystem::create_directory_symlink(path("dst"), src + "/dirlink");
    EXPECT_EQ(fsw_copyDir(src.c_str(), path("dst2").c_str()), FSW_E_DIROP);
    EXPECT_FALSE(exists(path("dst2/dirlink/a")));
}

TEST_F(Fsw, ListingsSkipTemporaryFiles) {
    std::string dir = path("d");
    std::filesystem::create_directory(dir);
    writeText(dir + "/one", "1");
    writeText(dir + "/two.ini", "2");
    writeText(dir + "/two.ini.tmp~aB3dE6", "partial");
    // The entries . and .. are delivered like any other, so code that walks folders with these
    // calls has to skip them itself.
    EXPECT_EQ(listing(dir), (std::vector<std::string>{".", "..", "one", "two.ini"}));

    FSW_DIR d = nullptr;
    ASSERT_EQ(fsw_openDir(&d, dir.c_str()), FSW_OK);
    uint32 size = 0;
    EXPECT_EQ(fsw_readDirSize(&d, &size), FSW_OK);
    // Enough for a name of 255 bytes and its terminator.
    EXPECT_EQ(size, 256u);
    char name[FSW_DIR_NAME_SIZE];
    EXPECT_EQ(fsw_readDir(&d, nullptr, 10), FSW_E_INVAL);
    EXPECT_EQ(fsw_readDir(&d, name, 0), FSW_E_INVAL);
    while (fsw_readDir(&d, name, sizeof name) == FSW_OK) {
    }
    // A marker in place of the last name: at the end of the folder the buffer must come back as an
    // empty string.
    name[0] = 'z';
    EXPECT_EQ(fsw_readDir(&d, name, sizeof name), FSW_E_NOENT);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(fsw_closeDir(&d), FSW_OK);
    EXPECT_EQ(d, nullptr);
    // The close has set d to null, so further use is refused instead of reaching a freed folder
    // stream.
    EXPECT_EQ(fsw_readDir(&d, name, sizeof name), FSW_E_NOTDIR);

    std::set<std::string> found;
    FSW_FIND f = nullptr;
    // Room for three characters and the terminator: two.ini is cut to two, and the call still
    // returns FSW_OK.
    char small[4];
    ASSERT_EQ(fsw_findFirst(&f, small, sizeof small, dir.c_str()), FSW_OK);
    // fsw_findFirst has already delivered an entry, so the body runs once before fsw_findNext is
    // asked.
    do {
        found.insert(small);  // names cut to the buffer
    } while (fsw_findNext(&f, small, sizeof small) == FSW_OK);
    EXPECT_EQ(fsw_closeFindEntry(&f), FSW_OK);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(found, (std::set<std::string>{".", "..", "one", "two"}));
    // Here a missing folder gives the general FSW_E_FAIL, whereas fsw_openDir reports FSW_E_NOENT
    // for it.
    EXPECT_EQ(fsw_findFirst(&f, small, sizeof small, path("missing").c_str()), FSW_E_FAIL);
}

TEST_F(Fsw, SizesBeyond32BitsAreRefused) {
    std::string p = path("sparse");
    int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // 5 GiB are 5368709120 bytes, above the 32-bit maximum of 4294967295; cut to 32 bits the size
    // would read as 1073741824. Only the length is set, so the file takes up hardly any space. The
    // LL suffix keeps the shift from overflowing an int.
    int rc = ftruncate(fd, 5LL << 30);
    close(fd);
    if (rc != 0) {
        GTEST_SKIP() << "the file system here cannot hold a sparse 5 GiB file";
    }
    uint32 size = 1;
    EXPECT_EQ(fsw_getSize(&size, p.c_str()), FSW_E_TOOLARGE);
    EXPECT_EQ(size, 0u);
    FSW_HANDLE h = nullptr;
    ASSERT_EQ(openFile(&h, p, FSW_READ), FSW_OK);
    // Moving beyond 4 GiB is allowed. Only reporting the position in 32 bits fails, and then the
    // output is cleared to 0.
    EXPECT_EQ(fsw_seek(0, 2, &h), FSW_OK);
    uint32 pos = 1;
    EXPECT_EQ(fsw_tell(&pos, &h), FSW_E_TOOLARGE);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(fsw_close(&h), FSW_OK);
}

TEST_F(Fsw, MakeFileKeepsContent) {
    std::string p = path("f");
    HookScope hooks;
    EXPECT_EQ(fsw_makeFile(p.c_str()), FSW_OK);
    EXPECT_TRUE(exists(p));
    writeText(p, "keep");
    EXPECT_EQ(fsw_makeFile(p.c_str()), FSW_OK);
    EXPECT_EQ(readText(p), "keep");
    // One open and one close for each of the two calls so far, which shows that fsw_makeFile goes
    // through the hooks.
    EXPECT_EQ(g_log.preOpen, 2);
    EXPECT_EQ(g_log.preClose, 2);
    EXPECT_EQ(fsw_makeFile(path("no/dir/f").c_str()), FSW_E_NOENT);
}

TEST(FswPath, Adjust) {
    struct Case {
        char const* in;
        char const* out;
        uint32 result;
    };
    // In the first row backslashes become slashes, empty and single-dot parts vanish, the double
    // dot removes c, and the final slash is dropped, leaving a/b/d. A double dot with nothing left
    // to remove fails with an empty output, but a/.. is valid and gives an empty path too. Names
    // that merely begin with dots, such as ..x, are kept.
    Case const cases[] = {
        {"a\\b//./c/../d/", "a/b/d", FSW_OK},
        {"//x/../y", "/y", FSW_OK},
        {"../a", "", FSW_E_FAIL},
        {"/..", "", FSW_E_FAIL},
        {"a/..", "", FSW_OK},
        {"a/../../b", "", FSW_E_FAIL},
        {"\\\\srv\\share", "/srv/share", FSW_OK},
        {"./a/./b/.", "a/b", FSW_OK},
        {"", "", FSW_OK},
        {"/", "/", FSW_OK},
        {"a/b/../../c", "c", FSW_OK},
        {"/a/b/../..", "/", FSW_OK},
        {"..x/.y", "..x/.y", FSW_OK},
    };
    for (auto const& c : cases) {
        char out[64];
        // The filler makes an output that was not written or not terminated show up in the
        // comparison.
        std::memset(out, 'Z', sizeof out);
        EXPECT_EQ(fsw_pathAdjust(out, c.in), c.result) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;

        // Copying each char into a 16-bit unit is a correct conversion because all inputs are
        // ASCII. Both variants must agree on result and path.
        std::u16string in16(c.in, c.in + std::strlen(c.in));
        unsigned short out16[64];
        EXPECT_EQ(fsw_pathAdjustUtf16(out16, reinterpret_cast<unsigned short const*>(in16.c_str())), c.result)
            << c.in;
        std::string back;
        for (int i = 0; out16[i] != 0; ++i) {
            back.push_back((char)out16[i]);
        }
        EXPECT_EQ(back, c.out) << c.in;
    }
    char out[4];
    EXPECT_EQ(fsw_pathAdjust(out, nullptr), FSW_E_FAIL);
    EXPECT_EQ(fsw_pathAdjust(nullptr, "a"), FSW_E_FAIL);
}
