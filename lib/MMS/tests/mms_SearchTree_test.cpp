// The search tree over a field of three roots: pointers on every node, the search for the next
// node with a pointer, and the tree's errors.
#include "mms_Field.h"
#include "mms_Result.h"
#include "mms_SearchTree.h"
#include "mms_TestField.h"
#include "mms_TestHeapManager.h"
#include "mms_Utility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace MMS;
using MMS_test::TestHeapManager;

namespace {

using Vec = std::vector<uint32>;

// "D": "t0", then "a" > "b" > "c" > "d" down to the fifth level, where "d" holds "x" and "e".
uint32 addDeepRoot(IField& f) {
    uint32 rc = f.createRoot("D", "D", 6, 4, 0);
    uint32 i = 0;
    auto prm = [&](char const* parent, char const* name) {
        if (!mmsFailed(rc)) {
            rc = f.addPrm(&i, "D", parent, uint32(std::strlen(parent)), name, 1, MMS_TYPE_U8, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 0, nullptr, 0);
        }
    };
    auto col = [&](char const* parent, char const* name) {
        if (!mmsFailed(rc)) {
            rc = f.addCollection(&i, "D", parent, uint32(std::strlen(parent)), name, 1);
        }
    };
    prm("", "t0");
    col("", "a");
    prm("a", "p");
    col("a", "b");
    col("a/b", "c");
    col("a/b/c", "d");
    prm("a/b/c/d", "x");
    col("a/b/c/d", "e");
    return rc;
}

class SearchTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestHeapManager::instance().reset();
        field = new Field(nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(field, nullptr);
        ASSERT_EQ(field->startBuild(), MMS_OK);
        auto const sizes = MMS_test::testTreeArea();
        ASSERT_EQ(field->createRoot("A", MMS_test::kTestRootName, sizes.maxCollections, sizes.maxParameters,
                                    sizes.stringPool),
                  MMS_OK);
        ASSERT_EQ(MMS_test::addTestTree(*field, "A"), MMS_OK);
        ASSERT_EQ(MMS_test::addWorkedExample(*field, "W"), MMS_OK);
        ASSERT_EQ(addDeepRoot(*field), MMS_OK);
        ASSERT_EQ(field->finishBuild(1), MMS_E_NODEFAULT);
        ASSERT_EQ(tree.initialize(field), MMS_OK);
    }
    void TearDown() override {
        (void)tree.finalize();
        delete field;
        TestHeapManager::instance().reset();
        EXPECT_EQ(TestHeapManager::instance().liveBytes(), 0u) << "heap-1 blocks left behind";
    }

    // Every node's address in pre-order, as the field reports them.
    std::vector<Vec> nodes(char const* root) {
        std::vector<Vec> out;
        walk(root, {}, out);
        return out;
    }
    void walk(char const* root, Vec const& at, std::vector<Vec>& out) {
        out.push_back(at);
        uint8 category = 0;
        if (!at.empty()) {
            EXPECT_EQ(field->getNodeCategoryFast(&category, root, at.data(), uint32(at.size())), MMS_OK);
        }
        if (category == MMS_NODE_PARAMETER) {
            return;
        }
        uint32 n = 0;
        EXPECT_EQ(field->getNumOfChildNodesFast(&n, root, at.data(), uint32(at.size())), MMS_OK);
        for (uint32 i = 0; i < n; ++i) {
            Vec child = at;
            child.push_back(i);
            walk(root, child, out);
        }
    }

    uint32 set(void* p, char const* root, Vec const& at) {
        return tree.set(p, root, at.data(), uint32(at.size()));
    }

    struct Found {
        uint32 rc;
        void* pointer;
        uint8 category;
        Vec address;
    };
    Found search(char const* root, Vec const& start, uint32 capacity = 5) {
        Found f{0, nullptr, 9, Vec(5, 0xEEu)};
        uint32 level = 0xEE;
        f.rc = tree.search(&f.pointer, &f.category, f.address.data(), &level, capacity, root, start.data(),
                           uint32(start.size()));
        f.address.resize(level == 0xEE ? 0 : level);
        return f;
    }

    Field* field = nullptr;
    SearchTree tree;
    int marks[64] = {};
};

