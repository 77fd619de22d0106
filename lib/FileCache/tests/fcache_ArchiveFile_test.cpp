/*
 * Tests archives and firmware loading against real files in temporary folders. The usual path is
 * to build a tree, initialize an archive on it, add items, pack, load the result and unpack it
 * elsewhere, then compare snapshots of both trees. Other tests damage a container, kill an
 * extraction or make opens fail, and check the exact result code and what is left on disk. The
 * file-system hooks and the globals they read are shared by the whole process, so a test that
 * installs them must take them down again.
 */
#include "fcache_ArchiveFile.h"
#include "fcache_FirmwareHolder.h"
#include "fcache_MBDF.h"
#include "fcache_TestUtil.h"
#include "fsw.h"
#include "hlib_TestHooks.h"
#include "hlib_makeVersion.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace FILECACHE;
using namespace fcache_test;
namespace fs = std::filesystem;

namespace {

const char kProduct[] = "TestProduct";

// Every entry below root: relative path to its contents ("<dir>" for folders) and executable bit.
std::map<std::string, std::pair<Bytes, bool>> snapshot(const std::string& root) {
    std::map<std::string, std::pair<Bytes, bool>> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // Paths relative to the root let trees in different places compare equal, and the sorted
        // map hides the order in which the directory was walked.
        const std::string rel = fs::relative(it->path(), root).string();
        if (it->is_directory()) {
            out[rel] = {bytesOf("<dir>"), false};
        } else {
            // Only the owner's execute bit is kept; a difference in other permissions goes
            // unnoticed.
            const bool exec = (fs::status(it->path()).permissions() & fs::perms::owner_exec) != fs::perms::none;
            out[rel] = {readFile(it->path().string()), exec};
        }
    }
    return out;
}

// A linear congruential generator with a fixed seed: the same n gives the same bytes in every
// call, so a test can make its expected contents anew instead of keeping them. The bytes come from
// bits 16 to 23, because the low bits of such a generator repeat after short periods.
Bytes binaryBytes(size_t n) {
    Bytes b(n);
    uint32_t x = 12345;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<unsigned char>(x >> 16);
    }
    return b;
}

// Gathers the entries that are easy to lose: an empty folder, an empty file, names with blanks and
// with UTF-8 bytes, a file of more than 64 KiB and an executable script. It makes 3 folders and 5
// files, 8 entries in a snapshot.
void makeSampleTree(const std::string& root) {
    fs::create_directories(root + "/nested/deeper");
    fs::create_directories(root + "/empty folder");
    writeFile(root + "/empty.txt", std::string());
    writeFile(root + "/binary.bin", binaryBytes(70000));
    writeFile(root + "/nested/with blank.txt", std::string("some text with blanks\n"));
    writeFile(root + "/nested/deeper/\xC3\xA9t\xC3\xA9 \xE2\x99\xAA.txt", std::string("utf-8 name"));
    writeFile(root + "/run.sh", std::string("#!/bin/sh\necho hi\n"));
    fs::permissions(root + "/run.sh", fs::perms::owner_exec, fs::perm_options::add);
}

// Keeps the archive's own order. The brackets tell a folder from a file of the same name.
std::vector<std::string> itemNames(const AbstractArchiveFile& a) {
    std::vector<std::string> out;
    for (auto it = a.begin(); it != a.end(); ++it) {
        out.push_back(it->isDir ? "[" + it->name + "]" : it->name);
    }
    return out;
}

// One progress report. The message is copied into a string, so it can be checked after the
// callback has returned.
struct Progress {
    unsigned pos;
    unsigned total;
    std::string message;
    bool final;
};

// Stores reports and errors in order of arrival, for checks once the run is over.
class Observer : public IMBDFObserver {
public:
    void onMBDFProgressChanged(ProgressType, unsigned pos, unsigned total, const char*, const char* message,
                               bool final) override {
        calls.push_back({pos, total, message, final});
    }
    void onMBDFErrorOccurred(ProgressType, const char*, unsigned error) override { errors.push_back(error); }
    std::vector<Progress> calls;
    std::vector<unsigned> errors;
};

// Fails every open for reading of a path that contains the marker.
const char* g_failMarker = nullptr;
// The marker is matched anywhere in the path, so it must not occur in the names of the folders
// above the chosen file. Opens for writing pass, which lets a pack start its output and fail only
// on its input.
uint32 failingPreOpen(int* post, char const* path, uint32 writing) {
    *post = 0;
    return writing == 0 && g_failMarker != nullptr && std::strstr(path, g_failMarker) != nullptr ? FSW_E_IO : 0;
}

// Makes reads of matching paths fail for the length of a scope. It keeps the marker's pointer, so
// the text must outlive the object. Two of these must not overlap: they share one global marker
// and one callback table, and the destructor installs an empty table instead of the one that was
// there before.
class ScopedOpenFailure {
public:
    explicit ScopedOpenFailure(const char* marker) {
        g_failMarker = marker;
        FSW_CALLBACK t = {};
        t.preOpen = failingPreOpen;
        EXPECT_EQ(0u, fsw_setCallback(&t));
    }
    ~ScopedOpenFailure() {
        FSW_CALLBACK t = {};
        (void)fsw_setCallback(&t);
        g_failMarker = nullptr;
    }
};

// Counts the folders the file-system layer is asked to make, by path.
std::map<std::string, int>* g_madeDirs = nullptr;
// Counts by the path's text, so one folder spelled in two ways gets two entries. Returning 0 lets
// the folder be made as usual.
uint32 countingPreMakeDir(int* post, char const* path) {
    *post = 0;
    if (g_madeDirs != nullptr) {
        ++(*g_madeDirs)[path];
    }
    return 0;
}

