/*
 * Checks a packed array of flags: its sizes, counts and word layout, the search for the next set
 * flag, copying, and a dummy that keeps nothing. Flags are set and then looked at as raw words, as
 * counts or through the search, and one test compares the search with a plain scan over random
 * contents. Some results come with a recorded debug break, so resetHooks has to run before a part
 * that counts them.
 */
#include "hlib_TestHooks.h"
#include "pdb_Defs.h"
#include "pdb_FlagArray.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace PDB;

namespace {

const char kSrc[] = "lib/PDB/pdb_FlagArray";

// Counts just the breaks raised from the named source, so that breaks from other code cannot
// disturb the exact numbers expected. The name has no file extension.
size_t breaksFrom(char const* file) {
    size_t n = 0;
    for (auto const& b : hlib_test::debugBreaks()) {
        n += b.file == file ? 1 : 0;
    }
    return n;
}

}  // namespace

TEST(FlagArray, SizesWordsAndCounts) {
    hlib_test::resetHooks();
    FlagArray f;
    EXPECT_EQ(0u, f.totalNum());
    // Zero flags are refused with one debug break, and the array stays without words.
    EXPECT_EQ(PDB_E_ARG, f.initialize(0));
    EXPECT_EQ(1u, breaksFrom(kSrc));
    EXPECT_EQ(nullptr, f.words());
    EXPECT_EQ(0x80000003u, f.setAllFlags());
    EXPECT_EQ(0x80000003u, f.clearAllFlags());

    // 40 flags need two words, but only the top 40 - 32 = 8 bits of the second belong to the
    // array. The other 24 must stay clear when all flags are set, hence 0xFF000000.
    ASSERT_EQ(0u, f.initialize(40));
    ASSERT_EQ(2u, f.wordCount());
    EXPECT_EQ(0u, f.setAllFlags());
    EXPECT_EQ(0xFFFFFFFFu, f.words()[0]);
    EXPECT_EQ(0xFF000000u, f.words()[1]);
    EXPECT_EQ(40u, f.flagCount());
    EXPECT_EQ(0u, f.clearAllFlags());
    EXPECT_FALSE(f.hasFlag());

    // 64 flags fill both words, so here no bits may be masked off. Initializing to 40 again
    // afterwards must drop the flags that were set.
    ASSERT_EQ(0u, f.initialize(64));
    EXPECT_EQ(0u, f.setAllFlags());
    EXPECT_EQ(0xFFFFFFFFu, f.words()[0]);
    EXPECT_EQ(0xFFFFFFFFu, f.words()[1]);
    EXPECT_EQ(64u, f.flagCount());

    ASSERT_EQ(0u, f.initialize(40));
    EXPECT_EQ(0u, f.flagCount());
    // The count follows changes and not calls: setting flag 5 twice counts once, and clearing flag
    // 6, which was not set, takes nothing off.
    EXPECT_EQ(0u, f.setFlag(5));
    EXPECT_EQ(0u, f.setFlag(5));
    EXPECT_EQ(1u, f.flagCount());
    EXPECT_EQ(0x04000000u, f.words()[0]);  // bit 5 from the top
    EXPECT_EQ(0u, f.clearFlag(6));
    EXPECT_EQ(1u, f.flagCount());
    EXPECT_EQ(PDB_E_ARG, f.setFlag(40));
    EXPECT_EQ(PDB_E_ARG, f.clearFlag(40));
    EXPECT_FALSE(f.getFlag(40));
    EXPECT_TRUE(f.getFlag(5));
    EXPECT_EQ(0u, f.clearFlag(5));
    EXPECT_EQ(0u, f.flagCount());

    // resize accepts 0, which initialize refuses, and the array can grow again from there.
    EXPECT_EQ(0u, f.resize(0));
    EXPECT_EQ(0u, f.totalNum());
    EXPECT_EQ(0u, f.resize(3));
    EXPECT_EQ(3u, f.totalNum());
}

TEST(FlagArray, FindNextFlag) {
    hlib_test::resetHooks();
    FlagArray f;
    ASSERT_EQ(0u, f.initialize(100));
    struct Case {
        unsigned from;
        uint32 result;
        unsigned position;
        size_t breaks;
    };
    unsigned pos = 7;
    EXPECT_EQ(PDB_S_NOMORE, f.findNextFlag(pos));  // no flags: position untouched
    EXPECT_EQ(7u, pos);
    // 500 lies outside the array, but without flags the answer is still PDB_S_NOMORE. Only once
    // flags exist does a start past the end give PDB_E_SEARCHEND, as the case from 100 shows.
    pos = 500;
    EXPECT_EQ(PDB_S_NOMORE, f.findNextFlag(pos));
    EXPECT_EQ(500u, pos);

    ASSERT_EQ(0u, f.setFlag(3));
    ASSERT_EQ(0u, f.setFlag(70));
    // The start itself is searched too, so 3 finds 3. The 100 flags occupy 4 words, and a search
    // that runs out stops at 4 x 32 = 128, not at 100.
    std::vector<Case> const cases = {
        {0, 0, 3, 0},     {3, 0, 3, 0},   {4, 0, 70, 0}, {32, 0, 70, 0}, {70, 0, 70, 0},
        {71, PDB_S_NOMORE, 128, 1},      // runs off the end with a bit set before the start
        {100, PDB_E_SEARCHEND, 100, 0},  // starts beyond the end
        {99, PDB_S_NOMORE, 128, 1},
    };
    for (Case const& c : cases) {
        hlib_test::resetHooks();
        unsigned p = c.from;
        EXPECT_EQ(c.result, f.findNextFlag(p)) << c.from;
        EXPECT_EQ(c.position, p) << c.from;
        EXPECT_EQ(c.breaks, breaksFrom(kSrc)) << c.from;
    }

    // Every bit of a full array is found in turn.
    ASSERT_EQ(0u, f.setAllFlags());
    unsigned found = 0;
    // p is both start and result, so ++p steps past the flag just found. Leaving at 99 avoids one
    // more search from 100, which is past the end.
    for (unsigned p = 0; f.findNextFlag(p) == 0 && p < 100; ++p) {
        EXPECT_EQ(found, p);
        ++found;
        if (p == 99) {
            break;
        }
    }
    EXPECT_EQ(100u, found);
}

