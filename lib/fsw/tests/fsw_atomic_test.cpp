/*
 * Tests the atomic file writer on real files in a temporary folder: a target must hold either its
 * previous content or the complete new content. New content is collected in a temporary file
 * beside the target, named after it with .tmp~ and six characters; a commit puts that file in the
 * target's place, while an abort or the destructor discards it. The whole-buffer call, the C
 * functions on FSW_ATOMIC and the FSW::AtomicFile class are checked alike, by reading the target
 * and counting temporary files. The later tests cover the naming rule and the sweep that uses it
 * to find leftovers.
 */
#include "fsw_atomic.h"
#include "fsw_testDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

// TEST_F takes the class name as the suite name, so this empty class gives the tests their own
// suite on top of the shared folder fixture.
class AtomicWrite : public FswTempDir {};

// Caps the size of files this process may write; restores the old limit afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process when a write passes the limit. With the signal
        // ignored, the write fails with EFBIG instead and the writer can report it.
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = m_old;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        lim.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &lim) == 0;
    }
    // The limit goes back before the signal handler; in the other order, a write between the two
    // calls could end the process.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    // False when setrlimit refused the value, for example because it lies above the hard limit.
    // The test then skips, since its write would not be cut short.
    bool ok() const { return m_ok; }

private:
    struct rlimit m_old;
    sighandler_t m_oldHandler;
    bool m_ok = false;
};

}  // namespace

TEST_F(AtomicWrite, WholeBufferCreatesAndReplaces) {
    std::string p = path("state.ini");
    EXPECT_EQ(fsw_atomicWriteFile(p.c_str(), "first", 5), FSW_OK);
    EXPECT_EQ(readText(p), "first");
    // The mode is changed between the two writes, because the second one puts a new file in place
    // and has to carry the old permissions over to it.
    ASSERT_EQ(chmod(p.c_str(), 0640), 0);
    EXPECT_EQ(fsw_atomicWriteFile(p.c_str(), "second!", 7), FSW_OK);
    EXPECT_EQ(readText(p), "second!");
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // an existing file keeps its permissions
    // A null buffer is accepted with length 0 and leaves an empty file; with length 1 it is
    // refused, as FailuresLeaveThePreviousFile checks.
    EXPECT_EQ(fsw_atomicWriteFile(p.c_str(), nullptr, 0), FSW_OK);
    EXPECT_EQ(readText(p), "");
    EXPECT_EQ(tempFiles(m_root), 0);
}

TEST_F(AtomicWrite, StreamingWithPiecesAndHandle) {
    std::string p = path("container.bin");
    writeText(p, "old");
    FSW::AtomicFile f;
    ASSERT_EQ(f.open(p.c_str()), FSW_OK);
    EXPECT_EQ(tempFiles(m_root), 1);
    ASSERT_EQ(f.write("HEAD", 4), FSW_OK);
    // The handle writes to the same temporary file and continues at the same position: HEAD fills
    // bytes 0 to 3, body lands in 4 to 7, and after the seek to 0 head overwrites the first four,
    // giving headbody.
    FSW_HANDLE h = f.handle();
    uint32 n = 0;
    ASSERT_EQ(fsw_write("body", &n, 4, &h), FSW_OK);
    ASSERT_EQ(fsw_seek(0, 0, &h), FSW_OK);  // patch the head after the body is known
    ASSERT_EQ(fsw_write("head", &n, 4, &h), FSW_OK);
    EXPECT_EQ(readText(p), "old");  // nothing visible before the commit
    EXPECT_EQ(f.commit(), FSW_OK);
    EXPECT_EQ(readText(p), "headbody");
    EXPECT_EQ(tempFiles(m_root), 0);
    // The first commit ended the write, so a second one has nothing to commit and is refused.
    EXPECT_EQ(f.commit(), FSW_E_INVAL);
}

