// A root's blob imports and exports: round trips in every byte order, partial exports, the import
// veto, filters, plug-in runs, linked passes and refused blobs that leave everything as it was.
#include "hlib_HVariant.h"
#include "mms_BasedPlugin.h"
#include "mms_CollectionWrapper.h"
#include "mms_ExportFormat.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_TestBlobs.h"
#include "mms_TestDoubles.h"
#include "mms_TestHeapManager.h"
#include "mms_TestSharedMemory.h"
#include "mms_TestTree.h"
#include "mms_Utility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace MMS;
using MMS_test::TestHeapManager;
using MMS_test::TestSharedMemory;

namespace {

using Vec = std::vector<uint32>;
using Bytes = std::vector<uint8>;
// The subscriber that every tree of the fixture registers; reads, exports and change marks in
// these tests are made for it.
constexpr uint32 kS = 5;

// The shared memories of one root with the wrappers that point to them. The memories are declared
// first because the wrappers take their addresses.
struct Areas {
    TestSharedMemory treeMem, dataMem, taskMem;
    SharedMemWrapper tree{&treeMem}, data{&dataMem}, task{&taskMem};
};

// Records who asked and answers importVeto() with a settable value. The counters and names are
// mutable because the interface's methods are const.
class VetoChecker : public ISetChecker {
public:
    bool check(uint8, uint8, uint32) const override { return false; }
    bool importVeto(char const* blobTop, char const* rootTop) const override {
        ++asked;
        lastBlob = blobTop;
        lastRoot = rootTop;
        return veto;
    }
    bool veto = true;
    mutable int asked = 0;
    mutable std::string lastBlob, lastRoot;
};

// Takes each set offered to it by returning 1, and supplies no defaults. With writeOther it also
// writes -9 to "Pan" in the channel it was called for, which makes a nested change visible in the
// result flags.
class TakingPlugin : public BasedPlugin {
public:
    int execute(HVariant const&, HVariant const*, unsigned int channel, unsigned int const*, unsigned int const*,
                unsigned int, ILinkReason&, MMS_PLUGIN_STRUCT* plugin) override {
        ++executes;
        if (writeOther) {
            unsigned int const idx[1] = {1};
            unsigned int const ch[1] = {0};
            (void)getCollWrapper()->setPrm(HVariant(-9), channel, idx, ch, 1, plugin);
        }
        return 1;
    }
    int getDefault(HVariant*, unsigned int, unsigned int const*, unsigned int const*, unsigned int,
                   MMS_PLUGIN_STRUCT*) const override {
        return 0;
    }
    unsigned int getAddrTable(PLUGIN_ADDR_INFO** out, unsigned int* count) override {
        *out = table;
        *count = 1;
        return 0;
    }
    // Attaching writes the converted address into this array, so it is a member that lives as long
    // as the plug-in.
    PLUGIN_ADDR_INFO table[1] = {{"Pan", {}, 0, 0}};
    int executes = 0;
    bool writeOther = false;
};

// Holds up to three roots, each over its own areas, so that a blob exported from one can be
// imported into another. Most tests compare data pools byte by byte, which catches stray writes
// that reading single parameters would miss.
class RootExport : public ::testing::Test {
protected:
    void SetUp() override { TestHeapManager::instance().reset(); }
    // The heap check is meaningful only once all roots are destroyed. Resetting an empty slot does
    // nothing.
    void TearDown() override {
        for (auto& r : roots) {
            r.reset();
        }
        EXPECT_EQ(TestHeapManager::instance().liveBytes(), 0u);
    }
    // Builds the test tree in slot i and subscribes kS. The plug-in goes in between linkBuild()
    // and finishBuild(), the only stretch in which attaching is allowed. A slot in use must be
    // reset first: the assignment would construct the new root over the same areas while the old
    // one still lives.
    Root& tree(uint32 i, TakingPlugin* plugin = nullptr) {
        uint32 rc = 1;
        auto sizes = MMS_test::testTreeArea();
        roots[i] = std::make_unique<Root>(&rc, &areas[i].tree, &areas[i].data, &areas[i].task,
                                          MMS_test::kTestRootName, sizes.maxCollections, sizes.maxParameters,
                                          sizes.stringPool);
        EXPECT_EQ(rc, MMS_OK);
        EXPECT_EQ(MMS_test::addTestTree(*roots[i]), MMS_OK);
        EXPECT_EQ(roots[i]->linkBuild(1), MMS_E_NODEFAULT);
        if (plugin != nullptr) {
            EXPECT_EQ(roots[i]->appendPlugin(plugin, "Ch", 2), MMS_OK);
        }
        EXPECT_EQ(roots[i]->finishBuild(1), MMS_OK);
        EXPECT_EQ(roots[i]->subscribe(0, kS, 1, 0, 0), MMS_OK);
        return *roots[i];
    }
    // Sets with factor 1, while import() below passes 4, so a factor read back tells which of the
    // two wrote a value.
    static uint32 set(Root& r, Vec idx, Vec ch, HVariant const& v) {
        return r.setPrmFast(v, idx.data(), ch.data(), uint32(idx.size()), 1, 1, 0, 0, 0, nullptr, 0, nullptr);
    }
    static HVariant get(Root& r, Vec idx, Vec ch) {
        HVariant out;
        EXPECT_EQ(r.getPrmFast(&out, nullptr, idx.data(), ch.data(), uint32(idx.size()), 0, kS), MMS_OK);
        return out;
    }
    // Asks for the size first and then exports into a buffer of exactly that size. The null
    // address with zero levels selects the whole root, and the written count has to match the size
    // announced.
    static Bytes whole(Root& r, uint8 order = 0) {
        uint32 size = 0;
        EXPECT_EQ(r.getExportDataSizeFast(&size, nullptr, 0, 0), MMS_OK);
        Bytes blob(size);
        uint32 written = 0;
        EXPECT_EQ(r.exportDataFast(blob.data(), &written, nullptr, size, nullptr, 0, 0, 0, 0, order, kS), MMS_OK);
        EXPECT_EQ(written, size);
        return blob;
    }
    // Takes the blob by value, so the caller's bytes stay the same whatever the call does with its
    // buffer, and one blob can serve several imports. Empty lists mean zero levels, which
    // addresses the whole root.
    static uint32 import(Root& r, Bytes blob, Vec idx = {}, Vec ch = {}, ISetChecker const* checker = nullptr,
                         uint8 option = 0, void const* filter = nullptr, uint32 filterSize = 0) {
        return r.importDataFast(blob.data(), uint32(blob.size()), filter, filterSize, idx.data(), ch.data(),
                                uint32(idx.size()), 4, 1, option, 0, checker, 0, nullptr);
    }
    // With ranges at 0 only the last level may span several channels; with 1 each level has its
    // own first and last channel. The buffer is cut to what was really written.
    static Bytes arrayBlob(Root& r, Vec idx, Vec first, Vec last, uint8 ranges) {
        uint32 size = 0;
        EXPECT_EQ(r.getExportArraySizeFast(&size, idx.data(), first.data(), last.data(), uint32(idx.size()), ranges),
                  MMS_OK);
        Bytes blob(size);
        uint32 written = 0;
        EXPECT_EQ(r.exportArrayFast(blob.data(), &written, nullptr, 0, size, idx.data(), first.data(), last.data(),
                                    uint32(idx.size()), ranges, 0, 0, 0, kS),
                  MMS_OK);
        blob.resize(written);
        return blob;
    }
    // A copy of the root's stored values, for comparing before and after.
    static Bytes pool(Root& r) {
        return Bytes(RootTestPeer::dataPool(r), RootTestPeer::dataPool(r) + RootTestPeer::dataSize(r));
    }
    // With zero levels the question covers the whole root: is anything marked as changed for kS?
    static bool anyMark(Root& r) {
        uint8 dirty = 0;
        EXPECT_EQ(r.isChangedFast(&dirty, nullptr, nullptr, 0, 0, kS), MMS_OK);
        return dirty != 0;
    }
    // Zeroes the subscriber's entire dirty map, so that marks seen later come from the step under
    // test.
    static void clearMarks(Root& r) {
        uint8* d = r.getTaskDirtyMem(kS);
        std::fill(d, d + RootTestPeer::tasks(r).getDirtyMemSize(), 0);
    }
    // Changes a float, single bits, integers and a string, spread over the top collection, "Ch",
    // "Eq" and "Sys". Each set must report a change, so each value differs from what the fresh
    // tree held.
    void setSome(Root& r) {
        ASSERT_EQ(set(r, {0}, {0}, HVariant(-12.5f)), MMS_S_CHANGED);
        ASSERT_EQ(set(r, {2}, {5}, HVariant(1u)), MMS_S_CHANGED);
        ASSERT_EQ(set(r, {5, 0}, {1, 2}, HVariant(-300)), MMS_S_CHANGED);
        ASSERT_EQ(set(r, {5, 2, 2}, {0, 3, 0}, HVariant("abcdefg", 7)), MMS_S_CHANGED);
        ASSERT_EQ(set(r, {5, 2, 1}, {1, 1, 2}, HVariant(123456)), MMS_S_CHANGED);
        ASSERT_EQ(set(r, {6, 1}, {0, 0}, HVariant(77u)), MMS_S_CHANGED);
    }

