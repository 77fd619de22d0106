// The rooted file accessor, its identity cache, the semaphore-guarded accessor and the check
// of peer file names, each in a fresh temporary folder.
#include "comctrl_FileAccessor.h"
#include "comctrl_FileTestSupport.h"
#include "fcache_MBDF.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

using namespace ComControl;
using comctrl_test::readFile;
using comctrl_test::under;
using comctrl_test::writeFile;

namespace {

const std::array<unsigned char, 16> kUuid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// An ASSERT that fails here leaves only this helper, and the calling test goes on.
void writeContainer(const std::string& path, const std::array<unsigned char, 16>& uuid) {
    FILECACHE::MBDF c;
    ASSERT_EQ(c.initialize("Scene", "Prod", 1, uuid.data(), 16), 0u);
    ASSERT_EQ(c.writeAll(path.c_str(), nullptr, nullptr, false), 0u);
}

std::vector<unsigned char> bytes(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

// Runs two accessors with one slot each over the same folder, one without a cache and one with it,
// so a test can set their behaviour side by side. The cache is shared by pointer and is declared
// before the accessor that uses it, which keeps it alive longer; the folder is declared first and
// is removed last.
class FileAccessorTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes the test framework skip the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        ASSERT_EQ(plain.initialize(1, dir.path().c_str(), 256, '/', nullptr), 0u);
        ASSERT_EQ(cached.initialize(1, dir.path().c_str(), 256, '/', &cache), 0u);
    }
    void TearDown() override {
        // Whatever failed, every operation left the root at rest.
        EXPECT_EQ(plain.root().check(), 0u);
        EXPECT_EQ(cached.root().check(), 0u);
    }

    hlib_test::TestFolder dir{"/tmp/comctrl_files_XXXXXX"};
    FileAccessor plain;
    FileInfoCache cache;
    FileAccessor cached;
};

}  // namespace

TEST(FileAccessorRoot, RootLimitsAndNamesCutToTheBuffer) {
    hlib_test::TestFolder dir{"/tmp/comctrl_files_XXXXXX"};
    struct Case {
        unsigned rootLength;
        uint32 expected;
    };
    // With capacity 256 a root has at most 253 characters.
    for (const Case c : {Case{253, 0u}, Case{254, 0x80000002u}, Case{255, 0x80000002u}, Case{300, 0x80000002u}}) {
        SCOPED_TRACE(c.rootLength);
        const std::string root(c.rootLength, 'r');
        FileAccessor a;
        // initialize does not ask whether the root exists: the 253-character name is accepted, and
        // the missing folder shows only in the lookup below.
        EXPECT_EQ(a.initialize(1, root.c_str(), 256, '/', nullptr), c.expected);
        unsigned isDir = 0;
        // Left uninitialised it has no slot either: the slot check answers first.
        EXPECT_EQ(a.exists(0, "x", &isDir), c.expected == 0 ? 0x80000005u : 0x80000002u);
        if (c.expected == 0) {
            // The path needs the root, a separator, the name and a terminator, so the room is
            // capacity - root length - 2. That is 256 - 253 - 2 = 1 here, and a root of 254 would
            // leave 0.
            EXPECT_EQ(a.nameRoom(), 1u);
            EXPECT_EQ(a.initialize(1, root.c_str(), 256, '/', nullptr), 0x80000003u);  // once only
        }
    }
    FileAccessor a;
    EXPECT_EQ(a.initialize(1, nullptr, 256, '/', nullptr), 0x80000002u);
    EXPECT_EQ(a.initialize(1, "/tmp", 0, '/', nullptr), 0x80000002u);
    // changeDirectory needs an earlier successful initialize. The refused calls above do not use
    // up the single initialization, as the one further down succeeds.
    EXPECT_EQ(a.changeDirectory(dir.path().c_str(), 256), 0x80000003u);

    // A local name longer than the room is cut: the operation works on the cut path.
    const std::string root = dir.path();
    // The 2 covers separator and terminator, which leaves exactly 5 characters for a name.
    const unsigned capacity = static_cast<unsigned>(root.size()) + 2 + 5;
    ASSERT_EQ(a.initialize(1, root.c_str(), capacity, '/', nullptr), 0u);
    EXPECT_EQ(a.nameRoom(), 5u);
    // The cut is silent: open reports success for a file under another name. Callers who care must
    // compare the length with nameRoom first.
    ASSERT_EQ(a.open(0, "abcdefgh", 0), 0u);
    ASSERT_EQ(a.close(0), 0u);
    EXPECT_TRUE(std::filesystem::exists(under(dir, "abcde")));
    EXPECT_FALSE(std::filesystem::exists(under(dir, "abcdefgh")));
    EXPECT_EQ(a.root().check(), 0u);
    // The root string is back to its bare form after the operations, with no name left attached.
    EXPECT_STREQ(a.root().c_str(), root.c_str());
}

