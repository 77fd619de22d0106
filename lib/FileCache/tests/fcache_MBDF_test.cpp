/*
 * Exercises MBDF blocks and containers by comparing what they write with byte images built
 * independently by the test helpers, and by feeding them damaged input. Every block is a 36-byte
 * header (24 tag bytes, big-endian option size at 24, data size at 28, then 4 more bytes),
 * followed by option and data, each padded to 4 bytes. A container is a top block, data blocks and
 * an end block. Results are 0 on success, or a code with the high bit set. File tests work in a
 * temporary directory, and a recording observer captures progress and can raise the stop flag in
 * the middle of a call.
 */
#include "fcache_MBDF.h"
#include "fcache_MBDFFileBlock.h"
#include "fcache_TestUtil.h"
#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

using namespace FILECACHE;
using namespace fcache_test;

namespace {

// The bytes all differ, so a shifted or reordered UUID shows up in a comparison. Sixteen is the
// accepted length; the tests below expect 0 and 17 to be refused.
const Bytes kUuid = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// One recorded callback. The message is held as a std::string, so it stays usable after the
// callback's pointer has gone out of use.
struct Progress {
    IMBDFObserver::ProgressType type;
    unsigned pos;
    unsigned total;
    std::string message;
    bool final;
};

// Keeps callbacks in arrival order so tests can check both their sequence and the last one. It
// doubles as the way to stop an operation at a known point: the flag is raised from inside the
// callback, while the read or write is still running.
class RecordingObserver : public IMBDFObserver {
public:
    void onMBDFProgressChanged(ProgressType type, unsigned pos, unsigned total, const char*, const char* message,
                               bool final) override {
        calls.push_back({type, pos, total, message, final});
        // The call is recorded before the flag is raised, so the message that triggered the stop
        // is itself in the list. Matching is on the full text, so a changed progress message would
        // mean the stop never fires.
        if (stopAt != nullptr && message == std::string(stopAt)) {
            *stopFlag = true;
        }
    }
    void onMBDFErrorOccurred(ProgressType, const char*, unsigned error) override { errors.push_back(error); }

    std::vector<Progress> calls;
    std::vector<unsigned> errors;
    // Set this together with stopFlag: a match writes through stopFlag without a null check. Left
    // null, the observer only records.
    const char* stopAt = nullptr;
    bool volatile* stopFlag = nullptr;
};

// The tag has to go in first, because setOption and setData refuse a block without one
// (0x80000002). EXPECT is used since gtest's ASSERT macros return without a value and cannot be
// used in a function that returns a block. Sizes are passed explicitly, so no terminator is
// stored.
MBDFAbstractBlock plainBlock(const char* tag, const std::string& option, const std::string& data) {
    MBDFAbstractBlock b;
    EXPECT_EQ(0u, b.setBlockTag(tag));
    EXPECT_EQ(0u, b.setOption(option.data(), static_cast<unsigned>(option.size())));
    EXPECT_EQ(0u, b.setData(data.data(), static_cast<unsigned>(data.size())));
    return b;
}

}  // namespace

// ---- single blocks

TEST(MBDFBlock, LayoutPaddingAndParsing) {
    // The size is 36 for the header, 8 for the 5-byte option after padding and 4 for the 3-byte
    // data, which gives 48. The argument of optionSize and dataSize selects the padded size (true,
    // 8) or the raw one (false, 3).
    MBDFAbstractBlock b = plainBlock("#TEST", "12345", "abc");
    EXPECT_EQ(48u, b.size());
    EXPECT_EQ(8u, b.optionSize(true));
    EXPECT_EQ(3u, b.dataSize(false));

    const Bytes expected = block("#TEST", 24, "", bytesOf("12345"), bytesOf("abc"));
    ASSERT_EQ(48u, expected.size());
    MBDFAbstractBlock parsed;
    unsigned used = 0;
    ASSERT_EQ(0u, parsed.importData(expected.data(), 48, used));
    EXPECT_EQ(48u, used);
    EXPECT_EQ("#TEST", parsed.blockTag());
    // Comparing four bytes also checks that the padding byte after the 3 data bytes is present and
    // zero.
    EXPECT_EQ(0, std::memcmp(parsed.data(), "abc\0", 4));

    // Only the final padding byte is missing at 47, yet the import is refused. A failed import
    // also reports nothing consumed and clears what the block held from the earlier success, so
    // old content cannot be mistaken for new.
    EXPECT_EQ(0x80000003u, parsed.importData(expected.data(), 47, used));
    EXPECT_EQ(0u, used);
    EXPECT_FALSE(parsed.isValid());
    EXPECT_EQ(nullptr, parsed.option());
}

