// The queue's order, its tables and names, its image shared at two addresses, and producers and
// a consumer on different threads.
#include "notifyqueue_OrderedNotifyCore.h"
#include "notifyqueue_OrderedNotifySub.h"

#include "mms_TestSharedMemory.h"
#include "oswrap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using OrderedNotify::OrderedNotifyCore;
using OrderedNotify::OrderedNotifySub;
using OrderedNotify::SetOrderNotify;

constexpr uint32 kFail = 0x80000000u;
// getFirst()'s answer for an empty queue; it differs from kFail, so a drained queue can be told
// from an error.
constexpr uint32 kEmpty = 1;
// Ample for the cases: the largest image, header plus tables of 8, 4 and 3 entries, takes 16 + 132
// + 68 + 52 = 268 bytes.
constexpr uint32 kArenaBytes = 4096;

// A downward arena that remembers its blocks in the order it gave them (the header first).
class RecordingArena : public MMS::ISharedMemory {
public:
    RecordingArena() : m_area(kArenaBytes, true) {}
    void* allocate(uint32 size) override {
        // Only successful requests are recorded, so blocks[0] is the header and blocks[1] the
        // first table created.
        void* block = m_area.allocate(size);
        if (block != nullptr) {
            blocks.emplace_back(static_cast<unsigned char*>(block), size);
        }
        return block;
    }
    // The record stays after a free, so block numbers never shift; bytes() and header() are meant
    // for use while the core lives.
    void free(void* block) override { m_area.free(block); }

    // A copy of the whole block at its requested size, so comparing two copies covers the count
    // and every link.
    std::vector<unsigned char> bytes(size_t i) const {
        return {blocks[i].first, blocks[i].first + blocks[i].second};
    }
    // Needs a core built on this arena first; at() throws when nothing has been allocated.
    void* header() const { return blocks.at(0).first; }

    MMS_test::TestSharedMemory m_area;
    std::vector<std::pair<unsigned char*, uint32>> blocks;
};

// The notifier's destructor is protected, so unique_ptr's default delete would not compile;
// release() is the way to end it.
struct NotifierDeleter {
    void operator()(SetOrderNotify* n) const {
        if (n != nullptr) {
            (void)n->release();
        }
    }
};
using Notifier = std::unique_ptr<SetOrderNotify, NotifierDeleter>;

// Owns one semaphore for a test. Declare it before the cores and notifiers that use its id, so
// that it is deleted after them.
class Semaphore {
public:
    Semaphore() {
        T_OSW_CSEM const record = {nullptr, 0, 1, "NqTest"};
        EXPECT_EQ(oswrap_AcreSem(&m_id, &record), OSWRAP_E_OK);
    }
    ~Semaphore() { (void)oswrap_DelSem(m_id); }
    uint16 id() const { return m_id; }

private:
    uint16 m_id = 0;
};

// Reads the first 8 bytes of the header, the head link, by memcpy because the header has no
// alignment guarantee.
int64 headOffset(void const* header) {
    int64 head;
    std::memcpy(&head, header, sizeof head);
    return head;
}

// The tables every queue case works on; "Odd" has 3 entries, so its links are misaligned.
struct Tables {
    Tables(uint16 semaphoreId, MMS::ISharedMemory* memory) : core(semaphoreId, memory) {
        EXPECT_EQ(core.create("A", 8), 0u);
        EXPECT_EQ(core.create("B", 4), 0u);
        EXPECT_EQ(core.create("Odd", 3), 0u);
        for (char const* name : {"A", "B", "Odd"}) {
            notifiers[name] = Notifier(core.setOrderNotifyFactory(name));
            EXPECT_NE(notifiers[name], nullptr) << name;
        }
    }
    // Declared before the notifiers, so it is destroyed after them and the image they point into
    // outlives them.
    OrderedNotifyCore core;
    std::map<std::string, Notifier> notifiers;
};