// Folders d0, d1 and d1/inner with files of several sizes, their contents told by round.
void makeWideTree(const std::string& root, const std::string& round) {
    for (const char* folder : {"d0", "d1", "d1/inner"}) {
        fs::create_directories(root + "/" + folder);
        for (int i = 0; i < 12; ++i) {
            // Sizes run from 500 bytes for f0 to 8200 for f11. They do not depend on round, so the
            // old and the new tree have files of equal names and lengths.
            Bytes b = binaryBytes(500 + 700 * static_cast<size_t>(i));
            const std::string head = round + " " + folder + std::to_string(i);
            // Overwrites the start of the file, for instance with "new d1/inner11". The head must
            // fit the smallest file; 14 characters in 500 bytes do.
            std::copy(head.begin(), head.end(), b.begin());
            writeFile(root + "/" + folder + "/f" + std::to_string(i) + ".bin", b);
        }
    }
}

}  // namespace

// Packs, loads and unpacks the sample tree once for each pair of level and mask, so that plain,
// compressed, masked and both together are all covered. The item order must survive the trip along
// with contents and execute bits.
TEST(ArchiveFile, RoundTripKeepsTheTreeByteForByte) {
    TempDir tmp;
    const std::string src = tmp.file("src");
    makeSampleTree(src);
    const auto before = snapshot(src);
    for (unsigned level : {0u, 6u}) {
        for (unsigned char mask : {0x00, 0x5A}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " mask " << int(mask));
            ArchiveFile packer;
            ASSERT_EQ(0u, packer.initialize(src.c_str()));
            ASSERT_EQ(0u, packer.addAllChildren());
            // Depth-first: every folder comes right before its contents.
            const std::vector<std::string> items = itemNames(packer);
            // Each file and folder below src becomes one item, folders included; the base itself
            // is not an item.
            EXPECT_EQ(before.size(), items.size());
            for (size_t i = 0; i < items.size(); ++i) {
                const std::string& n = items[i];
                const size_t slash = n.find_last_of('/');
                if (slash != std::string::npos) {
                    // Builds the bracketed name of the parent. For "[nested/deeper]" the slash is
                    // at 7 and the text starts at 1, so 6 characters give "[nested]". For
                    // "nested/with blank.txt" the slash is at 6 and the text starts at 0, with the
                    // same outcome.
                    const std::string parent = "[" + n.substr(n[0] == '[' ? 1 : 0, slash - (n[0] == '[' ? 1 : 0)) + "]";
                    const auto at = std::find(items.begin(), items.end(), parent);
                    ASSERT_NE(items.end(), at) << n;
                    EXPECT_LT(at - items.begin(), static_cast<long>(i)) << n;
                }
            }
            Observer obs;
            ASSERT_EQ(0u, packer.pack(tmp.path().c_str(), "a.arc", kProduct, 0x1234, level, mask, nullptr, &obs));
            ASSERT_FALSE(obs.calls.empty());
            // Compared letter by letter, so the text here has to match what the library sends.
            EXPECT_EQ("Finshed.", obs.calls.back().message);

            ArchiveFile reader;
            ASSERT_EQ(0u, reader.initialize(src.c_str()));
            ASSERT_EQ(0u, reader.load(tmp.path().c_str(), "a.arc", kProduct, 0x1234));
            EXPECT_EQ(items, itemNames(reader));
            EXPECT_EQ(0x1234u, reader.productVersion());
            EXPECT_EQ("Archive", reader.fileType());
            // The mask is appended as a decimal number: level 6 with mask 0x5A gives "dest690".
            // The four names differ, so no run can pass on files left by another.
            const std::string dest = tmp.file("dest" + std::to_string(level) + std::to_string(mask));
            fs::create_directory(dest);
            ASSERT_EQ(0u, reader.unpack(dest.c_str(), nullptr, nullptr));
            EXPECT_EQ(before, snapshot(dest));
        }
    }
}

// An extraction makes each folder once, however many files it holds.
TEST(ArchiveFile, UnpackMakesEachFolderOnce) {
    TempDir tmp;
    const std::string src = tmp.file("src");
    makeWideTree(src, "new");
    ArchiveFile packer;
    ASSERT_EQ(0u, packer.initialize(src.c_str()));
    ASSERT_EQ(0u, packer.addAllChildren());
    ASSERT_EQ(0u, packer.pack(tmp.path().c_str(), "a.arc", kProduct, 1, 6, 0x5A, nullptr, nullptr));
    const std::string dest = tmp.file("dest");
    fs::create_directory(dest);
    // Filled through g_madeDirs by the hook, which is installed after the pack so that only
    // loading and unpacking are counted.
    std::map<std::string, int> made;
    {
        g_madeDirs = &made;
        FSW_CALLBACK t = {};
        t.preMakeDir = countingPreMakeDir;
        ASSERT_EQ(0u, fsw_setCallback(&t));
        ArchiveFile reader;
        ASSERT_EQ(0u, reader.initialize(src.c_str()));
        ASSERT_EQ(0u, reader.load(tmp.path().c_str(), "a.arc", kProduct, 1));
        // EXPECT instead of ASSERT, so that a failed unpack still reaches the lines that take the
        // hook down.
        EXPECT_EQ(0u, reader.unpack(dest.c_str(), nullptr, nullptr));
        FSW_CALLBACK none = {};
        (void)fsw_setCallback(&none);
        // The global points at a local map and must not outlive it.
        g_madeDirs = nullptr;
    }
    EXPECT_EQ(snapshot(src), snapshot(dest));
    // Without this, a hook that was never called would let the loop below pass with nothing to
    // check.
    EXPECT_FALSE(made.empty());
    for (const auto& [path, count] : made) {
        EXPECT_EQ(1, count) << path;
    }
}