TEST_F(SearchTreeTest, RootsAreMirroredInFieldOrder) {
    uint32 n = 0;
    ASSERT_EQ(tree.getRootNum(&n), MMS_OK);
    EXPECT_EQ(n, 3u);
    char id[25];
    for (auto const& [i, name] : std::map<uint32, std::string>{{0, "A"}, {1, "W"}, {2, "D"}}) {
        std::memset(id, 0, sizeof id);
        ASSERT_EQ(tree.getRootId(id, sizeof id, i), MMS_OK);
        EXPECT_EQ(std::string(id), name);
    }
    // Cut to the given size.
    std::memset(id, 'x', sizeof id);
    ASSERT_EQ(tree.getRootId(id, 1, 1), MMS_OK);
    EXPECT_EQ(id[0], 'W');
    EXPECT_EQ(id[1], 'x');
    EXPECT_EQ(tree.getRootId(id, sizeof id, 3), MMS_E_BADARG);
    EXPECT_EQ(tree.getRootId(nullptr, 4, 0), MMS_E_BADARG);
    EXPECT_EQ(tree.getRootNum(nullptr), MMS_E_BADARG);
    // Roots it has are refused, and initialize tries them all and answers the first failure.
    EXPECT_EQ(tree.addRoot(field, "W"), MMS_E_EXISTS);
    EXPECT_EQ(tree.addRoot(field, nullptr), MMS_E_EXISTS);
    EXPECT_EQ(tree.initialize(field), MMS_E_EXISTS);
    ASSERT_EQ(tree.getRootNum(&n), MMS_OK);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(tree.addRoot(field, "Nope"), MMS_E_NOTFOUND) << "the field's answer";
    EXPECT_EQ(tree.addRoot(nullptr, "X"), MMS_E_BADARG);
}

TEST_F(SearchTreeTest, SetGetUnsetAndAssignOnEveryNode) {
    for (char const* root : {"A", "W", "D"}) {
        SCOPED_TRACE(root);
        std::vector<Vec> const all = nodes(root);
        ASSERT_LE(all.size(), std::size(marks));
        for (size_t k = 0; k < all.size(); ++k) {
            ASSERT_EQ(set(&marks[k], root, all[k]), MMS_OK);
        }
        for (size_t k = 0; k < all.size(); ++k) {
            Vec const& at = all[k];
            SCOPED_TRACE(::testing::PrintToString(at));
            uint8 expected = 0;
            if (!at.empty()) {
                ASSERT_EQ(field->getNodeCategoryFast(&expected, root, at.data(), uint32(at.size())), MMS_OK);
            }
            void* p = nullptr;
            uint8 category = 9;
            ASSERT_EQ(tree.get(&p, &category, root, at.data(), uint32(at.size())), MMS_OK);
            EXPECT_EQ(p, &marks[k]);
            EXPECT_EQ(category, expected);
            // Assign keeps an existing pointer and answers it.
            int other = 0;
            ASSERT_EQ(tree.assign(&p, &category, &other, root, at.data(), uint32(at.size())), MMS_OK);
            EXPECT_EQ(p, &marks[k]);
            ASSERT_EQ(tree.unset(&p, &category, root, at.data(), uint32(at.size())), MMS_OK);
            EXPECT_EQ(p, &marks[k]);
            EXPECT_EQ(category, expected);
            ASSERT_EQ(tree.get(&p, nullptr, root, at.data(), uint32(at.size())), MMS_OK);
            EXPECT_EQ(p, nullptr);
            // Into an empty node assign stores, answering the empty pointer it found.
            ASSERT_EQ(tree.assign(&p, nullptr, &other, root, at.data(), uint32(at.size())), MMS_OK);
            EXPECT_EQ(p, nullptr);
            ASSERT_EQ(tree.get(&p, nullptr, root, at.data(), uint32(at.size())), MMS_OK);
            EXPECT_EQ(p, &other);
            ASSERT_EQ(tree.unset(nullptr, nullptr, root, at.data(), uint32(at.size())), MMS_OK);
        }
    }
    EXPECT_EQ(nodes("D").back(), (Vec{1, 1, 0, 0, 1})) << "the deep root reaches the fifth level";
}