// Runs each list of steps in three setups, so heap, arena and locked queues must all behave alike.
// A repeated notification has to move the entry to the end, never add it a second time.
TEST(OrderedNotify, QueueKeepsTheOrderOfLatestNotifications) {
    struct Step {
        char op;  // 'n' notify(table, index), 'g' getFirst (table and index checked when it gives 0)
        char const* table;
        uint32 index;
        uint32 result;
    };
    struct Case {
        char const* name;
        std::vector<Step> steps;
    };
    // Each case ends by finding the queue empty, which catches an entry left linked twice. In the
    // fifth, A1 B2 A3 becomes B2 A3 A1 when the head is notified, then B2 A1 A3 when the middle
    // entry is, then A1 A3 B2, covering both ways of unlinking.
    Case const cases[] = {
        {"3, 1, 3 gives 1, 3",
         {{'n', "A", 3, 0}, {'n', "A", 1, 0}, {'n', "A", 3, 0}, {'g', "A", 1, 0}, {'g', "A", 3, 0},
          {'g', "", 0, kEmpty}}},
        {"A 2, B 0, A 2 gives B 0, A 2",
         {{'n', "A", 2, 0}, {'n', "B", 0, 0}, {'n', "A", 2, 0}, {'g', "B", 0, 0}, {'g', "A", 2, 0},
          {'g', "", 0, kEmpty}}},
        {"5, taken, 6, 5 gives 6, 5",
         {{'n', "A", 5, 0}, {'g', "A", 5, 0}, {'n', "A", 6, 0}, {'n', "A", 5, 0}, {'g', "A", 6, 0},
          {'g', "A", 5, 0}, {'g', "", 0, kEmpty}}},
        {"the tail notified again stays once",
         {{'n', "A", 2, 0}, {'n', "A", 2, 0}, {'g', "A", 2, 0}, {'g', "", 0, kEmpty}}},
        {"the head and then a middle entry move to the end",
         {{'n', "A", 1, 0}, {'n', "B", 2, 0}, {'n', "A", 3, 0}, {'n', "A", 1, 0}, {'n', "A", 3, 0},
          {'n', "B", 2, 0}, {'g', "A", 1, 0}, {'g', "A", 3, 0}, {'g', "B", 2, 0}, {'g', "", 0, kEmpty}}},
        {"notify(count) fails and leaves the queue as it was",
         {{'n', "B", 1, 0}, {'n', "B", 3, 0}, {'n', "B", 4, kFail}, {'n', "B", 0xFFFFFFFFu, kFail},
          {'g', "B", 1, 0}, {'g', "B", 3, 0}, {'g', "", 0, kEmpty}}},
        {"misaligned entries of a three-entry table",
         {{'n', "Odd", 0, 0}, {'n', "Odd", 2, 0}, {'n', "Odd", 1, 0}, {'n', "Odd", 0, 0}, {'n', "Odd", 2, 0},
          {'g', "Odd", 1, 0}, {'n', "Odd", 1, 0}, {'g', "Odd", 0, 0}, {'g', "Odd", 2, 0}, {'g', "Odd", 1, 0},
          {'g', "", 0, kEmpty}}},
        {"an empty queue answers 1 again and again", {{'g', "", 0, kEmpty}, {'g', "", 0, kEmpty}}},
    };
    Semaphore semaphore;
    struct Setup {
        char const* name;
        bool arena;
        bool locked;
    };
    Setup const setups[] = {{"heap, no semaphore", false, false},
                            {"arena, no semaphore", true, false},
                            {"arena, semaphore", true, true}};
    for (Setup const& setup : setups) {
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(setup.name) + ": " + c.name);
            // A new arena and new tables for each case, so that no pending entry carries over. The
            // arena comes first because the core gives its blocks back to it on destruction.
            RecordingArena arena;
            // Id 0 makes the core and its notifiers skip the semaphore.
            Tables t(setup.locked ? semaphore.id() : 0, setup.arena ? &arena : nullptr);
            for (size_t i = 0; i < c.steps.size(); ++i) {
                Step const& s = c.steps[i];
                if (s.op == 'n') {
                    EXPECT_EQ(t.notifiers.at(s.table)->notify(s.index), s.result) << "step " << i;
                    continue;
                }
                char name[24];
                // Filled with a non-zero byte so that the 24-byte comparison below also proves the
                // core zero-fills the name after its last character.
                std::memset(name, 'x', sizeof name);
                // 99 is beyond every table here, so an index that was not written shows up.
                unsigned int index = 99;
                // Stops at the first wrong answer, since every later step depends on the queue's
                // state at this one.
                ASSERT_EQ(t.core.getFirst(name, &index), s.result) << "step " << i;
                if (s.result == 0) {
                    char expected[24] = {};
                    std::strcpy(expected, s.table);
                    EXPECT_EQ(std::memcmp(name, expected, sizeof name), 0) << "step " << i;
                    EXPECT_EQ(index, s.index) << "step " << i;
                }
            }
        }
    }
}