TEST(MBDFBlock, TagRulesAndRefusals) {
    // The hook records are shared between tests, so they are cleared first; otherwise the count of
    // debug breaks below would include earlier ones.
    hlib_test::resetHooks();
    MBDFAbstractBlock empty;
    // Setting an option or data on a block without a tag is treated as a programming error: each
    // call returns 0x80000002 and triggers one debug break, hence the count of 2.
    EXPECT_EQ(0x80000002u, empty.setOption("x", 1));
    EXPECT_EQ(0x80000002u, empty.setData("x", 1));
    EXPECT_EQ(2u, hlib_test::debugBreaks().size());
    EXPECT_EQ(0x80000001u, empty.setBlockSubTag("sub"));

    MBDFEndBlock end;
    EXPECT_EQ(0u, end.initialize());
    EXPECT_TRUE(end.isValid());
    EXPECT_EQ(36u, end.size());

    MBDFTopBlock top;
    // Overlong text is cut, not refused: the type keeps 12 characters and the product name 16. The
    // shortened values are what the getters return afterwards.
    EXPECT_EQ(0u, top.initialize("ThisTypeIsLong", "ProductNameOf20Chars", 7, kUuid.data(), 16));
    EXPECT_EQ("ThisTypeIsLo", top.blockSubTag());
    EXPECT_EQ("ProductNameOf20C", top.productName());
    EXPECT_EQ(7u, top.productVersion());

    // A wrong UUID length returns an error but still leaves a valid block. The UUID set by the
    // earlier successful call is replaced with zeros, so a caller that ignores the result does not
    // keep the old identity.
    for (unsigned uuidSize : {0u, 17u}) {
        EXPECT_EQ(0x80000001u, top.initialize("Backup", "P", 1, kUuid.data(), uuidSize));
        EXPECT_TRUE(top.isValid());
        EXPECT_EQ(0, std::memcmp(top.uuid(), Bytes(16, 0).data(), 16));
    }
    EXPECT_EQ(0x80000001u, top.initialize("Backup", "P", 1, nullptr, 16));

    // A top block needs at least 36 option bytes: 16 for the product name, 4 for the version and
    // 16 for the UUID. 40 is accepted and 35 is not. setOption itself returns 0 both times; the
    // shortfall shows only in isValid.
    unsigned char option[40] = {};
    EXPECT_EQ(0u, top.setOption(option, 40));
    EXPECT_TRUE(top.isValid());
    EXPECT_EQ(0u, top.setOption(option, 35));
    EXPECT_FALSE(top.isValid());

    // The null block is one shared instance that stands for "no block", so callers can get a
    // reference even for a bad position and test it with isNull.
    EXPECT_EQ(&MBDFNullBlock::getInstance(), &MBDFNullBlock::getInstance());
    EXPECT_TRUE(MBDFNullBlock::getInstance().isNull());
    EXPECT_FALSE(MBDFNullBlock::getInstance().isValid());
}

// The file is 36 header bytes, 4 padded option bytes and 0xA00000 data bytes. Loading the data
// fails with 0x80000003, while the same block read without its data succeeds, because the skipped
// bytes do not count towards the limit.
TEST(MBDFBlock, ReadLimitCountsOnlyLoadedData) {
    TempDir dir;
    Bytes big = block("#BIG", 24, "", bytesOf("opt"), {});
    big[31] = 0;  // data size 0x00A00000: at the limit with the option it is above it
    big[28] = 0x00;
    big[29] = 0xA0;
    big[30] = 0x00;
    big.resize(big.size() + 0xA00000, 0);
    writeFile(dir.file("big"), big);
    FileAccessor f;
    ASSERT_EQ(0u, f.open(dir.file("big").c_str(), FileAccessor::OPEN_READ));
    MBDFAbstractBlock b;
    EXPECT_EQ(0x80000003u, b.readFromFile(f, true, nullptr));
    // The failed read may have moved the position, so the second attempt has to start again from
    // the block's first byte.
    ASSERT_EQ(0u, f.seek(FileAccessor::SEEK_FROM_START, 0));
    EXPECT_EQ(0u, b.readFromFile(f, false, nullptr));
    EXPECT_FALSE(b.isDataCached());
    // Even when the data is not loaded, the read must step over it, or the next block would be
    // read from the middle of this one's data.
    EXPECT_EQ(big.size(), f.tell());
}

