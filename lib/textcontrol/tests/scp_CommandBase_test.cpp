/*
 * Checks how a server command turns a decoded line into bound elements, a run and a reply line,
 * and how error lines, notifications and command factories behave around it. Small command classes
 * register their elements with addElement; a line fed to the session's decoder fills its key and
 * data tables, receive binds from those tables and calls run, and makeReply then writes the same
 * elements to a stream. The order matters: the decoder has to report a complete line before
 * receive, and makeReply answers with whatever receive and run left in the elements.
 */
#include "scp_CommandTestSupport.h"
#include "scp_ScpElementInteger.h"
#include "scp_ScpElementString.h"
#include "scp_ScpServerCommand.h"
#include "scp_TestHeap.h"

#include <gtest/gtest.h>

using namespace SCP;
using scp_test::CommandBench;
using scp_test::feed;

namespace {

// Two arguments and a reply text; the reply echoes what was bound.
class TwoArgs : public ScpServerCommand {
public:
    // Registration order is the order of the RAW tokens after the word and of the values in the
    // reply. The text element is kReply, so "two 1 2" is a whole request without it.
    TwoArgs() : ScpServerCommand("two") {
        addElement(m_a, "a", kBoth);
        addElement(m_b, "b", kBoth);
        addElement(m_text, "text", kReply);
    }
    uint32 run(unsigned char, ScpInfoAccessor&) override {
        ++runs;
        // With setText off the reply element stays unset: receive still succeeds and the failure
        // shows up only in makeReply.
        if (setText) (void)m_text.set("t");
        return result;
    }
    int a() const { return m_a.get(); }
    int b() const { return m_b.get(); }
    ScpElementList& list() { return m_elements; }

    uint32 result = 0;
    bool setText = true;
    // Stays 0 when binding fails, which tells a refused request from one that reached run.
    int runs = 0;

private:
    ScpElementInteger m_a;
    ScpElementInteger m_b;
    ScpElementString m_text;
};

// A word, then every remaining token into an array of at most 8.
class Rest : public ScpServerCommand {
public:
    // The array is registered last because kAllRemaining lets it take the tokens left over once id
    // has its own.
    Rest() : ScpServerCommand("rest"), m_items(8) {
        addElement(m_id, "id", kBoth);
        addElement(m_items, "items", kBoth | kAllRemaining);
    }
    uint32 run(unsigned char, ScpInfoAccessor&) override { return 0; }
    // For a request only id has to be set, so "rest e" with an empty array is accepted.
    bool isOK(unsigned char mask) const override { return mask != kRequest || m_id.isSet(); }
    unsigned int items() const { return m_items.size(); }

private:
    ScpElementAlNum m_id;
    ScpElementArray<ScpElementString> m_items;
};

struct Bound {
    uint32 result;
    int a, b;
    int runs;
};

// Binds one line on a bench of its own, so a format change can't carry over to the next row. The
// decoder is fetched after the change, since the session then decodes JSON, and it isn't touched
// again once releaseReplacedDecoder has run.
Bound bind(ScpFormat format, const std::string& line) {
    CommandBench bench;
    if (format == SCP_FORMAT_JSON) (void)bench.session.changeScpFormat(SCP_FORMAT_JSON);
    ScpAbstractDecoder& d = *bench.session.decoderPtr();
    EXPECT_EQ(feed(d, line + "\n"), ScpAbstractDecoder::kComplete) << line;
    TwoArgs c;
    const uint32 r = c.receive(0, d.getKeyTable(), d.getDataTable(), bench.info);
    bench.session.releaseReplacedDecoder();
    return {r, c.a(), c.b(), c.runs};
}

}  // namespace

