/*
 * Tests the container blocks that carry files and firmware images, from packing a source file to
 * restoring it on disk. Blocks are filled from a small source tree, added to an MBDF container and
 * written; the result is compared with bytes assembled by hand from the helpers here, or read back
 * and unpacked. Reading has two paths. With true as its second argument readAll brings the
 * contents into memory for outputData and exportFile, while with false the contents stay in the
 * file and are reached through a FileAccessor that blockAccessor has placed on the block. Contents
 * are masked first and compressed second, so unpacking runs in the opposite order.
 */
#include "fcache_MBDF.h"
#include "fcache_MBDFFileBlock.h"
#include "fcache_MBDFFirmwareBlock.h"
#include "fcache_TestUtil.h"
#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>

using namespace FILECACHE;
using namespace fcache_test;

namespace {

// A fixed identifier, so that the top block written by MBDF and the one built by hand agree byte
// for byte.
const Bytes kUuid(16, 0x11);

// Builds the option part of a file block independently of the class under test: the name length
// with its high byte first, a zero byte, the mask, the attribute word, then the name XORed with
// the mask. "a/b.txt" with mask 0x5A starts 00 07 00 5A, and its first letter 0x61 is stored as
// 0x3B. Length and mask themselves stay readable, as a reader needs them to decode the name.
Bytes fileOption(const std::string& name, unsigned char mask, uint32_t attributes) {
    Bytes o = {static_cast<unsigned char>(name.size() >> 8), static_cast<unsigned char>(name.size()), 0, mask};
    put32(o, attributes);
    for (char c : name) {
        o.push_back(static_cast<unsigned char>(c) ^ mask);
    }
    return o;
}

// XOR with one byte is its own inverse, and a mask of 0 leaves the text as it is.
Bytes masked(const std::string& s, unsigned char mask) {
    Bytes b = bytesOf(s);
    for (auto& c : b) {
        c ^= mask;
    }
    return b;
}

// Receives unpacked contents in memory. It appends and never clears itself, so a test that reuses
// one sink either empties it or counts on the sum.
class Collect : public MBDFFileBlock::IFileWriteStrategy {
public:
    uint32 write(const void* buf, unsigned n, unsigned* written) override {
        const unsigned char* p = static_cast<const unsigned char*>(buf);
        bytes.insert(bytes.end(), p, p + n);
        *written = n;
        // Reports full success each time, so a failure of outputData in these tests comes from the
        // block and not from the sink.
        return 0;
    }
    Bytes bytes;
};

std::string text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// A source tree: a/b.txt (5 bytes), sub/ (a directory), empty.txt, big.bin (250 bytes).
class FileBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both block kinds are set up here, ahead of the containers that the tests read back and
        // query with blockPtr.
        MBDFFileBlock::useThisBlock();
        MBDFFirmwareBlock::useThisBlock();
        src = dir.file("src");
        out = dir.file("out");
        std::filesystem::create_directories(src + "/a");
        std::filesystem::create_directories(src + "/sub");
        ::chmod((src + "/sub").c_str(), 0755);
        // The modes of this file and of sub are set explicitly, which keeps the umask of the test
        // process out of the result.
        writeFile(src + "/a/b.txt", std::string("hello"));
        ::chmod((src + "/a/b.txt").c_str(), 0644);
        writeFile(src + "/empty.txt", std::string());
        for (int i = 0; i < 250; ++i) {
            // Multiplying by 7 gives 250 different byte values, so lost, repeated or shifted bytes
            // can't go unnoticed.
            big.push_back(static_cast<unsigned char>(i * 7));
        }
        writeFile(src + "/big.bin", big);
    }

    // A container of the given blocks written to path.
    template <class Kind>
    void writeContainer(const std::string& path, std::initializer_list<const Kind*> blocks) {
        // A failed ASSERT in this helper leaves only the helper; the calling test carries on and
        // normally fails at its next read.
        MBDF c;
        ASSERT_EQ(0u, c.initialize("Archive", "P", 1, kUuid.data(), 16));
        for (const Kind* b : blocks) {
            // Appends at the tail, so the blocks end up in the file in the order of the list.
            ASSERT_EQ(0u, c.addBlock(MBDF::BLOCKINDEX_TAIL, *b));
        }
        ASSERT_EQ(0u, c.writeAll(path.c_str(), nullptr, nullptr, false));
    }

    // A container file of one file block whose stored name is stored, masked with mask.
    std::string writeOneFileBlock(const std::string& stored, unsigned char mask, const std::string& contents) {
        // Assembled by hand because stored names such as "../x" are meant to be tested without a
        // matching source file. The contents are stored unmasked even when the name is masked, so
        // tests using this helper look at names and not at contents.
        const Bytes raw = concat({topBlock("Archive", "P", 1, kUuid),
                                  block("#FILE", 12, "", fileOption(stored, mask, 0), bytesOf(contents)), endBlock()});
        const std::string path = dir.file("one.mbdf");
        writeFile(path, raw);
        return path;
    }

    TempDir dir;
    std::string src;
    // Only a path: SetUp doesn't create this directory, and exporting has to do so.
    std::string out;
    Bytes big;
};

}  // namespace