TEST_F(FileAccessorTest, OpenCloseAndReadPerSlotState) {
    writeFile(under(dir, "a.txt"), bytes("hello"));
    struct Case {
        const char* what;
        FileAccessor* accessor;
        const char* name;
        uint32 open;
        uint32 read;  // the first read after the open
    };
    // Without a cache open touches the file at once. With one it only notes the name and returns
    // 0, so a missing file comes to light at the first read, with the same code as a slot that is
    // not open. The result 1 from a read means that the end was reached: 5 bytes arrive although
    // 16 were asked for.
    const Case cases[] = {
        {"missing, no cache: fails at once", &plain, "missing", 0x80000005u, 0x80000004u},
        {"missing, cache: deferred, the read fails", &cached, "missing", 0u, 0x80000004u},
        {"existing, no cache", &plain, "a.txt", 0u, 1u},
        {"existing, cache", &cached, "a.txt", 0u, 1u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.accessor->open(0, c.name, 3), c.open);
        char buf[16] = {};
        unsigned got = 99;
        EXPECT_EQ(c.accessor->read(0, buf, &got, sizeof(buf)), c.read);
        if (c.read == 1u) {
            EXPECT_EQ(got, 5u);
            EXPECT_EQ(std::string(buf, got), "hello");
            EXPECT_EQ(c.accessor->open(0, c.name, 3), 0x80000004u);  // slot busy
            EXPECT_EQ(c.accessor->read(0, buf, &got, 4), 1u);         // at the end: 1, got 0
            EXPECT_EQ(got, 0u);
            EXPECT_EQ(c.accessor->close(0), 0u);
        }
        // For an existing file this is the second close. For a missing one the slot never became
        // open, and the failed deferred read has released it as well.
        EXPECT_EQ(c.accessor->close(0), 0x80000004u);  // never (or no longer) open
        EXPECT_EQ(c.accessor->isOpen(0), 0u);
    }
    // A deferred slot is busy for another open and closes with 0 without ever opening.
    ASSERT_EQ(cached.open(0, "a.txt", 3), 0u);
    // A deferred slot already reports itself as open, before the file has been touched.
    EXPECT_EQ(cached.isOpen(0), 1u);
    EXPECT_EQ(cached.open(0, "a.txt", 3), 0x80000004u);
    EXPECT_EQ(cached.close(0), 0u);
    // Argument checks come first.
    EXPECT_EQ(plain.open(1, "a.txt", 3), 0x80000002u);
    EXPECT_EQ(plain.open(0, nullptr, 3), 0x80000002u);
    // Mode 3 is accepted throughout, while 4 is out of range.
    EXPECT_EQ(plain.open(0, "a.txt", 4), 0x80000002u);
    char b;
    unsigned got = 0;
    // The zero size is reported ahead of the closed slot, which would give 0x80000004 as the seek
    // below does.
    EXPECT_EQ(plain.read(0, &b, &got, 0), 0x80000002u);
    EXPECT_EQ(plain.seek(0, 0, FILESEEK_SET), 0x80000004u);
    FileAccessor none;
    EXPECT_EQ(none.open(0, "a", 0), 0x80000002u);  // no slots yet
}

