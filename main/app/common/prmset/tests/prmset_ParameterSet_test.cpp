// The parameter-set file: its blocks byte for byte, the set's info, reading back, refused files,
// skipped snapshot names and contents records, writes that leave the old file, damaged files.
#include "fcache_MBDF.h"
#include "ossupport_DateTime.h"
#include "pdb_MBDFPDBBlock.h"
#include "prmset_MBDFPrmSetContentsBlock.h"
#include "prmset_MBDFPrmSetLinkGroupListBlock.h"
#include "prmset_MBDFPrmSetSSListBlock.h"
#include "prmset_ParameterSet.h"
#include "prmset_ParameterSetFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PRMSET;
using namespace prmset_test;

namespace {

// Upper case, so the text matches the file name that the set builds from its handle.
const char kUuid[] = "00112233445566778899AABBCCDDEEFF";

class ParameterSetFile : public ParameterSetFixture {
protected:
    void makeSet(ParameterSet& set, const char* uuid = kUuid, uint32 id = 4, const std::string& title = "Stage") {
        ASSERT_EQ(set.initialize(m_dir.path().c_str(), handleOf(uuid), id, title, &m_lock), 0u);
    }
    // Component 7, element Gain[2] of 8, array On of 7.
    static void fill(ParameterSet& set) {
        ASSERT_EQ(set.contents().addComponent(device(), PDB::UniqId(kMixA)), 0u);
        ASSERT_EQ(set.contents().addParameter(device(), PDB::UniqId(kMixB), "Gain", 2, 0), 0u);
        ASSERT_EQ(set.contents().addParameterArray(device(), PDB::UniqId(kMixA), "On"), 0u);
        // Both a name with the usual ending and a shorter one are used, and link group 258 is
        // 0x0102, so its two low bytes differ and show the byte order in the file.
        set.snapshotList() = {{1, "11111111111111111111111111111111.krvs"}, {3, "abcd.krv"}};
        set.linkGroupList() = {1, 258};
    }
    // Takes int values so the expected bytes can be written as plain numbers; each one is cut to
    // eight bits.
    static std::vector<uint8> bytes(std::initializer_list<int> list) {
        std::vector<uint8> out;
        for (int b : list) out.push_back(static_cast<uint8>(b));
        return out;
    }
};

TEST(ParameterSetNumbers, IndexesNumbersAndVersions) {
    EXPECT_EQ(numberToIndex(0), 0u);
    // Numbers start at 1 and indexes at 0. Number 0 has no index of its own and gives 0, the same
    // as number 1.
    EXPECT_EQ(numberToIndex(1), 0u);
    EXPECT_EQ(numberToIndex(100), 99u);
    EXPECT_EQ(indexToNumber(0), 1u);
    // 65535 plus 1 is 65536, which does not fit in 16 bits and comes back as 0.
    EXPECT_EQ(indexToNumber(65535), 0u);
    EXPECT_EQ(paramsetDataVersion(), 0u);
    EXPECT_EQ(snapshotDataVersion(), 0u);
}

TEST_F(ParameterSetFile, EmptySetWritesItsFiveBlocks) {
    ParameterSet set;
    makeSet(set);
    EXPECT_EQ(set.fileName(), std::string(kUuid) + ".krvp");
    const std::string path = m_dir.file(set.fileName());
    ASSERT_EQ(set.writeFile(path), 0u);
    const std::vector<uint8> file = readBytes(path);
    const std::vector<RawBlock> blocks = rawBlocks(file);
    // Head, info, snapshot list, link groups and end. A set without contents writes no contents
    // block, but both lists are written even when empty.
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0].tag, "#ORVELL MBDF");
    EXPECT_EQ(blocks[0].subTag, "PrmSet");
    ASSERT_EQ(blocks[0].option.size(), 36u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blocks[0].option.data())), "KRVa");
    // The option holds the product name from byte 0 and the main version from byte 16, the latter
    // big-endian, unlike the counts in the list blocks.
    EXPECT_EQ(be32(blocks[0].option.data() + 16), product().version(BASALT::BasaltVersionInfo::VERSION_MAIN));
    EXPECT_EQ(blocks[1].tag, "#PDB DB");
    // A sub-tag of 12 characters fills its field without a terminator.
    const size_t infoHeader = blocks[1].dataOffset - 36;
    // The length is given explicitly, because reading up to a zero byte would run on into the next
    // header field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + infoHeader + 12), 12), "ParamSetInfo");
    // The expected bytes come from a block built out of the same info, so the test does not depend
    // on the layout of the database block.
    PDB::MBDFPDBBlock expected;
    ASSERT_EQ(expected.initialize("ParamSetInfo", set.info(), 0), 0u);
    EXPECT_EQ(blocks[1].data, std::vector<uint8>(expected.data(), expected.data() + expected.dataSize(false)));
    EXPECT_EQ(blocks[2].tag, "#PrmSet LST");
    EXPECT_EQ(blocks[2].subTag, "SnapshotList");
    // An empty list is just its two-byte count of zero.
    EXPECT_EQ(blocks[2].data, bytes({0, 0}));
    // Padded to 4: the next header starts right after two zero bytes.
    EXPECT_EQ(file[blocks[2].dataOffset + 2], 0);
    EXPECT_EQ(file[blocks[2].dataOffset + 3], 0);
    // Two data bytes, two bytes of padding and a 36-byte header lie between the start of one
    // block's data and the next.
    EXPECT_EQ(blocks[3].dataOffset, blocks[2].dataOffset + 4 + 36);
    EXPECT_EQ(blocks[3].tag, "#PrmSet LNK");
    EXPECT_EQ(blocks[3].subTag, "LinkGrpList");
    EXPECT_EQ(blocks[3].data, bytes({0, 0}));
    EXPECT_EQ(blocks[4].tag, "#END");
    // The last header ends exactly at the end of the file, so "#END" carries no data.
    EXPECT_EQ(blocks[3].dataOffset + 4 + 36, file.size());
}

