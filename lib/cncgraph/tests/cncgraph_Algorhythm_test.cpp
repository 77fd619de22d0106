// The graph routines on hand-made and random graphs.
#include "cncgraph_Algorhythm.h"
#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace {

// 32-bit draws, so that they fit the records' fields.
uint32 draw(std::mt19937& rng, uint32 n) { return static_cast<uint32>(rng() % n); }

namespace G = ComponentAndConnectionGraph;

struct Comp {
    uint32 id = 0;
    uint64 mark = 0;
};
struct Conn {
    uint32 sourceId = 0, sourcePort = 0, targetId = 0, targetPort = 0;
    uint64 mark = 0;
};

std::vector<Comp> comps(std::initializer_list<uint32> ids) {
    std::vector<Comp> out;
    for (uint32 id : ids) out.push_back(Comp{id, 7});
    return out;
}

std::vector<uint32> ids(const std::vector<Comp>& list) {
    std::vector<uint32> out;
    for (const Comp& c : list) out.push_back(c.id);
    return out;
}

size_t breaks() {
    size_t n = 0;
    for (const auto& b : hlib_test::debugBreaks()) n += b.file == "lib/cncgraph/cncgraph_Algorhythm";
    return n;
}

// A loop exists when some node reaches itself.
bool reaches(const std::vector<Conn>& edges, uint32 from, uint32 to) {
    std::set<uint32> seen;
    std::vector<uint32> stack{from};
    while (!stack.empty()) {
        uint32 n = stack.back();
        stack.pop_back();
        for (const Conn& e : edges)
            if (e.sourceId == n) {
                if (e.targetId == to) return true;
                if (seen.insert(e.targetId).second) stack.push_back(e.targetId);
            }
    }
    return false;
}

}  // namespace

TEST(Graph, BeginComponentsAreThoseNothingFeeds) {
    hlib_test::resetHooks();
    const auto c = comps({1, 2, 3, 4});
    const std::vector<Conn> e = {{1, 0, 2, 0}, {2, 0, 3, 1}, {9, 0, 4, 0}, {1, 0, 8, 0}};
    const auto begin = G::collectBeginComponents(c, e);
    EXPECT_EQ(ids(begin), (std::vector<uint32>{1}));
    EXPECT_EQ(begin[0].mark, 0u);
    EXPECT_EQ(breaks(), 1u);  // the link into 8, which is not in the list
    EXPECT_TRUE(G::collectBeginComponents(std::vector<Comp>{}, e).empty());
}

TEST(Graph, TheChainAndItsLoop) {
    hlib_test::resetHooks();
    // A(3) -> B(1) -> C(2).
    const auto c = comps({1, 2, 3});
    std::vector<Conn> e = {{1, 0, 2, 0}, {3, 0, 1, 0}};
    size_t index = 9;
    EXPECT_FALSE(G::existLoopedConnection(c, e, index));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(ids(G::topologicalSortComponents(c, e)), (std::vector<uint32>{3, 1, 2}));
    e.push_back({2, 0, 3, 0});  // C -> A
    // Nothing is unfed: the search starts at the lowest id and closes the loop on 3 -> 1.
    ASSERT_TRUE(G::existLoopedConnection(c, e, index));
    EXPECT_EQ(e[index].sourceId, 3u);
    EXPECT_EQ(e[index].targetId, 1u);
    EXPECT_EQ(breaks(), 0u);
    EXPECT_FALSE(G::existLoopedConnection(c, std::vector<Conn>{}, index));
    EXPECT_FALSE(G::existLoopedConnection(std::vector<Comp>{}, e, index));
    // A self-link is a loop too.
    EXPECT_TRUE(G::existLoopedConnection(comps({5}), std::vector<Conn>{{5, 0, 5, 1}}, index));
}