TEST_F(FileAccessorTest, WriteSeekTellAndNameOperations) {
    // Mode 0 creates the missing file and allows both writing and seeking.
    ASSERT_EQ(plain.open(0, "w.bin", 0), 0u);
    unsigned written = 0;
    ASSERT_EQ(plain.write(0, "abcdef", 6, &written), 0u);
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(plain.seek(0, 2, FILESEEK_SET), 0u);
    // The refused origin leaves the position alone, as the tell that follows still finds 2.
    EXPECT_EQ(plain.seek(0, 0, static_cast<FILESEEK>(3)), 0x80000002u);
    unsigned pos = 0;
    EXPECT_EQ(plain.tell(0, &pos), 0u);
    EXPECT_EQ(pos, 2u);
    ASSERT_EQ(plain.close(0), 0u);

    unsigned size = 0;
    EXPECT_EQ(plain.size(0, "w.bin", &size), 0u);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(plain.size(0, "nope", &size), 0x80000005u);
    EXPECT_EQ(plain.copy(0, "w.bin", "c.bin"), 0u);
    EXPECT_EQ(readFile(under(dir, "c.bin")), bytes("abcdef"));
    EXPECT_EQ(plain.rename(0, "c.bin", "r.bin"), 0u);
    EXPECT_FALSE(std::filesystem::exists(under(dir, "c.bin")));

    // Missing parent folders are created along the way: "d" did not exist before.
    ASSERT_EQ(plain.makeDir(0, "d/e"), 0u);
    EXPECT_EQ(plain.makeDir(0, "d/e"), 0u);  // existing: no failure
    writeFile(under(dir, "d/e/f.txt"), bytes("x"));
    unsigned isDir = 7;
    EXPECT_EQ(plain.exists(0, "d", &isDir), 0u);
    EXPECT_EQ(isDir, 1u);
    EXPECT_EQ(plain.exists(0, "r.bin", &isDir), 0u);
    EXPECT_EQ(isDir, 0u);
    // The folder flag is optional and may be null.
    EXPECT_EQ(plain.exists(0, "nope", nullptr), 0x80000005u);
    // remove takes a file but refuses a folder with content; removeDir deletes the folder with
    // everything in it.
    EXPECT_EQ(plain.remove(0, "d"), 0x80000009u);  // not empty
    EXPECT_EQ(plain.removeDir(0, "d"), 0u);
    EXPECT_FALSE(std::filesystem::exists(under(dir, "d")));
    EXPECT_EQ(plain.remove(0, "r.bin"), 0u);
    EXPECT_EQ(plain.remove(0, "r.bin"), 0x80000005u);
    EXPECT_EQ(plain.sync(0), 0u);
    EXPECT_EQ(plain.sync(1), 0x80000002u);
}