TEST(MBDFBlock, FactoryRegistrationKeepsTheFirst) {
    // The registry keeps its factories for the whole process.
    static MBDFBlockFactory<MBDFAbstractBlock> first;
    static MBDFBlockFactory<MBDFEndBlock> second;
    // Registering a tag a second time also returns 0, so repeated registration is harmless to
    // callers; a null tag gives 0x80000000.
    EXPECT_EQ(0u, MBDF::addFactory("#DUPTEST", first));
    EXPECT_EQ(0u, MBDF::addFactory("#DUPTEST", second));
    EXPECT_EQ(0x80000000u, MBDF::addFactory(nullptr, first));
    MBDFAbstractBlock::FixedHeader header;
    // The tag fills exactly 8 bytes and is copied without a terminator, as it would stand in a
    // file header.
    std::memcpy(header.bytes, "#DUPTEST", 8);
    std::string tag;
    EXPECT_TRUE(MBDF::checkBlockValidity(tag, header));
    EXPECT_EQ("#DUPTEST", tag);
}

// ---- whole containers

TEST(MBDFContainer, EmptyContainerOfEachFileTypeIsByteExact) {
    TempDir dir;
    // Each name fits the 12-byte type field ("ProjectFile" is the longest at 11), so it comes back
    // unshortened. The product name has 12 characters in its 16-byte field.
    for (const char* type : {"Backup", "Preset", "Snapshot", "PrmSet", "ProjectFile", "Config", "Archive"}) {
        SCOPED_TRACE(type);
        MBDF c;
        ASSERT_EQ(0u, c.initialize(type, "VelumProduct", 1, kUuid.data(), 16));
        ASSERT_EQ(0u, c.writeAll(dir.file(type).c_str(), nullptr, nullptr, false));
        const Bytes expected = concat({topBlock(type, "VelumProduct", 1, kUuid), endBlock()});
        // The top block is 36 header bytes plus a 36-byte option, 72 in all, and the end block is
        // a bare 36-byte header: 108 together.
        ASSERT_EQ(108u, expected.size());
        if (std::string(type) == "Backup") {
            // Spelled out once, so the block builder of these tests is checked as well.
            const Bytes literal = {
                '#', 'O', 'R', 'V', 'E', 'L', 'L', ' ', 'M', 'B', 'D', 'F', 'B', 'a', 'c', 'k', 'u', 'p', 0, 0, 0, 0, 0, 0,
                0, 0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0,
                'V', 'e', 'l', 'u', 'm', 'P', 'r', 'o', 'd', 'u', 'c', 't', 0, 0, 0, 0,
                0, 0, 0, 1,
                0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                '#', 'E', 'N', 'D', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            EXPECT_EQ(literal, expected);
        }
        EXPECT_EQ(expected, readFile(dir.file(type)));
        EXPECT_EQ(108u, c.size());

        MBDF back;
        ASSERT_EQ(0u, back.readAll(dir.file(type).c_str(), true, nullptr, nullptr, 0));
        EXPECT_TRUE(back.isSameFileType(type));
        EXPECT_TRUE(back.isSameProductName("VelumProduct"));
        EXPECT_EQ(1u, back.productVersion());
        EXPECT_TRUE(back.isSameUUID(kUuid.data(), 16));
        EXPECT_EQ(0u, back.blockNum());
        // With no data blocks, isDataCached is false even though loading was asked for, so it
        // cannot be read as "nothing left to load".
        EXPECT_FALSE(back.isDataCached());
    }
}

TEST(MBDFContainer, UnregisteredBlocksRoundTripAndProgressIsReported) {
    TempDir dir;
    const std::string path = dir.file("three.mbdf");
    // The three blocks cover option with data, data alone and option alone. Their sizes are 44, 40
    // and 40, so with the 72-byte top block and 36-byte end block the file has 232 bytes.
    const Bytes expected = concat({topBlock("Config", "P", 3, kUuid), block("#ONE", 24, "", bytesOf("o"), bytesOf("1")),
                                   block("#TWO", 24, "", {}, bytesOf("22")),
                                   block("#THREE", 24, "", bytesOf("opt3"), {}), endBlock()});
    writeFile(path, expected);

    MBDF c;
    RecordingObserver readObs;
    ASSERT_EQ(0u, c.readAll(path.c_str(), true, nullptr, &readObs, 0));
    ASSERT_EQ(3u, c.blockNum());
    EXPECT_TRUE(c.isValid());
    EXPECT_EQ("#TWO", c.block(c.blockIt(1)).blockTag());
    EXPECT_EQ("Finished.", readObs.calls.back().message);
    EXPECT_TRUE(readObs.calls.back().final);
    EXPECT_EQ(expected.size(), c.size());
    // The second block starts after the 72-byte top block and the first block's 36 + 4 + 4 = 44
    // bytes, at 116.
    EXPECT_EQ(72u + 44u, c.offset(c.blockIt(1)));

    RecordingObserver writeObs;
    const std::string copy = dir.file("copy.mbdf");
    ASSERT_EQ(0u, c.writeAll(copy.c_str(), nullptr, &writeObs, true));
    EXPECT_EQ(expected, readFile(copy));
    // The total is 5 steps: top block, three data blocks and end block. They are reported at
    // positions 0 to 4, and a final call at position 5 closes the sequence, which makes six calls.
    ASSERT_EQ(6u, writeObs.calls.size());
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(i, writeObs.calls[i].pos);
        EXPECT_EQ(5u, writeObs.calls[i].total);
        EXPECT_EQ(IMBDFObserver::PROGRESS_WRITE, writeObs.calls[i].type);
    }
    EXPECT_EQ("Writing top block...", writeObs.calls[0].message);
    EXPECT_EQ("Writing end block...", writeObs.calls[4].message);
    // The write path's closing message is spelled differently from the read path's "Finished.",
    // and the comparison is exact, so each must be matched as it stands.
    EXPECT_EQ("Finshed.", writeObs.calls[5].message);
    EXPECT_TRUE(writeObs.calls[5].final);

    // readAll takes tags that have no registered factory, but checkValidity turns the same file
    // down; the two do not answer the same question.
    EXPECT_FALSE(MBDF::checkValidity(path.c_str()));

    MBDF limited;
    RecordingObserver limitObs;
    // The last argument caps the number of data blocks; 0 above read all three. Reaching the cap
    // is a success, with isBlockSearchAborted set and the end block left invalid because it was
    // not reached.
    ASSERT_EQ(0u, limited.readAll(path.c_str(), false, nullptr, &limitObs, 2));
    EXPECT_EQ("Finished.", limitObs.calls.back().message);
    EXPECT_TRUE(limitObs.calls.back().final);
    EXPECT_EQ(2u, limited.blockNum());
    EXPECT_TRUE(limited.isBlockSearchAborted());
    EXPECT_FALSE(limited.endBlock().isValid());
    EXPECT_FALSE(limited.isDataCached());
    // Without an accessor, the container goes back to the file it was read from and loads this one
    // block's data.
    ASSERT_EQ(0u, limited.cacheBlock(limited.blockIt(1), nullptr));
    EXPECT_EQ(0, std::memcmp(limited.block(limited.blockIt(1)).data(), "22", 2));

    // The end position is a legal argument: removing there returns 0x80000000 and looking it up
    // yields the null block.
    EXPECT_EQ(0x80000000u, c.removeBlock(c.end()));
    EXPECT_TRUE(c.block(c.end()).isNull());
    EXPECT_EQ(0u, c.removeBlock(c.begin()));
    EXPECT_EQ(2u, c.blockNum());
}