// The rows share one core and build on each other: the first must create the 23-character name for
// the third to be refused as a duplicate.
TEST(OrderedNotify, TableNamesAreUniqueAndOneTo23Characters) {
    std::string const name23(23, 'n');
    std::string const name24(24, 'n');
    // Differs from name23 only in its last character, so a comparison that stopped at 22 would
    // wrongly call it a duplicate.
    std::string const other23 = std::string(22, 'n') + 'o';
    struct Case {
        char const* name;
        unsigned int count;
        uint32 result;
    };
    Case const cases[] = {
        {name23.c_str(), 1, 0},
        {name24.c_str(), 1, kFail},
        {name23.c_str(), 2, kFail},
        {other23.c_str(), 1, 0},
        {"n", 1, 0},
        {"", 1, kFail},
        {nullptr, 1, kFail},
        {"zero", 0, kFail},
    };
    OrderedNotifyCore core(0, nullptr);
    for (Case const& c : cases) {
        // A null name can't be streamed as text, so the trace gets a substitute.
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(core.create(c.name, c.count), c.result);
    }
    EXPECT_NE(core.findKeyTable(name23.c_str(), 23), nullptr);
    // The length takes part in the match: the first 22 characters of a 23-character name find
    // nothing.
    EXPECT_EQ(core.findKeyTable(name23.c_str(), 22), nullptr);
    // A refused create() leaves no table behind.
    EXPECT_EQ(core.findKeyTable("zero", 4), nullptr);
    Notifier n(core.setOrderNotifyFactory(name23.c_str()));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->notify(0), 0u);
    EXPECT_EQ(n->notify(1), kFail);  // the duplicate's count of 2 was not taken
}

TEST(OrderedNotify, RefusedArgumentsAndUnknownTables) {
    RecordingArena arena;
    OrderedNotifyCore shared(0, &arena);
    OrderedNotifyCore heap(0, nullptr);
    // Both kinds of core must refuse the same arguments; what differs between them is tested after
    // the loop.
    for (OrderedNotifyCore* core : {&shared, &heap}) {
        ASSERT_EQ(core->create("T", 2), 0u);
        EXPECT_EQ(core->setOrderNotifyFactory(nullptr), nullptr);
        EXPECT_EQ(core->setOrderNotifyFactory(""), nullptr);
        EXPECT_EQ(core->setOrderNotifyFactory("U"), nullptr);
        char name[24];
        unsigned int index = 0;
        // The queue is empty here, yet the answer is kFail and not 1: a missing output counts
        // before the queue's state does.
        EXPECT_EQ(core->getFirst(nullptr, &index), kFail);
        EXPECT_EQ(core->getFirst(name, nullptr), kFail);
    }
    void* block = nullptr;
    unsigned int size = 0;
    // The table exists in this core too; the call fails because its blocks lie in the process
    // heap, not in a memory area.
    EXPECT_EQ(heap.getSharedList("T", &block, &size), kFail);
    EXPECT_EQ(shared.getSharedList("U", &block, &size), kFail);
    EXPECT_EQ(shared.getSharedList("", &block, &size), kFail);
    EXPECT_EQ(shared.getSharedList("T", nullptr, &size), kFail);
    EXPECT_EQ(shared.getSharedList("T", &block, nullptr), kFail);
    ASSERT_EQ(shared.getSharedList("T", &block, &size), 0u);
    // Block 0 is the header, so the only table is block 1.
    EXPECT_EQ(block, arena.blocks.at(1).first);
    // The count takes 4 bytes and each of the two entries 16, so 36 in all.
    EXPECT_EQ(size, 4u + 16u * 2u);

    OrderedNotifySub sub(0, arena.header());
    EXPECT_EQ(sub.setOrderNotifyFactory(nullptr), nullptr);
    // The block is a valid one at this point, so the missing header alone causes the null.
    EXPECT_EQ(OrderedNotifySub(0, nullptr).setOrderNotifyFactory(block), nullptr);
    // A notifier without image fails instead of writing through null.
    SetOrderNotify* bare = new SetOrderNotify(nullptr, 4, nullptr, 0);
    // Index 0 is below the count of 4, so it is the null pointers and not the range check that
    // refuse it.
    EXPECT_EQ(bare->notify(0), kFail);
    EXPECT_EQ(bare->release(), 0u);
}

