// Fresh temporary folder per test, removed with everything in it afterwards.
#ifndef FSW_TESTDIR_H
#define FSW_TESTDIR_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>
#include <sys/mount.h>

// Tests derive from this class and build their paths with path(). SetUp and TearDown run around
// each test, so tests share no files.
class FswTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char tmpl[] = "/tmp/fsw_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
    }
    void TearDown() override {
        // The mount has to go first, as a mount point cannot be removed. MNT_DETACH works even
        // while a file on it is still open.
        if (!m_mounted.empty()) {
            umount2(m_mounted.c_str(), MNT_DETACH);
        }
        // With an error code, remove_all reports trouble without throwing out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    std::string path(std::string const& rel) const { return m_root + "/" + rel; }

    static void writeText(std::string const& p, std::string const& text) {
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f << text;
    }
    // A file that cannot be opened reads as an empty string, so use exists() to tell a missing
    // file from an empty one.
    static std::string readText(std::string const& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    static bool exists(std::string const& p) {
        std::error_code ec;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // existing.
        return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
    }
    // Names of the entries of a folder that look like leftover temporary files.
    static int tempFiles(std::string const& dir) {
        int n = 0;
        for (auto const& e : std::filesystem::directory_iterator(dir)) {
            if (e.path().filename().string().find(".tmp~") != std::string::npos) {
                ++n;
            }
        }
        return n;
    }
    // A small tmpfs at rel; false when this process may not mount.
    bool mountSmallTmpfs(std::string const& rel, char const* size) {
        std::string p = path(rel);
        std::filesystem::create_directory(p);
        std::string opts = std::string("size=") + size;
        if (mount("tmpfs", p.c_str(), "tmpfs", 0, opts.c_str()) != 0) {
            return false;
        }
        // Set only after a successful mount, so TearDown unmounts nothing otherwise. One mount is
        // remembered per test.
        m_mounted = p;
        return true;
    }

    std::string m_root;
    std::string m_mounted;
};

#endif  // FSW_TESTDIR_H