// A block handed over by move lands in the file exactly as a copied one does, odd sizes' padding
// included, and the moved-from block is left cleared.
TEST(MBDFContainer, MovedBlocksWriteTheSameBytesAsCopiedOnes) {
    TempDir dir;
    MBDF copied;
    MBDF moved;
    ASSERT_EQ(0u, copied.initialize("Backup", "P", 3, kUuid.data(), static_cast<unsigned>(kUuid.size())));
    ASSERT_EQ(0u, moved.initialize("Backup", "P", 3, kUuid.data(), static_cast<unsigned>(kUuid.size())));
    // 4097 is one more than a multiple of 4, so this block needs three padding bytes in the file.
    const std::string odd(4097, 'x');
    for (const auto& [option, data] : {std::pair<std::string, std::string>{"o", odd}, {"", "22"}, {"opt3", ""}}) {
        MBDFAbstractBlock b = plainBlock("#ONE", option, data);
        // The copy must be taken before the move, since the move leaves b without tag, option and
        // data.
        ASSERT_EQ(0u, copied.addBlock(MBDF::BLOCKINDEX_TAIL, b));
        ASSERT_EQ(0u, moved.addBlock(MBDF::BLOCKINDEX_TAIL, std::move(b)));
        EXPECT_FALSE(b.isValid());
        EXPECT_EQ(nullptr, b.data());
        EXPECT_EQ(nullptr, b.option());
        EXPECT_EQ(0u, b.dataSize());
    }
    MBDFAbstractBlock first = plainBlock("#ZERO", "", "0");
    // Index 0 inserts ahead of the blocks already present, so "#ZERO" comes directly after the top
    // block in the expected bytes.
    ASSERT_EQ(0u, copied.addBlock(0, first));
    ASSERT_EQ(0u, moved.addBlock(0, std::move(first)));
    ASSERT_EQ(0u, copied.writeAll(dir.file("copied").c_str(), nullptr, nullptr, true));
    ASSERT_EQ(0u, moved.writeAll(dir.file("moved").c_str(), nullptr, nullptr, true));
    const Bytes bytes = readFile(dir.file("moved"));
    EXPECT_EQ(readFile(dir.file("copied")), bytes);
    EXPECT_EQ(concat({topBlock("Backup", "P", 3, kUuid), block("#ZERO", 24, "", {}, bytesOf("0")),
                      block("#ONE", 24, "", bytesOf("o"), bytesOf(odd)), block("#ONE", 24, "", {}, bytesOf("22")),
                      block("#ONE", 24, "", bytesOf("opt3"), {}), endBlock()}),
              bytes);
}