TEST_F(FileAccessorTest, IdentityOfContainersAndOtherFiles) {
    writeContainer(under(dir, "c.mbdf"), kUuid);
    writeFile(under(dir, "t.txt"), bytes("plain text, no container"));
    struct Case {
        const char* name;
        unsigned bufferSize;
        uint32 expected;
        unsigned length;
    };
    // The identity is the container's 16-byte UUID. A buffer of exactly 16 is enough, and 8 gives
    // 0x8000000E. A text file and a missing file share 0x80000008, so the caller cannot tell them
    // apart by the code.
    const Case cases[] = {
        {"c.mbdf", 32, 0u, 16},
        {"c.mbdf", 16, 0u, 16},
        {"c.mbdf", 8, 0x8000000Eu, 0},
        {"t.txt", 32, 0x80000008u, 0},
        {"missing", 32, 0x80000008u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bufferSize));
        std::array<unsigned char, 32> buf;
        // The fill separates the two kinds of failure: a buffer that is too small is left
        // untouched, while a file without an identity has the whole given size set to 0.
        buf.fill(0xEE);
        unsigned length = 99;
        EXPECT_EQ(plain.hash(0, c.name, buf.data(), c.bufferSize, &length), c.expected);
        EXPECT_EQ(length, c.length);
        if (c.expected == 0) {
            EXPECT_TRUE(std::equal(kUuid.begin(), kUuid.end(), buf.begin()));
        } else if (c.expected == 0x8000000Eu) {
            EXPECT_EQ(buf[0], 0xEE);  // untouched
        } else {
            EXPECT_TRUE(std::all_of(buf.begin(), buf.begin() + c.bufferSize, [](unsigned char b) { return b == 0; }));
        }
    }
    // Without a name: the open file's identity, its position restored.
    ASSERT_EQ(plain.open(0, "c.mbdf", 3), 0u);
    // Position 5 is neither the start nor where reading the UUID would be likely to end, so the
    // tell below shows a real restore.
    ASSERT_EQ(plain.seek(0, 5, FILESEEK_SET), 0u);
    std::array<unsigned char, 32> buf{};
    unsigned length = 0;
    EXPECT_EQ(plain.hash(0, nullptr, buf.data(), 32, &length), 0u);
    EXPECT_EQ(length, 16u);
    EXPECT_TRUE(std::equal(kUuid.begin(), kUuid.end(), buf.begin()));
    unsigned pos = 0;
    ASSERT_EQ(plain.tell(0, &pos), 0u);
    EXPECT_EQ(pos, 5u);
    // By name while the slot holds any file: busy.
    EXPECT_EQ(plain.hash(0, "c.mbdf", buf.data(), 32, &length), 0x80000004u);
    ASSERT_EQ(plain.close(0), 0u);
    // A null name refers to the open file, so the slot must hold one.
    EXPECT_EQ(plain.hash(0, nullptr, buf.data(), 32, &length), 0x80000004u);  // nothing open
    ASSERT_EQ(plain.open(0, "t.txt", 3), 0u);
    EXPECT_EQ(plain.hash(0, nullptr, buf.data(), 32, &length), 0x80000008u);
    ASSERT_EQ(plain.close(0), 0u);
}

TEST_F(FileAccessorTest, CacheKeepsMovesAndDropsIdentities) {
    writeContainer(under(dir, "c.mbdf"), kUuid);
    std::array<unsigned char, 32> buf{};
    unsigned length = 0;
    // This first lookup by name with a 32-byte buffer stores the identity in the cache.
    ASSERT_EQ(cached.hash(0, "c.mbdf", buf.data(), 32, &length), 0u);
    // Rewritten with another UUID: the cache still answers the first one.
    std::array<unsigned char, 16> other = kUuid;
    // Only the first byte differs, so buf[0] alone tells which of the two identities was returned.
    other[0] = 0x77;
    // The rewrite goes around the accessor, so nothing tells the cache that its entry is out of
    // date.
    writeContainer(under(dir, "c.mbdf"), other);
    ASSERT_EQ(cached.hash(0, "c.mbdf", buf.data(), 32, &length), 0u);
    EXPECT_EQ(buf[0], kUuid[0]);
    // A buffer under 32 bytes never hits the cache.
    ASSERT_EQ(cached.hash(0, "c.mbdf", buf.data(), 16, &length), 0u);
    EXPECT_EQ(buf[0], 0x77);
    // Renamed through the accessor: the entry moves; removed: it goes.
    ASSERT_EQ(cached.rename(0, "c.mbdf", "d.mbdf"), 0u);
    // 0x80000000 is the cache's answer for a name it does not hold. Asking the cache directly
    // shows the entry itself, whereas hash could fall back to the file.
    EXPECT_EQ(cache.getHash("c.mbdf", buf.data(), 32, &length), 0x80000000u);
    EXPECT_EQ(cache.getHash("d.mbdf", buf.data(), 32, &length), 0u);
    ASSERT_EQ(cached.remove(0, "d.mbdf"), 0u);
    EXPECT_EQ(cache.getHash("d.mbdf", buf.data(), 32, &length), 0x80000000u);
}