    // Declared before the roots, and so destroyed after them: a root never outlives the memory it
    // was built on.
    Areas areas[3];
    std::unique_ptr<Root> roots[3];
};

// Order 0 is the host's own, 1 is little-endian and 2 is big-endian.
TEST_F(RootExport, WholeRootRoundTripsInEveryOrder) {
    Root& source = tree(0);
    setSome(source);
    for (uint8 order : {uint8(0), uint8(1), uint8(2)}) {
        SCOPED_TRACE(int(order));
        Bytes const blob = whole(source, order);
        // Offset 80 holds the size of the tag block in the blob's byte order. The flag says
        // whether to swap: on a little-endian host that is so for order 2 alone, on a big-endian
        // host for order 1 alone.
        uint32 const tags = mmsLoad32(blob.data() + 80, order == 2 ? !CommonFunction::isBigEndian()
                                                                    : order == 1 && CommonFunction::isBigEndian());
        // A whole export is the 88-byte header, the tags and then the full data pool.
        EXPECT_EQ(blob.size(), 88u + tags + RootTestPeer::dataSize(source));
        Root& target = tree(1);
        EXPECT_EQ(import(target, blob), MMS_S_CHANGED);
        // Equal pools show that multi-byte values were converted back to the host's order,
        // whichever order the blob used.
        EXPECT_EQ(pool(target), pool(source));
        EXPECT_EQ(get(target, {5, 2, 2}, {0, 3, 0}).toString(), std::string("abcdefg"));
        // The same blob again changes and marks nothing; nor does it change its source.
        clearMarks(target);
        EXPECT_EQ(import(target, blob), MMS_OK);
        EXPECT_FALSE(anyMark(target));
        clearMarks(source);
        Bytes const before = pool(source);
        EXPECT_EQ(import(source, blob), MMS_OK);
        EXPECT_EQ(pool(source), before);
        EXPECT_FALSE(anyMark(source));
        // Empties the slot before the next round builds a new root over the same areas.
        roots[1].reset();
    }
}

TEST_F(RootExport, PartialExportAtItsAddress) {
    Root& source = tree(0);
    setSome(source);
    ASSERT_EQ(set(source, {5, 2, 0}, {0, 2, 0}, HVariant(4242u)), MMS_S_CHANGED);
    // "Eq" channels 1 to 3 inside "Ch" channel 0.
    Vec idx{5, 2}, first{0, 1}, last{0, 3};
    uint32 size = 0;
    ASSERT_EQ(source.getExportArraySizeFast(&size, idx.data(), first.data(), last.data(), 2, 0), MMS_OK);
    Bytes blob(size);
    uint32 written = 0;
    uint8 factors[3] = {};
    ASSERT_EQ(source.exportArrayFast(blob.data(), &written, factors, 1, size, idx.data(), first.data(), last.data(), 2,
                                     0, 0, 0, 0, kS),
              MMS_OK);
    EXPECT_EQ(written, size);
    Root& target = tree(1);
    // The import address names the first channel of the range, here "Eq" channel 1; the other
    // channels follow from there.
    EXPECT_EQ(import(target, blob, {5, 2}, {0, 1}), MMS_S_CHANGED);
    EXPECT_EQ(get(target, {5, 2, 0}, {0, 2, 0}).toUInt32(), 4242u);
    EXPECT_EQ(get(target, {5, 2, 2}, {0, 3, 0}).toString(), std::string("abcdefg"));
    EXPECT_EQ(get(target, {5, 2, 1}, {1, 1, 2}).toInt32(), 7);  // outside the range
    // The source already holds these values, so the result is MMS_OK without a change flag.
    EXPECT_EQ(import(source, blob, {5, 2}, {0, 1}), MMS_OK);
    // Upper levels must name one channel; a buffer short of the header.
    Vec wide{1, 3};
    EXPECT_EQ(source.exportArrayFast(blob.data(), &written, nullptr, 0, size, idx.data(), first.data(), wide.data(),
                                     2, 0, 0, 0, 0, kS),
              MMS_E_BADARG);
    // 87 is one byte less than the header needs; the 100 on the next line holds the header but not
    // all the tags and data behind it.
    EXPECT_EQ(source.exportDataFast(blob.data(), &written, nullptr, 87, nullptr, 0, 0, 0, 0, 0, kS), MMS_E_BADARG);
    EXPECT_EQ(source.exportDataFast(blob.data(), &written, nullptr, 100, nullptr, 0, 0, 0, 0, 0, kS), MMS_E_BADARG);
}

TEST_F(RootExport, ArrayExportWithRangesOnAllLevels) {
    Root& source = tree(0);
    setSome(source);
    ASSERT_EQ(set(source, {5, 2, 0}, {1, 2, 0}, HVariant(4242u)), MMS_S_CHANGED);
    // `first` and `last` span "Ch" 0 to 1 and "Eq" 0 to 2, six "Eq" channels in all. `one` keeps
    // the same "Eq" range but stays in "Ch" channel 0.
    Vec idx{5, 2}, first{0, 0}, last{1, 2}, one{0, 2};
    // One "Ch" channel without the upper tag, for the sizes.
    uint32 single = 0, size = 0;
    ASSERT_EQ(source.getExportArraySizeFast(&single, idx.data(), first.data(), one.data(), 2, 0), MMS_OK);
    ASSERT_EQ(source.getExportArraySizeFast(&size, idx.data(), first.data(), last.data(), 2, 1), MMS_OK);
    uint32 viaText = 0;
    ASSERT_EQ(source.getExportArraySize(&viaText, "Ch/Eq", 5, first.data(), last.data(), 2, 1), MMS_OK);
    EXPECT_EQ(viaText, size);
    Bytes blob = arrayBlob(source, idx, first, last, 1);
    ASSERT_EQ(blob.size(), size);
    uint32 written = 0;
    // Read without swapping because arrayBlob() exports in the host's order. Offset 84 holds the
    // size of the data.
    uint32 const tags = mmsLoad32(blob.data() + 80, false);
    uint32 const data = mmsLoad32(blob.data() + 84, false);
    // The blob has one tag for "Ch" on top of those for "Eq"; taking it off leaves the tag size of
    // the single-channel export.
    uint32 const eqTags = mmsLoad32(blob.data() + 80, false) - kCollectionTagSize;
    EXPECT_EQ(size, 88u + tags + data);
    // Two "Ch" channels carry twice the data of one. The single export's data is its size without
    // the header and its tags.
    EXPECT_EQ(data, 2 * (single - 88 - eqTags));
    // "Ch" over "Eq": each with its range's channel count, data offsets 0.
    uint8 const* ch = blob.data() + 88;
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(ch + 4)), "Ch");
    // "Ch" appears only as the frame around "Eq": it has no parameter tags of its own, which is
    // why "Vol" stays untouched in the target.
    EXPECT_EQ(mmsLoad32(ch + kColPrmTags, false), 0u);
    EXPECT_EQ(mmsLoad32(ch + kColChildTags, false), eqTags);
    EXPECT_EQ(mmsLoad32(ch + kColChannels, false), 2u);
    EXPECT_EQ(mmsLoad32(ch + kColChannelSize, false), data / 2);
    uint8 const* eq = ch + kCollectionTagSize;
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(eq + 4)), "Eq");
    EXPECT_EQ(mmsLoad32(eq + kColChannels, false), 3u);
    EXPECT_EQ(mmsLoad32(eq + kColDataOffset, false), 0u);
    // The text form writes the same bytes.
    Bytes again(size);
    ASSERT_EQ(source.exportArray(again.data(), &written, nullptr, 0, size, "Ch/Eq", 5, first.data(), last.data(), 2,
                                 1, 0, 0, 0, kS),
              MMS_OK);
    EXPECT_EQ(again, blob);
    // Into a fresh root at "Ch" channel 0: the range lands on the same channels.
    Root& target = tree(1);
    // The blob's top collection is "Ch", so the address has one level, unlike the two levels
    // needed for a blob that starts at "Eq".
    EXPECT_EQ(import(target, blob, {5}, {0}), MMS_S_CHANGED);
    EXPECT_EQ(get(target, {5, 2, 0}, {1, 2, 0}).toUInt32(), 4242u);
    EXPECT_EQ(get(target, {5, 2, 1}, {1, 1, 2}).toInt32(), 123456);
    EXPECT_EQ(get(target, {5, 2, 2}, {0, 3, 0}).toString(), std::string("eq"));  // channel 3: outside
    EXPECT_EQ(get(target, {5, 0}, {1, 2}).toInt32(), 0);                          // "Vol": not exported
    // Both "Ch" channels carry the import flag; the text form names them.
    char text[64] = {};
    uint32 channels[5] = {}, depth = 0;
    EXPECT_EQ(target.getImportedCollectionAddr(text, sizeof text, channels, &depth, 5, nullptr, nullptr, 0, 1, kS, 1),
              MMS_OK);
    EXPECT_STREQ(text, "/TestRoot/Ch");
    EXPECT_EQ(depth, 1u);
    EXPECT_EQ(channels[0], 0u);
    uint8 imported = 0;
    uint32 const second[1] = {1};
    // The address search above reported channel 0; channel 1 is asked for separately.
    EXPECT_EQ(target.isImported(&imported, "Ch", 2, second, 1, 0, kS), MMS_OK);
    EXPECT_EQ(imported, 1);
    // Back into its source: nothing changes, nothing is marked.
    clearMarks(source);
    Bytes const before = pool(source);
    EXPECT_EQ(import(source, blob, {5}, {0}), MMS_OK);
    EXPECT_EQ(pool(source), before);
    EXPECT_FALSE(anyMark(source));
}