TEST(OrderedNotify, FailedAllocations) {
    {
        // No header: every operation fails.
        MMS_test::TestSharedMemory memory(kArenaBytes, true);
        // The first request is the one for the header, made when the core is constructed.
        memory.failAllocation(1);
        OrderedNotifyCore core(0, &memory);
        EXPECT_EQ(core.create("T", 2), kFail);
        EXPECT_EQ(core.setOrderNotifyFactory("T"), nullptr);
        char name[24];
        unsigned int index = 0;
        EXPECT_EQ(core.getFirst(name, &index), kFail);
        EXPECT_EQ(memory.liveBytes(), 0u);
    }
    {
        // No block: no table, and the name stays free.
        MMS_test::TestSharedMemory memory(kArenaBytes, true);
        // The header is request 1 and gets its memory; request 2 is the block of table "T".
        memory.failAllocation(2);
        OrderedNotifyCore core(0, &memory);
        EXPECT_EQ(core.create("T", 2), kFail);
        EXPECT_EQ(core.setOrderNotifyFactory("T"), nullptr);
        // The same name succeeds now, which shows that the failed attempt did not register it.
        EXPECT_EQ(core.create("T", 2), 0u);
        Notifier n(core.setOrderNotifyFactory("T"));
        EXPECT_NE(n, nullptr);
    }
    {
        // A block larger than a memory area can be asked for.
        MMS_test::TestSharedMemory memory(kArenaBytes, true);
        OrderedNotifyCore core(0, &memory);
        // 0x10000000 entries of 16 bytes plus the count make 0x100000004 bytes. Cut to the 32 bits
        // that the memory area's allocate() takes, that would be 4, and a tiny block would pass
        // for a huge table.
        EXPECT_EQ(core.create("Huge", 0x10000000u), kFail);
        // The one allocation is the header's: the oversized request never reached the memory area.
        EXPECT_EQ(memory.allocations(), 1u);
    }
}

TEST(OrderedNotify, DestroyingTheCoreGivesBackItsMemory) {
    MMS_test::TestSharedMemory memory(kArenaBytes, true);
    {
        OrderedNotifyCore core(0, &memory);
        ASSERT_EQ(core.create("A", 3), 0u);
        ASSERT_EQ(core.create("B", 5), 0u);
        // Header 16, "A" 4 + 3 * 16 = 52, "B" 4 + 5 * 16 = 84. The core's own table records are
        // not in the sum, as they don't come from the memory area.
        EXPECT_EQ(memory.liveBytes(), 16u + 52u + 84u);
    }
    EXPECT_EQ(memory.liveBytes(), 0u);
    // One free for the header and one for each table block.
    EXPECT_EQ(memory.frees(), 3u);
}