// The search against a plain bit-by-bit scan of a reference, after random sets, clears, fills and
// copies, from every start position: sizes around the 32-bit word and the 1,024 bits one summary
// word covers, sparse and dense.
TEST(FlagArray, SearchMatchesAPlainScanAfterRandomChanges) {
    // The fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937 random(104);
    for (unsigned size : {1u, 31u, 32u, 33u, 1023u, 1024u, 1025u, 2100u, 4096u}) {
        for (unsigned density : {1u, 20u, 500u}) {
            SCOPED_TRACE(std::to_string(size) + " bits, density " + std::to_string(density));
            FlagArray f;
            ASSERT_EQ(0u, f.initialize(size));
            std::vector<bool> want(size, false);
            for (int round = 0; round < 6; ++round) {
                // From round 3 on the changes start from a full array. Round 5 sends the contents
                // through copy construction and assignment, so anything a copy fails to carry over
                // shows in the searches that follow.
                if (round == 3) {
                    ASSERT_EQ(0u, f.setAllFlags());
                    want.assign(size, true);
                } else if (round == 5) {
                    FlagArray const copy(f);
                    f = copy;
                }
                for (unsigned n = 0; n < size; ++n) {
                    unsigned const i = static_cast<unsigned>(random() % size);
                    // The density is in thousandths: 1 sets a flag in about one step of a
                    // thousand, 500 in half of them. The other steps clear.
                    bool const on = random() % 1000 < density;
                    ASSERT_EQ(0u, on ? f.setFlag(i) : f.clearFlag(i));
                    want[i] = on;
                }
                unsigned count = 0;
                for (bool b : want) {
                    count += b ? 1 : 0;
                }
                ASSERT_EQ(count, f.flagCount());
                // The first set bit at or after each position, by a walk from the end.
                std::vector<unsigned> nextSet(size + 1, size);
                // The extra last entry holds size and means that nothing follows. With 5 flags and
                // only flag 3 set, the entries are 3, 3, 3, 3, 5, 5.
                for (unsigned i = size; i-- > 0;) {
                    nextSet[i] = want[i] ? i : nextSet[i + 1];
                }
                for (unsigned from = 0; from < size; ++from) {
                    unsigned const next = nextSet[from];
                    hlib_test::resetHooks();
                    unsigned p = from;
                    uint32 const r = f.findNextFlag(p);
                    if (count == 0) {
                        ASSERT_EQ(PDB_S_NOMORE, r);
                        ASSERT_EQ(from, p);
                    } else if (next < size) {
                        ASSERT_EQ(0u, r) << from;
                        ASSERT_EQ(next, p) << from;
                        ASSERT_EQ(0u, breaksFrom(kSrc));
                    } else {
                        // Off the end with bits before the start: the first bit past the last word.
                        ASSERT_EQ(PDB_S_NOMORE, r) << from;
                        // For 33 flags this is 2 x 32 = 64.
                        ASSERT_EQ(f.wordCount() * 32, p) << from;
                        ASSERT_EQ(1u, breaksFrom(kSrc));
                    }
                }
            }
            // The first search leaves p at 0, so the second starts at the front and has to cross
            // the whole array to reach the last flag. Search data left stale by the clear, or not
            // updated by the set, would show here.
            ASSERT_EQ(0u, f.clearAllFlags());
            unsigned p = 0;
            EXPECT_EQ(PDB_S_NOMORE, f.findNextFlag(p));
            ASSERT_EQ(0u, f.setFlag(size - 1));
            EXPECT_EQ(0u, f.findNextFlag(p));
            EXPECT_EQ(size - 1, p);
        }
    }
}

TEST(FlagArray, CopiesAndDummy) {
    FlagArray f;
    ASSERT_EQ(0u, f.initialize(100));
    ASSERT_EQ(0u, f.setFlag(0));
    ASSERT_EQ(0u, f.setFlag(90));
    FlagArray copy(f);
    EXPECT_TRUE(copy.getFlag(0));
    EXPECT_TRUE(copy.getFlag(90));
    EXPECT_EQ(2u, copy.flagCount());
    EXPECT_EQ(100u, copy.totalNum());
    // The target starts with 5 flags and takes over the source's size of 100; assigning an empty
    // array brings it back to 0.
    FlagArray assigned;
    ASSERT_EQ(0u, assigned.initialize(5));
    assigned = f;
    EXPECT_EQ(2u, assigned.flagCount());
    EXPECT_TRUE(assigned.getFlag(90));
    assigned = FlagArray();
    EXPECT_EQ(0u, assigned.totalNum());

    DummyFlagArray& d = DummyFlagArray::getInstance();
    EXPECT_EQ(&d, &DummyFlagArray::getInstance());
    unsigned p = 0;
    EXPECT_EQ(PDB_S_NOMORE, d.findNextFlag(p));
    // Writes to the dummy answer 0 but leave no trace, so a caller can use it without a special
    // case.
    EXPECT_EQ(0u, d.setFlag(3));
    EXPECT_FALSE(d.getFlag(3));
    EXPECT_FALSE(d.hasFlag());
    EXPECT_EQ(0u, d.totalNum());
    EXPECT_EQ(0u, d.setAllFlags());
    EXPECT_EQ(0u, d.flagCount());
}