TEST_F(RootExport, SameStructureMarksOnlyDifferingElementsOfSharedBytes) {
    Root& source = tree(0);
    Root& target = tree(1);
    // "Flags" (3 bits), "Mask" (6 bits) and "On" (1 bit) share two bytes.
    ASSERT_EQ(set(source, {1}, {2}, HVariant(0u)), MMS_S_CHANGED);
    ASSERT_EQ(set(source, {2}, {4}, HVariant(1u)), MMS_S_CHANGED);
    ASSERT_EQ(set(source, {2}, {5}, HVariant(1u)), MMS_S_CHANGED);
    ASSERT_EQ(set(source, {3}, {0}, HVariant(0u)), MMS_S_CHANGED);
    ASSERT_EQ(set(source, {5, 2, 0}, {1, 3, 0}, HVariant(77u)), MMS_S_CHANGED);
    // Building the target may leave marks, and only those of the import are to be checked.
    clearMarks(target);
    EXPECT_EQ(import(target, whole(source)), MMS_S_CHANGED);
    EXPECT_EQ(pool(target), pool(source));
    struct Element {
        Vec idx, ch;
        bool marked;
    };
    // An element is expected to be marked exactly when the source changed it. Its neighbours in
    // the same byte, and the same parameter in the next "Eq" or "Ch" channel, must stay unmarked.
    Element const elements[] = {
        {{1}, {0}, false},      {{1}, {1}, false},      {{1}, {2}, true},         {{2}, {0}, false},
        {{2}, {3}, false},      {{2}, {4}, true},       {{2}, {5}, true},         {{3}, {0}, true},
        {{4}, {0}, false},      {{0}, {0}, false},      {{5, 2, 0}, {1, 3, 0}, true}, {{5, 2, 0}, {1, 2, 0}, false},
        {{5, 2, 0}, {0, 3, 0}, false}, {{5, 0}, {1, 0}, false},
    };
    for (Element const& e : elements) {
        uint8 changed = 0;
        Vec idx = e.idx, ch = e.ch;
        ASSERT_EQ(target.isChangedFast(&changed, idx.data(), ch.data(), uint32(idx.size()), 0, kS), MMS_OK);
        EXPECT_EQ(changed != 0, e.marked) << idx.back() << "/" << ch.back();
    }
    uint8 factor = 0;
    Vec idx{5, 2, 0}, ch{1, 3, 0};
    HVariant v;
    ASSERT_EQ(target.getPrmFast(&v, &factor, idx.data(), ch.data(), 3, 0, kS), MMS_OK);
    // The factor is the one given to the import call, not the 1 with which the source was set.
    EXPECT_EQ(factor, 4);
}