// The same allocations and notifications in two arenas at different addresses give the same
// bytes; the tables lie below the header, so the links are negative.
TEST(OrderedNotify, ImageIsPositionIndependent) {
    // Both arenas stay alive together, which keeps their addresses apart, and are declared before
    // the cores that return memory to them.
    RecordingArena first;
    RecordingArena second;
    // Returns the core because destroying it would give back the blocks to be compared. The
    // notifiers can go at the end of the lambda; their links stay in the image.
    auto build = [](RecordingArena& arena) {
        auto core = std::make_unique<OrderedNotifyCore>(0, &arena);
        EXPECT_EQ(core->create("Alpha", 3), 0u);
        EXPECT_EQ(core->create("Beta", 5), 0u);
        Notifier alpha(core->setOrderNotifyFactory("Alpha"));
        Notifier beta(core->setOrderNotifyFactory("Beta"));
        // Alpha 1 is notified twice and moves from the head to the end, leaving Beta 4, Alpha 2,
        // Beta 0, Alpha 1. getFirst() then takes Beta 4, so the images are compared after a move
        // and a removal, with three entries still linked.
        for (auto [n, i] : {std::pair{&alpha, 1u}, {&beta, 4u}, {&alpha, 2u}, {&beta, 0u}, {&alpha, 1u}}) {
            EXPECT_EQ((*n)->notify(i), 0u);
        }
        char name[24];
        unsigned int index = 0;
        EXPECT_EQ(core->getFirst(name, &index), 0u);
        EXPECT_STREQ(name, "Beta");
        EXPECT_EQ(index, 4u);
        return core;
    };
    auto a = build(first);
    auto b = build(second);
    // At equal addresses the comparison would prove nothing about offsets.
    ASSERT_NE(first.header(), second.header());
    // Guards the loop below, which indexes both lists by the first one's size.
    ASSERT_EQ(first.blocks.size(), 3u);
    ASSERT_EQ(second.blocks.size(), 3u);
    for (size_t i = 0; i < first.blocks.size(); ++i) {
        EXPECT_EQ(first.bytes(i), second.bytes(i)) << "block " << i;
    }
    // The head is now Alpha 2, in a block below the header.
    EXPECT_LT(headOffset(first.header()), 0);
}

// A party that shares the image builds its notifier from a table block; its notifications land
// in the same queue, in the same bytes as the core's own notifier would write.
TEST(OrderedNotify, SubNotifierQueuesIntoTheSharedImage) {
    Semaphore semaphore;
    RecordingArena viaCore;
    RecordingArena viaSub;
    // Two cores can share one semaphore here, as each call gives it back before the next one
    // starts.
    OrderedNotifyCore coreA(semaphore.id(), &viaCore);
    OrderedNotifyCore coreB(semaphore.id(), &viaSub);
    for (OrderedNotifyCore* core : {&coreA, &coreB}) {
        ASSERT_EQ(core->create("Links", 3), 0u);
    }
    Notifier own(coreA.setOrderNotifyFactory("Links"));
    void* block = nullptr;
    unsigned int size = 0;
    // The block is the sub's only knowledge of the table; its entry count comes from the first 4
    // bytes.
    ASSERT_EQ(coreB.getSharedList("Links", &block, &size), 0u);
    OrderedNotifySub sub(semaphore.id(), viaSub.header());
    Notifier shared(sub.setOrderNotifyFactory(block));
    ASSERT_NE(own, nullptr);
    ASSERT_NE(shared, nullptr);
    // Entry 2 is notified again while it is the head, so the order becomes 0, 2, 1. Both sides get
    // the same calls so that their bytes can be compared.
    for (unsigned int i : {2u, 0u, 2u, 1u}) {
        EXPECT_EQ(own->notify(i), 0u);
        EXPECT_EQ(shared->notify(i), 0u);
    }
    // The count of 3 read from the block sets the limit. Only this side makes the refused call, so
    // the comparison that follows also shows that it wrote nothing.
    EXPECT_EQ(shared->notify(3), kFail);
    for (size_t i = 0; i < viaCore.blocks.size(); ++i) {
        EXPECT_EQ(viaCore.bytes(i), viaSub.bytes(i)) << "block " << i;
    }
    char name[24];
    unsigned int index = 0;
    for (unsigned int expected : {0u, 2u, 1u}) {
        ASSERT_EQ(coreB.getFirst(name, &index), 0u);
        EXPECT_STREQ(name, "Links");
        EXPECT_EQ(index, expected);
    }
    EXPECT_EQ(coreB.getFirst(name, &index), kEmpty);
}