// A commit that leaves the folder's sync to its caller still replaces the file whole.
TEST_F(AtomicWrite, CommitKeepingTheFolderThenOneFolderSync) {
    std::string const a = path("a.ini");
    std::string const b = path("b.ini");
    writeText(a, "old a");
    // Only a.ini exists beforehand, so the loop covers replacing a file as well as creating one.
    // The folder is synced once after both commits.
    for (std::string const& p : {a, b}) {
        FSW::AtomicFile f;
        ASSERT_EQ(f.open(p.c_str()), FSW_OK);
        ASSERT_EQ(f.write("new", 3), FSW_OK);
        EXPECT_EQ(f.commitKeepFolder(), FSW_OK);
        EXPECT_EQ(f.commitKeepFolder(), FSW_E_INVAL);
    }
    EXPECT_EQ(readText(a), "new");
    EXPECT_EQ(readText(b), "new");
    EXPECT_EQ(tempFiles(m_root), 0);
    EXPECT_EQ(fsw_syncFolder(m_root.c_str()), FSW_OK);
    EXPECT_EQ(fsw_syncFolder(nullptr), FSW_E_INVAL);
    EXPECT_EQ(fsw_syncFolder(""), FSW_E_INVAL);
    EXPECT_NE(fsw_syncFolder(path("missing").c_str()), FSW_OK);
    // A regular file is not accepted as a folder to sync, even though the path exists.
    EXPECT_NE(fsw_syncFolder(a.c_str()), FSW_OK);
    EXPECT_EQ(fsw_atomicCommitKeepFolder(nullptr), FSW_E_INVAL);
}

TEST_F(AtomicWrite, AbortAndDestructorKeepTheOldFile) {
    std::string p = path("settings.ini");
    writeText(p, "good");
    {
        // The inner block ends without a commit, so the destructor has to discard the four bytes
        // already written.
        FSW::AtomicFile f;
        ASSERT_EQ(f.open(p.c_str()), FSW_OK);
        ASSERT_EQ(f.write("half", 4), FSW_OK);
    }
    EXPECT_EQ(readText(p), "good");
    EXPECT_EQ(tempFiles(m_root), 0);

    FSW_ATOMIC* w = nullptr;
    ASSERT_EQ(fsw_atomicOpen(&w, p.c_str()), FSW_OK);
    ASSERT_NE(fsw_atomicTempPath(w), nullptr);
    // The name is copied into a string because it is still needed after the abort has ended the
    // writer.
    std::string temp = fsw_atomicTempPath(w);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The remaining 11 characters are the five of .tmp~ and six that vary.
    EXPECT_EQ(temp.rfind(p + ".tmp~", 0), 0u);
    EXPECT_EQ(temp.size(), p.size() + 11);
    fsw_atomicAbort(w);
    EXPECT_FALSE(exists(temp));
    EXPECT_EQ(readText(p), "good");
}

TEST_F(AtomicWrite, FailuresLeaveThePreviousFile) {
    std::string p = path("keep.ini");
    writeText(p, "previous");
    struct Case {
        char const* what;
        std::string target;
        uint32 result;
    };
    std::filesystem::create_directory(path("folder"));
    Case const cases[] = {
        {"missing folder", path("none/x.ini"), FSW_E_NOENT},
        {"target is a folder", path("folder"), FSW_E_NOTDIR},
        {"empty path", "", FSW_E_INVAL},
    };
    for (auto const& c : cases) {
        // The expected code differs by cause, so callers can tell a missing parent folder from a
        // target that is itself a folder.
        EXPECT_EQ(fsw_atomicWriteFile(c.target.c_str(), "x", 1), c.result) << c.what;
    }
    EXPECT_EQ(fsw_atomicWriteFile(nullptr, "x", 1), FSW_E_INVAL);
    EXPECT_EQ(fsw_atomicWriteFile(p.c_str(), nullptr, 1), FSW_E_INVAL);
    FSW_ATOMIC* w = nullptr;
    EXPECT_EQ(fsw_atomicOpen(nullptr, p.c_str()), FSW_E_INVAL);
    // w is still null here, as the open above was given no place to store a writer.
    EXPECT_EQ(fsw_atomicCommit(w), FSW_E_INVAL);
    EXPECT_EQ(readText(p), "previous");
    EXPECT_EQ(tempFiles(m_root), 0);
}

