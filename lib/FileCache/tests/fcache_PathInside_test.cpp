// Client paths kept inside a root folder.
#include "fcache_MBDFAbstractBlock.h"
#include "fcache_StateFileWriter.h"
#include "fcache_TestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

using fcache_test::Bytes;
using fcache_test::TempDir;

namespace {

// realpath allocates its result when the buffer is null, so it is freed here. A path that can't be
// resolved gives an empty string, and free accepts the null pointer.
std::string real(const std::string& p) {
    char* r = realpath(p.c_str(), nullptr);
    std::string out = r != nullptr ? r : "";
    std::free(r);
    return out;
}

// The sentinel folder lies beside the root, not in it, so a path that reaches it has left the
// root.
class PathInside : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = m_base.file("root");
        m_sentinel = m_base.file("sentinel");
        ASSERT_EQ(0, mkdir(m_root.c_str(), 0755));
        ASSERT_EQ(0, mkdir((m_root + "/sub").c_str(), 0755));
        ASSERT_EQ(0, mkdir((m_root + "/a").c_str(), 0755));
        ASSERT_EQ(0, mkdir(m_sentinel.c_str(), 0755));
        fcache_test::writeFile(m_sentinel + "/x", std::string("keep"));
        // Both links sit inside the root by name but lead to the sentinel, so comparing path text
        // alone would not catch them.
        ASSERT_EQ(0, symlink(m_sentinel.c_str(), (m_root + "/link").c_str()));
        ASSERT_EQ(0, symlink((m_sentinel + "/x").c_str(), (m_root + "/out.txt").c_str()));
    }
    TempDir m_base;
    std::string m_root;
    std::string m_sentinel;
};

TEST_F(PathInside, TableOfRequests) {
    // The temporary folder may itself be reached through a link, so the expected paths start from
    // the resolved root.
    const std::string realRoot = real(m_root);
    struct Case {
        std::string request;
        std::string expected;  // empty: refused
    } const cases[] = {
        {"a.txt", realRoot + "/a.txt"},
        {"sub/a.txt", realRoot + "/sub/a.txt"},
        {"./a.txt", realRoot + "/a.txt"},
        {"a//b", realRoot + "/a/b"},
        {m_root + "/sub/c.txt", realRoot + "/sub/c.txt"},
        {"missing/a.txt", ""},
        {"../x", ""},
        {"a/../b", ""},
        {"", ""},
        {m_root, ""},
        {m_root + "/", ""},
        {m_sentinel + "/x", ""},
        {"bad:name", ""},
        {"bad*name", ""},
        {std::string(256, 'n'), ""},
        {std::string(255, 'n'), realRoot + "/" + std::string(255, 'n')},
        {"link/x", ""},
        {"sub/" + std::string(4092, 'n'), ""},
    };
    for (const Case& c : cases) {
        // The marker shows that a refused request leaves the output string as it was.
        std::string out = "untouched";
        const uint32 rc = FILECACHE::resolvePathInside(m_root.c_str(), c.request.c_str(), out);
        if (c.expected.empty()) {
            EXPECT_EQ(0x80000000u, rc) << c.request;
            EXPECT_EQ("untouched", out) << c.request;
        } else {
            EXPECT_EQ(0u, rc) << c.request;
            EXPECT_EQ(c.expected, out) << c.request;
        }
    }
}

TEST_F(PathInside, RelativeRootIsTakenFromTheWorkingFolder) {
    char cwd[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(m_base.path().c_str()));
    std::string out;
    const uint32 rc = FILECACHE::resolvePathInside("root", "sub/a.txt", out);
    // The working folder belongs to the whole process, so it is restored before the results are
    // checked.
    ASSERT_EQ(0, chdir(cwd));
    EXPECT_EQ(0u, rc);
    EXPECT_EQ(real(m_root) + "/sub/a.txt", out);
}

TEST_F(PathInside, LinkAtTheTargetIsRefusedForReadAndReplacedByAWrite) {
    std::string out;
    EXPECT_EQ(0x80000000u, FILECACHE::resolvePathInside(m_root.c_str(), "out.txt", out));
    // The same name is refused without the last argument and accepted with it. The returned path
    // names the link itself, not its target.
    ASSERT_EQ(0u, FILECACHE::resolvePathInside(m_root.c_str(), "out.txt", out, true));
    FILECACHE::StateFileWriter w;
    ASSERT_EQ(0u, w.begin(out.c_str()));
    ASSERT_EQ(0u, FILECACHE::writeAllTo(w.accessor(), "new", 3));
    ASSERT_EQ(0u, w.commit());
    // lstat does not follow links, so a regular file here means that the commit replaced the link.
    // The unchanged sentinel text shows that nothing was written through it.
    struct stat st {};
    ASSERT_EQ(0, lstat(out.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(Bytes({'k', 'e', 'e', 'p'}), fcache_test::readFile(m_sentinel + "/x"));
}

}  // namespace