// A crash at any moment of an extraction over an older tree leaves every file either the old one or
// the whole new one.
TEST(ArchiveFile, KilledUnpackLeavesEachFileOldOrWhole) {
    TempDir tmp;
    const std::string src = tmp.file("src");
    const std::string old = tmp.file("old");
    makeWideTree(src, "new");
    makeWideTree(old, "old");
    const auto newTree = snapshot(src);
    const auto oldTree = snapshot(old);
    for (unsigned level : {0u, 6u}) {
        ArchiveFile packer;
        ASSERT_EQ(0u, packer.initialize(src.c_str()));
        ASSERT_EQ(0u, packer.addAllChildren());
        ASSERT_EQ(0u, packer.pack(tmp.path().c_str(), "a.arc", kProduct, 1, level, 0x5A, nullptr, nullptr));
        const std::string dest = tmp.file("dest");
        // One undisturbed run tells how long to wait before the kills, spread over the whole run.
        fs::remove_all(dest);
        // The extraction has to replace existing files, so dest starts as a full copy of the old
        // tree, here and in every round.
        fs::copy(old, dest, fs::copy_options::recursive);
        const auto start = std::chrono::steady_clock::now();
        {
            ArchiveFile reader;
            ASSERT_EQ(0u, reader.initialize(src.c_str()));
            ASSERT_EQ(0u, reader.load(tmp.path().c_str(), "a.arc", kProduct, 1));
            ASSERT_EQ(0u, reader.unpack(dest.c_str(), nullptr, nullptr));
        }
        const auto run = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        // At least 1000 microseconds, so that a very quick run still leaves ten distinct slots to
        // spread the kills over.
        const long span = std::max<long>(static_cast<long>(run.count()), 1000);
        constexpr int kRounds = 10;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << "level " << level << " round " << round);
            fs::remove_all(dest);
            fs::copy(old, dest, fs::copy_options::recursive);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The extraction runs in a child process, because SIGKILL has to stop it at an
                // arbitrary point without ending the test itself.
                ArchiveFile reader;
                const bool ok = reader.initialize(src.c_str()) == 0 &&
                                reader.load(tmp.path().c_str(), "a.arc", kProduct, 1) == 0 &&
                                reader.unpack(dest.c_str(), nullptr, nullptr) == 0;
                // _exit skips destructors and exit handlers, which belong to the parent's copy of
                // the test.
                _exit(ok ? 0 : 1);
            }
            // Each round waits within its own tenth of the span. With a span of 1000, round 3
            // sleeps 300 microseconds plus a random 0 to 100.
            usleep(static_cast<useconds_t>(span * round / kRounds + random() % (span / kRounds + 1)));
            // This succeeds even when the child has already finished, as it stays a zombie until
            // waitpid collects it. The exit status is not checked, since a completed extraction is
            // as acceptable as an interrupted one.
            ASSERT_EQ(0, kill(child, SIGKILL));
            int status = 0;
            ASSERT_EQ(child, waitpid(child, &status, 0));
            for (const auto& [rel, entry] : snapshot(dest)) {
                // A kill can leave partly written files under such names; the promise covers only
                // the final names.
                if (rel.find(".tmp~") != std::string::npos) {
                    continue;
                }
                const auto wasNew = newTree.find(rel);
                const auto wasOld = oldTree.find(rel);
                // Old and new trees hold the same names, so an unknown name here would be a stray
                // file.
                ASSERT_TRUE(wasNew != newTree.end()) << rel;
                // Only contents are compared. A mixture of both versions or a shortened file
                // matches neither side.
                EXPECT_TRUE(entry.first == wasNew->second.first ||
                            (wasOld != oldTree.end() && entry.first == wasOld->second.first))
                    << rel << " is neither the old nor the whole new file";
            }
        }
    }
}

TEST(ArchiveFile, FileBlockHoldsPlainDeflate) {
    TempDir tmp;
    // Such bytes hardly shrink, yet at level 6 the block must still be marked as compressed.
    const Bytes contents = binaryBytes(5000);
    writeFile(tmp.file("f.bin"), contents);
    ArchiveFile a;
    ASSERT_EQ(0u, a.initialize(tmp.path().c_str()));
    ASSERT_EQ(0u, a.addItem("f.bin", nullptr));
    // Mask 0 leaves the block's data as zlib wrote it, so it can go straight to uncompress below.
    ASSERT_EQ(0u, a.pack(tmp.path().c_str(), "z.arc", kProduct, 1, 6, 0, nullptr, nullptr));
    MBDF c;
    ASSERT_EQ(0u, c.readFile(tmp.file("z.arc").c_str(), true, nullptr, nullptr, true, 0));
    ASSERT_EQ(1u, c.blockNum());
    const MBDFFileBlock* b = c.blockPtr<MBDFFileBlock>(c.begin());
    ASSERT_NE(nullptr, b);
    EXPECT_TRUE(b->isCompressed());
    EXPECT_EQ("f.bin", b->fileName());
    Bytes out(contents.size());
    // Goes in as the room available in out and comes back as the number of bytes written.
    uLongf outLen = static_cast<uLongf>(out.size());
    ASSERT_EQ(Z_OK, uncompress(out.data(), &outLen, b->data(), b->dataSize()));
    EXPECT_EQ(contents.size(), outLen);
    EXPECT_EQ(contents, out);
}

