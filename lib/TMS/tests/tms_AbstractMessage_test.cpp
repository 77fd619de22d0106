/*
 * Checks the message object and the bounded queue that carries it. The first tests set up, fill,
 * look up, copy and send messages; the last two push numbered messages through a queue and check
 * order, limits and refusals. A message has to be valid before addData accepts anything, and a
 * queue needs initialize with a mutex before push, pop or clear work. Result codes are written out
 * as numbers, so a code that changes fails here.
 */
#include "tms_AbstractMessage.h"
#include "tms_ThreadMessageStream.h"
#include "tms_ThreadRepository.h"

#include "hlib_TestHooks.h"
#include "tms_TestEnv.h"

#include <gtest/gtest.h>

#include <string>

using namespace TMS;

TEST(AbstractMessage, SourceAndValidity) {
    AbstractMessage fromOutside(7u);  // this test's thread is no thread of the system
    EXPECT_STREQ(fromOutside.fromWhere(), "NullThread");
    EXPECT_EQ(fromOutside.messageType(), MESSAGE_USER);

    SystemMessage sys(SYSMSG_PAUSE, AbstractMessage::getNullDataMap());
    EXPECT_STREQ(sys.fromWhere(), "Dummy");
    EXPECT_EQ(sys.messageType(), MESSAGE_SYSTEM);
    EXPECT_EQ(sys.messageId(), SYSMSG_PAUSE);
    SystemMessage badSys(4, AbstractMessage::getNullDataMap());
    EXPECT_FALSE(badSys.isValid());

    AbstractMessage m;
    EXPECT_FALSE(m.isValid());
    // A refused type leaves nothing behind: the id stays 0 and the source stays "Dummy".
    EXPECT_EQ(m.initialize(3, 7), 0x80000000u);
    EXPECT_FALSE(m.isValid());
    EXPECT_EQ(m.messageId(), 0u);
    EXPECT_STREQ(m.fromWhere(), "Dummy");

    EXPECT_EQ(m.initialize("Target", 5u), 0u);
    EXPECT_STREQ(m.destination(), "Target");
    EXPECT_EQ(m.initialize("Other", 3, 7), 0x80000000u);  // refused type: still addressed
    EXPECT_FALSE(m.isValid());
    EXPECT_STREQ(m.destination(), "Other");
    // Unlike the refused initialize above, clear also empties the destination.
    EXPECT_EQ(m.clear(), 0u);
    EXPECT_FALSE(m.isValid());
    EXPECT_STREQ(m.destination(), "");
}

TEST(AbstractMessage, AddDataResults) {
    static const uint8 bytes[] = {1, 2, 3};
    AbstractMessage invalid;
    AbstractMessage valid(1u);
    struct Case {
        const char* what;
        AbstractMessage* m;
        const char* key;
        const uint8* data;
        uint32 length;
        uint32 expected;
    };
    // The cases share the two messages. The successful one stands last and leaves three bytes
    // under "k", which the check after the loop reads.
    const Case cases[] = {
        {"invalid message", &invalid, "k", bytes, 3, 0x80000000u},
        {"null key", &valid, nullptr, bytes, 3, 0x80000002u},
        {"null data", &valid, "k", nullptr, 3, 0x80000002u},
        {"zero length", &valid, "k", bytes, 0, 0x80000002u},
        {"binary", &valid, "k", bytes, 3, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.m->addData(c.key, c.data, c.length), c.expected);
    }
    EXPECT_EQ(invalid.addData("n", 1u), 0x80000000u);
    EXPECT_EQ(valid.addData(nullptr, 1u), 0x80000002u);
    EXPECT_EQ(valid.data("k").getBinaryLength(), 3u);
    EXPECT_FALSE(invalid.hasTag("k"));

    // operator[] does not test validity: it inserts even into an invalid message.
    invalid["x"] = 5;
    EXPECT_TRUE(invalid.hasTag("x"));
}

TEST(AbstractMessage, KeysAreComparedByTextAndKeptAsGiven) {
    AbstractMessage m(2u);
    static const char first[] = "CommandName";
    // An array of its own, so its address surely differs from first; two equal literals might
    // share one.
    char second[] = "CommandName";  // equal text, another address
    EXPECT_EQ(m.addData(first, "one"), 0u);
    EXPECT_EQ(m.addData(first, "two"), 0u);
    EXPECT_EQ(m.addData(second, 3), 0u);
    ASSERT_EQ(m.arguments().size(), 1u);
    // EXPECT_EQ on char pointers compares addresses. The map still holds the first pointer after
    // the value was replaced through second, so a key's text has to outlive the message.
    EXPECT_EQ(m.arguments().begin()->first, first);
    EXPECT_EQ(m.data("CommandName").toInt32(), 3);

    EXPECT_EQ(m.addData("nothing", (const char*)nullptr), 0u);
    EXPECT_STREQ(m.data("nothing").toString(), "");
    // Text is cut when it is stored: of 2000 characters 1024 remain, and addData still reports
    // success.
    std::string longText(2000, 'a');
    EXPECT_EQ(m.addData("long", longText.c_str()), 0u);
    EXPECT_EQ(m.data("long").getStringLength(), 1024u);
    EXPECT_EQ(m.addData("f", 1.5f), 0u);
    EXPECT_EQ(m.data("f").getType(), (int)HVariant::FLT);
}