// A veto ends the import with MMS_OK and no change. Since it comes before the sizes are checked, a
// damaged blob gives MMS_OK while the veto stands and MMS_E_BADARG once it is lifted.
TEST_F(RootExport, VetoIsAskedEvenForMalformedBlobs) {
    Root& target = tree(0);
    Root& source = tree(1);
    setSome(source);
    Bytes blob = whole(source);
    VetoChecker checker;
    Bytes const before = pool(target);
    EXPECT_EQ(import(target, blob, {}, {}, &checker), MMS_OK);
    EXPECT_EQ(checker.asked, 1);
    EXPECT_EQ(checker.lastBlob, "TestRoot");
    EXPECT_EQ(checker.lastRoot, "TestRoot");
    blob[84] ^= 0x40;  // data size past the end
    EXPECT_EQ(import(target, blob, {}, {}, &checker), MMS_OK);
    EXPECT_EQ(pool(target), before);
    checker.veto = false;
    EXPECT_EQ(import(target, blob, {}, {}, &checker), MMS_E_BADARG);
    // No whole "COL" tag: the veto is not asked.
    Bytes const shortBlob(blob.begin(), blob.begin() + 100);
    checker.veto = true;
    checker.asked = 0;
    EXPECT_EQ(import(target, shortBlob, {}, {}, &checker), MMS_E_BADARG);
    EXPECT_EQ(checker.asked, 0);
    EXPECT_EQ(pool(target), before);
}