TEST(ArchiveFile, ItemsFindAndEmptyArchives) {
    TempDir tmp;
    fs::create_directory(tmp.file("a"));
    writeFile(tmp.file("a/b.txt"), std::string("b"));
    ArchiveFile a;
    ASSERT_EQ(0u, a.initialize(tmp.path().c_str()));
    // A base folder alone does not make an archive valid.
    EXPECT_FALSE(a.isValid());
    EXPECT_EQ(0x80000001u, a.addItem(nullptr, nullptr));
    EXPECT_EQ(0x80000001u, a.addItem("", nullptr));
    // Accepted without an error, but nothing is added, as the count below shows.
    EXPECT_EQ(0u, a.addItem("..", nullptr));
    EXPECT_EQ(0u, a.fileNum());
    EXPECT_EQ(0x80000004u, a.addItem("missing", nullptr));
    ASSERT_EQ(0u, a.addItem("a", nullptr));
    ASSERT_EQ(0u, a.addItem("a/b.txt", nullptr));
    EXPECT_EQ(std::vector<std::string>({"[a]", "a/b.txt"}), itemNames(a));
    EXPECT_NE(a.end(), a.find("a/b.txt"));
    // Names are compared as stored; a leading "./" is not removed for the search.
    EXPECT_EQ(a.end(), a.find("./a/b.txt"));
    EXPECT_EQ(0x80000007u, a.removeItem("nope"));
    EXPECT_EQ(0x80000001u, a.removeItem(nullptr));
    // Takes out only the folder's own item. The file inside it was added separately and remains,
    // hence one item left.
    EXPECT_EQ(0u, a.removeItem("a"));
    EXPECT_EQ(1u, a.fileNum());

    // An empty base gives no items and a container of only the top and end blocks.
    fs::create_directory(tmp.file("empty"));
    const std::string empty = tmp.file("empty");
    // The same object is used again, so the count of 0 below also shows that the remaining
    // "a/b.txt" item is gone.
    ASSERT_EQ(0u, a.initialize(empty.c_str()));
    ASSERT_EQ(0u, a.addAllChildren());
    EXPECT_EQ(0u, a.fileNum());
    ASSERT_EQ(0u, a.pack(tmp.path().c_str(), "e.arc", kProduct, 1, 6, 0, nullptr, nullptr));
    MBDF c;
    ASSERT_EQ(0u, c.readFile(tmp.file("e.arc").c_str(), false, nullptr, nullptr, true, 0));
    EXPECT_EQ(0u, c.blockNum());
    ArchiveFile r;
    ASSERT_EQ(0u, r.initialize(empty.c_str()));
    ASSERT_EQ(0u, r.load(tmp.path().c_str(), "e.arc", nullptr, 0));
    Observer obs;
    // "out" was never created; with no items, unpacking still succeeds and sends just the final
    // report.
    EXPECT_EQ(0u, r.unpack(tmp.file("out").c_str(), nullptr, &obs));
    ASSERT_EQ(1u, obs.calls.size());
    EXPECT_EQ("Finshed.", obs.calls[0].message);
}

TEST(ArchiveFile, LoadChecksTypeProductAndVersion) {
    TempDir tmp;
    writeFile(tmp.file("f"), std::string("x"));
    ArchiveFile a;
    ASSERT_EQ(0u, a.initialize(tmp.path().c_str()));
    ASSERT_EQ(0u, a.addAllChildren());
    ASSERT_EQ(0u, a.pack(tmp.path().c_str(), "v.arc", kProduct, 0x200, 0, 0, nullptr, nullptr));
    // The archive is packed with version 0x200. A minimum of 0x201 refuses it and 0x200 itself is
    // enough, so the limit is inclusive. A wrong product fails even with minimum 0. A null product
    // turns off the version check as well, which is why 0xFFFFFFFF passes. A refused load leaves
    // no items behind.
    const struct {
        const char* product;
        unsigned minVersion;
        uint32 rc;
        unsigned items;
    } cases[] = {
        {kProduct, 0x201, 0x80000003u, 0}, {"Other", 0, 0x80000003u, 0}, {kProduct, 0x200, 0u, 1},
        {nullptr, 0xFFFFFFFF, 0u, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minVersion);
        ArchiveFile r;
        ASSERT_EQ(0u, r.initialize(tmp.path().c_str()));
        EXPECT_EQ(c.rc, r.load(tmp.path().c_str(), "v.arc", c.product, c.minVersion));
        EXPECT_EQ(c.items, r.fileNum());
    }
    ArchiveFile r;
    // This reader was never initialized or loaded: a null file name and an unpack with nothing
    // loaded give different codes.
    EXPECT_EQ(0x80000001u, r.load(tmp.path().c_str(), nullptr, nullptr, 0));
    EXPECT_EQ(0x80000002u, r.unpack(tmp.path().c_str(), nullptr, nullptr));
    // A container of another file type.
    MBDF other;
    const unsigned char uuid[16] = {};
    ASSERT_EQ(0u, other.initialize("Preset", kProduct, 1, uuid, 16));
    ASSERT_EQ(0u, other.writeFile(tmp.file("p.bin").c_str(), nullptr, nullptr, false));
    // The product is null here, so the refusal comes from the file type alone.
    EXPECT_EQ(0x80000003u, r.load(tmp.path().c_str(), "p.bin", nullptr, 0));
    EXPECT_TRUE(AbstractArchiveFile::checkValidity(tmp.path().c_str(), "v.arc"));
    EXPECT_FALSE(AbstractArchiveFile::checkValidity(tmp.path().c_str(), "f"));
}