TEST_F(ParameterSetFile, ListBlocksByteForByte) {
    MBDFPrmSetSSListBlock list;
    const std::string longName(45, 'n');
    // The first name is shorter than its field and the second, at 45 characters, is longer, so
    // both padding and cutting are seen.
    ASSERT_EQ(list.initialize("SnapshotList", {{3, "abcd.krv"}, {65535, longName}}), 0u);
    // The count 2 comes first, low byte first, followed by the first entry's number 3. The name
    // field is 40 bytes: eight characters and 32 zeros. Two entries of 42 bytes and the count make
    // 86 bytes.
    std::vector<uint8> expected = bytes({2, 0, 3, 0});
    for (char c : std::string("abcd.krv")) expected.push_back(uint8(c));
    expected.resize(expected.size() + 32, 0);
    expected.push_back(0xFF);
    expected.push_back(0xFF);
    expected.resize(expected.size() + 40, 'n');
    ASSERT_EQ(list.dataSize(false), expected.size());
    EXPECT_EQ(std::vector<uint8>(list.data(), list.data() + list.dataSize(false)), expected);
    std::vector<SnapshotItem> back;
    ASSERT_EQ(list.exportList("SnapshotList", back), 0u);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], (SnapshotItem{3, "abcd.krv"}));
    // The name comes back with 40 characters, because the five beyond the field were never stored.
    EXPECT_EQ(back[1], (SnapshotItem{65535, std::string(40, 'n')}));
    EXPECT_EQ(list.exportList("Other", back), 0x80000001u);
    // The two entries from the export before are gone, so a failed export empties the caller's
    // list.
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(list.exportList(nullptr, back), 0x80000001u);

    MBDFPrmSetLinkGroupListBlock links;
    ASSERT_EQ(links.initialize("LinkGrpList", {1, 258}), 0u);
    EXPECT_EQ(std::vector<uint8>(links.data(), links.data() + links.dataSize(false)),
              bytes({2, 0, 1, 0, 0, 0, 2, 1, 0, 0}));
    std::vector<uint32> groups;
    ASSERT_EQ(links.exportList("LinkGrpList", groups), 0u);
    EXPECT_EQ(groups, (std::vector<uint32>{1, 258}));
}