TEST_F(RootExport, MalformedBlobsChangeNothing) {
    uint32 rc = 1;
    // This root is a local, destroyed when the test body ends and so before the heap check in
    // TearDown().
    auto root = MMS_test::buildWorkedExample(&rc, &areas[0].tree, &areas[0].data, &areas[0].task);
    ASSERT_NE(root, nullptr);
    struct Case {
        char const* what;
        std::function<void(Bytes&)> mutate;
    };
    // Writes in the host's order, which matches the blob only on a little-endian machine; hence
    // the skip further down.
    auto u32 = [](Bytes& b, size_t at, uint32 v) { std::memcpy(b.data() + at, &v, 4); };
    // Offsets into the worked example: header size at 3, tag size T at 80, data size D at 84, the
    // top collection's tag at 88, its child's at 136 and a parameter tag at 184. In the wrapping
    // case 0xFFFFFFF0 + 0x20 comes to 0x10 in 32 bits, so a check on the plain sum would accept
    // it.
    Case const cases[] = {
        {"magic", [](Bytes& b) { b[1] = 'X'; }},
        {"h = 7", [](Bytes& b) { b[3] = 7; }},
        {"h > length", [](Bytes& b) { b[3] = 230; }},
        {"T + D past the length", [&](Bytes& b) { u32(b, 84, 9); }},
        {"T + D wrapping", [&](Bytes& b) { u32(b, 80, 0xFFFFFFF0u), u32(b, 84, 0x20); }},
        {"COL size byte 47", [](Bytes& b) { b[136 + 3] = 47; }},
        {"children one byte short", [&](Bytes& b) { u32(b, 88 + 32, 79); }},
        {"child block past its parent's", [&](Bytes& b) { u32(b, 136 + 40, 5); }},
        {"child offset wrapping", [&](Bytes& b) { u32(b, 136 + 36, 0xFFFFFFFCu); }},
        {"parameters past their block", [](Bytes& b) { b[184 + 6] = 2; }},
    };
    if (CommonFunction::isBigEndian()) {
        GTEST_SKIP() << "little-endian fixtures";
    }
    Bytes const good = MMS_test::workedExampleBlob(0);
    Bytes const before = pool(*root);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes blob = good;
        c.mutate(blob);
        Bytes const sent = blob;
        EXPECT_EQ(root->importDataFast(blob.data(), uint32(blob.size()), nullptr, 0, nullptr, nullptr, 0, 1, 1, 0, 0,
                                       nullptr, 0, nullptr),
                  MMS_E_BADARG);
        // A refusal has to come before anything is converted in place, so the buffer must be as it
        // was sent.
        EXPECT_EQ(blob, sent);
        EXPECT_EQ(pool(*root), before);
    }
    // After all the refusals the root still accepts an intact blob.
    Bytes blob = MMS_test::workedExampleBlob(2);
    EXPECT_EQ(root->importDataFast(blob.data(), uint32(blob.size()), nullptr, 0, nullptr, nullptr, 0, 1, 1, 0, 0,
                                   nullptr, 0, nullptr),
              MMS_S_CHANGED);
}