TEST(ArchiveFile, UnpackStoppedBeforeTheFirstBlock) {
    TempDir tmp;
    makeSampleTree(tmp.file("src"));
    const std::string src = tmp.file("src");
    ArchiveFile a;
    ASSERT_EQ(0u, a.initialize(src.c_str()));
    ASSERT_EQ(0u, a.addAllChildren());
    ASSERT_EQ(0u, a.pack(tmp.path().c_str(), "s.arc", kProduct, 1, 6, 0, nullptr, nullptr));
    // The object that packed the archive can load it again without another initialize.
    ASSERT_EQ(0u, a.load(tmp.path().c_str(), "s.arc", nullptr, 0));
    fs::create_directory(tmp.file("dest"));
    // Set before the call, so the run must stop ahead of its first block.
    bool volatile stop = true;
    Observer obs;
    // Stopping on request is not an error: the result is 0, and only the "Aborted." report tells
    // it from a finished run.
    EXPECT_EQ(0u, a.unpack(tmp.file("dest").c_str(), &stop, &obs));
    ASSERT_EQ(1u, obs.calls.size());
    EXPECT_EQ("Aborted.", obs.calls[0].message);
    EXPECT_EQ(0u, obs.calls[0].pos);
    EXPECT_TRUE(obs.calls[0].final);
    EXPECT_TRUE(fs::is_empty(tmp.file("dest")));
}

TEST(ArchiveFile, ExtractAndStreamOneItem) {
    TempDir tmp;
    const std::string src = tmp.file("src");
    fs::create_directories(src + "/sub");
    // 250 bytes read through a buffer of 100 give two full reads, one of 50 and one of 0, as the
    // loop below expects.
    const Bytes data = binaryBytes(250);
    writeFile(src + "/sub/data.bin", data);
    writeFile(src + "/other", std::string("o"));
    for (unsigned level : {0u, 6u}) {
        SCOPED_TRACE(level);
        ArchiveFile a;
        ASSERT_EQ(0u, a.initialize(src.c_str()));
        ASSERT_EQ(0u, a.addAllChildren());
        ASSERT_EQ(0u, a.pack(tmp.path().c_str(), "x.arc", kProduct, 1, level, 0x33, nullptr, nullptr));
        ASSERT_EQ(0u, a.load(tmp.path().c_str(), "x.arc", kProduct, 1));

        const std::string dest = tmp.file("dest" + std::to_string(level));
        fs::create_directory(dest);
        EXPECT_EQ(0x80000007u, a.extract(dest.c_str(), "missing", nullptr, 512));
        EXPECT_EQ(0x80000001u, a.extract(dest.c_str(), nullptr, nullptr, 512));
        // The item's parent folder is made on the way, while its neighbour "other" stays in the
        // archive.
        ASSERT_EQ(0u, a.extract(dest.c_str(), "sub/data.bin", nullptr, 512));
        EXPECT_EQ(data, readFile(dest + "/sub/data.bin"));
        EXPECT_FALSE(fs::exists(dest + "/other"));

        ArchiveReadHandle* h = nullptr;
        EXPECT_EQ(0x80000007u, a.fopen(&h, "nope"));
        EXPECT_EQ(0x80000001u, a.fopen(nullptr, "sub/data.bin"));
        ASSERT_EQ(0u, a.fopen(&h, "sub/data.bin"));
        ASSERT_NE(nullptr, h);
        // The handle variable must be null on entry. This call is refused and h goes on working
        // for the reads below.
        EXPECT_EQ(0x80000001u, a.fopen(&h, "sub/data.bin"));
        // Another archive refuses the handle.
        ArchiveFile b;
        ASSERT_EQ(0u, b.initialize(src.c_str()));
        // b has loaded the same container, so its refusals depend on which archive opened the
        // handle and not on the contents. Its failed fclose must leave the handle usable, as a
        // still reads through it.
        ASSERT_EQ(0u, b.load(tmp.path().c_str(), "x.arc", nullptr, 0));
        unsigned char buf[100];
        unsigned got = 0;
        EXPECT_EQ(0x80000001u, b.fread(buf, &got, 100, h));
        EXPECT_EQ(0x80000001u, b.fclose(h));
        Bytes streamed;
        for (unsigned expected : {100u, 100u, 50u, 0u}) {
            // A value no read can return, so a call that leaves got untouched fails the
            // comparison; the min below then keeps the copy inside buf.
            got = 12345;
            // Only the top bit means failure; other nonzero results are allowed, for example at
            // the end of the data.
            EXPECT_FALSE((a.fread(buf, &got, 100, h) & 0x80000000u) != 0);
            EXPECT_EQ(expected, got);
            streamed.insert(streamed.end(), buf, buf + std::min(got, 100u));
        }
        EXPECT_EQ(data, streamed);
        EXPECT_EQ(0u, a.fclose(h));
        EXPECT_EQ(0x80000001u, a.fread(buf, &got, 100, nullptr));
    }
}