TEST_F(ParameterSetFile, ListCountsThatRunPastTheDataKeepWhatWasRead) {
    MBDFPrmSetSSListBlock list;
    ASSERT_EQ(list.initialize("SnapshotList", {{1, "a.krvs"}, {2, "b.krvs"}}), 0u);
    std::vector<uint8> data(list.data(), list.data() + list.dataSize(false));
    // Raises the count to 3 while the bytes for two entries stay as they are.
    data[0] = 3;
    ASSERT_EQ(list.setData(data.data(), unsigned(data.size())), 0u);
    std::vector<SnapshotItem> back;
    hlib_test::resetHooks();
    EXPECT_EQ(list.exportList("SnapshotList", back), 0u);
    EXPECT_EQ(back.size(), 2u);
    // The two whole entries are kept and the result is 0; the missing third shows itself as a
    // single debug break.
    EXPECT_EQ(hlib_test::debugBreaks().size(), 1u);

    MBDFPrmSetLinkGroupListBlock links;
    ASSERT_EQ(links.initialize("LinkGrpList", {5}), 0u);
    // The count says 4, but the data holds one whole entry, 5, and a single byte that is too short
    // to be another.
    const uint8 shortCount[] = {4, 0, 5, 0, 0, 0, 9};
    ASSERT_EQ(links.setData(shortCount, sizeof shortCount), 0u);
    std::vector<uint32> groups;
    EXPECT_EQ(links.exportList("LinkGrpList", groups), 0u);
    EXPECT_EQ(groups, std::vector<uint32>{5});
    // One byte cannot hold the count; an empty block is not valid.
    const uint8 one[] = {1};
    ASSERT_EQ(links.setData(one, 1), 0u);
    EXPECT_EQ(links.exportList("LinkGrpList", groups), 0x80000003u);
    MBDFPrmSetLinkGroupListBlock empty;
    EXPECT_EQ(empty.exportList("LinkGrpList", groups), 0x80000000u);
}

TEST_F(ParameterSetFile, ContentsBlocksHoldTheRecordsWithoutValues) {
    ParameterSet set;
    makeSet(set);
    fill(set);
    const std::string path = m_dir.file(set.fileName());
    ASSERT_EQ(set.writeFile(path), 0u);
    const std::vector<RawBlock> blocks = rawBlocks(readBytes(path));
    // The three contents blocks stand between info and the lists, at 2 to 4, which moves the
    // snapshot list to 5 and the link groups to 6.
    ASSERT_EQ(blocks.size(), 8u);
    for (uint32 i = 0; i < 3; ++i) {
        const RawBlock& b = blocks[2 + i];
        EXPECT_EQ(b.tag, "#PrmSet DB");
        EXPECT_EQ(b.subTag, "Contents");
        const PDB::SnapshotContentsItem& item = set.contents().item(i);
        // Size and export are asked for with the same false flag, so the buffer fits the record
        // and neither includes the values.
        std::vector<uint8> record(item.exportBinarySize(false));
        ASSERT_EQ(item.exportBinary(record.data(), uint32(record.size()), 0, false), 0u);
        EXPECT_EQ(b.data, record) << i;
        EXPECT_EQ(std::string(b.data.begin(), b.data.begin() + 4), "#SC1");
    }
    EXPECT_EQ(blocks[5].tag, "#PrmSet LST");
    EXPECT_EQ(blocks[6].data, bytes({2, 0, 1, 0, 0, 0, 2, 1, 0, 0}));

    // Read back into a set of its own.
    ParameterSet back;
    // This form of initialize takes a file name in place of a handle and title, and fills the set
    // from that file.
    ASSERT_EQ(back.initialize(m_dir.path().c_str(), set.fileName(), &m_lock), 0u);
    EXPECT_EQ(back.handle(), handleOf(kUuid));
    EXPECT_EQ(back.infoPrm(ParameterSet::TITLE, 0, 0).toStdString(), "Stage");
    EXPECT_EQ(back.infoPrm(ParameterSet::ID, 0, 0).toUInt32(), 4u);
    EXPECT_EQ(back.infoPrm(ParameterSet::PRODUCT_NAME, 0, 0).toStdString(), "KRVa");
    ASSERT_EQ(back.contents().itemNum(), 3u);
    for (uint32 i = 0; i < 3; ++i) EXPECT_EQ(back.contents().item(i), set.contents().item(i)) << i;
    EXPECT_EQ(back.snapshotList(), set.snapshotList());
    EXPECT_EQ(back.linkGroupList(), set.linkGroupList());
    // An intact file must load silently; the tests on skipped entries rely on a warning meaning
    // that something was dropped.
    EXPECT_TRUE(warnings().empty());
}