TEST_F(AtomicWrite, FullDiskMidWriteKeepsOldFile) {
    if (!mountSmallTmpfs("small", "16k")) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs mount rights)";
    }
    std::string p = path("small/SystemSetting.ini");
    writeText(p, "old content");
    // 64 KiB cannot fit in the 16 KiB file system, so the write runs out of space after the
    // temporary file has been created.
    std::string big(64 * 1024, 'b');
    EXPECT_EQ(fsw_atomicWriteFile(p.c_str(), big.data(), big.size()), FSW_E_FULL);
    EXPECT_EQ(readText(p), "old content");
    EXPECT_EQ(tempFiles(path("small")), 0);

    // The streaming form reports the first failure at commit, even when later writes are small.
    FSW::AtomicFile f;
    ASSERT_EQ(f.open(p.c_str()), FSW_OK);
    (void)f.write(big.data(), big.size());
    (void)f.write("tail", 4);
    // The result of the large write was dropped on purpose: the writer has to remember that
    // failure, or the commit would replace the old file with a truncated one.
    EXPECT_EQ(f.commit(), FSW_E_FULL);
    EXPECT_EQ(readText(p), "old content");
    EXPECT_EQ(tempFiles(path("small")), 0);
}

TEST_F(AtomicWrite, WriteLimitMidWriteKeepsOldFile) {
    std::string p = path("limited.ini");
    writeText(p, "old content");
    std::string big(256 * 1024, 'b');
    // Declared outside the block so that the result outlives the limit; the checks below run with
    // the old limit restored.
    uint32 r;
    {
        FileSizeLimit limit(64 * 1024);
        if (!limit.ok()) {
            GTEST_SKIP() << "cannot lower the file size limit";
        }
        // 256 KiB against a limit of 64 KiB makes the write fail partway, with a different code
        // from that of a full disk.
        r = fsw_atomicWriteFile(p.c_str(), big.data(), big.size());
    }
    EXPECT_EQ(r, FSW_E_TOOLARGE);
    EXPECT_EQ(readText(p), "old content");
    EXPECT_EQ(tempFiles(m_root), 0);
}

TEST_F(AtomicWrite, LinkAtTargetIsReplacedNotFollowed) {
    std::string real = path("real.ini");
    writeText(real, "real");
    std::string link = path("link.ini");
    std::filesystem::create_symlink(real, link);
    EXPECT_EQ(fsw_atomicWriteFile(link.c_str(), "new", 3), FSW_OK);
    // The link itself gives way to a regular file, and the file it pointed to keeps its content.
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readText(link), "new");
    EXPECT_EQ(readText(real), "real");
}

// A temporary name is 11 bytes longer than its target's; past 244 bytes the target's name is cut
// so that it still fits the file system, and the marker stays for listings and the start-up sweep.
TEST_F(AtomicWrite, LongNamesKeepTheTemporaryNameWithinTheLimit) {
    struct Case {
        size_t name;
        size_t tempName;
    };
    // Up to 244 bytes the sizes add up, as in 200 + 11 = 211. A name of 250 bytes is cut to 244,
    // and 244 + 11 = 255, the longest name allowed.
    Case const cases[] = {{1, 12}, {200, 211}, {244, 255}, {245, 255}, {250, 255}, {255, 255}};
    for (auto const& c : cases) {
        std::string const name(c.name, 'n');
        std::string const p = path(name);
        std::string const pattern = FSW::atomicTempPattern(p);
        std::string const tempName = pattern.substr(pattern.rfind('/') + 1);
        EXPECT_EQ(tempName.size(), c.tempName) << c.name;
        EXPECT_EQ(tempName.substr(tempName.size() - 11), ".tmp~XXXXXX") << c.name;
        EXPECT_EQ(pattern.substr(0, m_root.size() + 1), m_root + "/") << c.name;

        FSW_ATOMIC* w = nullptr;
        ASSERT_EQ(fsw_atomicOpen(&w, p.c_str()), FSW_OK) << c.name;
        std::string const temp = fsw_atomicTempPath(w);
        EXPECT_TRUE(fsw_isAtomicTempName(temp.substr(temp.rfind('/') + 1).c_str())) << temp;
        ASSERT_EQ(fsw_atomicWrite(w, "data", 4), FSW_OK);
        ASSERT_EQ(fsw_atomicCommit(w), FSW_OK) << c.name;
        // The cut applies to the temporary name only: after the commit the data is found under the
        // full target name, even at 255 bytes.
        EXPECT_EQ(readText(p), "data") << c.name;
        EXPECT_EQ(tempFiles(m_root), 0) << c.name;
    }
    // A name without a folder is cut the same way.
    EXPECT_EQ(FSW::atomicTempPattern(std::string(300, 'a')), std::string(244, 'a') + ".tmp~XXXXXX");
}