TEST(MBDFContainer, RejectedUuidStillLeavesAValidContainer) {
    for (unsigned uuidSize : {0u, 17u}) {
        MBDF c;
        // The container reports 0x80000000 here, while the top block's own initialize gives
        // 0x80000001 for the same mistake. The container is usable all the same, with a zeroed
        // UUID.
        EXPECT_EQ(0x80000000u, c.initialize("Backup", "P", 1, kUuid.data(), uuidSize));
        EXPECT_TRUE(c.isValid());
        EXPECT_TRUE(c.isSameUUID(Bytes(16, 0).data(), 16));
        // A length other than 16 never matches here, even though the 15 bytes given agree with the
        // stored ones.
        EXPECT_FALSE(c.isSameUUID(Bytes(16, 0).data(), 15));
    }
}

// The flag is tested before anything is opened or cleared: the file named does not exist, yet the
// call returns 0, sends a single final "Aborted." and keeps the content read earlier. Contrast
// this with a stop during reading, which leaves the container invalid.
TEST(MBDFContainer, StopFlagBeforeTheCallKeepsTheContainer) {
    TempDir dir;
    MBDF c;
    ASSERT_EQ(0u, c.initialize("Backup", "P", 1, kUuid.data(), 16));
    ASSERT_EQ(0u, c.writeAll(dir.file("a").c_str(), nullptr, nullptr, false));
    ASSERT_EQ(0u, c.readAll(dir.file("a").c_str(), true, nullptr, nullptr, 0));
    bool volatile stop = true;
    RecordingObserver obs;
    EXPECT_EQ(0u, c.readAll(dir.file("missing").c_str(), true, &stop, &obs, 0));
    ASSERT_EQ(1u, obs.calls.size());
    EXPECT_EQ("Aborted.", obs.calls[0].message);
    EXPECT_TRUE(obs.calls[0].final);
    EXPECT_TRUE(c.isValid());
}

TEST(MBDFContainer, MemoryImageKeepsEveryBlockInTheList) {
    // The image holds 72 + 40 + 36 bytes of blocks and then 20 stray bytes, too few for another
    // 36-byte header, which are ignored.
    const Bytes image = concat({topBlock("Backup", "P", 1, kUuid), block("#X", 24, "", {}, bytesOf("x")), endBlock(),
                                Bytes(20, 0xEE)});
    MBDF c;
    ASSERT_EQ(0u, c.readBynaryData(image.data(), static_cast<unsigned>(image.size())));
    // Unlike reading a file, this puts the top and end blocks into the list as ordinary entries,
    // so the count is 3 for one data block and the container itself does not become valid.
    ASSERT_EQ(3u, c.blockNum());
    EXPECT_FALSE(c.isValid());
    EXPECT_EQ("#ORVELL MBDF", c.block(c.blockIt(0)).blockTag().substr(0, 12));
    // blockPtr gives a typed pointer only if the stored block has that type; the last entry was
    // created as an end block, while "#X" is not a file block and yields null.
    EXPECT_NE(nullptr, c.blockPtr<MBDFEndBlock>(c.blockIt(2)));
    EXPECT_EQ(nullptr, c.blockPtr<MBDFFileBlock>(c.blockIt(1)));

    // After the 72-byte top block, 38 bytes hold the second header but only 2 of its 4 padded data
    // bytes, so the image is an error. With 30 bytes there is not even one header; that counts as
    // an empty image, returns 0 and empties the list.
    EXPECT_EQ(0x80000000u, c.readBynaryData(image.data(), 72 + 38));
    EXPECT_EQ(0u, c.readBynaryData(image.data(), 30));
    EXPECT_EQ(0u, c.blockNum());
}

// ---- state files are replaced, never damaged

