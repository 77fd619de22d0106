#include "fcache_FileAccessor.h"
#include "fcache_TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using FILECACHE::FileAccessor;
using namespace fcache_test;

TEST(FileAccessor, OpenCloseReadAndState) {
    TempDir dir;
    const std::string a = dir.file("a");
    const std::string b = dir.file("b");
    writeFile(a, std::string("0123456789"));
    writeFile(b, std::string("xyz"));
    FileAccessor f;
    EXPECT_EQ(0x80000003u, f.close());
    EXPECT_EQ(0u, f.tell());
    EXPECT_EQ(0x8000F000u, f.open(nullptr, FileAccessor::OPEN_READ));
    EXPECT_EQ(0x8000F000u, f.open(a.c_str(), static_cast<FileAccessor::OpenMode>(4)));
    EXPECT_EQ(0x80000001u, f.open(dir.file("missing").c_str(), FileAccessor::OPEN_READ));
    EXPECT_FALSE(f.isOpened());

    ASSERT_EQ(0u, f.open(a.c_str(), FileAccessor::OPEN_READ));
    EXPECT_EQ(0x80000003u, f.open(b.c_str(), FileAccessor::OPEN_READ));
    EXPECT_EQ(0x8000F000u, f.seek(static_cast<FileAccessor::SeekOrigin>(3), 0));
    ASSERT_EQ(0u, f.seek(FileAccessor::SEEK_FROM_END, -4));
    char buf[10];
    unsigned count = 0;
    EXPECT_EQ(1u, f.read(buf, 10, &count));
    EXPECT_EQ(4u, count);
    EXPECT_EQ(0, std::memcmp(buf, "6789", 4));
    EXPECT_EQ(0u, f.close());
    EXPECT_EQ(0x80000003u, f.read(buf, 1, &count));
}

TEST(FileAccessor, PathQueries) {
    TempDir dir;
    const std::string file = dir.file("f.txt");
    writeFile(file, std::string("abc"));
    EXPECT_EQ(0x8000F000u, FileAccessor::size(nullptr));
    EXPECT_EQ(3u, FileAccessor::size(file.c_str()));
    EXPECT_TRUE(FileAccessor::isDir(nullptr));
    EXPECT_FALSE(FileAccessor::isExist(nullptr));
    EXPECT_TRUE(FileAccessor::isDir(dir.path().c_str()));
    EXPECT_FALSE(FileAccessor::isReadOnly(file.c_str()));
    ASSERT_EQ(0u, FileAccessor::setAttribute(file.c_str(), true, false, true));
    bool ro = false, hidden = true, exec = false, isDir = true;
    EXPECT_EQ(0u, FileAccessor::getAttribute(file.c_str(), ro, hidden, exec, isDir));
    EXPECT_TRUE(ro);
    EXPECT_TRUE(exec);
    EXPECT_FALSE(isDir);

    for (const char* good : {"a/b.txt", "name\\x", "\xC3\xA9t\xC3\xA9"}) {
        EXPECT_TRUE(FileAccessor::isFileNameValid(good)) << good;
    }
    for (const char* bad : {"", "a:b", "tab\there", "q?", "p|x", "<", "\"q\""}) {
        EXPECT_FALSE(FileAccessor::isFileNameValid(bad)) << bad;
    }
    EXPECT_FALSE(FileAccessor::isFileNameValid(nullptr));

    const std::string sub = dir.file("x/y/z");
    ASSERT_EQ(0u, FileAccessor::makeDir(sub.c_str()));
    EXPECT_TRUE(FileAccessor::isDir(sub.c_str()));
    writeFile(sub + "/f", std::string("1"));
    EXPECT_EQ(0u, FileAccessor::remove(dir.file("x").c_str(), true));
    EXPECT_FALSE(FileAccessor::isExist(dir.file("x").c_str()));
    // A missing path goes to the file removal, whose code callers test for "not there".
    EXPECT_EQ(0x80000001u, FileAccessor::remove(dir.file("x").c_str(), true));
    EXPECT_EQ(0x8000F000u, FileAccessor::remove(nullptr, false));
}