TEST(FileInfoCache, Operations) {
    FileInfoCache cache;
    // An identity may have up to 32 bytes. The tests store short ones, so the stored length has to
    // be returned along with the bytes.
    const unsigned char id[32] = {9, 8, 7};
    unsigned char buf[32] = {};
    unsigned length = 0;
    EXPECT_EQ(cache.updateHash(nullptr, id, 3), 0x80000000u);
    // 33 bytes exceed the largest identity and are refused, not cut.
    EXPECT_EQ(cache.updateHash("a", id, 33), 0x80000000u);
    ASSERT_EQ(cache.updateHash("a", id, 3), 0u);
    // The buffer must hold 32 bytes whatever the entry's length: 31 fail although 3 would do.
    EXPECT_EQ(cache.getHash("a", buf, 31, &length), 0x80000000u);
    ASSERT_EQ(cache.getHash("a", buf, 32, &length), 0u);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(buf[2], 7);
    // A rename without an entry drops the destination's entry.
    ASSERT_EQ(cache.updateHash("b", id, 2), 0u);
    // The destination now stands for a file whose identity is unknown, so its old entry would be
    // wrong. The call reports the missing source and still drops the entry.
    EXPECT_EQ(cache.rename("none", "b"), 0x80000000u);
    EXPECT_EQ(cache.getHash("b", buf, 32, &length), 0x80000000u);
    EXPECT_EQ(cache.rename("a", "b"), 0u);
    EXPECT_EQ(cache.getHash("b", buf, 32, &length), 0u);
    // A null identity of length 0 deletes the entry and counts as success.
    EXPECT_EQ(cache.updateHash("b", nullptr, 0), 0u);
    EXPECT_EQ(cache.getHash("b", buf, 32, &length), 0x80000000u);
    ASSERT_EQ(cache.updateHash("c", id, 1), 0u);
    EXPECT_EQ(cache.clear(), 0u);
    EXPECT_EQ(cache.getHash("c", buf, 32, &length), 0x80000000u);
}

TEST(FileAccessorCodes, FileSystemAndContainerMappings) {
    // Zero and the small positive codes stay successes: 0x00010001 becomes 1, and 2 becomes 0.
    // Many errors fold together, such as 0x80000006 and 0x80000013 into 0x80000004, and 0x8000FFFF
    // ends as the general 0x80000000. A caller that branches on the local codes depends on these
    // pairs.
    const std::pair<uint32, uint32> fsw[] = {
        {0, 0},           {1, 1},           {0x00010001u, 1}, {2, 0},
        {0x80000001u, 0x80000005u}, {0x80000002u, 0x80000006u}, {0x80000003u, 0x80000008u},
        {0x80000004u, 0x80000008u}, {0x80000005u, 0x80000009u}, {0x80000006u, 0x80000004u},
        {0x80000013u, 0x80000004u}, {0x80000007u, 0x80000000u}, {0x8000000Fu, 0x80000000u},
        {0x80000010u, 0x80000007u}, {0x80000011u, 0x8000000Au}, {0x80000012u, 0x8000000Bu},
        {0x80000014u, 0x8000000Cu}, {0x8000F000u, 0x80000002u}, {0x80001001u, 0x8000000Du},
        {0x80001000u, 0x80000000u}, {0x8000FFFFu, 0x80000000u},
    };
    for (const auto& [in, out] : fsw) EXPECT_EQ(cnvFswErr2LocalErr(in), out) << std::hex << in;
    // The container codes have their own table: 0x80000001 becomes 0x80000002 here but 0x80000005
    // above, so the two converters must not be swapped.
    const std::pair<uint32, uint32> mbdf[] = {
        {0, 0}, {0x80000001u, 0x80000002u}, {0x80000002u, 0x80000003u}, {0x80000003u, 0x80000008u},
        {0x80000004u, 0x80000009u}, {0x80000005u, 0x8000000Du}, {0x80000006u, 0x80000000u},
        {0x80000007u, 0x80000005u}, {0x80000008u, 0x80000004u}, {0x8000000Au, 0x80000000u},
    };
    for (const auto& [in, out] : mbdf) EXPECT_EQ(cnvMbdfErr2LocalErr(in), out) << std::hex << in;
}