TEST_F(RootExport, ClaimedIdWithOtherTagsImportsByName) {
    Root& target = tree(0);
    uint32 rc = 1;
    // Another tree: "Gain" and "Level" swapped, so the block path would put bytes in wrong places.
    roots[1] = std::make_unique<Root>(&rc, &areas[1].tree, &areas[1].data, &areas[1].task, MMS_test::kTestRootName,
                                      0, 0, 64);
    Root& other = *roots[1];
    uint32 index = 0;
    HVariant const def(0u), fdef(0.0f), fmin(-100.0f), fmax(10.0f);
    ASSERT_EQ(other.addPrm(&index, "", 0, "Level", 1, MMS_TYPE_U16, nullptr, nullptr, &def, nullptr, nullptr,
                           nullptr, 0, 1, 0, nullptr, 0),
              MMS_OK);
    // The two limits come before the default in the argument list.
    ASSERT_EQ(other.addPrm(&index, "", 0, "Gain", 1, MMS_TYPE_FLOAT, &fmin, &fmax, &fdef, nullptr, nullptr, nullptr,
                           0, 1, 0, nullptr, 0),
              MMS_OK);
    ASSERT_EQ(other.finishBuild(1), MMS_OK);
    ASSERT_EQ(other.subscribe(0, kS, 1, 0, 0), MMS_OK);
    ASSERT_EQ(set(other, {0}, {0}, HVariant(300u)), MMS_S_CHANGED);
    ASSERT_EQ(set(other, {1}, {0}, HVariant(-7.5f)), MMS_S_CHANGED);
    Bytes blob = whole(other);
    char id[40] = {};
    ASSERT_EQ(target.getUuid(id), MMS_OK);
    // Puts the target's id into the header, so that the ids agree although the tags describe
    // another layout.
    std::memcpy(blob.data() + 44, id, 32);
    EXPECT_EQ(target.isSameUuid(blob.data(), uint32(blob.size())), 1u);
    EXPECT_EQ(import(target, blob), MMS_S_CHANGED);
    // "Level" is index 0 in the other tree and 4 here, "Gain" is 1 there and 0 here: each value
    // followed its name and not its position.
    EXPECT_EQ(get(target, {4}, {0}).toUInt32(), 300u);
    EXPECT_EQ(get(target, {0}, {0}).toFloat(), -7.5f);
    // Parameters the blob does not contain keep their defaults.
    EXPECT_EQ(get(target, {1}, {0}).toUInt32(), 1u);
    EXPECT_EQ(get(target, {6, 0}, {0, 0}).toString(), std::string("dev"));
}