// A link to a folder is removed itself, recursive or not; the folder it names keeps its files.
TEST(FileAccessor, RemoveNeverFollowsALinkToAFolder) {
    for (bool recursive : {true, false}) {
        SCOPED_TRACE(recursive);
        TempDir dir;
        const std::string target = dir.file("target");
        ASSERT_EQ(0u, FileAccessor::makeDir(target.c_str()));
        writeFile(target + "/keep", std::string("1"));
        const std::string link = dir.file("link");
        ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
        EXPECT_EQ(0u, FileAccessor::remove(link.c_str(), recursive));
        struct stat st;
        EXPECT_NE(0, lstat(link.c_str(), &st));
        EXPECT_TRUE(FileAccessor::isExist((target + "/keep").c_str()));
    }
}

TEST(FileAccessor, DatesAreClampedIntoRange) {
    TempDir dir;
    const std::string file = dir.file("old");
    writeFile(file, std::string("x"));
    struct utimbuf times = {915148800, 915148800};  // 1999-01-01 UTC
    ASSERT_EQ(0, ::utime(file.c_str(), &times));
    FileAccessor::DateTime d{};
    EXPECT_EQ(0u, FileAccessor::dateTime(file.c_str(), FileAccessor::DATETIME_MODIFIED, d, false));
    EXPECT_EQ(2000u, d.year);

    const FileAccessor::DateTime in{2021, 0, 15, 10, 20, 30};
    ASSERT_EQ(0u, FileAccessor::setDateTime(file.c_str(), FileAccessor::DATETIME_MODIFIED, in));
    EXPECT_EQ(0u, FileAccessor::dateTime(file.c_str(), FileAccessor::DATETIME_MODIFIED, d, true));
    EXPECT_EQ(2021u, d.year);
    EXPECT_EQ(1u, d.month);
    EXPECT_EQ(15u, d.day);
    EXPECT_EQ(30u, d.second);
    EXPECT_EQ(0x8000F000u, FileAccessor::dateTime(nullptr, FileAccessor::DATETIME_MODIFIED, d, false));
    EXPECT_EQ(0x8000F000u, FileAccessor::dateTime(file.c_str(), static_cast<FileAccessor::DateTimeType>(3), d, false));
}

// A close whose buffered data the kernel refuses with an error number that has no code of its
// own: the failure reaches the caller and the accessor is closed with nothing left allocated.
TEST(FileAccessor, CloseReportsACatchAllFailure) {
    // The identity map of the initial namespace is already written, so a further write fails (EPERM).
    const char* path = "/proc/self/uid_map";
    FileAccessor f;
    if (f.open(path, FileAccessor::OPEN_EXISTING_RW) != 0) {
        GTEST_SKIP() << "cannot open " << path << " for writing here";
    }
    unsigned count = 0;
    ASSERT_EQ(0u, f.write("0 0 1\n", 6, &count));
    EXPECT_EQ(0x8000FFFFu, f.close());
    EXPECT_FALSE(f.isOpened());
    EXPECT_EQ(0x80000003u, f.close());
}

// Buffered data that the disk refuses: the flush fails and drops the buffer, so only the flush's
// result tells the caller that the data is not on the disk.
TEST(FileAccessor, FsyncReportsAFailedFlush) {
    TempDir dir;
    const std::string path = dir.file("limited");
    FileAccessor f;
    EXPECT_EQ(0x80000003u, f.fsync());
    ASSERT_EQ(0u, f.open(path.c_str(), FileAccessor::OPEN_CREATE_RW));
    const std::string data(200, 'x');
    unsigned count = 0;
    ASSERT_EQ(0u, f.write(data.data(), (unsigned)data.size(), &count));  // still in the stream's buffer
    struct rlimit old;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = 16;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &lim));
    const uint32 rc = f.fsync();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(HLIB_FAILED(rc)) << std::hex << rc;
    EXPECT_EQ(0u, f.fsync());  // nothing left to write
    (void)f.close();
}