TEST_F(FileBlockTest, BlocksAreWrittenByteForByte) {
    struct Case {
        const char* name;
        bool isDir;
        const char* relName;
        unsigned char mask;
        Bytes expected;
    };
    // The expected bytes come from the helpers, not from the class. A directory has the attribute
    // word 0x84 and no data, and an empty file differs from it only in name and attributes.
    const std::vector<Case> cases = {
        {"file, no mask", false, "a/b.txt", 0,
         block("#FILE", 12, "", fileOption("a/b.txt", 0, 0), bytesOf("hello"))},
        {"file, mask 0x5A", false, "a/b.txt", 0x5A,
         block("#FILE", 12, "", fileOption("a/b.txt", 0x5A, 0), masked("hello", 0x5A))},
        {"directory", true, "sub", 0, block("#FILE", 12, "", fileOption("sub", 0, 0x84), {})},
        {"empty file", false, "empty.txt", 0, block("#FILE", 12, "", fileOption("empty.txt", 0, 0), {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With false the contents are left in the source file until the container is written. Both
        // ways must give the same bytes.
        for (bool loadData : {true, false}) {
            MBDFFileBlock b;
            ASSERT_EQ(0u, b.initialize(nullptr, c.isDir, src.c_str(), c.relName, loadData, 0, c.mask, nullptr));
            const std::string path = dir.file("c.mbdf");
            writeContainer<MBDFFileBlock>(path, {&b});
            EXPECT_EQ(concat({topBlock("Archive", "P", 1, kUuid), c.expected, endBlock()}), readFile(path));

            MBDF back;
            ASSERT_EQ(0u, back.readAll(path.c_str(), true, nullptr, nullptr, 0));
            MBDFFileBlock* r = back.blockPtr<MBDFFileBlock>(back.begin());
            ASSERT_NE(nullptr, r);
            EXPECT_EQ(c.relName, r->fileName());
            EXPECT_EQ(c.isDir, r->isDir());
            EXPECT_EQ(c.mask, r->scrambleMask());
        }
    }
    const Bytes fileBlock = cases[0].expected;
    // Offset 36 is where the option begins. Its 15 bytes, 8 in front and 7 of name, are padded to
    // 16. The literal is split after the last \x00 because the a that follows would be read as
    // part of the hex escape.
    EXPECT_EQ(0, std::memcmp(fileBlock.data() + 36, "\x00\x07\x00\x00\x00\x00\x00\x00" "a/b.txt\0", 16));
    // 36 bytes up to the option, 16 of padded option, and "hello" padded from 5 to 8 make 60.
    EXPECT_EQ(60u, fileBlock.size());
}

TEST_F(FileBlockTest, FirmwareBlocksCarryTargetAndVersion) {
    MBDFFirmwareBlock::Options texts{"T1", "2.0"};
    for (unsigned char mask : {0x00, 0x21}) {
        SCOPED_TRACE(static_cast<int>(mask));
        MBDFFirmwareBlock b;
        ASSERT_EQ(0u, b.initialize("img", false, src.c_str(), "a/b.txt", true, 0, mask, &texts));
        // With a mask, target and version are each stored with a masked NUL of their own, one
        // extra byte apiece.
        const unsigned extra = mask != 0 ? 2 : 0;
        // 7, 2 and 3 are the lengths of name, target and version; 11 is the 8 bytes in front of
        // the name plus three plain zero bytes, one after each text. That gives 23 without a mask
        // and 25 with one.
        EXPECT_EQ(7u + 2 + 3 + 11 + extra, b.optionSize());
        EXPECT_EQ("T1", b.target());
        EXPECT_EQ("2.0", b.version());

        Bytes option = fileOption("a/b.txt", mask, 0);
        option.push_back(0);
        // The explicit length keeps the NUL in the string. Masked with 0x21 it becomes 0x21 in the
        // file, and the plain zero byte comes after it.
        const Bytes t = masked(mask != 0 ? std::string("T1\0", 3) : "T1", mask);
        option.insert(option.end(), t.begin(), t.end());
        option.push_back(0);
        const Bytes v = masked(mask != 0 ? std::string("2.0\0", 4) : "2.0", mask);
        option.insert(option.end(), v.begin(), v.end());
        option.push_back(0);
        const std::string path = dir.file("fw.mbdf");
        writeContainer<MBDFFirmwareBlock>(path, {&b});
        EXPECT_EQ(concat({topBlock("Archive", "P", 1, kUuid), block("#FIRMWARE", 12, "img", option, masked("hello", mask)),
                          endBlock()}),
                  readFile(path));

        MBDF back;
        ASSERT_EQ(0u, back.readAll(path.c_str(), true, nullptr, nullptr, 0));
        MBDFFirmwareBlock* r = back.blockPtr<MBDFFirmwareBlock>(back.begin());
        ASSERT_NE(nullptr, r);
        EXPECT_EQ("T1", r->target());
        EXPECT_EQ("2.0", r->version());
        // Asking for the other block type yields null, so a firmware block isn't handed out as a
        // plain file block.
        EXPECT_EQ(nullptr, back.blockPtr<MBDFFileBlock>(back.begin()));
    }
    MBDFFirmwareBlock dirItem;
    ASSERT_EQ(0u, dirItem.initialize(nullptr, true, src.c_str(), "sub", true, 0, 0, nullptr));
    // A directory has no target or version. It is accepted without them and is stored under the
    // tag of ordinary files, even though the firmware class made it.
    EXPECT_EQ("#FILE", dirItem.blockTag());
    // A file, unlike a directory, is refused when the texts are missing.
    EXPECT_EQ(0x80000001u, MBDFFirmwareBlock().initialize(nullptr, false, src.c_str(), "a/b.txt", true, 0, 0, nullptr));
}

TEST_F(FileBlockTest, CompressedContentsInflateToTheMaskedBytes) {
    // 10 is one above the highest level zlib itself knows and is accepted here; 11 is the first
    // one refused, see InitializeRefusals.
    for (MBDFAbstractBlock::CompressionLevel level : {1u, 6u, 10u}) {
        SCOPED_TRACE(level);
        MBDFFileBlock b;
        ASSERT_EQ(0u, b.initialize("s", false, src.c_str(), "big.bin", true, level, 0x33, nullptr));
        EXPECT_TRUE(b.isCompressed());
        // The 0x08 in the attribute word goes with compressed contents.
        const Bytes option = fileOption("big.bin", 0x33, 0x08);
        ASSERT_EQ(option.size(), b.optionSize());
        EXPECT_EQ(0, std::memcmp(option.data(), b.option(), option.size()));
        ASSERT_NE(nullptr, b.data());
        // 0x78 opens a zlib stream that uses deflate with a 32 KB window.
        EXPECT_EQ(0x78, b.data()[0]);
        Bytes inflated(big.size());
        uLongf len = inflated.size();
        ASSERT_EQ(Z_OK, uncompress(inflated.data(), &len, b.data(), b.dataSize()));
        ASSERT_EQ(big.size(), len);
        for (size_t i = 0; i < big.size(); ++i) {
            // The inflated bytes are still masked, which proves that masking happens before
            // compression. A reader has to inflate first and then remove the mask.
            ASSERT_EQ(big[i] ^ 0x33, inflated[i]);
        }
        Collect sink;
        ASSERT_EQ(0u, b.outputData(sink));
        // outputData undoes both steps and delivers the original bytes.
        EXPECT_EQ(big, sink.bytes);
    }
    MBDFFileBlock empty;
    ASSERT_EQ(0u, empty.initialize(nullptr, false, src.c_str(), "empty.txt", true, 6, 0, nullptr));
    // Nothing is stored for an empty file, not even the few bytes of an empty zlib stream.
    EXPECT_EQ(0u, empty.dataSize());
    EXPECT_EQ(nullptr, empty.data());
}

TEST_F(FileBlockTest, InitializeRefusals) {
    struct Case {
        const char* name;
        bool isDir;
        const char* relName;
        MBDFAbstractBlock::CompressionLevel level;
        uint32 expected;
    };
    // Two codes are told apart: 0x80000001 for arguments that can't be used at all, and 0x80000004
    // when the source is missing or isn't of the kind the flag claims.
    const std::vector<Case> cases = {
        {"level 11", false, "a/b.txt", 11, 0x80000001},
        {"null name", false, nullptr, 0, 0x80000001},
        {"directory flag on a file", true, "a/b.txt", 0, 0x80000004},
        {"file flag on a directory", false, "sub", 0, 0x80000004},
        {"missing source", false, "nope", 0, 0x80000004},
        {"the base folder itself", true, "", 0, 0x80000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MBDFFileBlock b;
        EXPECT_EQ(c.expected, b.initialize(nullptr, c.isDir, src.c_str(), c.relName, true, c.level, 0, nullptr));
        // A refused initialize must leave no half-filled block behind.
        EXPECT_FALSE(b.isValid());
        EXPECT_EQ(nullptr, b.option());
    }
    // The count of debug breaks below must cover only the setData call.
    hlib_test::resetHooks();
    MBDFFileBlock b;
    ASSERT_EQ(0u, b.initialize(nullptr, false, src.c_str(), "a/b.txt", true, 0, 0, nullptr));
    // Contents of a file block can't be replaced directly. The call fails, triggers one debug
    // break and leaves the 5 bytes of "hello" in place.
    EXPECT_EQ(0x80000000u, b.setData("x", 1));
    EXPECT_EQ(5u, b.dataSize());
    ASSERT_EQ(1u, hlib_test::debugBreaks().size());
    EXPECT_EQ("lib/FileCache/fcache_MBDFFileBlock", hlib_test::debugBreaks()[0].file);
}

TEST_F(FileBlockTest, PendingContentsArePackedAtEveryWrite) {
    MBDFFileBlock pending;
    ASSERT_EQ(0u, pending.initialize(nullptr, false, src.c_str(), "big.bin", false, 6, 0x44, nullptr));
    // While the contents are pending this is the size of the source file. The packed size is known
    // only after a write.
    EXPECT_EQ(250u, pending.dataSize());
    EXPECT_FALSE(pending.isDataCached());
    MBDF c;
    ASSERT_EQ(0u, c.initialize("Archive", "P", 1, kUuid.data(), 16));
    ASSERT_EQ(0u, c.addBlock(MBDF::BLOCKINDEX_TAIL, pending));
    ASSERT_EQ(0u, c.writeAll(dir.file("one").c_str(), nullptr, nullptr, false));
    ASSERT_EQ(0u, c.writeAll(dir.file("two").c_str(), nullptr, nullptr, false));
    // Each write packs the source again, and both runs must agree to the byte.
    EXPECT_EQ(readFile(dir.file("one")), readFile(dir.file("two")));
    // Read after writing, so it is the packed size now, and it must equal the size found in the
    // file further down.
    const unsigned stored = c.block(c.begin()).dataSize();
    // The size the container reports has to follow the packed contents, not the 250 bytes
    // announced before.
    EXPECT_EQ(readFile(dir.file("one")).size(), c.size());

    MBDF back;
    ASSERT_EQ(0u, back.readAll(dir.file("one").c_str(), true, nullptr, nullptr, 0));
    EXPECT_EQ(stored, back.block(back.begin()).dataSize());
    Collect sink;
    ASSERT_EQ(0u, back.blockPtr<MBDFFileBlock>(back.begin())->outputData(sink));
    EXPECT_EQ(big, sink.bytes);
}

TEST_F(FileBlockTest, ExportRestoresFilesDirectoriesAndAttributes) {
    MBDFFileBlock file, sub, empty;
    ASSERT_EQ(0u, file.initialize(nullptr, false, src.c_str(), "a/b.txt", true, 6, 0x5A, nullptr));
    ASSERT_EQ(0u, sub.initialize(nullptr, true, src.c_str(), "sub", true, 6, 0, nullptr));
    ASSERT_EQ(0u, empty.initialize(nullptr, false, src.c_str(), "empty.txt", true, 6, 0, nullptr));
    // The checks after the export show the first argument as read-only and the third as
    // executable.
    ASSERT_EQ(0u, file.setAttribute(true, false, true));

    ASSERT_EQ(0u, file.exportFile(out.c_str(), nullptr));
    // The directory is exported as an item of its own, so an empty one is restored too.
    ASSERT_EQ(0u, sub.exportFile(out.c_str(), nullptr));
    ASSERT_EQ(0u, empty.exportFile(out.c_str(), nullptr));
    EXPECT_EQ("hello", text(readFile(out + "/a/b.txt")));
    EXPECT_TRUE(std::filesystem::is_directory(out + "/sub"));
    EXPECT_TRUE(std::filesystem::exists(out + "/empty.txt"));
    EXPECT_TRUE(FileAccessor::isReadOnly((out + "/a/b.txt").c_str()));
    EXPECT_TRUE(FileAccessor::isExecutable((out + "/a/b.txt").c_str()));

    // An existing read-only target keeps its contents and still gets the item's attributes.
    writeFile(out + "/keep.txt", std::string("old"));
    ::chmod((out + "/keep.txt").c_str(), 0444);
    ASSERT_EQ(0u, file.setAttribute(true, false, false));
    // The second argument replaces the stored name. The call reports success although the old
    // contents stay.
    ASSERT_EQ(0u, file.exportFile(out.c_str(), "keep.txt"));
    EXPECT_EQ("old", text(readFile(out + "/keep.txt")));
    EXPECT_FALSE(FileAccessor::isExecutable((out + "/keep.txt").c_str()));

    // The caller's own destination may climb; only the stored name is held to the rules.
    const std::string climbing = out + "/../out2";
    ASSERT_EQ(0u, file.exportFile(climbing.c_str(), "x/y.txt"));
    // The ".." leads from out to its sibling out2, and the missing folder x is created on the way.
    EXPECT_EQ("hello", text(readFile(dir.file("out2/x/y.txt"))));
    // The temporary names used during an export must not remain in the destination.
    for (const auto& name : listDir(out)) {
        EXPECT_EQ(std::string::npos, name.find(".tmp~")) << name;
    }
}

TEST_F(FileBlockTest, StoredNamesThatLeaveTheFolderAreRefused) {
    struct Case {
        const char* name;
        std::string stored;
    };
    // Refusal goes by the parts of the name, not by where the path would end: "x/../y" stays
    // inside the folder and is still rejected. The last row needs its length of 10, as a plain
    // literal would end at the NUL and leave the harmless name "a".
    const std::vector<Case> cases = {
        {"parent", "../x"},
        {"inner parent", "x/../y"},
        {"parent alone", ".."},
        {"last parent", "a/.."},
        {"dot", "."},
        {"last dot", "a/."},
        {"empty", ""},
        {"NUL inside", std::string("a\0/../../x", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeOneFileBlock(c.stored, 0x5A, "evil");
        MBDF back;
        // The container itself still loads. The name is judged when something is exported.
        ASSERT_EQ(0u, back.readAll(path.c_str(), true, nullptr, nullptr, 0));
        MBDFFileBlock* b = back.blockPtr<MBDFFileBlock>(back.begin());
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(0x80000003u, b->exportFile(out.c_str(), nullptr));

        MBDF lazy;
        ASSERT_EQ(0u, lazy.readAll(path.c_str(), false, nullptr, nullptr, 0));
        FileAccessor f;
        ASSERT_EQ(0u, lazy.blockAccessor(&f, lazy.begin()));
        // The streamed export must apply the same rule as the export from memory.
        EXPECT_EQ(0x80000003u, lazy.blockPtr<MBDFFileBlock>(lazy.begin())->streamExportFile(out.c_str(), f, 0));
    }
    // This is where "../x" would have landed when taken from out.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("y")));
    EXPECT_EQ(0x80000003u, MBDFFileBlock::createSubDirectories("a/../b"));
    // A path made only of slashes names no directory, so there is nothing to create and nothing to
    // refuse.
    EXPECT_EQ(0u, MBDFFileBlock::createSubDirectories("///"));
}

// fileName stops at a NUL as packing and archives expect; storedName keeps the declared length,
// so that a check of the name sees what the block really holds.
TEST_F(FileBlockTest, StoredNameKeepsWhatFollowsANul) {
    struct Case {
        std::string stored;
        std::string fileName;
    };
    // With the three bytes a, NUL, b the block reports "a" as fileName and all three as
    // storedName. A name that starts with NUL gives an empty fileName.
    const std::vector<Case> cases = {
        {std::string("a\0b", 3), "a"},
        {std::string("\0x", 2), ""},
        {"plain.bin", "plain.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const std::string path = writeOneFileBlock(c.stored, 0x3C, "data");
        MBDF back;
        // Read without contents, because the name is already available from the option part.
        ASSERT_EQ(0u, back.readAll(path.c_str(), false, nullptr, nullptr, 0));
        const MBDFFileBlock* b = back.blockPtr<MBDFFileBlock>(back.begin());
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(b->fileName(), c.fileName);
        EXPECT_EQ(b->storedName(), c.stored);
    }
    // A block that was never filled answers with an empty name.
    EXPECT_EQ(MBDFFileBlock().storedName(), "");
}

TEST_F(FileBlockTest, LinksBelowTheDestinationAreNotFollowed) {
    const std::string outside = dir.file("outside");
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(out);
    // One link stands for a directory in the middle of the path, the other for the target file
    // itself. Both kinds must stop the export.
    ASSERT_EQ(0, ::symlink(outside.c_str(), (out + "/link").c_str()));
    writeFile(outside + "/victim", std::string("safe"));
    ASSERT_EQ(0, ::symlink((outside + "/victim").c_str(), (out + "/f").c_str()));

    MBDFFileBlock b;
    ASSERT_EQ(0u, b.initialize(nullptr, false, src.c_str(), "a/b.txt", true, 0, 0, nullptr));
    EXPECT_EQ(0x80000004u, b.exportFile(out.c_str(), "link/victim"));
    EXPECT_EQ(0x80000004u, b.exportFile(out.c_str(), "f"));
    EXPECT_EQ("safe", text(readFile(outside + "/victim")));
    // Still one entry: not even a temporary file was created behind the link.
    EXPECT_EQ(1u, listDir(outside).size());
}

TEST_F(FileBlockTest, ContentsReadWithoutDataAreNeverTakenFromAnotherFile) {
    MBDFFileBlock b;
    ASSERT_EQ(0u, b.initialize(nullptr, false, src.c_str(), "a/b.txt", true, 0, 0, nullptr));
    const std::string path = dir.file("c.mbdf");
    writeContainer<MBDFFileBlock>(path, {&b});

    MBDF lazy;
    ASSERT_EQ(0u, lazy.readAll(path.c_str(), false, nullptr, nullptr, 0));
    MBDFFileBlock* r = lazy.blockPtr<MBDFFileBlock>(lazy.begin());
    ASSERT_NE(nullptr, r);
    Collect sink;
    // The block knows its size and name but holds no contents, and says so instead of delivering
    // nothing.
    EXPECT_EQ(0x80000006u, r->outputData(sink));
    MBDFFileBlock dirItem;
    ASSERT_EQ(0u, dirItem.initialize(nullptr, true, src.c_str(), "sub", true, 0, 0, nullptr));
    // A directory has its own code, as there are no contents that could be loaded later.
    EXPECT_EQ(0x80000007u, dirItem.outputData(sink));

    // A file of the same name below the working folder must not become the contents.
    const std::string cwd = std::filesystem::current_path().string();
    // The stored name "a/b.txt" is relative. From inside src it would resolve to a real file,
    // which makes this the place where a wrong fallback would show.
    std::filesystem::current_path(src);
    MBDF other;
    ASSERT_EQ(0u, other.initialize("Archive", "P", 1, kUuid.data(), 16));
    ASSERT_EQ(0u, other.addBlock(MBDF::BLOCKINDEX_TAIL, *r));
    // The result is checked only after the working folder is restored, since that setting belongs
    // to the whole process.
    const uint32 rc = other.writeAll(dir.file("other.mbdf").c_str(), nullptr, nullptr, false);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(0x80000006u, rc);
    // The failed write must not leave an incomplete container.
    EXPECT_FALSE(std::filesystem::exists(dir.file("other.mbdf")));

    // Loads the contents from the block's own container; r still refers to the same block
    // afterwards.
    ASSERT_EQ(0u, lazy.cacheBlock(lazy.begin(), nullptr));
    ASSERT_EQ(0u, r->outputData(sink));
    ASSERT_EQ(0u, r->outputData(sink));
    // Exactly two copies: unpacking can be repeated, and the failed calls above added nothing to
    // the sink.
    EXPECT_EQ("hellohello", text(sink.bytes));
}

TEST_F(FileBlockTest, StreamedReadingAndExport) {
    for (MBDFAbstractBlock::CompressionLevel level : {0u, 6u}) {
        SCOPED_TRACE(level);
        MBDFFileBlock b, small;
        ASSERT_EQ(0u, b.initialize(nullptr, false, src.c_str(), "big.bin", true, level, 0x66, nullptr));
        ASSERT_EQ(0u, small.initialize(nullptr, false, src.c_str(), "a/b.txt", true, level, 0, nullptr));
        const std::string path = dir.file("s.mbdf");
        writeContainer<MBDFFileBlock>(path, {&b, &small});

        MBDF lazy;
        ASSERT_EQ(0u, lazy.readAll(path.c_str(), false, nullptr, nullptr, 0));
        MBDFFileBlock* r = lazy.blockPtr<MBDFFileBlock>(lazy.begin());
        FileAccessor f;
        // Places f on the first block, which the stream calls below rely on.
        ASSERT_EQ(0u, lazy.blockAccessor(&f, lazy.begin()));
        StreamHandle* h = nullptr;
        ASSERT_EQ(0u, r->streamOpenFile(&h, f));
        // h already holds an open stream, and opening over it would lose that one, so the call is
        // refused.
        EXPECT_EQ(0x80000001u, r->streamOpenFile(&h, f));
        Bytes got;
        std::vector<unsigned> pieces;
        for (int i = 0; i < 4; ++i) {
            unsigned char buf[100];
            unsigned n = 0;
            // The code is only tested for failure here, because the end is recognised by a piece
            // of zero bytes.
            const uint32 rc = r->streamReadFile(buf, &n, sizeof buf, f, h);
            ASSERT_FALSE(HLIB_FAILED(rc));
            pieces.push_back(n);
            got.insert(got.end(), buf, buf + n);
        }
        // 250 bytes in pieces of at most 100 give 100, 100 and 50; the fourth call finds the end.
        EXPECT_EQ((std::vector<unsigned>{100, 100, 50, 0}), pieces);
        EXPECT_EQ(big, got);
        ASSERT_EQ(0u, r->streamCloseFile(h, f));
        // Closing leaves the accessor at the start of the next block, whether the contents were
        // stored plainly or compressed.
        EXPECT_EQ(lazy.offset(lazy.blockIt(1)), f.tell());

        // The accessor has moved past the block, so it must be placed again before the export.
        ASSERT_EQ(0u, lazy.blockAccessor(&f, lazy.begin()));
        ASSERT_EQ(0u, r->streamExportFile(out.c_str(), f, 0));
        EXPECT_EQ(big, readFile(out + "/big.bin"));
        (void)std::filesystem::remove(out + "/big.bin");
    }
}

TEST_F(FileBlockTest, DamagedStreamsAreFormatErrors) {
    unsigned char z[512];
    // Holds the buffer size going in and the compressed size coming out. 512 bytes are ample for
    // 250 bytes of input.
    uLongf zlen = sizeof z;
    ASSERT_EQ(Z_OK, compress2(z, &zlen, big.data(), big.size(), 6));
    const Bytes whole(z, z + zlen);
    const Bytes cut(z, z + zlen / 2);
    Bytes garbage = whole;
    // Bytes 5 and 6 lie behind the two-byte zlib header, so the stream still opens normally and
    // the error appears only while inflating.
    garbage[5] ^= 0xFF;
    garbage[6] ^= 0xFF;
    struct Case {
        const char* name;
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"not a zlib stream", bytesOf("this is not deflate data")},
        {"damaged deflate data", garbage},
        {"stream longer than the declared size", cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cut stream's missing half sits right behind it, where a careless reader would find it.
        const Bytes raw = concat({topBlock("Archive", "P", 1, kUuid),
                                  block("#FILE", 12, "", fileOption("z.bin", 0, 0x08), c.data),
                                  block("#REST", 24, "", {}, Bytes(whole.begin() + cut.size(), whole.end())), endBlock()});
        const std::string path = dir.file("z.mbdf");
        writeFile(path, raw);
        MBDF back;
        // Loading doesn't inflate anything, so the damage stays unnoticed until the contents are
        // used.
        ASSERT_EQ(0u, back.readAll(path.c_str(), true, nullptr, nullptr, 0));
        Collect sink;
        EXPECT_EQ(0x80000003u, back.blockPtr<MBDFFileBlock>(back.begin())->outputData(sink));
        EXPECT_EQ(0x80000003u, back.blockPtr<MBDFFileBlock>(back.begin())->exportFile(out.c_str(), nullptr));
        // Whatever was unpacked before the error must not remain as a file.
        EXPECT_FALSE(std::filesystem::exists(out + "/z.bin"));

        MBDF lazy;
        ASSERT_EQ(0u, lazy.readAll(path.c_str(), false, nullptr, nullptr, 0));
        MBDFFileBlock* r = lazy.blockPtr<MBDFFileBlock>(lazy.begin());
        FileAccessor f;
        ASSERT_EQ(0u, lazy.blockAccessor(&f, lazy.begin()));
        EXPECT_EQ(0x80000003u, r->streamExportFile(out.c_str(), f, 0));
        EXPECT_FALSE(std::filesystem::exists(out + "/z.bin"));

        ASSERT_EQ(0u, lazy.blockAccessor(&f, lazy.begin()));
        StreamHandle* h = nullptr;
        ASSERT_EQ(0u, r->streamOpenFile(&h, f));
        uint32 rc = 0;
        // Ten rounds of 64 bytes exceed the 250 bytes of the original, so the loop is sure to
        // reach the damage. Earlier rounds may succeed.
        for (int i = 0; i < 10 && !HLIB_FAILED(rc); ++i) {
            unsigned char buf[64];
            unsigned n = 0;
            rc = r->streamReadFile(buf, &n, sizeof buf, f, h);
        }
        EXPECT_EQ(0x80000003u, rc);
        // A stream that failed still has to be closed, and closing it reports success.
        EXPECT_EQ(0u, r->streamCloseFile(h, f));
    }
}

TEST_F(FileBlockTest, LoadingWithOtherSettingsKeepsTheBlockReadable) {
    MBDFFileBlock b;
    ASSERT_EQ(0u, b.initialize(nullptr, false, src.c_str(), "a/b.txt", false, 6, 0x11, nullptr));
    // Level and mask of this call replace the 6 and 0x11 given before. Name, option and contents
    // must all use the new mask, or reading back would give garbled text.
    ASSERT_EQ(0u, b.importFile(src.c_str(), "a/b.txt", 0, 0x22));
    EXPECT_FALSE(b.isCompressed());
    EXPECT_EQ(0x22, b.scrambleMask());
    EXPECT_EQ("a/b.txt", b.fileName());
    Collect sink;
    ASSERT_EQ(0u, b.outputData(sink));
    EXPECT_EQ("hello", text(sink.bytes));
    ASSERT_EQ(0u, b.importFile(src.c_str(), "a/b.txt", 9, 0));
    EXPECT_TRUE(b.isCompressed());
    // The sink appends, so the first "hello" has to go before the second round.
    sink.bytes.clear();
    ASSERT_EQ(0u, b.outputData(sink));
    EXPECT_EQ("hello", text(sink.bytes));
}

TEST_F(FileBlockTest, FirmwareAboveTheReadLimitIsStreamedOut) {
    // One byte above 0xA00000, the smallest size that goes over the limit.
    Bytes image(0xA00000 + 1);
    for (size_t i = 0; i < image.size(); ++i) {
        // i * 13 alone repeats every 256 bytes. The shifted term changes the pattern every 2048
        // bytes, so that swapped or repeated chunks are noticed.
        image[i] = static_cast<unsigned char>(i * 13 + (i >> 11));
    }
    writeFile(src + "/fw.img", image);
    MBDFFirmwareBlock::Options texts{"T1", "2.0"};
    MBDFFirmwareBlock b;
    // Packed without loading, as the contents are to be taken from the source during the write.
    ASSERT_EQ(0u, b.initialize("img", false, src.c_str(), "fw.img", false, 0, 0x21, &texts));
    const std::string path = dir.file("fw.mbdf");
    writeContainer<MBDFFirmwareBlock>(path, {&b});

    MBDF loaded;
    // Loading everything into memory is refused for this size, while the same file opens without
    // trouble when the contents are left on disk.
    EXPECT_EQ(0x80000003u, loaded.readAll(path.c_str(), true, nullptr, nullptr, 0));
    MBDF lazy;
    ASSERT_EQ(0u, lazy.readAll(path.c_str(), false, nullptr, nullptr, 0));
    MBDFFirmwareBlock* r = lazy.blockPtr<MBDFFirmwareBlock>(lazy.begin());
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(image.size(), r->dataSize());
    // Target and version come from the option part, so they are available without the contents.
    EXPECT_EQ("T1", r->target());
    EXPECT_EQ("2.0", r->version());
    FileAccessor f;
    ASSERT_EQ(0u, lazy.blockAccessor(&f, lazy.begin()));
    // The streamed export isn't bound by the limit and has to restore the whole image.
    ASSERT_EQ(0u, r->streamExportFile(out.c_str(), f, 0));
    EXPECT_TRUE(image == readFile(out + "/fw.img"));
}