TEST(MBDFContainer, FailedOrStoppedWriteLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("state.mbdf");
    MBDF c;
    ASSERT_EQ(0u, c.initialize("Backup", "P", 1, kUuid.data(), 16));
    for (const char* tag : {"#A", "#B", "#C"}) {
        ASSERT_EQ(0u, c.addBlock(MBDF::BLOCKINDEX_TAIL, plainBlock(tag, "", "payload")));
    }
    ASSERT_EQ(0u, c.writeAll(path.c_str(), nullptr, nullptr, false));
    const Bytes before = readFile(path);

    // Stopped in the middle: reported as a stop, old file kept, no temporary left.
    bool volatile stop = false;
    RecordingObserver obs;
    // The stop comes once writing has begun, after the top block's message, so there is partial
    // output to discard.
    obs.stopAt = "Writing data blocks...";
    obs.stopFlag = &stop;
    MBDF other;
    ASSERT_EQ(0u, other.initialize("Backup", "Q", 2, kUuid.data(), 16));
    ASSERT_EQ(0u, other.addBlock(MBDF::BLOCKINDEX_TAIL, plainBlock("#Z", "", "zz")));
    ASSERT_EQ(0u, other.addBlock(MBDF::BLOCKINDEX_TAIL, plainBlock("#Z", "", "zz")));
    // A stop returns 0 just as a completed write does. Callers that need to know must look at the
    // "Aborted." message.
    EXPECT_EQ(0u, other.writeAll(path.c_str(), &stop, &obs, false));
    EXPECT_EQ("Aborted.", obs.calls.back().message);
    EXPECT_EQ(before, readFile(path));
    // The state file is the only entry allowed in the directory; a leftover temporary would make
    // the count 2.
    EXPECT_EQ(1u, listDir(dir.path()).size());

    // Written back to its own file without the data loaded: refused, nothing lost.
    MBDF lazy;
    ASSERT_EQ(0u, lazy.readAll(path.c_str(), false, nullptr, nullptr, 0));
    RecordingObserver errObs;
    // The blocks know their sizes but hold no data, so writing would lose the content. The call
    // returns 0x80000006 and reports the same code to the observer once.
    EXPECT_EQ(0x80000006u, lazy.writeAll(path.c_str(), nullptr, &errObs, true));
    ASSERT_EQ(1u, errObs.errors.size());
    EXPECT_EQ(0x80000006u, errObs.errors[0]);
    EXPECT_EQ(before, readFile(path));
    EXPECT_EQ(1u, listDir(dir.path()).size());

    // Once the data is loaded the same write goes through.
    for (auto it = lazy.begin(); it != lazy.end(); ++it) {
        ASSERT_EQ(0u, lazy.cacheBlock(it, nullptr));
    }
    EXPECT_TRUE(lazy.isDataCached());
    EXPECT_EQ(0u, lazy.writeAll(path.c_str(), nullptr, nullptr, true));
    EXPECT_EQ(before, readFile(path));

    // A folder that does not exist fails at once and leaves nothing behind.
    EXPECT_EQ(0x80000004u, c.writeAll(dir.file("no/such/x").c_str(), nullptr, nullptr, false));
    // A container that was neither initialized nor read is refused with 0x80000000, before the
    // existing file is touched.
    EXPECT_EQ(0x80000000u, MBDF().writeAll(path.c_str(), nullptr, nullptr, false));
}

// ---- damaged and hostile files