TEST(ScpServerCommand, BindsRawByPositionAndJsonByKey) {
    struct Row {
        ScpFormat format;
        const char* line;
        uint32 result;
        int a, b;
    };
    // In RAW, token 0 is the word, token 1 goes to a and token 2 to b. In JSON the key decides:
    // {"b":2,"a":1,"command":"two"} stores b's value as token 0 and a's as token 1, yet a still
    // gets 1 and b gets 2. A list given for b is refused just like a missing b.
    const Row rows[] = {
        {SCP_FORMAT_RAW, "two 1 2", 0, 1, 2},
        {SCP_FORMAT_RAW, "two 1 2 3", 0, 1, 2},  // an extra token is ignored
        {SCP_FORMAT_RAW, "two 1", 0x80000003u, 1, 0},
        {SCP_FORMAT_RAW, "two 1 2x", 0x80000003u, 1, 0},  // trailing characters on an integer
        {SCP_FORMAT_JSON, "{\"command\":\"two\",\"a\":1,\"b\":2}", 0, 1, 2},
        {SCP_FORMAT_JSON, "{\"b\":2,\"a\":1,\"command\":\"two\"}", 0, 1, 2},
        {SCP_FORMAT_JSON, "{\"a\":1,\"command\":\"two\",\"b\":2}", 0, 1, 2},
        // A missing member is never filled from another member's value.
        {SCP_FORMAT_JSON, "{\"command\":\"two\",\"a\":1,\"c\":2}", 0x80000003u, 1, 0},
        {SCP_FORMAT_JSON, "{\"c\":2,\"command\":\"two\",\"b\":5}", 0x80000003u, 0, 5},
        {SCP_FORMAT_JSON, "{\"command\":\"two\",\"a\":1,\"b\":[2]}", 0x80000003u, 1, 0},
    };
    for (const Row& r : rows) {
        const Bound got = bind(r.format, r.line);
        EXPECT_EQ(got.result, r.result) << r.line;
        EXPECT_EQ(got.runs, r.result == 0 ? 1 : 0) << r.line;
        // Only rows that succeed have their values compared; for a refused line the result and the
        // run count are what is checked.
        if (r.result == 0) {
            EXPECT_EQ(got.a, r.a) << r.line;
            EXPECT_EQ(got.b, r.b) << r.line;
        }
    }
}

TEST(ScpServerCommand, TakesEveryRemainingTokenUpToTheArraysCapacity) {
    struct Row {
        ScpFormat format;
        const char* line;
        uint32 result;
        unsigned int items;
    };
    // The ninth item doesn't fit the array of 8, so the request fails with eight items kept. In
    // JSON the array takes just the value paired with its key: in the last row "e" follows "a" in
    // the data table, but the count stays 1. A JSON list binds nothing and still succeeds, because
    // isOK asks only for id.
    const Row rows[] = {
        {SCP_FORMAT_RAW, "rest e", 0, 0},
        {SCP_FORMAT_RAW, "rest e a", 0, 1},
        {SCP_FORMAT_RAW, "rest e 1 2 3 4 5 6 7 8", 0, 8},
        {SCP_FORMAT_RAW, "rest e 1 2 3 4 5 6 7 8 9", 0x80000003u, 8},
        {SCP_FORMAT_JSON, "{\"command\":\"rest\",\"id\":\"e\"}", 0, 0},
        {SCP_FORMAT_JSON, "{\"command\":\"rest\",\"id\":\"e\",\"items\":\"a\"}", 0, 1},
        {SCP_FORMAT_JSON, "{\"command\":\"rest\",\"id\":\"e\",\"items\":[\"a\",\"b\"]}", 0, 0},
        {SCP_FORMAT_JSON, "{\"command\":\"rest\",\"items\":\"a\",\"id\":\"e\"}", 0, 1},
    };
    for (const Row& r : rows) {
        CommandBench bench;
        if (r.format == SCP_FORMAT_JSON) (void)bench.session.changeScpFormat(SCP_FORMAT_JSON);
        ScpAbstractDecoder& d = *bench.session.decoderPtr();
        ASSERT_EQ(feed(d, std::string(r.line) + "\n"), ScpAbstractDecoder::kComplete) << r.line;
        Rest c;
        EXPECT_EQ(c.receive(0, d.getKeyTable(), d.getDataTable(), bench.info), r.result) << r.line;
        EXPECT_EQ(c.items(), r.items) << r.line;
        bench.session.releaseReplacedDecoder();
    }
}