TEST_F(SearchTreeTest, SearchFindsTheNextNodeWithAPointerInTreeOrder) {
    // From a parameter: the next parameter of the same collection comes before any child.
    ASSERT_EQ(set(&marks[0], "A", {4}), MMS_OK);    // Level
    ASSERT_EQ(set(&marks[1], "A", {5, 0}), MMS_OK); // Ch/Vol
    Found f = search("A", {0});
    EXPECT_EQ(f.rc, MMS_OK);
    EXPECT_EQ(f.pointer, &marks[0]);
    EXPECT_EQ(f.category, MMS_NODE_PARAMETER);
    EXPECT_EQ(f.address, (Vec{4}));
    f = search("A", {4});
    EXPECT_EQ(f.pointer, &marks[1]);
    EXPECT_EQ(f.address, (Vec{5, 0}));
    // A collection's own pointer; the start node itself never answers.
    ASSERT_EQ(set(&marks[2], "A", {5, 2}), MMS_OK);    // Ch/Eq
    ASSERT_EQ(set(&marks[3], "A", {5, 2, 1}), MMS_OK); // Ch/Eq/Q
    f = search("A", {5, 0});
    EXPECT_EQ(f.pointer, &marks[2]);
    EXPECT_EQ(f.category, MMS_NODE_COLLECTION);
    EXPECT_EQ(f.address, (Vec{5, 2}));
    f = search("A", {5, 2});
    EXPECT_EQ(f.pointer, &marks[3]);
    EXPECT_EQ(f.address, (Vec{5, 2, 1}));
    // Across subtrees, past the end of one collection into the next; the collections on the way
    // down to the start come before it and are not answers.
    ASSERT_EQ(set(&marks[4], "A", {6, 1}), MMS_OK); // Sys/Count
    ASSERT_EQ(set(&marks[5], "A", {}), MMS_OK);     // the top collection
    f = search("A", {5, 2, 1});
    EXPECT_EQ(f.pointer, &marks[4]);
    EXPECT_EQ(f.address, (Vec{6, 1}));
    EXPECT_EQ(search("A", {6, 1}).rc, MMS_E_NOMORE);
    // From the top: the whole root after it.
    f = search("A", {});
    EXPECT_EQ(f.pointer, &marks[0]);
    // Fewer places than levels: the indices are cut, the level count is whole.
    f = search("A", {5, 0}, 2);
    EXPECT_EQ(f.rc, MMS_OK);
    EXPECT_EQ(f.address, (Vec{5, 2}));
    f = search("A", {5, 2}, 2);
    ASSERT_EQ(f.address.size(), 3u);
    EXPECT_EQ(f.address[0], 5u);
    EXPECT_EQ(f.address[1], 2u);
    EXPECT_EQ(f.address[2], 0xEEu) << "beyond the capacity nothing is written";
    // Five levels deep.
    ASSERT_EQ(set(&marks[6], "D", {1, 1, 0, 0, 0}), MMS_OK);
    f = search("D", {0});
    EXPECT_EQ(f.pointer, &marks[6]);
    EXPECT_EQ(f.address, (Vec{1, 1, 0, 0, 0}));
    // Other roots and names.
    EXPECT_EQ(search("W", {}).rc, MMS_E_NOMORE);
    EXPECT_EQ(search("Nope", {}).rc, MMS_E_NOTFOUND);
    EXPECT_EQ(tree.search(nullptr, nullptr, nullptr, nullptr, 0, "A", nullptr, 1), MMS_E_BADARG);
    f = search(nullptr, {5, 2});
    EXPECT_EQ(f.pointer, &marks[3]) << "no name: the first root";
}