TEST(MBDFContainer, CorruptFilesAreFormatErrors) {
    const Bytes top = topBlock("Backup", "P", 1, kUuid);
    const Bytes good = block("#OK", 24, "", bytesOf("opt"), bytesOf("data"));
    const Bytes end = endBlock();
    // Overwrites the two size fields, high byte first, and leaves the real bytes as they are, so
    // the header claims more than the file contains. The block is taken by value, so "good" stays
    // intact for the other cases.
    auto withSizes = [](Bytes b, uint32_t optionSize, uint32_t dataSize) {
        for (int i = 0; i < 4; ++i) {
            b[24 + i] = static_cast<unsigned char>(optionSize >> (24 - 8 * i));
            b[28 + i] = static_cast<unsigned char>(dataSize >> (24 - 8 * i));
        }
        return b;
    };
    Bytes fileOption;
    // The upper 16 bits are the name length: 0x0064 is 100. Eight bytes of fixed fields leave only
    // 4 for the name, so the length points far beyond the option.
    put32(fileOption, 0x00640000);  // name length 100 in an option of 12 bytes
    put32(fileOption, 0);
    putText(fileOption, "abcd", 4);

    struct Case {
        const char* name;
        Bytes bytes;
        bool loadData;
        uint32_t expected;
        // The structure walk looks at tags and sizes only, not at what a block holds.
        bool structureOk = false;
    };
    // The huge sizes probe 32-bit arithmetic: rounding 0xFFFFFFFF up to a multiple of 4 wraps to
    // 0, and adding 0xFFFFFFF0 to a position wraps below it, so a bounds check done that way would
    // let them pass. Sizes are tried with and without loading, as skipping data must be checked
    // against the file's end too.
    const std::vector<Case> cases = {
        {"empty file", {}, true, 0x80000003},
        {"truncated top header", Bytes(top.begin(), top.begin() + 20), true, 0x80000003},
        {"first block not the top block", concat({good, endBlock()}), true, 0x80000003},
        {"missing end block", concat({top, good}), true, 0x80000003},
        {"truncated end block", concat({top, good, Bytes(end.begin(), end.begin() + 30)}), true,
         0x80000003},
        {"option past the end", concat({top, withSizes(good, 5000, 4), endBlock()}), false, 0x80000003},
        {"data past the end, not loaded", concat({top, withSizes(good, 3, 5000), endBlock()}), false, 0x80000003},
        {"huge data size, not loaded", concat({top, withSizes(good, 3, 0xFFFFFFF0), endBlock()}), false,
         0x80000003},
        {"huge option size", concat({top, withSizes(good, 0xFFFFFFFF, 0), endBlock()}), false, 0x80000003},
        {"huge data size, loaded", concat({top, withSizes(good, 3, 0xFFFFFFFF), endBlock()}), true, 0x80000003},
        {"block without tag", concat({top, block("", 24, "", {}, {}), endBlock()}), true, 0x80000003},
        {"#FILE option shorter than its fields", concat({top, block("#FILE", 12, "", bytesOf("abc"), {}), endBlock()}),
         true, 0x80000003, true},
        {"#FILE name past the option", concat({top, block("#FILE", 12, "", fileOption, {}), endBlock()}), true,
         0x80000003, true},
        {"top block option too short", concat({block("#ORVELL MBDF", 12, "Backup", Bytes(35, 0), {}), endBlock()}),
         true, 0x80000003, true},
    };
    // Must come before the reads: it makes "#FILE" blocks be parsed as file blocks. Unregistered
    // tags are read as plain blocks, whose option content is not examined, so the two "#FILE"
    // cases depend on it.
    MBDFFileBlock::useThisBlock();
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("corrupt");
        writeFile(path, c.bytes);
        MBDF container;
        EXPECT_EQ(c.expected, container.readAll(path.c_str(), c.loadData, nullptr, nullptr, 0));
        EXPECT_FALSE(container.isValid());
        EXPECT_EQ(c.structureOk, MBDF::checkValidity(path.c_str()));
        // The same bytes also go through the in-memory parser. Its result is ignored because some
        // of these images are acceptable there; the point is that it returns at all.
        MBDF image;
        (void)image.readBynaryData(c.bytes.data(), static_cast<unsigned>(c.bytes.size()));
    }
}

TEST(MBDFContainer, CheckValidityWalksRegisteredTagsAndRestoresPosition) {
    TempDir dir;
    MBDFFileBlock::useThisBlock();
    // Name length 1 in the first two bytes, the rest of the 8 fixed bytes zero, then the name. The
    // 9 bytes are padded to 12 in the file.
    Bytes fileOption = {0, 1, 0, 0, 0, 0, 0, 0, 'f'};
    const Bytes valid = concat({topBlock("Archive", "P", 1, kUuid), block("#FILE", 12, "", fileOption, bytesOf("x")),
                                endBlock()});
    writeFile(dir.file("v"), valid);
    EXPECT_TRUE(MBDF::checkValidity(dir.file("v").c_str()));

    FileAccessor f;
    ASSERT_EQ(0u, f.open(dir.file("v").c_str(), FileAccessor::OPEN_READ));
    // An arbitrary position inside the top block. The check still succeeds, so it starts from the
    // beginning of the file and not from the current position, and then puts the caller's position
    // back.
    ASSERT_EQ(0u, f.seek(FileAccessor::SEEK_FROM_START, 17));
    EXPECT_TRUE(MBDF::checkValidity(f, static_cast<unsigned>(valid.size())));
    EXPECT_EQ(17u, f.tell());

    MBDF c;
    ASSERT_EQ(0u, c.readFile(dir.file("v").c_str(), true, nullptr, nullptr, true, 0));
    ASSERT_NE(nullptr, c.blockPtr<MBDFFileBlock>(c.begin()));
    EXPECT_EQ("f", c.blockPtr<MBDFFileBlock>(c.begin())->fileName());
    // An empty name matches any file block, while a name that is not present gives the end
    // position.
    EXPECT_NE(c.end(), c.find<MBDFFileBlock>(c.begin(), ""));
    EXPECT_EQ(c.end(), c.find<MBDFFileBlock>(c.begin(), "other"));
}