TEST(FileAccessorPeerNames, ConfinedToTheRoot) {
    struct Case {
        const char* name;
        bool withFolders;
        bool flat;
    };
    // The first flag is the answer when folders are allowed, the second when they are not. A
    // backslash counts as a separator like a slash, so "a\\..\\b" is refused too. Dots matter only
    // when they make up a whole part of the path: ".." and "a/./b" fail, while "..a", "a.." and
    // ".hidden" pass. Empty parts, a leading or trailing separator, wildcards and colons are
    // refused in both modes.
    const Case cases[] = {
        {"", false, false},          {"/etc/passwd", false, false}, {"\\x", false, false},
        {"..", false, false},        {"../x", false, false},        {"a/../b", false, false},
        {"a/./b", false, false},     {"a//b", false, false},        {"a\\..\\b", false, false},
        {"a*b", false, false},       {"a?", false, false},          {"a:b", false, false},
        {"a/", false, false},        {".", false, false},           {"sub/a.bin", true, false},
        {"sub\\a.bin", true, false}, {"a.bin", true, true},         {"..a", true, true},
        {"a..", true, true},         {".hidden", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSafePeerFileName(c.name, true, 255), c.withFolders) << c.name;
        EXPECT_EQ(isSafePeerFileName(c.name, false, 255), c.flat) << c.name;
    }
    EXPECT_FALSE(isSafePeerFileName(nullptr, true, 255));
    // The literal is split because \x takes as many hex digits as follow, and b is one.
    EXPECT_FALSE(isSafePeerFileName("a\x01" "b", true, 255));
    const std::string longest(10, 'n');
    // The limit is inclusive: 10 characters pass with a limit of 10, and 11 do not.
    EXPECT_TRUE(isSafePeerFileName(longest.c_str(), true, 10));
    EXPECT_FALSE(isSafePeerFileName((longest + "n").c_str(), true, 10));
}

TEST(ExclusiveAccessor, ForwardsEveryOperationUnderItsSemaphore) {
    hlib_test::TestFolder dir{"/tmp/comctrl_files_XXXXXX"};
    ExclusiveAccessor a;
    // Without a semaphore lock and unlock succeed at once, so the calls below check that each
    // operation reaches the files with its arguments and results intact.
    ASSERT_EQ(a.initialize(1, dir.path().c_str(), 256, '/', 0), 0u);  // id 0: no semaphore
    EXPECT_EQ(a.lock(), 0u);
    EXPECT_EQ(a.unlock(), 0u);
    ASSERT_EQ(a.open(0, "x.bin", 0), 0u);
    EXPECT_EQ(a.isOpen(0), 1u);
    unsigned written = 0;
    ASSERT_EQ(a.write(0, "abc", 3, &written), 0u);
    unsigned pos = 0;
    // The position after the write shows that tell and write work on the same slot of the accessor
    // underneath.
    EXPECT_EQ(a.tell(0, &pos), 0u);
    EXPECT_EQ(pos, 3u);
    ASSERT_EQ(a.close(0), 0u);
    EXPECT_EQ(a.rename(0, "x.bin", "y.bin"), 0u);
    EXPECT_EQ(a.sync(0), 0u);
    EXPECT_EQ(readFile(under(dir, "y.bin")), bytes("abc"));
}
