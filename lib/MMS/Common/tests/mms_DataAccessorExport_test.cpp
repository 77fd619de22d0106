// Roots of dumps, node exports and merges, moves under new ancestors, renames and tag walks.
#include "mms_AccessorTestSupport.h"
#include "mms_CommonFunction.h"
#include "mms_DataAccessor.h"
#include "mms_ExportDataAnalyzer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace MMS;
using namespace MMS_accessor_test;

namespace {

// blob is taken by value, so the caller's bytes stay as they are; offset counts from the start of
// the data area, not of the blob.
Bytes withValue(Bytes blob, uint32 offset, uint8 value) {
    dataOf(blob)[offset] = value;
    return blob;
}

// The two roots differ only in one byte of W, 0x11 against 0x22, so a value read back tells which
// root was used.
Bytes twoRootDump() {
    return MMS_test::makeDump(
        {{"A", withValue(smallBlob(), kW, 0x11)}, {"B", withValue(smallBlob(), kW, 0x22)}}, 0);
}

// Index 3 is W, after B3, B7 and B1. The caller must look at rc too, since the returned number
// means nothing after a failure.
uint32 readW(Bytes const& input, char const* rootName, uint32* rc) {
    HVariant out;
    Vec idx{3}, ch{0};
    *rc = DataAccessor::getPrmFast(&out, input.data(), uint32(input.size()), rootName, idx.data(), ch.data(),
                                   1);
    return out.toUInt32();
}

TEST(DataAccessorRoots, DumpsSelectRootsByNameAndIndex) {
    MMS_test::ExactInput dump(twoRootDump());
    Bytes const bytes = dump.bytes();
    uint32 rc = 0;
    EXPECT_EQ(readW(bytes, "B", &rc), 0x22u);
    EXPECT_EQ(rc, MMS_OK);
    EXPECT_EQ(readW(bytes, nullptr, &rc), 0x11u);
    readW(bytes, "C", &rc);
    EXPECT_EQ(rc, MMS_E_NOMORE);
    // A single export blob ignores the root name.
    EXPECT_EQ(readW(withValue(smallBlob(), kW, 7), "C", &rc), 7u);
    EXPECT_EQ(DataAccessor::getRootNum(dump.data(), dump.size()), 2u);
    EXPECT_EQ(DataAccessor::getRootNum(smallBlob().data(), uint32(smallBlob().size())), 1u);
    // The remaining 13 bytes are zero. Input that is neither a blob nor a dump counts as zero
    // roots, and so does empty input.
    const uint8 junk[16] = {'M', 'D', 'X'};
    EXPECT_EQ(DataAccessor::getRootNum(junk, sizeof junk), 0u);
    EXPECT_EQ(DataAccessor::getRootNum(junk, 0), 0u);
    char const* name = nullptr;
    ASSERT_EQ(DataAccessor::getRootId(&name, dump.data(), dump.size(), 1), MMS_OK);
    EXPECT_STREQ(name, "B");
    EXPECT_EQ(DataAccessor::getRootId(&name, dump.data(), dump.size(), 2), MMS_E_NOMORE);
    // A single blob has one root without a name: index 0 succeeds and sets name to null, index 1
    // is past the end.
    Bytes single = smallBlob();
    ASSERT_EQ(DataAccessor::getRootId(&name, single.data(), uint32(single.size()), 0), MMS_OK);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(DataAccessor::getRootId(&name, single.data(), uint32(single.size()), 1), MMS_E_NOMORE);
    uint8 const* blob = nullptr;
    uint32 size = 0;
    ASSERT_EQ(DataAccessor::searchExportData(&blob, &size, dump.data(), dump.size(), "B"), MMS_OK);
    EXPECT_EQ(size, single.size());
    // A 48-byte dump header comes first, then for each root a 32-byte record and its blob. B's
    // blob thus lies behind the dump header, A's record and blob, and its own record.
    EXPECT_EQ(blob, dump.data() + 48 + 32 + single.size() + 32);
    uint8 const* data = nullptr;
    T_COLLECTION_TAG const* rootTag = nullptr;
    ASSERT_EQ(DataAccessor::getPrmArea(&data, &rootTag, dump.data(), dump.size(), "B"), MMS_OK);
    EXPECT_EQ(data, blob + dataOffset(single));
    EXPECT_EQ(reinterpret_cast<uint8 const*>(rootTag), blob + 88);
    char const* top = nullptr;
    ASSERT_EQ(DataAccessor::getRootName(&top, dump.data(), dump.size(), "B"), MMS_OK);
    EXPECT_STREQ(top, "Top");
    uint8 const* tags = nullptr;
    // Starts as true so that the false expected below must have been written by the call.
    bool flag = true;
    ASSERT_EQ(DataAccessor::prepareReadingCollection(&tags, &rootTag, &flag, blob, size), MMS_OK);
    EXPECT_FALSE(flag);
    EXPECT_EQ(tags, blob + 88 + 48);
}

TEST(DataAccessorRoots, BrokenDumpRecords) {
    Bytes dump = twoRootDump();
    const uint32 second = 48 + 32 + uint32(smallBlob().size());
    // The second record's blob ends past the input.
    Bytes longer = dump;
    // Bytes 28 to 31 of a record hold its blob's size. One more than the real size makes the last
    // blob end one byte past the input.
    mmsStore32(longer.data() + second + 28, mmsLoad32(longer.data() + second + 28, false) + 1);
    MMS_test::ExactInput past(longer);
    uint32 rc = 0;
    // The damage matters only once the search reaches it, so A, which lies in front, can still be
    // read.
    EXPECT_EQ(readW(past.bytes(), "A", &rc), 0x11u);
    readW(past.bytes(), "B", &rc);
    EXPECT_EQ(rc, MMS_E_REFUSED);
    // A record that would step nowhere: size byte 0 and no blob.
    Bytes zero = dump;
    // Byte 3 is the record's own size. With that and the blob size both 0, the next record would
    // be at the same place and the search would never end.
    zero[second + 3] = 0;
    mmsStore32(zero.data() + second + 28, 0);
    MMS_test::ExactInput stuck(zero);
    readW(stuck.bytes(), "B", &rc);
    EXPECT_EQ(rc, MMS_E_BADARG);
    // A root header cut short.
    Bytes cut(dump.begin(), dump.begin() + second + 20);
    // Only 20 of the second record's 32 bytes remain, so its size field at 28 must not be read.
    MMS_test::ExactInput shortHeader(cut);
    readW(shortHeader.bytes(), "B", &rc);
    EXPECT_EQ(rc, MMS_E_BADARG);
}

// ---- Node export ----

TEST(DataAccessorExport, WithParentsPatchesTheAncestors) {
    Bytes blob = smallBlob();
    dataOf(blob)[kCol + 2 * kColStride + kSub + 1] = 0x5A; // Col[2]/Sub[1]/Z
    uint32 size = 0;
    ASSERT_EQ(
        DataAccessor::getExportDataSize(&size, blob.data(), uint32(blob.size()), nullptr, "Col/Sub", 7, 1, 1),
        MMS_OK);
    // These are the header, the tags of Top, Col and Sub, the tag of Z, and one byte for each of
    // Sub's two channels: 266 bytes.
    EXPECT_EQ(size, 88u + 48 + 48 + 48 + 32 + 2);
    Bytes out(size);
    uint32 written = 0;
    // This selects channel 2 of Col and channel 1 of Sub. With the all argument at 0 only that
    // channel of Sub is exported, which makes the data one byte instead of two.
    Vec ch{2, 1};
    ASSERT_EQ(DataAccessor::exportData(out.data(), &written, size, blob.data(), uint32(blob.size()), nullptr,
                                       "Col/Sub", 7, ch.data(), 2, 0, 1),
              MMS_OK);
    EXPECT_EQ(written, 88u + 48 + 48 + 48 + 32 + 1);
    uint8 const* top = out.data() + 88;
    uint8 const* col = top + 48;
    uint8 const* sub = col + 48;
    EXPECT_EQ(std::memcmp(top + 4, "Top", 4), 0);
    // Ancestors keep only the path to the exported node: Top's seven parameters are gone, and the
    // tags below it are those of Col, Sub and Z, 48 + 48 + 32 = 128 bytes.
    EXPECT_EQ(mmsLoad32(top + kColPrmTags, false), 0u);
    EXPECT_EQ(mmsLoad32(top + kColChildTags, false), 48u + 48 + 32);
    EXPECT_EQ(mmsLoad32(top + kColChannelSize, false), 1u);
    EXPECT_EQ(mmsLoad32(top + kColChannels, false), 1u);
    EXPECT_EQ(mmsLoad32(col + kColChildTags, false), 48u + 32);
    // Col moves from offset 13 to 0 and Sub from 8 to 0, as the parameters before them are gone.
    EXPECT_EQ(mmsLoad32(col + kColDataOffset, false), 0u);
    EXPECT_EQ(mmsLoad32(col + kColChannelSize, false), 1u);
    EXPECT_EQ(mmsLoad32(sub + kColDataOffset, false), 0u);
    EXPECT_EQ(mmsLoad32(sub + kColChannels, false), 1u);
    EXPECT_EQ(mmsLoad32(out.data() + 80, false), 48u + 48 + 48 + 32);
    EXPECT_EQ(mmsLoad32(out.data() + 84, false), 1u);
    EXPECT_EQ(out[written - 1], 0x5A);
    EXPECT_EQ(Bytes(out.begin() + 44, out.begin() + 80), Bytes(36, 0));
    // The export reads like any blob.
    Vec idx{0, 0, 0}, zero{0, 0, 0};
    HVariant v;
    // Indexes shift with the dropped siblings: Col was child 7 and Sub child 2, and now each is
    // child 0. The chosen channels are likewise channel 0 in the export.
    EXPECT_EQ(DataAccessor::getPrmFast(&v, out.data(), written, nullptr, idx.data(), zero.data(), 3), MMS_OK);
    EXPECT_EQ(v.toUInt32(), 0x5Au);
}

TEST(DataAccessorExport, RootsParametersAndCapacity) {
    Bytes blob = smallBlob();
    uint32 size = 0;
    ASSERT_EQ(DataAccessor::getExportDataSize(&size, blob.data(), uint32(blob.size()), nullptr, "", 0, 1, 0),
              MMS_OK);
    EXPECT_EQ(size, blob.size());
    // The node must be a collection; the parameter W is reported as not found.
    EXPECT_EQ(DataAccessor::getExportDataSize(&size, blob.data(), uint32(blob.size()), nullptr, "W", 1, 1, 0),
              MMS_E_NOTFOUND);
    // This is one byte too few. The call still reports the size it needs in written and leaves the
    // buffer untouched, so a caller can allocate that much and try again.
    Bytes out(blob.size() - 1);
    uint32 written = 0;
    EXPECT_EQ(DataAccessor::exportData(out.data(), &written, uint32(out.size()), blob.data(),
                                       uint32(blob.size()), nullptr, nullptr, 0, nullptr, 0, 1, 0),
              MMS_E_BADARG);
    EXPECT_EQ(written, blob.size());
    EXPECT_EQ(out, Bytes(blob.size() - 1, 0));
}

TEST(DataAccessorExport, MergeConvertsParametersOfAnotherWidth) {
    // Destination Col: "X" u32, an extra "E" u8, "Y" s32 (the source's is s16).
    using MMS_test::TestCollection;
    using MMS_test::TestParam;
    TestCollection dst{"Top",
                       1,
                       {},
                       {TestCollection{"Col",
                                       2,
                                       {TestParam{"X", MMS_TYPE_U32, 1, 0}, TestParam{"E", MMS_TYPE_U8, 1, 0},
                                        TestParam{"Y", MMS_TYPE_S32, 2, 0}},
                                       {}}}};
    uint32 dataSize = 0;
    Bytes tags = MMS_test::layoutTags(dst, &dataSize);
    Bytes target = MMS_test::makeBlob(tags, Bytes(dataSize, 0xEE), 0);
    Bytes source = smallBlob();
    Vec colIdx{7}, ch{1};
    // Col is child 7 of the source, with X and Y as its children 0 and 1. In c10 and c11 the first
    // entry is Col's channel, the second the element of the parameter.
    Vec x{7, 0}, y{7, 1}, c10{1, 0}, c11{1, 1};
    HVariant v;
    ASSERT_EQ(DataAccessor::setPrmFast(HVariant(77u), source.data(), uint32(source.size()), nullptr, x.data(),
                                       c10.data(), 2, CATEGORY_SETTYPE_VALUE),
              MMS_OK);
    // -300 needs both bytes of the s16, 0xFED4, and must become 0xFFFFFED4 in the s32, so a lost
    // byte or sign would show.
    ASSERT_EQ(DataAccessor::setPrmFast(HVariant(-300), source.data(), uint32(source.size()), nullptr,
                                       y.data(), c11.data(), 2, CATEGORY_SETTYPE_VALUE),
              MMS_OK);
    uint32 size = 0;
    ASSERT_EQ(DataAccessor::getExportDataSizeFast(&size, source.data(), uint32(source.size()), nullptr,
                                                  colIdx.data(), 1, 0, 0),
              MMS_OK);
    Bytes node(size);
    uint32 written = 0;
    ASSERT_EQ(DataAccessor::exportDataFast(node.data(), &written, size, source.data(), uint32(source.size()),
                                           nullptr, colIdx.data(), ch.data(), 1, 0, 0),
              MMS_OK);
    // Into channel 1 of the destination.
    ASSERT_EQ(DataAccessor::importData(target.data(), uint32(target.size()), node.data(), written, nullptr,
                                       "Col", 3, ch.data(), 1),
              MMS_OK);
    // Y is child 1 of Col in the source and child 2 here, behind E, so the merge must match
    // children by name, not by position.
    Vec dx{0, 0}, de{0, 1}, dy{0, 2};
    ASSERT_EQ(
        DataAccessor::getPrmFast(&v, target.data(), uint32(target.size()), nullptr, dx.data(), c10.data(), 2),
        MMS_OK);
    EXPECT_EQ(v.toUInt32(), 77u);
    ASSERT_EQ(
        DataAccessor::getPrmFast(&v, target.data(), uint32(target.size()), nullptr, dy.data(), c11.data(), 2),
        MMS_OK);
    EXPECT_EQ(v.toInt32(), -300);
    ASSERT_EQ(
        DataAccessor::getPrmFast(&v, target.data(), uint32(target.size()), nullptr, de.data(), c10.data(), 2),
        MMS_OK);
    EXPECT_EQ(v.toUInt32(), 0xEEu); // untouched
    Vec c00{0, 0};
    ASSERT_EQ(
        DataAccessor::getPrmFast(&v, target.data(), uint32(target.size()), nullptr, dx.data(), c00.data(), 2),
        MMS_OK);
    EXPECT_EQ(v.toUInt32(), 0xEEEEEEEEu); // channel 0 untouched
    // Into a parameter, or a node that does not exist.
    EXPECT_EQ(DataAccessor::importData(target.data(), uint32(target.size()), node.data(), written, nullptr,
                                       "Col/X", 5, c10.data(), 2),
              MMS_E_BADARG);
    EXPECT_EQ(DataAccessor::importData(target.data(), uint32(target.size()), node.data(), written, nullptr,
                                       "Nope", 4, nullptr, 0),
              MMS_E_NOTFOUND);
}

TEST(DataAccessorExport, MergeFromANodeExportInsideTheDestination) {
    using MMS_test::TestCollection;
    using MMS_test::TestParam;
    // Pad fills data offsets 0 to 319 and Blob 320 to 619, which leaves room in front of C's data
    // for an export that reaches into it.
    TestCollection tree{"T",
                        1,
                        {TestParam{"Pad", MMS_TYPE_STRING, 1, 320}},
                        {TestCollection{"C", 1, {TestParam{"Blob", MMS_TYPE_STRING, 1, 300}}, {}}}};
    uint32 dataSize = 0;
    Bytes tags = MMS_test::layoutTags(tree, &dataSize);
    ASSERT_EQ(dataSize, 620u);
    Bytes data(dataSize, 0);
    for (uint32 i = 0; i < 300; ++i) {
        // 7 is odd, so no value repeats within 256 bytes and a copy shifted by a few bytes cannot
        // pass for the original.
        data[320 + i] = uint8(i * 7 + 1);
    }
    Bytes blob = MMS_test::makeBlob(tags, data, 0);
    Bytes const pattern(data.begin() + 320, data.end());
    uint32 size = 0;
    ASSERT_EQ(DataAccessor::getExportDataSize(&size, blob.data(), uint32(blob.size()), nullptr, "C", 1, 0, 0),
              MMS_OK);
    ASSERT_EQ(size, 88u + 48 + 32 + 300);
    Bytes node(size);
    uint32 written = 0;
    ASSERT_EQ(DataAccessor::exportData(node.data(), &written, size, blob.data(), uint32(blob.size()), nullptr,
                                       "C", 1, nullptr, 0, 0, 0),
              MMS_OK);
    // The export placed at data offset 160 of a buffer with 20 trailing bytes: its data overlaps C's.
    blob.resize(blob.size() + 20, 0);
    MMS_test::ExactInput exact(blob);
    // The export covers data offsets 160 to 627, and its own data starts at 160 + 88 + 48 + 32 =
    // 328. C's data starts at 320, so importing also overwrites the last 8 bytes of the export's
    // tags, and the source and target data overlap at a distance of 8. The export ends 8 bytes
    // after the 620 bytes of tree data, which is why trailing room is needed.
    uint8* at = exact.data() + dataOffset(blob) + 160;
    // This overwrites the values C had, so the pattern checked at the end can only come from the
    // import.
    std::memcpy(at, node.data(), size);
    ASSERT_EQ(DataAccessor::importData(exact.data(), exact.size(), at, size, nullptr, "C", 1, nullptr, 0),
              MMS_OK);
    uint8 const* c = exact.data() + dataOffset(blob) + 320;
    EXPECT_EQ(Bytes(c, c + 300), pattern);
}

// ---- Moving and renaming ----

TEST(DataAccessorExport, MoveUnderNewAncestors) {
    Bytes blob = smallBlob();
    Vec yIdx{7, 1}, yCh{3, 1};
    ASSERT_EQ(DataAccessor::setPrmFast(HVariant(-77), blob.data(), uint32(blob.size()), nullptr, yIdx.data(),
                                       yCh.data(), 2, CATEGORY_SETTYPE_VALUE),
              MMS_OK);
    uint32 size = 0;
    ASSERT_EQ(
        DataAccessor::getExportDataSize(&size, blob.data(), uint32(blob.size()), nullptr, "Col", 3, 1, 0),
        MMS_OK);
    Bytes node(size);
    uint32 written = 0;
    ASSERT_EQ(DataAccessor::exportData(node.data(), &written, size, blob.data(), uint32(blob.size()), nullptr,
                                       "Col", 3, nullptr, 0, 1, 0),
              MMS_OK);
    uint32 moved = 0;
    // Empty components are skipped, so the five characters X//Y/ name two ancestors; each adds a
    // 48-byte tag and no data, hence 96.
    ASSERT_EQ(DataAccessor::getTopAddrChangedSize(&moved, "X//Y/", 5, node.data(), written), MMS_OK);
    EXPECT_EQ(moved, written + 96);
    Bytes out(moved);
    uint32 outSize = 0;
    ASSERT_EQ(DataAccessor::getTopAddrChangedData(out.data(), &outSize, moved, "X//Y/", 5, node.data(),
                                                  written, "Renamed"),
              MMS_OK);
    EXPECT_EQ(outSize, moved);
    EXPECT_STREQ(reinterpret_cast<char const*>(out.data() + 88 + 4), "X");
    EXPECT_STREQ(reinterpret_cast<char const*>(out.data() + 136 + 4), "Y");
    EXPECT_STREQ(reinterpret_cast<char const*>(out.data() + 184 + 4), "Renamed");
    // A channel of X must span all the channels of the moved node: 4 * 10 = 40 bytes.
    EXPECT_EQ(mmsLoad32(out.data() + 88 + kColChannelSize, false), 4u * kColStride);
    EXPECT_EQ(mmsLoad32(out.data() + 80, false), tagAreaSize(node) + 96);
    uint32 rc = 0;
    // X is the root and takes no index, so the path is Y, Renamed, then the parameter Y. The name
    // path below starts with a slash and includes the root's name.
    HVariant y = readFast(out, {0, 0, 1}, {0, 3, 1}, &rc);
    EXPECT_EQ(rc, MMS_OK);
    HVariant byName;
    Vec ch{0, 3, 1};
    EXPECT_EQ(DataAccessor::getPrm(&byName, out.data(), outSize, nullptr, "/X/Y/Renamed/Y", 14, ch.data(), 3),
              MMS_OK);
    EXPECT_EQ(y.toInt32(), -77);
    EXPECT_TRUE(byName == y);
    // A 24-character component, capacity, not an export, an empty address.
    std::string const longName(24, 'n');
    EXPECT_EQ(DataAccessor::getTopAddrChangedData(out.data(), &outSize, moved + 100, longName.c_str(), 24,
                                                  node.data(), written, nullptr),
              MMS_E_BADARG);
    // X/Y names the same two ancestors as X//Y/, so one byte less than moved is too small.
    EXPECT_EQ(DataAccessor::getTopAddrChangedData(out.data(), &outSize, moved - 1, "X/Y", 3, node.data(),
                                                  written, nullptr),
              MMS_E_BADARG);
    Bytes notExport = node;
    notExport[0] = 'X';
    EXPECT_EQ(DataAccessor::getTopAddrChangedSize(&moved, "X", 1, notExport.data(), written),
              MMS_E_UNSUPPORTED);
    // Set to 0 first so that the check below proves the size is written even on failure: no
    // ancestors means nothing is added.
    moved = 0;
    EXPECT_EQ(DataAccessor::getTopAddrChangedSize(&moved, "", 0, node.data(), written), MMS_E_BADARG);
    EXPECT_EQ(moved, written);
}

TEST(DataAccessorExport, RenameClearsTheDigest) {
    Bytes blob = smallBlob();
    // Bytes 44 to 75 are filled here; the rename must leave 44 to 79 zero.
    std::memset(blob.data() + 44, 'd', 32);
    std::string const name23(23, 'r');
    ASSERT_EQ(
        DataAccessor::changeNodeName(name23.c_str(), blob.data(), uint32(blob.size()), nullptr, "Col/Y", 5),
        MMS_OK);
    EXPECT_EQ(Bytes(blob.begin() + 44, blob.begin() + 80), Bytes(36, 0));
    HVariant v;
    Vec ch{0, 0};
    EXPECT_EQ(DataAccessor::getPrm(&v, blob.data(), uint32(blob.size()), nullptr, ("Col/" + name23).c_str(),
                                   27, ch.data(), 2),
              MMS_OK);
    // Both failing renames are checked against this copy, so neither may clear or alter a byte.
    Bytes const before = blob;
    std::string const name24(24, 'r');
    Vec idx{7};
    EXPECT_EQ(DataAccessor::changeNodeNameFast(name24.c_str(), blob.data(), uint32(blob.size()), nullptr,
                                               idx.data(), 1),
              MMS_E_REFUSED);
    EXPECT_EQ(
        DataAccessor::changeNodeNameFast(nullptr, blob.data(), uint32(blob.size()), nullptr, idx.data(), 1),
        MMS_E_BADARG);
    EXPECT_EQ(blob, before);
    ASSERT_EQ(DataAccessor::changeNodeNameFast("Q", blob.data(), uint32(blob.size()), nullptr, idx.data(), 1),
              MMS_OK);
    EXPECT_EQ(DataAccessor::getPrm(&v, blob.data(), uint32(blob.size()), nullptr, "Q/X", 3, ch.data(), 1),
              MMS_OK);
}

// ---- Tag walks and byte order ----

TEST(DataAccessorWalk, CountsAndBitsOverADump) {
    MMS_test::ExactInput dump(twoRootDump());
    uint32 collections = 0, parameters = 0;
    ASSERT_EQ(DataAccessor::countNodeTags(&collections, &parameters, dump.data(), dump.size()), MMS_OK);
    // Each root has three collections and 7 + 2 + 1 = 10 parameters, and both roots are counted.
    EXPECT_EQ(collections, 6u);
    EXPECT_EQ(parameters, 20u);
    EXPECT_TRUE(DataAccessor::containsBitParameter(dump.data(), dump.size()));
    MMS_test::TestCollection plain{"P", 1, {MMS_test::TestParam{"U", MMS_TYPE_U16, 1, 0}}, {}};
    uint32 dataSize = 0;
    Bytes noBits = MMS_test::makeBlob(MMS_test::layoutTags(plain, &dataSize), Bytes(2, 0), 0);
    EXPECT_FALSE(DataAccessor::containsBitParameter(noBits.data(), uint32(noBits.size())));
    // A size byte of 0 cannot move the walk.
    Bytes stuck = noBits;
    // A parameter tag holds its size in byte 2, a collection tag in byte 3; 88 + 48 is where the
    // tag after the root starts.
    stuck[88 + 48 + 2] = 0;
    MMS_test::ExactInput exact(stuck);
    EXPECT_EQ(DataAccessor::countNodeTags(&collections, &parameters, exact.data(), exact.size()),
              MMS_E_BADARG);
    stuck[88 + 3] = 0;
    MMS_test::ExactInput exact2(stuck);
    EXPECT_EQ(DataAccessor::countNodeTags(&collections, &parameters, exact2.data(), exact2.size()),
              MMS_E_BADARG);
    // Areas larger than the export; a size byte past what is left.
    Bytes big = noBits;
    mmsStore32(big.data() + 84, 3);
    EXPECT_EQ(DataAccessor::countNodeTags(nullptr, nullptr, big.data(), uint32(big.size())), MMS_E_MISSING);
    Bytes over = noBits;
    // Only 32 bytes of tags are left but 200 are claimed. The three kinds of damage give three
    // different codes, and null counters are accepted.
    over[88 + 48 + 2] = 200;
    EXPECT_EQ(DataAccessor::countNodeTags(nullptr, nullptr, over.data(), uint32(over.size())), MMS_E_FAIL);
}

TEST(DataAccessorWalk, ConvertEndianTwiceRestoresTheBlob) {
    Bytes blob = smallBlob();
    for (uint32 i = 0; i < blob.size() - dataOffset(blob); ++i) {
        dataOf(blob)[i] = uint8(i * 13);
    }
    MMS_test::ExactInput exact(blob);
    ASSERT_EQ(ExportDataAnalyzer::convertEndian(exact.data(), exact.size()), MMS_OK);
    Bytes const once = exact.bytes();
    EXPECT_EQ(std::memcmp(once.data() + 4, CommonFunction::isBigEndian() ? "LIT" : "BIG", 4), 0);
    EXPECT_NE(once, blob);
    T_EXPORT_TAG header;
    uint8 conversion = 0;
    ASSERT_EQ(ExportDataAnalyzer::readExportTagHeader(&header, &conversion, exact.data(), exact.size()),
              MMS_OK);
    // conversion names the order the blob is in, which after one conversion is the opposite of the
    // host's.
    EXPECT_EQ(conversion, CommonFunction::isBigEndian() ? MMS_ORDER_LITTLE : MMS_ORDER_BIG);
    // The header copy is already in host order, though the blob still stores tagSize swapped.
    EXPECT_EQ(header.tagSize, tagAreaSize(blob));
    // The accessor reads numbers as they stand: a blob in the other order is refused, not misread.
    uint32 rc = 0;
    readFast(once, {3}, {0}, &rc);
    EXPECT_EQ(rc, MMS_E_BADARG);
    uint32 moved = 0;
    EXPECT_EQ(DataAccessor::getTopAddrChangedSize(&moved, "X", 1, once.data(), uint32(once.size())),
              MMS_E_BADARG);
    // The second run starts from numbers in the other order, so it must turn sizes round before it
    // uses them to walk the tags.
    ASSERT_EQ(ExportDataAnalyzer::convertEndian(exact.data(), exact.size()), MMS_OK);
    EXPECT_EQ(exact.bytes(), blob);
    // A broken blob is left as it is.
    Bytes broken = blob;
    // 1000 data bytes are claimed, far more than there are. The sizes must be checked before the
    // first swap, or a failure would leave the blob half converted.
    mmsStore32(broken.data() + 84, 1000);
    Bytes const brokenBefore = broken;
    EXPECT_EQ(ExportDataAnalyzer::convertEndian(broken.data(), uint32(broken.size())), MMS_E_BADARG);
    EXPECT_EQ(broken, brokenBefore);
    EXPECT_EQ(ExportDataAnalyzer::convertEndian(nullptr, 0), MMS_E_BADARG);
}

TEST(DataAccessorWalk, HeaderReadStaysInsideTheInput) {
    // A magic, the header size, an order marker and two name characters make up ten bytes of an
    // 88-byte header.
    Bytes ten = {'M', 'M', 'S', 88, 'L', 'I', 'T', 0, 'a', 'b'};
    if (CommonFunction::isBigEndian()) {
        std::memcpy(ten.data() + 4, "BIG", 4);
    }
    MMS_test::ExactInput exact(ten);
    T_EXPORT_TAG header;
    // Starts at 9 so that the 0 expected below must have been written; 0 means the blob is in host
    // order.
    uint8 conversion = 9;
    ASSERT_EQ(ExportDataAnalyzer::readExportTagHeader(&header, &conversion, exact.data(), exact.size()),
              MMS_OK);
    EXPECT_EQ(conversion, 0);
    EXPECT_EQ(header.name[1], 'b');
    // Fields past the ten bytes read as zero, not as whatever lay behind the input.
    EXPECT_EQ(header.name[2], 0);
    EXPECT_EQ(header.tagSize, 0u);
    EXPECT_EQ(ExportDataAnalyzer::readExportTagHeader(&header, &conversion, exact.data(), 2), MMS_E_BADARG);
    EXPECT_EQ(ExportDataAnalyzer::readExportTagHeader(nullptr, &conversion, exact.data(), 10), MMS_E_BADARG);
    ten[4] = 'X';
    EXPECT_EQ(ExportDataAnalyzer::readExportTagHeader(&header, &conversion, ten.data(), 10), MMS_E_BADARG);
}

} // namespace