TEST_F(SearchTreeTest, AddressesOutsideTheTreeAreRefused) {
    struct Case {
        char const* root;
        Vec at;
        uint32 rc;
    };
    std::vector<Case> const cases{
        {"A", {7}, MMS_E_NOTFOUND},           // past the children of the top
        {"A", {5, 3}, MMS_E_NOTFOUND},        // past the children of "Ch"
        {"A", {0xFFFFFFFFu}, MMS_E_NOTFOUND}, // far past
        {"A", {4, 0}, MMS_E_NOTFOUND},        // a parameter above the last level
        {"A", {5, 0, 0}, MMS_E_NOTFOUND},
        {"W", {0, 1}, MMS_E_NOTFOUND},
        {"D", {1, 1, 0, 0, 1, 0}, MMS_E_NOTFOUND}, // below the fifth level
        {"Nope", {}, MMS_E_NOTFOUND},
        {"A", {6, 2}, MMS_OK},
        {"W", {0, 0}, MMS_OK},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.at));
        void* p = nullptr;
        EXPECT_EQ(tree.get(&p, nullptr, c.root, c.at.data(), uint32(c.at.size())), c.rc);
        EXPECT_EQ(set(&marks[0], c.root, c.at), c.rc);
    }
    EXPECT_EQ(tree.get(nullptr, nullptr, "A", nullptr, 1), MMS_E_BADARG);
    EXPECT_EQ(tree.set(&marks[0], "A", nullptr, 2), MMS_E_BADARG);
    EXPECT_EQ(tree.get(nullptr, nullptr, "A", nullptr, 0), MMS_OK) << "the top collection";
}

TEST_F(SearchTreeTest, ClearAndDeleteRoots) {
    ASSERT_EQ(set(&marks[0], "A", {5, 2, 1}), MMS_OK);
    ASSERT_EQ(set(&marks[1], "A", {}), MMS_OK);
    ASSERT_EQ(set(&marks[2], "W", {0, 0}), MMS_OK);
    EXPECT_EQ(tree.clear("Nope"), MMS_E_NOTFOUND);
    ASSERT_EQ(tree.clear(nullptr), MMS_OK);
    EXPECT_EQ(search("A", {}).rc, MMS_E_NOMORE);
    void* p = &marks[9];
    ASSERT_EQ(tree.get(&p, nullptr, "A", nullptr, 0), MMS_OK);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(search("W", {}).pointer, &marks[2]) << "other roots keep theirs";
    // The cleared image still finds its nodes.
    EXPECT_EQ(set(&marks[3], "A", {6, 2}), MMS_OK);

    EXPECT_EQ(tree.deleteRoot("Nope"), MMS_E_BADARG);
    EXPECT_EQ(tree.deleteRoot("W"), MMS_OK);
    EXPECT_EQ(search("W", {}).rc, MMS_E_NOTFOUND);
    ASSERT_EQ(tree.deleteRoot(nullptr), MMS_OK);
    uint32 n = 0;
    ASSERT_EQ(tree.getRootNum(&n), MMS_OK);
    EXPECT_EQ(n, 1u);
    char id[24] = {};
    ASSERT_EQ(tree.getRootId(id, sizeof id, 0), MMS_OK);
    EXPECT_STREQ(id, "D");
    ASSERT_EQ(tree.deleteRoot("D"), MMS_OK);
    EXPECT_EQ(tree.deleteRoot("D"), SearchTree::MMS_TREE_EMPTY);
    EXPECT_EQ(tree.deleteRoot(nullptr), 4u);
    // An empty tree takes the first root under a null name, by its identifier.
    ASSERT_EQ(tree.addRoot(field, nullptr), MMS_OK);
    ASSERT_EQ(tree.getRootId(id, sizeof id, 0), MMS_OK);
    EXPECT_STREQ(id, "A");
    EXPECT_EQ(set(&marks[0], "A", {5, 2, 1}), MMS_OK);
}

TEST_F(SearchTreeTest, AFullHeapLeavesTheTreeAsItWas) {
    ASSERT_EQ(tree.deleteRoot("W"), MMS_OK);
    TestHeapManager::instance().failAllocation(1);
    EXPECT_EQ(tree.addRoot(field, "W"), MMS_E_NOMEM);
    uint32 n = 0;
    ASSERT_EQ(tree.getRootNum(&n), MMS_OK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(tree.addRoot(field, "W"), MMS_OK);
    // A field that is being built answers no counts: nothing is added.
    ASSERT_EQ(tree.deleteRoot("W"), MMS_OK);
    ASSERT_EQ(field->startBuild(), MMS_OK);
    EXPECT_TRUE(mmsFailed(tree.addRoot(field, "W")));
    ASSERT_EQ(tree.getRootNum(&n), MMS_OK);
    EXPECT_EQ(n, 2u);
}

} // namespace