// A stop during reading is not an error: the result is 0 and onMBDFErrorOccurred is not called.
// The container is left invalid, so check isValid before using it after a read that can be
// stopped.
TEST(MBDFContainer, StopWhileReadingEndsQuietly) {
    TempDir dir;
    const std::string path = dir.file("r.mbdf");
    writeFile(path, concat({topBlock("Backup", "P", 1, kUuid), block("#A", 24, "", {}, bytesOf("a")),
                            block("#B", 24, "", {}, bytesOf("b")), endBlock()}));
    bool volatile stop = false;
    RecordingObserver obs;
    obs.stopAt = "Reading data blocks...";
    obs.stopFlag = &stop;
    MBDF c;
    EXPECT_EQ(0u, c.readAll(path.c_str(), true, &stop, &obs, 0));
    EXPECT_EQ("Aborted.", obs.calls.back().message);
    EXPECT_TRUE(obs.calls.back().final);
    EXPECT_TRUE(obs.errors.empty());
    EXPECT_FALSE(c.isValid());
}

TEST(MBDFContainer, BlockAccessAndCachingErrors) {
    TempDir dir;
    MBDF c;
    FileAccessor f;
    // A null accessor is rejected first (0x80000001). With a real one, a container that has not
    // been read from a file has nothing to open, hence 0x80000004.
    EXPECT_EQ(0x80000001u, c.blockAccessor(nullptr, c.begin()));
    EXPECT_EQ(0x80000004u, c.blockAccessor(&f, c.begin()));
    EXPECT_EQ(0x80000004u, c.cacheBlock(c.begin(), nullptr));
    EXPECT_EQ(0x80000000u, c.uncacheBlock(c.end()));

    const std::string path = dir.file("c.mbdf");
    writeFile(path, concat({topBlock("Backup", "P", 1, kUuid), block("#A", 24, "", {}, bytesOf("abc")), endBlock()}));
    ASSERT_EQ(0u, c.readAll(path.c_str(), false, nullptr, nullptr, 0));
    EXPECT_EQ(0x80000003u, c.blockAccessor(&f, c.end()));
    EXPECT_EQ(0x80000003u, c.cacheBlock(c.end(), nullptr));
    // The caller's accessor is used as given: a closed one cannot be positioned.
    EXPECT_EQ(0x80000004u, c.cacheBlock(c.begin(), &f));
    EXPECT_FALSE(f.isOpened());
    // On success the accessor is opened and placed on the block's header, here 72, directly after
    // the top block; cacheBlock can then use it.
    ASSERT_EQ(0u, c.blockAccessor(&f, c.begin()));
    EXPECT_EQ(72u, f.tell());
    ASSERT_EQ(0u, c.cacheBlock(c.begin(), &f));
    EXPECT_TRUE(c.isDataCached());
    // Dropping the data keeps the recorded size, so dataSize still returns 3 and the block can be
    // loaded again.
    EXPECT_EQ(0u, c.uncacheBlock(c.begin()));
    EXPECT_FALSE(c.isDataCached());
    EXPECT_EQ(3u, c.block(c.begin()).dataSize());

    // The file changed under the container: a block that no longer fits is a format error.
    writeFile(path, concat({topBlock("Backup", "P", 1, kUuid), Bytes(20, 0)}));
    EXPECT_EQ(0x80000003u, c.cacheBlock(c.begin(), nullptr));
}

TEST(MBDFBlock, FullStorageIsReportedAsSuch) {
    // One file-layer code, 0x80000014, becomes 9, the code for full storage; the other two tried
    // fall back to the general 4. The write below returns that 9 with the high bit set,
    // 0x80000009.
    EXPECT_EQ(9u, fromFswError(0x80000014u));
    EXPECT_EQ(4u, fromFswError(0x80001000u));
    EXPECT_EQ(4u, fromFswError(0x80000001u));
    FileAccessor full;
    // /dev/full is a Linux device on which writes fail for lack of space. Where it cannot be
    // opened, the test is skipped instead of failing.
    if (HLIB_FAILED(full.open("/dev/full", FileAccessor::OPEN_CREATE_RW))) {
        GTEST_SKIP() << "no /dev/full here";
    }
    // Larger than the stream buffer, so the write itself meets the full device.
    const std::string payload(1024 * 1024, 'x');
    MBDFAbstractBlock b = plainBlock("#BIG", "", payload);
    EXPECT_EQ(0x80000009u, b.writeToFile(full));
}