TEST(AtomicTempName, OnlyTheWritersOwnFormCounts) {
    struct Case {
        char const* name;
        bool temp;
    };
    Case const cases[] = {
        {"show.vlmprj.tmp~aZ09xY", true},
        {"a.tmp~AAAAAA", true},
        {".tmp~AAAAAA", false},           // no name before the marker
        {"a.tmp~AAAAA", false},           // five characters
        {"a.tmp~AAAAAAA", false},         // seven
        {"a.tmp~AAA-AA", false},          // not a letter or digit
        {"a.tmp~AAAAAA.bak", false},      // something after it
        {"a.TMP~AAAAAA", false},
        {"Current.tmp~abcdef", true},     // a staging folder's name too; only files are swept
        {"plain.txt", false},
        {"", false},
    };
    for (auto const& c : cases) {
        // The sweep deletes files by this form, so a looser match would put a user's own files at
        // risk.
        EXPECT_EQ(fsw_isAtomicTempName(c.name), c.temp) << c.name;
    }
    EXPECT_FALSE(fsw_isAtomicTempName(nullptr));
}

// What a killed writer leaves below the user folder goes; links are neither followed nor removed,
// and nothing else is touched.
TEST_F(AtomicWrite, SweepRemovesLeftoverTemporaryFilesOnly) {
    std::filesystem::create_directories(path("user/sub/deeper"));
    std::filesystem::create_directories(path("outside"));
    // The three names cover the top folder, a nested folder and the longest temporary name, 244 +
    // 11 = 255 bytes.
    std::string const leftovers[] = {
        path("user/show.vlmprj.tmp~Ab3dE9"),
        path("user/sub/deeper/x.tmp~000000"),
        path("user/" + std::string(244, 'n') + ".tmp~zzzzzz"),
    };
    for (auto const& p : leftovers) {
        writeText(p, "partial");
    }
    std::string const kept[] = {path("user/show.vlmprj"), path("user/a.tmp~AAAAA"), path("user/sub/notes.txt")};
    for (auto const& p : kept) {
        writeText(p, "keep");
    }
    // A folder of a temporary name stays, and so does what a link leads to.
    std::filesystem::create_directories(path("user/Current.tmp~abcdef"));
    std::string const outsideTemp = path("outside/y.tmp~BBBBBB");
    writeText(outsideTemp, "outside");
    // Two kinds of link are tried: a folder link, through which the sweep could reach
    // y.tmp~BBBBBB, and a file link that itself has a temporary name.
    std::filesystem::create_directory_symlink(path("outside"), path("user/sub/out"));
    std::filesystem::create_symlink(outsideTemp, path("user/link.tmp~CCCCCC"));

    // Starts at a value the sweep cannot give here, so the check for 3 also proves that the count
    // was written.
    uint32 removed = 99;
    EXPECT_EQ(fsw_removeAtomicTemps(path("user").c_str(), &removed), FSW_OK);
    EXPECT_EQ(removed, 3u);
    for (auto const& p : leftovers) {
        EXPECT_FALSE(exists(p)) << p;
    }
    for (auto const& p : kept) {
        EXPECT_EQ(readText(p), "keep") << p;
    }
    EXPECT_TRUE(std::filesystem::is_directory(path("user/Current.tmp~abcdef")));
    EXPECT_EQ(readText(outsideTemp), "outside");
    EXPECT_TRUE(std::filesystem::is_symlink(path("user/link.tmp~CCCCCC")));

    // A second sweep finds nothing and sets the count back from 3 to 0, so it is a count per call
    // and not a running total.
    EXPECT_EQ(fsw_removeAtomicTemps(path("user").c_str(), &removed), FSW_OK);
    EXPECT_EQ(removed, 0u);
    EXPECT_NE(fsw_removeAtomicTemps(path("missing").c_str(), &removed), FSW_OK);
    EXPECT_EQ(removed, 0u);
    EXPECT_EQ(fsw_removeAtomicTemps(nullptr, nullptr), FSW_E_INVAL);
}