TEST_F(ParameterSetFile, SetBehaviourTable) {
    // Info values: the sixteenth type does not exist.
    ParameterSet set;
    makeSet(set);
    EXPECT_FALSE(set.infoPrm(static_cast<ParameterSet::AddressType>(15), 0, 0).isValid());
    EXPECT_EQ(set.setInfoPrm(static_cast<ParameterSet::AddressType>(15), 0, 0, HVariant(1u)), 0x80000000u);
    EXPECT_EQ(set.setInfoPrm(ParameterSet::COMMENT, 0, 0, HVariant("note")), 0u);
    EXPECT_EQ(set.infoPrm(ParameterSet::COMMENT, 0, 0).toStdString(), "note");
    EXPECT_EQ(set.infoPrm(ParameterSet::PRODUCT_SUB_NAME, 0, 0).toStdString(), "");
    // Never initialized, so reads give an invalid value, and writing a value, saving and deleting
    // are refused.
    ParameterSet bare;
    EXPECT_FALSE(bare.infoPrm(ParameterSet::TITLE, 0, 0).isValid());
    EXPECT_EQ(bare.setInfoPrm(ParameterSet::TITLE, 0, 0, HVariant("x")), 0x80000000u);
    EXPECT_FALSE(bare.isValid());
    EXPECT_EQ(bare.deleteFile(), 0x80000000u);
    EXPECT_EQ(bare.save(), 0x80000000u);
    ParameterSet invalid;
    EXPECT_EQ(invalid.initialize(m_dir.path().c_str(), PRMSET::ParameterSetHandle(), 1, "x", &m_lock), 0x80000000u);

    // save stamps the UTC time.
    unsigned before[6] = {}, after[6] = {};
    (void)OSSUPPORT::GetUTCDateTime(&before[0], &before[1], &before[2], nullptr, &before[3], &before[4], &before[5]);
    // save runs between two readings of the clock, so its stamp has to lie within them.
    ASSERT_EQ(set.save(), 0u);
    (void)OSSUPPORT::GetUTCDateTime(&after[0], &after[1], &after[2], nullptr, &after[3], &after[4], &after[5]);
    unsigned stamped[6];
    for (uint32 i = 0; i < 6; ++i) {
        stamped[i] = set.infoPrm(static_cast<ParameterSet::AddressType>(ParameterSet::TIMESTAMP_YEAR + i), 0, 0).toUInt32();
    }
    // Turns the six fields into one number that keeps their order, since 13 and 32 lie above the
    // highest month and day. From 23:59:59 to 00:00:00 the next day it grows by 1, so a save
    // across midnight still compares correctly.
    auto key = [](const unsigned* t) {
        return ((((uint64(t[0]) * 13 + t[1]) * 32 + t[2]) * 24 + t[3]) * 60 + t[4]) * 60 + t[5];
    };
    EXPECT_LE(key(before), key(stamped));
    EXPECT_LE(key(stamped), key(after));
    // If the clock gave zeros throughout, the two range checks would still pass; this one would
    // not.
    EXPECT_GE(stamped[0], 2000u);
    EXPECT_TRUE(std::filesystem::exists(m_dir.file(set.fileName())));

    // A container of another type, or of another product, changes nothing.
    fill(set);
    // The product name matches, so the container type is the one reason left for refusing this
    // file as a set.
    FILECACHE::MBDF other;
    const unsigned char uuid[16] = {1};
    ASSERT_EQ(other.initialize("Snapshot", "KRVa", 0, uuid, 16), 0u);
    ASSERT_EQ(other.writeAll(m_dir.file("s.krvs").c_str(), nullptr, nullptr, false), 0u);
    EXPECT_EQ(set.readFile(m_dir.file("s.krvs")), 0x80000000u);
    EXPECT_EQ(set.load("s.krvs"), 0x80000000u);
    // load must not take over the name of a file it refused, or the next save would go to the
    // snapshot's file.
    EXPECT_EQ(set.fileName(), std::string(kUuid) + ".krvp");
    ASSERT_EQ(set.writeFile(m_dir.file("a.krvp")), 0u);
    // The file was written under the first product and is read under the second. The type is
    // switched back straight after, because the remaining checks and later tests expect the first.
    ASSERT_EQ(product().setProductType(BASALT::PRODUCT_KRVB, false), 0u);
    EXPECT_EQ(set.readFile(m_dir.file("a.krvp")), 0x80000000u);
    ASSERT_EQ(product().setProductType(BASALT::PRODUCT_KRVA, false), 0u);
    EXPECT_EQ(set.contents().itemNum(), 3u);
    EXPECT_EQ(set.snapshotList().size(), 2u);
    EXPECT_EQ(set.linkGroupList().size(), 2u);
    EXPECT_EQ(set.readFile(m_dir.file("missing.krvp")), 0x80000000u);

    // deleteFile removes the file and keeps the set.
    ASSERT_EQ(set.deleteFile(), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_dir.file(set.fileName())));
    EXPECT_TRUE(set.isValid());
    // The file is already gone, so a second deletion fails although the set itself is still valid.
    EXPECT_EQ(set.deleteFile(), 0x80000000u);
}

