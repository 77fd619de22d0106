// The accessor against a live root of the test tree: every element, node fact and collection
// export read from the root's blob must agree with the root itself, and values written into the
// blob must come back through an import.
#include "mms_AccessorTestSupport.h"
#include "mms_DataAccessor.h"
#include "mms_Root.h"
#include "mms_TestHeapManager.h"
#include "mms_TestSharedMemory.h"
#include "mms_TestTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace MMS;
using namespace MMS_accessor_test;
using MMS_test::TestHeapManager;
using MMS_test::TestSharedMemory;

namespace {

// tree() subscribes this number, and rootGet and rootExport then pass the same one with their
// reads and exports.
constexpr uint32 kSubscriber = 5;

// The shared memory behind one root. The wrappers point at the memories of the same object, which
// are declared first so that they are built before the wrappers and destroyed after them. A copied
// Areas would still point into the original.
struct Areas {
    TestSharedMemory treeMem, dataMem, taskMem;
    SharedMemWrapper tree{&treeMem}, data{&dataMem}, task{&taskMem};
};

// One parameter of the tree: its fast address, type and the channel counts along its path.
struct Param {
    // Has the same length as counts, because collect extends both by one entry at each level.
    Vec idx;
    std::string address;
    uint32 type;
    Vec counts; // one per level, the element count last
};

// The buffer starts zeroed, so a failed lookup is reported and yields an empty name instead of
// stray characters.
std::string nameOf(Root& root, Vec const& idx) {
    char name[24] = {};
    EXPECT_EQ(root.getNodeNameFast(name, idx.data(), uint32(idx.size())), MMS_OK);
    return name;
}

// Walks the tree depth first from idx, appending parameters and collections in the order met. The
// collection itself is recorded before its children, so a walk started with an empty path puts the
// root's own empty path first in collections.
void collect(Root& root, Vec idx, std::string address, Vec counts, std::vector<Param>* params,
             std::vector<Vec>* collections) {
    collections->push_back(idx);
    for (uint32 k = 0;; ++k) {
        Vec child = idx;
        child.push_back(k);
        uint32 category = 0, type = 0, arraySize = 0;
        // The number of children isn't asked for: k rises until a lookup doesn't answer MMS_OK,
        // and that ends the level. This relies on child positions running from 0 without gaps.
        if (root.getNodeInfoFast(&category, &type, nullptr, &arraySize, nullptr, nullptr,
                                 uint32(child.size()), child.data()) != MMS_OK) {
            return;
        }
        // Addresses are relative to the root, with no leading slash and without the root's own
        // name.
        std::string const path = address.empty() ? nameOf(root, child) : address + "/" + nameOf(root, child);
        Vec childCounts = counts;
        childCounts.push_back(arraySize);
        // Category 1 is a parameter and ends the descent; anything else is walked as a collection.
        if (category == 1) {
            params->push_back(Param{child, path, type, childCounts});
        } else {
            collect(root, child, path, childCounts, params, collections);
        }
    }
}

// Every channel vector of a parameter.
void forEachVector(Vec const& counts, std::function<void(Vec const&)> const& each) {
    // Counts like an odometer with the last level turning fastest: counts {2, 3} give {0,0},
    // {0,1}, {0,2}, {1,0}, {1,1}, {1,2}. The callback runs before the counting, so a count of 0
    // still gets one call with index 0.
    Vec v(counts.size(), 0);
    for (;;) {
        each(v);
        uint32 level = uint32(counts.size());
        while (level > 0) {
            --level;
            // A level that still has room ends the carry. Otherwise it returns to 0 and the next
            // outer level is raised; when level 0 overflows, all vectors have been visited.
            if (++v[level] < counts[level]) {
                break;
            }
            v[level] = 0;
            if (level == 0) {
                return;
            }
        }
        // With no levels the carry loop never runs, so without this exit the outer loop would not
        // end.
        if (counts.empty()) {
            return;
        }
    }
}

// An in-range value for every type of the test tree; seed picks it.
HVariant valueFor(uint32 type, uint32 seed) {
    switch (type) {
    case MMS_TYPE_FLOAT:
        // Runs from 0 down to -19.5 in halves, which a float holds exactly, so equality checks
        // need no tolerance.
        return HVariant(-0.5f * float(seed % 40));
    case MMS_TYPE_BIT:
        return HVariant(seed & 1u);
    case MMS_TYPE_S8:
    case MMS_TYPE_S16:
    case MMS_TYPE_S32:
        // Runs from 0 to -95, which fits even the 8-bit type. The cast to int comes before the
        // multiplication, since an unsigned product would wrap instead of going negative.
        return HVariant(-5 * int(seed % 20));
    case MMS_TYPE_STRING:
        return HVariant("v" + std::to_string(seed % 1000));
    default:
        // Runs from 0 to 195, within an unsigned 8-bit value.
        return HVariant(5u * (seed % 40));
    }
}

// Equal values of different variant types count as a mismatch, so the accessor must also return
// the type the root does.
bool same(HVariant const& a, HVariant const& b) {
    return a.getType() == b.getType() && a == b;
}

class DataAccessorRoot : public ::testing::Test {
protected:
    void SetUp() override { TestHeapManager::instance().reset(); }
    void TearDown() override {
        // The roots must go before the heap is checked: as members they would otherwise live until
        // the fixture is destroyed, after TearDown. Slots no test filled are empty and resetting
        // them does nothing.
        for (auto& r : roots) {
            r.reset();
        }
        EXPECT_EQ(TestHeapManager::instance().liveBytes(), 0u);
    }
    // Builds root i, 0 or 1, on its own memory areas. The steps depend on their order: construct,
    // add the tree, link, finish, and then subscribe the number used for reading.
    Root& tree(uint32 i) {
        uint32 rc = 1;
        auto sizes = MMS_test::testTreeArea();
        roots[i] = std::make_unique<Root>(&rc, &areas[i].tree, &areas[i].data, &areas[i].task,
                                          MMS_test::kTestRootName, sizes.maxCollections, sizes.maxParameters,
                                          sizes.stringPool);
        EXPECT_EQ(rc, MMS_OK);
        EXPECT_EQ(MMS_test::addTestTree(*roots[i]), MMS_OK);
        // MMS_E_NODEFAULT is the expected answer here too, and finishBuild follows it as usual.
        EXPECT_EQ(roots[i]->linkBuild(1), MMS_E_NODEFAULT);
        EXPECT_EQ(roots[i]->finishBuild(1), MMS_OK);
        EXPECT_EQ(roots[i]->subscribe(0, kSubscriber, 1, 0, 0), MMS_OK);
        return *roots[i];
    }
    static HVariant rootGet(Root& r, Vec const& idx, Vec const& ch) {
        HVariant out;
        EXPECT_EQ(r.getPrmFast(&out, nullptr, idx.data(), ch.data(), uint32(idx.size()), 0, kSubscriber),
                  MMS_OK);
        return out;
    }
    // The size query and the export must get the same allChannels, since the buffer is sized by
    // the first and written must equal that size. An empty idx exports the whole root.
    static Bytes rootExport(Root& r, Vec const& idx, uint8 allChannels) {
        uint32 size = 0;
        EXPECT_EQ(r.getExportDataSizeFast(&size, idx.data(), uint32(idx.size()), allChannels), MMS_OK);
        Bytes blob(size);
        uint32 written = 0;
        EXPECT_EQ(r.exportDataFast(blob.data(), &written, nullptr, size, idx.data(), uint32(idx.size()),
                                   allChannels, 0, 0, 0, kSubscriber),
                  MMS_OK);
        EXPECT_EQ(written, size);
        return blob;
    }
    // Fills every element of every parameter of the root with an in-range value.
    void fill(Root& r, std::vector<Param> const& params, uint32 salt) {
        // The seed runs on across elements and parameters, so neighbouring elements of a parameter
        // differ and a misplaced read shows. With salt 3, a float parameter that comes first
        // starts -1.5, -2.0, -2.5.
        uint32 seed = salt;
        for (Param const& p : params) {
            forEachVector(p.counts, [&](Vec const& ch) {
                HVariant const v = valueFor(p.type, seed++);
                const uint32 rc = r.setPrmFast(v, p.idx.data(), ch.data(), uint32(p.idx.size()), 1, 1, 0, 0,
                                               0, nullptr, 0, nullptr);
                // Tests for failure instead of one fixed code, because a successful write can
                // answer with more than one.
                EXPECT_FALSE(mmsFailed(rc)) << p.address;
            });
        }
    }