TEST(ArchiveFile, CraftedNamesNeverLeaveTheDestination) {
    TempDir tmp;
    const std::string src = tmp.file("src");
    fs::create_directories(src);
    writeFile(src + "/zzzz", std::string("four"));
    writeFile(src + "/abcdefghi", std::string("nine"));
    // Names are overwritten in place, so the two texts must be equally long, 4 and 4 or 9 and 9
    // characters, to keep the container's layout. The empty name is made by zeroing the length
    // field instead.
    const struct {
        const char* original;
        const char* crafted;
    } cases[] = {{"zzzz", "../x"}, {"abcdefghi", "a/../../x"}, {"zzzz", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.crafted);
        ArchiveFile a;
        ASSERT_EQ(0u, a.initialize(src.c_str()));
        ASSERT_EQ(0u, a.addItem(c.original, nullptr));
        // Level 0 and mask 0 keep the container's bytes plain, so the name can be found by a
        // search. The file contents, "four" and "nine", cannot be mistaken for it.
        ASSERT_EQ(0u, a.pack(tmp.path().c_str(), "c.arc", kProduct, 1, 0, 0, nullptr, nullptr));
        Bytes file = readFile(tmp.file("c.arc"));
        auto at = std::search(file.begin(), file.end(), c.original, c.original + std::strlen(c.original));
        ASSERT_NE(file.end(), at);
        if (c.crafted[0] == '\0') {
            // The name's length field, in front of the fixed option fields.
            at[-8] = 0;
            at[-7] = 0;
        } else {
            std::memcpy(&*at, c.crafted, std::strlen(c.crafted));
        }
        writeFile(tmp.file("c.arc"), file);

        ArchiveFile r;
        ASSERT_EQ(0u, r.initialize(src.c_str()));
        const uint32 loaded = r.load(tmp.path().c_str(), "c.arc", nullptr, 0);
        // Two levels below the temporary folder: from "d/e", both "../x" and "a/../../x" lead to
        // "d/x", which is checked below together with "x".
        const std::string dest = tmp.file("d/e");
        fs::create_directories(dest);
        // Loading accepts the changed name; the refusal comes when something is to be written.
        ASSERT_EQ(0u, loaded);
        Observer obs;
        EXPECT_EQ(0x80000003u, r.unpack(dest.c_str(), nullptr, &obs));
        EXPECT_EQ(std::vector<unsigned>({0x80000003u}), obs.errors);
        // Extracting a single item must apply the same rule as unpacking the whole archive.
        EXPECT_EQ(0x80000003u, r.extract(dest.c_str(), c.crafted, nullptr, 1024));
        EXPECT_FALSE(fs::exists(tmp.file("d/x")));
        EXPECT_FALSE(fs::exists(tmp.file("x")));
        EXPECT_TRUE(fs::is_empty(dest));
    }
}

TEST(ArchiveFile, FailedPackKeepsTheOldArchive) {
    TempDir tmp;
    const std::string src = tmp.file("src");
    fs::create_directories(src);
    writeFile(src + "/good", std::string("good"));
    ArchiveFile a;
    ASSERT_EQ(0u, a.initialize(src.c_str()));
    ASSERT_EQ(0u, a.addAllChildren());
    ASSERT_EQ(0u, a.pack(tmp.path().c_str(), "k.arc", kProduct, 1, 6, 0, nullptr, nullptr));
    const Bytes old = readFile(tmp.file("k.arc"));

    writeFile(src + "/victim", std::string("cannot be read"));
    // Starts the item list anew, so it now holds both "good" and "victim".
    ASSERT_EQ(0u, a.initialize(src.c_str()));
    ASSERT_EQ(0u, a.addAllChildren());
    hlib_test::resetHooks();
    {
        ScopedOpenFailure failure("victim");
        // The version changes from 1 to 2, so a container written despite the failure would differ
        // from the old bytes. The inner scope removes the hook before the files are examined.
        EXPECT_TRUE((a.pack(tmp.path().c_str(), "k.arc", kProduct, 2, 6, 0, nullptr, nullptr) & 0x80000000u) != 0);
    }
    EXPECT_EQ(old, readFile(tmp.file("k.arc")));
    std::vector<std::string> left = listDir(tmp.path());
    std::sort(left.begin(), left.end());
    // Apart from the source folder only the archive is there, so the failed pack left no temporary
    // file.
    EXPECT_EQ(std::vector<std::string>({"k.arc", "src"}), left);
    bool logged = false;
    for (const auto& l : hlib_test::logLines()) {
        // The whole line must match, line break included, but other lines may stand around it.
        logged = logged || l.message == "[E] AbstractArchiveFile::save - cannot write archive file [k.arc]!\n";
    }
    EXPECT_TRUE(logged);
    EXPECT_FALSE(hlib_test::debugBreaks().empty());
}

TEST(ArchiveFile, FileOfFourGibibytesIsRefusedUnread) {
    TempDir tmp;
    const std::string src = tmp.file("src");
    fs::create_directories(src);
    writeFile(src + "/small", std::string("s"));
    writeFile(src + "/huge", std::string());
    // truncate makes a sparse file of 2^32 + 1 bytes without writing them. Cut to 32 bits that
    // size would be 1, so a check on a narrowed value would take the file for a tiny one.
    ASSERT_EQ(0, ::truncate((src + "/huge").c_str(), (1ll << 32) + 1));
    ArchiveFile a;
    ASSERT_EQ(0u, a.initialize(src.c_str()));
    ASSERT_EQ(0u, a.addAllChildren());
    // Adding does not look at the size limit; the refusal comes in pack.
    EXPECT_EQ(2u, a.fileNum());
    // The huge item is left out and reported; the rest is still written.
    EXPECT_TRUE((a.pack(tmp.path().c_str(), "h.arc", kProduct, 1, 6, 0, nullptr, nullptr) & 0x80000000u) != 0);
    ArchiveFile r;
    ASSERT_EQ(0u, r.initialize(src.c_str()));
    ASSERT_EQ(0u, r.load(tmp.path().c_str(), "h.arc", nullptr, 0));
    EXPECT_EQ(std::vector<std::string>({"small"}), itemNames(r));
}