TEST(AbstractMessage, DeleteAndLookups) {
    AbstractMessage invalid;
    AbstractMessage m(1u);
    m.addData("a", 1u);
    EXPECT_EQ(invalid.deleteData("a"), 0x80000000u);
    EXPECT_EQ(m.deleteData(nullptr), 0x80000002u);
    EXPECT_EQ(m.deleteData("missing"), 0x80000000u);  // same code as an invalid message
    EXPECT_EQ(m.deleteData("a"), 0u);
    EXPECT_EQ(m.deleteData("a"), 0x80000000u);

    EXPECT_FALSE(m.data("a").isValid());
    EXPECT_FALSE(m.data(nullptr).isValid());
    EXPECT_FALSE(m.hasTag(nullptr));
    // Compared by address: an invalid message hands out the shared empty map instead of its own.
    EXPECT_EQ(&invalid.arguments(), &AbstractMessage::getNullDataMap());

    hlib_test::resetHooks();
    // The const reference selects the const operator[], which reports a missing key and returns an
    // invalid value. The other one would insert the key.
    const AbstractMessage& cm = m;
    EXPECT_FALSE(cm["missing"].isValid());
    EXPECT_TRUE(tms_test::sawBreak("lib/TMS/AbstractMessage", 238));
    hlib_test::resetHooks();
    EXPECT_FALSE(m[nullptr].isValid());
    EXPECT_TRUE(tms_test::sawBreak("lib/TMS/AbstractMessage", 222));
}

TEST(AbstractMessage, CopyKeepsSourceAndKeyPointers) {
    AbstractMessage m(9u);
    m.setDestination("Dest");
    m.addData("text", "hello");
    AbstractMessage copy(m);
    // Compares pointers, not text: the copy takes over the source of the original.
    EXPECT_EQ(copy.fromWhere(), m.fromWhere());
    EXPECT_STREQ(copy.destination(), "Dest");
    EXPECT_EQ(copy.messageId(), 9u);
    EXPECT_EQ(copy.arguments().begin()->first, m.arguments().begin()->first);
    EXPECT_STREQ(copy.data("text").toString(), "hello");
    EXPECT_NE(copy.data("text").toString(), m.data("text").toString());  // values are copies
}

TEST(AbstractMessage, SendingToAMissingThreadIsSilentlyLost) {
    AbstractMessage m(1u);
    // A result of 0 does not mean that anyone received the message; a missing target gives the
    // same code.
    EXPECT_EQ(m.send("NoSuchThread"), 0u);
    EXPECT_EQ(m.sendWithWaiting("NoSuchThread"), 0u);
    EXPECT_STREQ(m.destination(), "NoSuchThread");
    // Sends to the destination that the calls above left in the message.
    EXPECT_EQ(m.send(), 0u);
}

namespace {

// Carries the id twice, in the message and in its data, so a pop can be checked for both.
AbstractMessage numbered(uint32 id) {
    AbstractMessage m(id);
    m.addData("n", id);
    return m;
}

}  // namespace

TEST(ThreadMessageStream, FullEmptyAndOrder) {
    TMSMutex mutex("q");
    struct Step {
        char op;  // 'u' push, 'o' pop
        uint32 id;
        uint32 expected;
    };
    struct Case {
        const char* what;
        uint32 capacity;
        uint32 initResult;
        std::vector<Step> steps;
    };
    // A pop gives 10 while messages remain and 0 when it took the last one. In the third case 1, 2
    // and 3 fill the queue, two pops free two slots, 4 and 5 reuse them and 6 is refused; then 3
    // and 4 come out with 10 and 5 with 0. With capacity 0 initialize fails, yet push and pop
    // answer full and empty, not the missing-mutex code.
    const Case cases[] = {
        {"capacity 1", 1, 0, {{'u', 1, 0}, {'u', 2, 0x80000008u}, {'o', 1, 0}, {'o', 0, 0x80000007u}}},
        {"two held", 2, 0, {{'u', 1, 0}, {'u', 2, 0}, {'o', 1, 10}, {'o', 2, 0}}},
        {"wraps in order", 3, 0,
         {{'u', 1, 0}, {'u', 2, 0}, {'u', 3, 0}, {'o', 1, 10}, {'o', 2, 10}, {'u', 4, 0}, {'u', 5, 0},
          {'u', 6, 0x80000008u}, {'o', 3, 10}, {'o', 4, 10}, {'o', 5, 0}}},
        {"capacity 0", 0, 0x80000000u, {{'u', 1, 0x80000008u}, {'o', 0, 0x80000007u}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreadMessageStream q;
        EXPECT_EQ(q.initialize(mutex, 0, c.capacity), c.initResult);
        for (const Step& s : c.steps) {
            if (s.op == 'u') {
                EXPECT_EQ(q.push(numbered(s.id)), s.expected);
            } else {
                AbstractMessage out;
                EXPECT_EQ(q.pop(out), s.expected);
                // Both codes mean a message was delivered. After a refused pop there is nothing in
                // out to compare.
                if (s.expected == 0 || s.expected == 10) {
                    EXPECT_EQ(out.messageId(), s.id);
                    EXPECT_EQ(out.data("n").toUInt32(), s.id);
                }
            }
        }
    }
}

TEST(ThreadMessageStream, WithoutMutexEverythingIsRefused) {
    ThreadMessageStream q;
    AbstractMessage m(1u);
    EXPECT_EQ(q.push(m), 0x80000004u);
    EXPECT_EQ(q.pop(m), 0x80000004u);
    EXPECT_EQ(q.clear(), 0x80000004u);
    EXPECT_TRUE(q.isEmpty());
    EXPECT_FALSE(q.isFull());

    TMSMutex mutex("q");
    EXPECT_EQ(q.initialize(mutex, 0, 2), 0u);
    EXPECT_EQ(q.push(m), 0u);
    EXPECT_EQ(q.clear(), 0u);
    EXPECT_TRUE(q.isEmpty());
    EXPECT_EQ(q.initialize(mutex, 0, 0x1000000), 0x80000000u);  // too many slots
    // The refused size leaves the queue without room, so it counts as full although it holds
    // nothing.
    EXPECT_TRUE(q.isFull());
}