TEST_F(RootExport, Filters) {
    Root& target = tree(0);
    Root& source = tree(1);
    setSome(source);
    Bytes const blob = whole(source);
    // A blob-shaped filter protecting everything: nothing lands.
    Bytes filter = blob;
    uint32 const tags = mmsLoad32(filter.data() + 80, false);
    // The filter keeps the header and tags of the blob and has every data bit set, which protects
    // every value. The import then succeeds with MMS_OK and not MMS_S_CHANGED.
    std::fill(filter.begin() + 88 + tags, filter.end(), 0xFF);
    // Read as a plain filter it is refused for not matching... the id matches, the size is the pool's.
    EXPECT_EQ(import(target, blob, {}, {}, nullptr, 0, filter.data(), uint32(filter.size())), MMS_OK);
    EXPECT_EQ(get(target, {0}, {0}).toFloat(), 0.0f);
    // A header size byte of 255 with the blob's length: refused, nothing read past the filter.
    Bytes bad = filter;
    bad[3] = 255;
    EXPECT_EQ(import(target, blob, {}, {}, nullptr, 0, bad.data(), uint32(bad.size())), MMS_E_BADARG);
    // Another length and not a filter: refused.
    Bytes const junk(10, 0);
    EXPECT_EQ(import(target, blob, {}, {}, nullptr, 0, junk.data(), uint32(junk.size())), MMS_E_BADARG);
    EXPECT_EQ(get(target, {0}, {0}).toFloat(), 0.0f);
}

// Option 0x10 calls the plug-in once the values are stored. Its answer of 1 therefore cannot keep
// -300 out of "Vol"; it only adds MMS_S_PLUGIN_TOOK, and its own write to "Pan" adds
// MMS_S_PLUGIN_CHANGED.
TEST_F(RootExport, OptionRunsPluginsAfterTheImport) {
    TakingPlugin plugin;
    Root& target = tree(0, &plugin);
    Root& source = tree(1);
    ASSERT_EQ(set(source, {5, 0}, {1, 2}, HVariant(-300)), MMS_S_CHANGED);
    Bytes const blob = whole(source);
    plugin.writeOther = true;
    EXPECT_EQ(import(target, blob, {}, {}, nullptr, 0x10),
              MMS_S_CHANGED | MMS_S_PLUGIN_TOOK | MMS_S_PLUGIN_CHANGED);
    EXPECT_EQ(plugin.executes, 1);
    EXPECT_EQ(get(target, {5, 1}, {1, 0}).toInt32(), -9);
    EXPECT_EQ(get(target, {5, 0}, {1, 2}).toInt32(), -300);
    // The plug-in is a local and the root belongs to the fixture, so the root must go first.
    roots[0].reset();
}