// Links to directories used to be followed: "self" -> "." never ended.
TEST(ArchiveFile, LinksToDirectoriesAreLeftOut) {
    TempDir tmp;
    const std::string src = tmp.file("src");
    makeLinkFixture(src + "/links");
    writeFile(tmp.file("outside"), std::string("outside contents"));
    fs::create_symlink(tmp.file("outside"), src + "/filelink");
    // This link leads to the folder that holds src itself, so following it would come round to the
    // same tree again.
    fs::create_directory_symlink(tmp.path(), src + "/outlink");
    ArchiveFile a;
    ASSERT_EQ(0u, a.initialize(src.c_str()));
    ASSERT_EQ(0u, a.addAllChildren());
    std::vector<std::string> items = itemNames(a);
    // Directory listings have no fixed order, so the names are sorted before the comparison.
    std::sort(items.begin(), items.end());
    EXPECT_EQ(std::vector<std::string>({"[links]", "filelink", "links/a"}), items);
    ASSERT_EQ(0u, a.pack(tmp.path().c_str(), "l.arc", kProduct, 1, 6, 0, nullptr, nullptr));
    ASSERT_EQ(0u, a.load(tmp.path().c_str(), "l.arc", nullptr, 0));
    fs::create_directory(tmp.file("dest"));
    ASSERT_EQ(0u, a.unpack(tmp.file("dest").c_str(), nullptr, nullptr));
    EXPECT_EQ(bytesOf("outside contents"), readFile(tmp.file("dest/filelink")));
    // A link to a file is archived as its target's contents and comes back as an ordinary file.
    EXPECT_FALSE(fs::is_symlink(tmp.file("dest/filelink")));
}

TEST(FirmwareArchiveFile, RoundTripKeepsTargetAndVersion) {
    TempDir tmp;
    const std::string src = tmp.file("src");
    fs::create_directories(src + "/dir");
    writeFile(src + "/main.bin", binaryBytes(3000));
    writeFile(src + "/dsp.bin", binaryBytes(100));
    FirmwareArchiveFile a;
    ASSERT_EQ(0u, a.initialize(src.c_str()));
    const MBDFFirmwareBlock::Options mainOpts{"MAIN", "V1.00"};
    const MBDFFirmwareBlock::Options dspOpts{"DSP", "R2.10b"};
    // Options travel as an untyped pointer, so what is passed must be the options type of this
    // kind of archive. They are cast back the same way after loading.
    ASSERT_EQ(0u, a.addItem("main.bin", &mainOpts));
    ASSERT_EQ(0u, a.addItem("dsp.bin", &dspOpts));
    ASSERT_EQ(0u, a.addItem("dir", nullptr));
    ASSERT_EQ(0u, a.pack(tmp.path().c_str(), "fw.arc", kProduct, 1, 6, 0x21, nullptr, nullptr));

    FirmwareArchiveFile r;
    ASSERT_EQ(0u, r.initialize(src.c_str()));
    ASSERT_EQ(0u, r.load(tmp.path().c_str(), "fw.arc", kProduct, 1));
    // The folder went in as a plain file block, which a firmware archive does not read back.
    ASSERT_EQ(2u, r.fileNum());
    auto main = r.find("main.bin");
    ASSERT_NE(r.end(), main);
    const auto* mo = static_cast<const MBDFFirmwareBlock::Options*>(main->options);
    ASSERT_NE(nullptr, mo);
    EXPECT_EQ("MAIN", mo->target);
    EXPECT_EQ("V1.00", mo->version);
    const auto* dso = static_cast<const MBDFFirmwareBlock::Options*>(r.find("dsp.bin")->options);
    ASSERT_NE(nullptr, dso);
    EXPECT_EQ("DSP", dso->target);
    EXPECT_EQ("R2.10b", dso->version);
    fs::create_directory(tmp.file("dest"));
    ASSERT_EQ(0u, r.unpack(tmp.file("dest").c_str(), nullptr, nullptr));
    // Compares with bytes generated anew, which works because the generator's seed is fixed.
    EXPECT_EQ(binaryBytes(3000), readFile(tmp.file("dest/main.bin")));
    EXPECT_EQ(binaryBytes(100), readFile(tmp.file("dest/dsp.bin")));
}