TEST(Graph, TiesFollowListOrder) {
    struct Case {
        const char* name;
        std::vector<Comp> components;
        std::vector<Conn> connections;
        std::vector<uint32> order;
    } const cases[] = {
        // Two starts; the one with the lower id first, then what each frees, in freeing order.
        {"two roots", comps({1, 2, 3, 4}), {{1, 0, 3, 0}, {2, 0, 4, 0}}, {1, 2, 3, 4}},
        // 4 waits for its last link, from 3, which 2 frees after 1 freed 2.
        {"diamond", comps({1, 2, 3, 4}), {{1, 0, 2, 0}, {1, 1, 4, 0}, {2, 0, 3, 0}, {3, 0, 4, 1}}, {1, 2, 3, 4}},
        // Links of one node in list order: port 0 to 5 comes before port 1 to 4.
        {"ports", comps({1, 4, 5}), {{1, 0, 5, 0}, {1, 1, 4, 0}}, {1, 5, 4}},
    };
    for (const Case& c : cases) {
        size_t index = 0;
        EXPECT_FALSE(G::existLoopedConnection(c.components, c.connections, index)) << c.name;
        EXPECT_EQ(ids(G::topologicalSortComponents(c.components, c.connections)), c.order) << c.name;
    }
}

TEST(Graph, AnUnknownTargetEmptiesTheOrder) {
    hlib_test::resetHooks();
    const auto c = comps({1, 2});
    const std::vector<Conn> e = {{1, 0, 2, 0}, {1, 0, 7, 0}};
    EXPECT_TRUE(G::topologicalSortComponents(c, e).empty());
    EXPECT_GE(breaks(), 1u);
    // Fed only by a component not in the list: never reached.
    EXPECT_EQ(ids(G::topologicalSortComponents(c, std::vector<Conn>{{9, 0, 2, 0}})), (std::vector<uint32>{1}));
}

TEST(Graph, RandomAcyclicGraphsSortEveryLinkForward) {
    std::mt19937 rng(52);
    for (int round = 0; round < 200; ++round) {
        const uint32 n = 1 + draw(rng, 64);
        // A hidden order; links only go from earlier to later in it.
        std::vector<uint32> hidden(n);
        for (uint32 i = 0; i < n; ++i) hidden[i] = 1000 + i * 3;
        std::shuffle(hidden.begin(), hidden.end(), rng);
        std::vector<Comp> c;
        for (uint32 id : hidden) c.push_back(Comp{id, 0});
        std::sort(c.begin(), c.end(), [](const Comp& a, const Comp& b) { return a.id < b.id; });
        std::vector<Conn> e;
        const uint32 links = draw(rng, 2 * n + 1);
        for (uint32 k = 0; k < links && n > 1; ++k) {
            uint32 a = draw(rng, n), b = draw(rng, n);
            if (a == b) continue;
            if (a > b) std::swap(a, b);
            e.push_back(Conn{hidden[a], draw(rng, 3), hidden[b], draw(rng, 3), 0});
        }
        size_t index = 0;
        ASSERT_FALSE(G::existLoopedConnection(c, e, index)) << round;
        const auto order = G::topologicalSortComponents(c, e);
        ASSERT_EQ(order.size(), n) << round;
        std::map<uint32, size_t> at;
        for (size_t i = 0; i < order.size(); ++i) at[order[i].id] = i;
        ASSERT_EQ(at.size(), n);
        for (const Conn& l : e) EXPECT_LT(at[l.sourceId], at[l.targetId]) << round;
    }
}

TEST(Graph, RandomCyclicGraphsNameALinkOnALoop) {
    std::mt19937 rng(17);
    int loops = 0;
    for (int round = 0; round < 200; ++round) {
        const uint32 n = 2 + draw(rng, 20);
        std::vector<Comp> c;
        for (uint32 i = 0; i < n; ++i) c.push_back(Comp{i * 2 + 1, 0});
        std::vector<Conn> e;
        const uint32 links = 1 + draw(rng, 2 * n);
        for (uint32 k = 0; k < links; ++k)
            e.push_back(Conn{c[draw(rng, n)].id, draw(rng, 2), c[draw(rng, n)].id, draw(rng, 2), 0});
        bool anyLoop = false;
        for (const Comp& x : c) anyLoop = anyLoop || reaches(e, x.id, x.id);
        size_t index = 0;
        const bool found = G::existLoopedConnection(c, e, index);
        ASSERT_EQ(found, anyLoop) << round;
        if (!found) continue;
        ++loops;
        // The named link lies on a loop: its target leads back to its source.
        const Conn& l = e[index];
        EXPECT_TRUE(l.sourceId == l.targetId || reaches(e, l.targetId, l.sourceId)) << round;
    }
    EXPECT_GT(loops, 50);
}