TEST_F(RootExport, LinkedImportRunsItsSecondPassThere) {
    Root& target = tree(0);
    Root& source = tree(1);
    ASSERT_EQ(set(source, {5, 2, 0}, {0, 0, 0}, HVariant(31u)), MMS_S_CHANGED);
    Vec idx{5, 2}, zero{0, 0};
    uint32 size = 0;
    ASSERT_EQ(source.getExportArraySizeFast(&size, idx.data(), zero.data(), zero.data(), 2, 0), MMS_OK);
    Bytes blob(size);
    uint32 written = 0;
    ASSERT_EQ(source.exportArrayFast(blob.data(), &written, nullptr, 0, size, idx.data(), zero.data(), zero.data(), 2,
                                     0, 0, 0, 0, kS),
              MMS_OK);
    MMS_test::TestChannelLinker linker;
    // Links the imported place to "Eq" channel 3 in "Ch" channel 1, where the second pass is to
    // write the same data.
    linker.items.emplace_back(Vec{5, 2}, Vec{1, 3});
    ASSERT_EQ(target.setChannelLinker(&linker), MMS_OK);
    EXPECT_EQ(import(target, blob, {5, 2}, {0, 0}), MMS_S_CHANGED);
    EXPECT_EQ(get(target, {5, 2, 0}, {0, 0, 0}).toUInt32(), 31u);
    EXPECT_EQ(get(target, {5, 2, 0}, {1, 3, 0}).toUInt32(), 31u);
    // The channel next to the linked one keeps its default of 1000.
    EXPECT_EQ(get(target, {5, 2, 0}, {1, 2, 0}).toUInt32(), 1000u);
}

} // namespace

namespace {

TEST_F(RootExport, StringForms) {
    Root& r = tree(0);
    uint32 const ch[3] = {1, 2, 0};
    EXPECT_EQ(r.setPrm(HVariant(-8), "/TestRoot/Ch/Vol", 16, ch, 2, 3, 1, 0, 0, 0, nullptr, 0, nullptr),
              MMS_S_CHANGED);
    // An absolute path must begin with this root's own name.
    EXPECT_EQ(r.setPrm(HVariant(-8), "/Other/Ch/Vol", 13, ch, 2, 3, 1, 0, 0, 0, nullptr, 0, nullptr),
              MMS_E_NOTFOUND);
    EXPECT_EQ(r.setPrm(HVariant(-8), "Ch/Eq/Q", 7, ch, 2, 3, 1, 0, 0, 0, nullptr, 0, nullptr), MMS_E_NOTFOUND);
    HVariant v;
    uint8 factor = 0;
    EXPECT_EQ(r.getPrm(&v, &factor, "Ch/Vol", 6, ch, 2, 0, kS), MMS_OK);
    EXPECT_EQ(v.toInt32(), -8);
    // The 3 after the level count in setPrm() is the factor, and it comes back with the value.
    EXPECT_EQ(factor, 3);
    char text[64] = {};
    uint32 channels[5] = {}, depth = 0;
    EXPECT_EQ(r.getChangedPrmAddr(&v, &factor, text, sizeof text, channels, &depth, 5, nullptr, nullptr, 0, 1, kS, 1),
              MMS_OK);
    EXPECT_STREQ(text, "/TestRoot/Ch/Vol");
    EXPECT_EQ(depth, 2u);
    EXPECT_EQ(channels[1], 2u);
    uint32 size = 0;
    ASSERT_EQ(r.getExportDataSize(&size, "Ch", 2, 1), MMS_OK);
    std::vector<uint8> blob(size);
    uint32 written = 0;
    ASSERT_EQ(r.exportData(blob.data(), &written, nullptr, size, "Ch", 2, 1, 0, 0, 0, kS), MMS_OK);
    EXPECT_EQ(written, size);
    Root& t = tree(1);
    uint32 const zero[1] = {0};
    // The blob starts at channel 0 of "Ch" and is imported there, so the -8 set in channel 1 turns
    // up in channel 1 again.
    EXPECT_EQ(t.importDataUsingMuchMemory(blob.data(), size, nullptr, 0, "Ch", 2, zero, 1, 1, 1, 0, 0, nullptr, 0,
                                          nullptr),
              MMS_S_CHANGED);
    EXPECT_EQ(get(t, {5, 0}, {1, 2}).toInt32(), -8);
}

} // namespace