TEST(FirmwareHolder, PicksTheGreatestVersionedName) {
    TempDir tmp;
    // Two names qualify, "FWR123.bin" and "FWV130b.bin". The others fail by the letter X, by
    // having only two digits, by the extension or by the prefix. Each file holds its own name, so
    // the loaded contents show which one was taken.
    for (const char* n : {"FWR123.bin", "FWV130b.bin", "FWX999.bin", "FWR12.bin", "FWV999.txt", "other.bin"}) {
        writeFile(tmp.file(n), std::string(n));
    }
    FirmwareHolder h;
    ASSERT_EQ(0u, h.load(tmp.path().c_str(), "FW", "bin"));
    EXPECT_EQ("FWV130b.bin", h.fileName());
    uint32 word = 0;
    // Arguments for V130b: 1 for the letter V, the digits 1, 3 and 0, then the suffix letter.
    ASSERT_EQ(0u, hlib_encodeVersion(&word, 1, 1, 3, 0, 'b'));
    EXPECT_EQ(word, h.version());
    EXPECT_TRUE(h.isValid(nullptr));
    EXPECT_EQ(bytesOf("FWV130b.bin"), Bytes(h.pointer(), h.pointer() + h.size()));

    // Skipped names only: not found.
    fs::remove(tmp.file("FWV130b.bin"));
    fs::remove(tmp.file("FWR123.bin"));
    // Files with the prefix are still there, but none that qualifies. The load reports 0x80000000,
    // while isValid gives its own code, 0x80000004.
    EXPECT_EQ(0x80000000u, h.load(tmp.path().c_str(), "FW", "bin"));
    unsigned error = 0;
    EXPECT_FALSE(h.isValid(&error));
    EXPECT_EQ(0x80000004u, error);
}

TEST(FirmwareHolder, VersionTexts) {
    // Lower case is accepted, a missing suffix counts as 'a', and of "zzz" only the first letter
    // is used. Fewer than three digits, another first letter or a non-digit among the digits is
    // refused. "V1/0" is there because '/' comes right before '0' in ASCII, where a range check
    // that is off by one would let it in.
    const struct {
        const char* text;
        bool ok;
        uint32 vFlag, major, minor, sub;
        char letter;
    } cases[] = {
        {"V130b", true, 1, 1, 3, 0, 'b'}, {"r123", true, 0, 1, 2, 3, 'a'}, {"v999zzz", true, 1, 9, 9, 9, 'z'},
        {"R12", false, 0, 0, 0, 0, 0},    {"X999", false, 0, 0, 0, 0, 0},  {"V1A0", false, 0, 0, 0, 0, 0},
        {"V1/0", false, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint32 word = 0;
        EXPECT_EQ(c.ok, FirmwareHolder::parseVersion(c.text, word));
        if (c.ok) {
            uint32 expected = 0;
            ASSERT_EQ(0u, hlib_encodeVersion(&expected, c.vFlag, c.major, c.minor, c.sub, c.letter));
            EXPECT_EQ(expected, word);
        }
    }
}

TEST(FirmwareHolder, EmptyCandidateAndRemoval) {
    TempDir tmp;
    writeFile(tmp.file("FWV200.bin"), std::string());
    writeFile(tmp.file("FWV100.bin"), std::string("older"));
    FirmwareHolder h;
    // The greatest name wins even though its file is empty; there is no fall back to FWV100.bin.
    // The load returns 0, so a caller has to ask isValid before using the pointer, which is null
    // here.
    EXPECT_EQ(0u, h.load(tmp.path().c_str(), "FW", "bin"));
    EXPECT_EQ(nullptr, h.pointer());
    EXPECT_EQ(0u, h.size());
    unsigned error = 0;
    EXPECT_FALSE(h.isValid(&error));
    EXPECT_EQ(0x80000004u, error);

    fs::remove(tmp.file("FWV200.bin"));
    ASSERT_EQ(0u, h.load(tmp.path().c_str(), "FW", "bin"));
    EXPECT_TRUE(h.isValid(nullptr));
    // With true, the file on disk is deleted as well as the loaded data and name.
    EXPECT_EQ(0u, h.clear(true));
    EXPECT_FALSE(fs::exists(tmp.file("FWV100.bin")));
    EXPECT_FALSE(h.isValid(nullptr));
    EXPECT_EQ("", h.fileName());
}

// First registrations of the block kinds race with a reader's tag look-ups; run in a fresh process so
// the registrations really are the first ones (and under ThreadSanitizer in its build).
TEST(ArchiveRegistrationDeathTest, FirstRegistrationsFromSeveralThreads) {
    // Has to be set before EXPECT_EXIT, which reads the style when it starts the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir tmp;
    writeFile(tmp.file("f"), std::string("contents"));
    {
        ArchiveFile a;
        ASSERT_EQ(0u, a.initialize(tmp.path().c_str()));
        ASSERT_EQ(0u, a.addItem("f", nullptr));
        ASSERT_EQ(0u, a.pack(tmp.path().c_str(), "r.arc", kProduct, 1, 6, 0, nullptr, nullptr));
    }
    const std::string path = tmp.file("r.arc");
    EXPECT_EXIT(
        {
            bool ok = true;
            std::thread makers[2];
            for (auto& t : makers) {
                // Both threads create both archive kinds, so the same registrations are attempted
                // at the same time.
                t = std::thread([] {
                    ArchiveFile a;
                    FirmwareArchiveFile f;
                    (void)a.fileNum();
                    (void)f.fileNum();
                });
            }
            std::thread reader([&path] {
                // Results are dropped, because a look-up may come before the registration. These
                // reads only have to run beside it without harm.
                for (int i = 0; i < 20; ++i) {
                    MBDF c;
                    (void)c.readFile(path.c_str(), false, nullptr, nullptr, false, 0);
                }
            });
            for (auto& t : makers) {
                // All threads end before the last read, so from then on the file block's kind must
                // be known. The exit code carries the outcome back to the parent.
                t.join();
            }
            reader.join();
            MBDF c;
            ok = c.readFile(path.c_str(), false, nullptr, nullptr, false, 0) == 0 &&
                 c.blockPtr<MBDFFileBlock>(c.begin()) != nullptr;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