// An entry of a block the core does not know is reported as a failure and still taken off.
TEST(OrderedNotify, EntryOfNoTableIsTakenOffWithAFailure) {
    RecordingArena arena;
    OrderedNotifyCore core(0, &arena);
    ASSERT_EQ(core.create("Known", 2), 0u);
    Notifier known(core.setOrderNotifyFactory("Known"));
    // On a little-endian host the leading 2 reads as a count of two entries. The zeroed links mark
    // both as not pending, and the block lies outside every table of the core.
    alignas(8) unsigned char foreign[4 + 16 * 2] = {2};
    OrderedNotifySub sub(0, arena.header());
    Notifier stray(sub.setOrderNotifyFactory(foreign));
    ASSERT_NE(stray, nullptr);
    // Queued ahead of the known entry, so the first getFirst() has to deal with the stray one.
    EXPECT_EQ(stray->notify(1), 0u);
    EXPECT_EQ(known->notify(0), 0u);
    char name[24];
    unsigned int index = 7;
    EXPECT_EQ(core.getFirst(name, &index), kFail);
    // "Known" comes next, so the failed call did unlink the stray entry; left in place, it would
    // block the queue for good.
    ASSERT_EQ(core.getFirst(name, &index), 0u);
    EXPECT_STREQ(name, "Known");
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(core.getFirst(name, &index), kEmpty);
}

// Producers on two threads and a consumer on a third, serialised by the core's semaphore: every
// entry notified after the consumer last took it is delivered, none twice in a row.
TEST(OrderedNotify, ProducersAndConsumerOnDifferentThreads) {
    Semaphore semaphore;
    OrderedNotifyCore core(semaphore.id(), nullptr);
    ASSERT_EQ(core.create("P0", 16), 0u);
    ASSERT_EQ(core.create("P1", 16), 0u);
    constexpr int kRounds = 2000;
    // Starts at the number of producer threads; the consumer polls it to learn when both are done.
    std::atomic<int> producing{2};
    auto produce = [&](char const* table) {
        Notifier n(core.setOrderNotifyFactory(table));
        ASSERT_NE(n, nullptr);
        for (int i = 0; i < kRounds; ++i) {
            // Each producer goes round its 16 entries 125 times, so many calls meet an entry that
            // is still pending and just move it.
            EXPECT_EQ(n->notify(static_cast<unsigned int>(i % 16)), 0u);
        }
        // Counted down after the last notify(), so at zero every notification is already in the
        // queue.
        --producing;
    };
    std::thread p0(produce, "P0");
    std::thread p1(produce, "P1");
    // Plain integers are enough, as only the consuming thread touches them.
    int taken = 0;
    int bad = 0;
    auto drain = [&] {
        char name[24];
        unsigned int index = 0;
        uint32 rc;
        // Ends on any non-zero answer; the check after the loop insists that it was "empty" and
        // not a failure.
        while ((rc = core.getFirst(name, &index)) == 0) {
            ++taken;
            if ((std::strcmp(name, "P0") != 0 && std::strcmp(name, "P1") != 0) || index >= 16) {
                ++bad;
            }
        }
        EXPECT_EQ(rc, kEmpty);
    };
    while (producing.load() > 0) {
        drain();
        std::this_thread::yield();
    }
    p0.join();
    p1.join();
    // Needed once more: an entry may have been queued after the last drain found nothing but
    // before its producer counted down.
    drain();
    EXPECT_EQ(bad, 0);
    // Each of the 2 * 16 entries was notified at least once, so each must have been delivered at
    // least once.
    EXPECT_GE(taken, 32);
    // A delivery uses up a pending entry and a notification makes at most one, so there can't be
    // more than 4000 deliveries.
    EXPECT_LE(taken, 2 * kRounds);
}

} // namespace