TEST_F(ParameterSetFile, SnapshotNamesThatAreNotPlainAreDropped) {
    ParameterSet set;
    makeSet(set);
    // Four names that hold a path, a parent folder or nothing, and one plain name. writeFile
    // stores them as they are; the reader is what drops them.
    set.snapshotList() = {{1, "../../System/SystemBackupFile.bup"}, {2, "a/b.krvs"}, {3, ".."}, {4, ""},
                          {5, "0123456789ABCDEF0123456789ABCDEF.krvs"}};
    const std::string path = m_dir.file(set.fileName());
    ASSERT_EQ(set.writeFile(path), 0u);
    hlib_test::resetHooks();
    ParameterSet back;
    ASSERT_EQ(back.initialize(m_dir.path().c_str(), set.fileName(), &m_lock), 0u);
    ASSERT_EQ(back.snapshotList().size(), 1u);
    EXPECT_EQ(back.snapshotList()[0], (SnapshotItem{5, "0123456789ABCDEF0123456789ABCDEF.krvs"}));
    const std::vector<std::string> w = warnings();
    // One warning for each dropped name, and each has to contain the path of the set file so that
    // the source can be found.
    ASSERT_EQ(w.size(), 4u);
    for (const std::string& line : w) EXPECT_NE(line.find(path), std::string::npos) << line;
}

TEST_F(ParameterSetFile, ADamagedContentsRecordIsSkipped) {
    ParameterSet set;
    makeSet(set);
    fill(set);
    const std::string path = m_dir.file(set.fileName());
    ASSERT_EQ(set.writeFile(path), 0u);
    std::vector<uint8> file = readBytes(path);
    const std::vector<RawBlock> blocks = rawBlocks(file);
    // Block 3 is the second of the three contents records at 2 to 4. Changing its first byte
    // breaks the "#SC1" mark and leaves the block structure intact.
    file[blocks[3].dataOffset] = 'X';  // the second record's magic
    writeBytes(path, file);

    hlib_test::resetHooks();
    ParameterSet back;
    ASSERT_EQ(back.initialize(m_dir.path().c_str(), set.fileName(), &m_lock), 0u);
    ASSERT_EQ(back.contents().itemNum(), 2u);
    EXPECT_EQ(back.contents().item(0), set.contents().item(0));
    // The third record moves up to index 1: reading goes on after the damaged one.
    EXPECT_EQ(back.contents().item(1), set.contents().item(2));
    EXPECT_EQ(warnings().size(), 1u);
    // The set saves whole and reloads with its lists.
    ASSERT_EQ(back.save(), 0u);
    ParameterSet again;
    ASSERT_EQ(again.initialize(m_dir.path().c_str(), set.fileName(), &m_lock), 0u);
    // The saved file holds the two records that were read, so the skipped one is lost from disk
    // after this save.
    EXPECT_EQ(again.contents().itemNum(), 2u);
    EXPECT_EQ(again.snapshotList(), set.snapshotList());
    EXPECT_EQ(again.linkGroupList(), set.linkGroupList());
}