    // Declared before roots so that the memory outlives the roots built on it.
    Areas areas[2];
    std::unique_ptr<Root> roots[2];
};

TEST_F(DataAccessorRoot, EveryElementAndNodeAgreesWithTheRoot) {
    Root& root = tree(0);
    std::vector<Param> params;
    std::vector<Vec> collections;
    collect(root, {}, "", {}, &params, &collections);
    // The fixed totals prove that the walk saw the whole tree; had collect stopped early, the
    // loops below would pass on fewer nodes. The 4 collections include the root itself.
    ASSERT_EQ(params.size(), 13u);
    ASSERT_EQ(collections.size(), 4u);
    fill(root, params, 3);
    Bytes const blob = rootExport(root, {}, 0);
    MMS_test::ExactInput exact(blob);
    uint32 elements = 0;
    for (Param const& p : params) {
        SCOPED_TRACE(p.address);
        forEachVector(p.counts, [&](Vec const& ch) {
            HVariant fast;
            // A failed ASSERT inside the lambda leaves only that call; the walk goes on with the
            // next vector.
            ASSERT_EQ(DataAccessor::getPrmFast(&fast, exact.data(), exact.size(), nullptr, p.idx.data(),
                                               ch.data(), uint32(p.idx.size())),
                      MMS_OK);
            HVariant const expected = rootGet(root, p.idx, ch);
            EXPECT_TRUE(same(fast, expected)) << fast.getTypeString() << " " << expected.getTypeString();
            HVariant byName;
            // The root name "ignored" matches nothing in the tree, yet the read must succeed and
            // agree with the one by index path.
            ASSERT_EQ(DataAccessor::getPrm(&byName, exact.data(), exact.size(), "ignored", p.address.c_str(),
                                           uint32(p.address.size()), ch.data(), uint32(ch.size())),
                      MMS_OK);
            EXPECT_TRUE(same(byName, fast));
            ++elements;
        });
    }
    EXPECT_GT(elements, 50u);
    // Node facts of every node below the root.
    std::vector<Vec> nodes = collections;
    for (Param const& p : params) {
        nodes.push_back(p.idx);
    }
    for (Vec const& idx : nodes) {
        // The root's empty path names no node below it, so it is left out.
        if (idx.empty()) {
            continue;
        }
        uint32 category = 0, type = 0, dataSize = 0, arraySize = 0, maxima[5] = {}, depth = 0;
        ASSERT_EQ(root.getNodeInfoFast(&category, &type, &dataSize, &arraySize, maxima, &depth,
                                       uint32(idx.size()), idx.data()),
                  MMS_OK);
        uint8 aCategory = 0;
        uint32 aType = 0, aDataSize = 0, aArraySize = 0, aMaxima[5] = {}, aDepth = 0;
        ASSERT_EQ(DataAccessor::getNodeInfoFast(&aCategory, &aType, &aDataSize, &aArraySize, aMaxima, &aDepth,
                                                uint32(idx.size()), exact.data(), exact.size(), nullptr,
                                                idx.data()),
                  MMS_OK);
        EXPECT_EQ(aCategory, category);
        EXPECT_EQ(aType, type);
        EXPECT_EQ(aDataSize, dataSize);
        EXPECT_EQ(aArraySize, arraySize);
        EXPECT_EQ(aDepth, depth);
        // Only the first depth entries of maxima are compared.
        for (uint32 i = 0; i < depth; ++i) {
            EXPECT_EQ(aMaxima[i], maxima[i]) << i;
        }
    }
    // Each collection exported with all its channels, byte for byte but the digest.
    for (Vec const& idx : collections) {
        Bytes const expected = rootExport(root, idx, 1);
        uint32 size = 0;
        ASSERT_EQ(DataAccessor::getExportDataSizeFast(&size, exact.data(), exact.size(), nullptr, idx.data(),
                                                      uint32(idx.size()), 1, 0),
                  MMS_OK);
        ASSERT_EQ(size, expected.size());
        // Filled with 0xAA so that bytes the export fails to write stand out in the comparison.
        MMS_test::ExactInput out(Bytes(size, 0xAA));
        uint32 written = 0;
        // One channel per level of the path; for the root the vector is empty.
        Vec zeros(idx.size(), 0);
        ASSERT_EQ(DataAccessor::exportDataFast(out.data(), &written, out.size(), exact.data(), exact.size(),
                                               nullptr, idx.data(), zeros.data(), uint32(idx.size()), 1, 0),
                  MMS_OK);
        Bytes got = out.bytes();
        Bytes want = expected;
        // The accessor's export must hold zeros in bytes 44 to 79. Both copies are then blanked
        // there, so the last comparison covers only the remaining bytes.
        EXPECT_EQ(Bytes(got.begin() + 44, got.begin() + 80), Bytes(36, 0));
        std::fill(got.begin() + 44, got.begin() + 80, 0);
        std::fill(want.begin() + 44, want.begin() + 80, 0);
        EXPECT_EQ(got, want) << idx.size();
    }
}

TEST_F(DataAccessorRoot, ValuesWrittenIntoTheBlobComeBackThroughAnImport) {
    Root& source = tree(0);
    std::vector<Param> params;
    std::vector<Vec> collections;
    collect(source, {}, "", {}, &params, &collections);
    fill(source, params, 1);
    Bytes blob = rootExport(source, {}, 0);
    MMS_test::ExactInput exact(blob);
    // A different start from the fill's salt of 1, so old values can be told from new ones: an
    // unsigned first element holds 5 from the fill and 85 after this loop.
    uint32 seed = 17;
    for (Param const& p : params) {
        forEachVector(p.counts, [&](Vec const& ch) {
            EXPECT_EQ(DataAccessor::setPrmFast(valueFor(p.type, seed++), exact.data(), exact.size(), nullptr,
                                               p.idx.data(), ch.data(), uint32(p.idx.size()),
                                               CATEGORY_SETTYPE_VALUE),
                      MMS_OK)
                << p.address;
        });
    }
    // A second root that was never filled, so what it returns after the import came from the blob.
    Root& target = tree(1);
    Bytes written = exact.bytes();
    ASSERT_FALSE(mmsFailed(target.importDataFast(written.data(), uint32(written.size()), nullptr, 0, nullptr,
                                                 nullptr, 0, 4, 1, 0, 0, nullptr, 0, nullptr)));
    // Expected values are generated again, not stored, so the seed must restart at 17 and the walk
    // must follow the same order as the writing loop.
    seed = 17;
    for (Param const& p : params) {
        SCOPED_TRACE(p.address);
        forEachVector(p.counts, [&](Vec const& ch) {
            HVariant const want = valueFor(p.type, seed++);
            HVariant const got = rootGet(target, p.idx, ch);
            if (p.type == MMS_TYPE_STRING) {
                EXPECT_STREQ(got.toString(), want.toString());
            } else if (p.type == MMS_TYPE_FLOAT) {
                EXPECT_EQ(got.toFloat(), want.toFloat());
            } else {
                // Both sides go through the same conversion, so only the value is compared:
                // valueFor's variant need not have the type the root returns.
                EXPECT_EQ(got.toUInt32(), want.toUInt32());
            }
        });
    }
}

TEST_F(DataAccessorRoot, NodeExportMergesBackIntoAnotherChannel) {
    Root& root = tree(0);
    std::vector<Param> params;
    std::vector<Vec> collections;
    collect(root, {}, "", {}, &params, &collections);
    fill(root, params, 5);
    Bytes blob = rootExport(root, {}, 0);
    // Ch channel 1 / Eq channel 2, exported alone, merged over Ch channel 0 / Eq channel 3.
    Vec idx{5, 2}, from{1, 2}, to{0, 3};
    uint32 size = 0;
    ASSERT_EQ(DataAccessor::getExportDataSizeFast(&size, blob.data(), uint32(blob.size()), nullptr,
                                                  idx.data(), 2, 0, 0),
              MMS_OK);
    Bytes node(size);
    uint32 written = 0;
    ASSERT_EQ(DataAccessor::exportDataFast(node.data(), &written, size, blob.data(), uint32(blob.size()),
                                           nullptr, idx.data(), from.data(), 2, 0, 0),
              MMS_OK);
    // The channels in to choose where the node lands; from was needed only for the export.
    ASSERT_EQ(DataAccessor::importDataFast(blob.data(), uint32(blob.size()), node.data(), size, nullptr,
                                           idx.data(), to.data(), 2),
              MMS_OK);
    // The blob is a copy, so root still holds the original values. Each element e at {0, 3, e} in
    // the patched blob must equal the root's at {1, 2, e}.
    for (uint32 e = 0; e < 3; ++e) {
        uint32 rc = 0;
        EXPECT_EQ(readFast(blob, {5, 2, 1}, {0, 3, e}, &rc).toInt32(),
                  rootGet(root, {5, 2, 1}, {1, 2, e}).toInt32());
    }
    uint32 rc = 0;
    EXPECT_STREQ(readFast(blob, {5, 2, 2}, {0, 3, 0}, &rc).toString(),
                 rootGet(root, {5, 2, 2}, {1, 2, 0}).toString());
    // The root takes the patched blob as its own.
    Root& target = tree(1);
    // Imports the whole patched blob into a fresh root, which shows that it still passes as a
    // complete export after the merge.
    ASSERT_FALSE(mmsFailed(target.importDataFast(blob.data(), uint32(blob.size()), nullptr, 0, nullptr,
                                                 nullptr, 0, 4, 1, 0, 0, nullptr, 0, nullptr)));
    EXPECT_EQ(rootGet(target, {5, 2, 0}, {0, 3, 0}).toUInt32(),
              rootGet(root, {5, 2, 0}, {1, 2, 0}).toUInt32());
}

} // namespace