TEST(ScpServerCommand, ReplyLinesByteForByte) {
    CommandBench bench;
    ScpAbstractDecoder& d = *bench.session.decoderPtr();
    ASSERT_EQ(feed(d, "two 1 2\n"), ScpAbstractDecoder::kComplete);
    TwoArgs c;
    ASSERT_EQ(c.receive(0, d.getKeyTable(), d.getDataTable(), bench.info), 0u);
    // One receive serves all these replies, as makeReply leaves the elements set. Info 0 gives OK,
    // 1 and 2 both give OKm, and any RAW value appears in JSON under its registered name.
    const struct {
        uint32 info;
        const char* raw;
        const char* json;
    } rows[] = {
        {0, "OK two 1 2 \"t\"\n", "{\"report\":\"OK\",\"command\":\"two\",\"a\":1,\"b\":2,\"text\":\"t\"}\n"},
        {1, "OKm two 1 2 \"t\"\n", "{\"report\":\"OKm\",\"command\":\"two\",\"a\":1,\"b\":2,\"text\":\"t\"}\n"},
        {2, "OKm two 1 2 \"t\"\n", "{\"report\":\"OKm\",\"command\":\"two\",\"a\":1,\"b\":2,\"text\":\"t\"}\n"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(c.makeReply(SCP_FORMAT_RAW, SCP_ENCODING_ASCII, bench.stream, r.info), 0u);
        EXPECT_EQ(bench.out(), r.raw);
        EXPECT_EQ(c.makeReply(SCP_FORMAT_JSON, SCP_ENCODING_ASCII, bench.stream, r.info), 0u);
        EXPECT_EQ(bench.out(), r.json);
    }
    // 3 is outside the accepted info values 0 to 2.
    EXPECT_EQ(c.makeReply(SCP_FORMAT_RAW, SCP_ENCODING_ASCII, bench.stream, 3), 0x80000003u);

    // A reply value left unset cannot be answered.
    TwoArgs unset;
    unset.setText = false;
    ASSERT_EQ(feed(d, "two 1 2\n"), ScpAbstractDecoder::kComplete);
    EXPECT_EQ(unset.receive(0, d.getKeyTable(), d.getDataTable(), bench.info), 0u);
    EXPECT_EQ(unset.makeReply(SCP_FORMAT_RAW, SCP_ENCODING_ASCII, bench.stream, 0), 0x80000003u);

    // The reply needs 15 bytes with its line feed, so 10 run out right after "OK two 1 2" and the
    // result is the Clipped code.
    unsigned char small[10];
    ScpOutputStream full;
    full.attach(small, sizeof small);
    EXPECT_EQ(c.makeReply(SCP_FORMAT_RAW, SCP_ENCODING_ASCII, full, 0), 0x8000000du);
}

TEST(ScpServerCommand, ResultsAboveTwoAnswerOk) {
    CommandBench bench;
    bench.parameter.add("PRM:a", 1, 1);
    // A result of 5 is a success without a reply form of its own, so the line is a plain OK; the 1
    // set below turns it into OKm.
    bench.parameter.setResult = 5;
    EXPECT_EQ(bench.exec("set PRM:a 0 0 3"), "OK set PRM:a 0 0 3 \"3.00\"\n");
    bench.parameter.setResult = 1;
    EXPECT_EQ(bench.exec("set PRM:a 0 0 4"), "OKm set PRM:a 0 0 4 \"4.00\"\n");
}

TEST(ScpServerError, ErrorLines) {
    std::vector<unsigned char> memory(1000);
    ScpOutputStream s;
    s.attach(memory.data(), 1000);
    // Reads the stream from its start up to count. The calls below don't clear the stream in
    // between, yet each text is a single line, so makeError has to begin its line afresh.
    auto text = [&] { return std::string(reinterpret_cast<char*>(memory.data()), s.count()); };
    EXPECT_EQ(ScpServerError::makeError(SCP_FORMAT_RAW, SCP_ENCODING_ASCII, s, 0x80000003u, "get"), 0u);
    EXPECT_EQ(text(), "ERROR get WrongFormat\n");
    EXPECT_EQ(ScpServerError::makeError(SCP_FORMAT_JSON, SCP_ENCODING_ASCII, s, 0x80000003u, "get"), 0u);
    EXPECT_EQ(text(), "{\"report\":\"ERROR\",\"command\":\"get\",\"errorid\":\"WrongFormat\"}\n");
    // 0x20 lies past the last named error, so the line falls back to InternalError.
    EXPECT_EQ(ScpServerError::makeError(SCP_FORMAT_RAW, SCP_ENCODING_ASCII, s, 0x80000020u, "get"), 0u);
    EXPECT_EQ(text(), "ERROR get InternalError\n");
    EXPECT_EQ(ScpServerError::makeError(SCP_FORMAT_RAW, SCP_ENCODING_ASCII, s, 0x80000001u, nullptr), 0u);
    EXPECT_EQ(text(), "ERROR unknown UnknownCommand\n");
    // A command word is cut to 100 characters in the error line; the error name after it stays
    // whole.
    const std::string longWord(150, 'w');
    EXPECT_EQ(ScpServerError::makeError(SCP_FORMAT_RAW, SCP_ENCODING_ASCII, s, 0x80000011u, longWord.c_str()), 0u);
    EXPECT_EQ(text(), "ERROR " + std::string(100, 'w') + " WrongSequence\n");
    // Cleared first so that the count of 0 proves nothing was written: a result of 0 is no error
    // and gets no line.
    s.clear();
    EXPECT_EQ(ScpServerError::makeError(SCP_FORMAT_RAW, SCP_ENCODING_ASCII, s, 0, "get"), 0x80000000u);
    EXPECT_EQ(s.count(), 0u);
    // The line takes 22 bytes. Unlike makeReply, makeError reports lack of room as 0x80000000, not
    // as Clipped.
    unsigned char small[8];
    ScpOutputStream full;
    full.attach(small, sizeof small);
    EXPECT_EQ(ScpServerError::makeError(SCP_FORMAT_RAW, SCP_ENCODING_ASCII, full, 0x80000003u, "get"), 0x80000000u);
}

TEST(ScpServerError, NamesTheEighteenErrors) {
    const char* const names[] = {"InternalError", "UnknownCommand", "UnsupportedCommand", "WrongFormat",
                                 "InvalidArgument", "UnknownAddress", "UnknownEventID", "TooLongCommand",
                                 "AccessDenied", "ReadOnly", "NoPermission", "Overload", "Overflow", "Clipped",
                                 "Busy", "StorageFull", "ChecksumError", "WrongSequence"};
    // The low bits of the code index the names, so 0x80000003 is WrongFormat; 0x80000012 is 18,
    // the first index past the table.
    for (uint32 i = 0; i < 18; ++i) EXPECT_STREQ(ScpServerError::getErrorName(0x80000000u | i), names[i]);
    EXPECT_STREQ(ScpServerError::getErrorName(0x80000012u), "InternalError");
}

TEST(ScpServerCommand, OverrideErrorRules) {
    struct Row {
        uint32 current, next, expected;
    };
    // A failure wins over a success whichever comes first, the larger of 1 and 2 is kept, and
    // 0x80000003 arriving after 0x80000005 replaces it.
    const Row rows[] = {
        {0x80000005u, 0x80000003u, 0x80000003u}, {1, 2, 2}, {0x80000003u, 2, 0x80000003u},
        {2, 0x80000009u, 0x80000009u},           {2, 1, 2}, {0x80000003u, 0x80000003u, 0x80000003u},
        {0, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ScpServerCommand::overrideError(r.current, r.next), r.expected) << r.current << " " << r.next;
    }
}

TEST(ScpServerCommand, MoveReadSection) {
    CommandBench bench;
    ScpAbstractDecoder& raw = *bench.session.decoderPtr();
    ASSERT_EQ(feed(raw, "two 1 2\n"), ScpAbstractDecoder::kComplete);
    TwoArgs c;
    // A RAW line has no keys, so the position argument decides. The line holds tokens 0 to 2,
    // which makes 3 a failure.
    EXPECT_EQ(c.moveReadSection(raw.getKeyTable(), "b", 2, raw.getDataTable()), 0u);
    EXPECT_EQ(raw.getDataTable().getCurrentPiece(), 2u);
    EXPECT_EQ(c.moveReadSection(raw.getKeyTable(), "b", 3, raw.getDataTable()), 0x80000002u);

    ScpDecoderJSON json;
    ASSERT_EQ(feed(json, "{\"command\":\"two\",\"a\":1,\"b\":2}\n"), ScpAbstractDecoder::kComplete);
    // Moved back to 0 so that reaching piece 2 can only come from the key "b"; the position
    // argument of 0 is ignored here.
    json.getDataTable().setCurrentPiece(0);
    EXPECT_EQ(c.moveReadSection(json.getKeyTable(), "b", 0, json.getDataTable()), 0u);
    EXPECT_EQ(json.getDataTable().getCurrentPiece(), 2u);
    // An unknown key returns 0 as well and leaves the read position where it was, so success alone
    // doesn't mean the key was found.
    EXPECT_EQ(c.moveReadSection(json.getKeyTable(), "zz", 0, json.getDataTable()), 0u);
    EXPECT_EQ(json.getDataTable().getCurrentPiece(), 2u);
}

namespace {
class Note : public ScpServerNotification {
public:
    Note() : ScpServerNotification("set") { addElement(m_value, "param"); }
    ScpElementInteger m_value;
};
}  // namespace

TEST(ScpServerNotification, NotifyLineOnlyWhenEveryValueIsSet) {
    std::vector<unsigned char> memory(100);
    ScpOutputStream s;
    s.attach(memory.data(), 100);
    Note n;
    // Nothing has been set yet, so the notification is refused instead of being sent with a gap.
    EXPECT_EQ(n.makeNotification(SCP_FORMAT_RAW, SCP_ENCODING_ASCII, s), 0x80000003u);
    (void)n.m_value.set(5);
    EXPECT_EQ(n.makeNotification(SCP_FORMAT_RAW, SCP_ENCODING_ASCII, s), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(memory.data()), s.count()), "NOTIFY set 5\n");
    EXPECT_EQ(n.makeNotification(SCP_FORMAT_JSON, SCP_ENCODING_ASCII, s), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(memory.data()), s.count()),
              "{\"report\":\"NOTIFY\",\"command\":\"set\",\"param\":5}\n");
}

TEST(ScpServerCommandFactory, MakesCommandsOnTheProtocolHeap) {
    for (const IScpServerCommandFactory* f : scp_test::commandFactories()) {
        ScpServerCommand* c = f->create();
        ASSERT_NE(c, nullptr) << f->getCommandName();
        EXPECT_STREQ(c->getWord(), f->getCommandName());
        // destroy nulls the caller's pointer, so a second call sees null and fails instead of
        // freeing the command twice.
        EXPECT_EQ(f->destroy(c), 0u);
        EXPECT_EQ(c, nullptr);
        EXPECT_EQ(f->destroy(c), 0x80000000u);
    }
    EXPECT_EQ(scp_test::commandFactories().size(), 21u);
    const ScpServerCommandFactorySET set;
    ScpServerCommand* c = set.create();
    // The block is counted under the command's own tag, which shows that create allocated it on
    // the test heap.
    EXPECT_EQ(scp_test::testHeap().liveBlocks("ScpServerCommandSET"), 1u);
    (void)set.destroy(c);
    // Makes the next allocation fail; create has to hand back null, which callers must check for.
    scp_test::testHeap().failAllocation(1);
    EXPECT_EQ(set.create(), nullptr);
}