TEST_F(ParameterSetFile, AWriteWithARefusedBlockLeavesThePreviousFile) {
    ParameterSet set;
    makeSet(set);
    fill(set);
    const std::string path = m_dir.file(set.fileName());
    ASSERT_EQ(set.writeFile(path), 0u);
    const std::vector<uint8> before = readBytes(path);
    // A database outside the collection: its record cannot be made.
    PDB::ParameterDB ghost;
    ASSERT_EQ(ghost.initialize(99, "Ghost", nullptr), 0u);
    // Adding the item succeeds; the failure comes later, when writeFile tries to make its record.
    ASSERT_EQ(set.contents().addParameterDB(ghost), 0u);
    // A change that could be written, so any part of the new state reaching the file would make it
    // differ from the earlier bytes.
    set.snapshotList().push_back({9, "late.krvs"});
    hlib_test::resetHooks();
    EXPECT_EQ(set.writeFile(path), 0x80000000u);
    EXPECT_EQ(set.save(), 0x80000000u);
    EXPECT_EQ(readBytes(path), before);
    bool logged = false;
    for (const hlib_test::LogLine& l : hlib_test::logLines()) {
        // Looks for the exact text anywhere in the log, because two failed writes came before and
        // other lines may stand around it.
        logged |= l.message == "[E] ParameterSet::writeFile - cannot add prmset contents block!\n";
    }
    EXPECT_TRUE(logged);
    for (const auto& e : std::filesystem::directory_iterator(m_dir.path())) {
        // The failed write must not leave a temporary file in the folder either.
        EXPECT_EQ(e.path().filename().string().find(".tmp~"), std::string::npos);
    }
}

TEST_F(ParameterSetFile, DamagedFilesAlwaysGiveAResult) {
    ParameterSet set;
    makeSet(set);
    fill(set);
    const std::string good = m_dir.file("good.krvp");
    ASSERT_EQ(set.writeFile(good), 0u);
    const std::vector<uint8> file = readBytes(good);
    const std::string path = m_dir.file("bad.krvp");
    ParameterSet reader;
    // One reader is used for all the damaged files, so whatever a bad file leaves in it is carried
    // into the next read.
    makeSet(reader, "FFEEDDCCBBAA99887766554433221100", 9, "Reader");
    uint32 loaded = 0;
    // Cuts the file at each length from 0 to one byte short of whole.
    for (size_t n = 0; n < file.size(); ++n) {
        writeBytes(path, std::vector<uint8>(file.begin(), file.begin() + long(n)));
        const uint32 r = reader.readFile(path);
        // Either result will do for a cut file; the point is that the read returns one of the two
        // instead of crashing or hanging.
        EXPECT_TRUE(r == 0u || r == 0x80000000u) << n;
    }
    for (size_t i = 0; i < file.size(); ++i) {
        std::vector<uint8> bad = file;
        // Works on a fresh copy, so exactly one byte is wrong at a time, with its eight bits
        // inverted.
        bad[i] ^= 0xFF;
        writeBytes(path, bad);
        const uint32 r = reader.readFile(path);
        EXPECT_TRUE(r == 0u || r == 0x80000000u) << i;
        loaded += r == 0u;
    }
    // Flips inside values and names still load; the rest are refused.
    EXPECT_GT(loaded, 0u);
    EXPECT_EQ(reader.readFile(good), 0u);
    // Earlier reads had already succeeded on this reader, so a count of exactly 3 shows that a
    // load replaces the contents and does not append to them.
    EXPECT_EQ(reader.contents().itemNum(), 3u);
}

}  // namespace
