// Two database synchronizers over in-memory sockets, pumped on the test's thread: handshakes,
// blocks, the change stream, endings, and what a peer may not do.
#include "comctrl_Defs.h"
#include "comctrl_PdbSynchronizerProtocol.h"
#include "comctrl_PdbTestSupport.h"
#include "comctrl_TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace ComControl;
using namespace ComControl::PdbSynchronizerProtocol;
using comctrl_test::BufferView;
using comctrl_test::Bytes;
using comctrl_test::commandOf;
using comctrl_test::kArr;
using comctrl_test::kArrY;
using comctrl_test::pump;
using comctrl_test::SyncEnd;

namespace {

size_t countOf(const SyncEnd& end, unsigned command) {
    size_t n = 0;
    for (const Bytes& p : end.received) n += commandOf(p) == command;
    return n;
}

// The client end (this system's side) and a server-side peer, both with components 1 and 2.
struct Pair {
    SyncEnd client{{1, 2}, false};
    SyncEnd server{{1, 2}, true};

    void associate(bool clientStarts = true, bool fromTarget = true) {
        SyncEnd& starter = clientStarts ? client : server;
        ASSERT_EQ(starter.sync.synchronize(fromTarget), 0u);
        pump(client, server);
        ASSERT_EQ(client.sync.syncStatus(), PDB_SYNC_STATUS_ASSOCIATED);
        ASSERT_EQ(server.sync.syncStatus(), PDB_SYNC_STATUS_ASSOCIATED);
        client.received.clear();
        server.received.clear();
    }
    // Local changes of one end, sent through notify and carried across.
    void flush(SyncEnd& from) {
        ASSERT_EQ(from.sync.notify(), 0u);
        pump(client, server);
    }
};

// One message handed straight to a synchronizer; the answer it wrote, if any.
struct Delivery {
    uint32 result;
    std::vector<Bytes> answers;
};
Delivery deliver(PdbSynchronizer& sync, const Bytes& m) {
    BufferView view(0x10000);
    unsigned size = 0;
    bool keep = false;
    const uint32 r = sync.eventReceived(view, &size, m.data(), static_cast<unsigned>(m.size()), &keep);
    return {r, view.frames()};
}

template <class Encode>
Bytes encoded(Encode encode) {
    BufferView view(0x10000);
    EXPECT_EQ(encode(view), 0u);
    return view.frames().empty() ? Bytes{} : view.frames()[0];
}

// Factors go on the wire as given.
class WireFactors final : public IPacketDataConverter {
public:
    uint32 encodedSize() const override { return 4; }
    uint32 encode(unsigned value) const override { return value; }
    uint32 decode(unsigned value) const override { return value; }
};

Bytes arrayFrom(const char* name, unsigned uid, unsigned a, unsigned firstX, unsigned firstY, unsigned char type,
                const void* values, unsigned count, unsigned factor) {
    std::vector<unsigned> factors(count, factor);
    const unsigned ids[2] = {uid, a}, first[2] = {firstX, firstY}, last[2] = {firstX, firstY + count - 1};
    const WireFactors raw;
    return encoded([&](IWriteBuffer& v) {
        return Encode_SetParameterArray(v, type, values, count, factors.data(), count, raw, name, nullptr, nullptr,
                                        ids, first, last, 2, nullptr);
    });
}

// The element count of a message's last item.
unsigned lastItemCount(const Bytes& m) {
    size_t p = 9;
    unsigned count = 0;
    while (p + 5 <= m.size()) {
        count = (unsigned(m[p + 1]) << 24) | (unsigned(m[p + 2]) << 16) | (unsigned(m[p + 3]) << 8) | m[p + 4];
        p += 5 + size_t(count) * (m[p] & 0x0Fu);
    }
    return count;
}

}  // namespace

TEST(PdbSynchronizer, Handshakes) {
    const struct {
        bool clientStarts;
        bool fromTarget;  // the starter takes the peer's data
        bool equal;
    } rows[] = {{true, true, true},  {true, true, false},  {true, false, true},  {true, false, false},
                {false, true, true}, {false, true, false}, {false, false, true}, {false, false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "client starts " << row.clientStarts << ", from target " << row.fromTarget
                                        << ", equal " << row.equal);
        Pair p;
        SyncEnd& starter = row.clientStarts ? p.client : p.server;
        SyncEnd& other = row.clientStarts ? p.server : p.client;
        SyncEnd& source = row.fromTarget ? other : starter;
        SyncEnd& target = row.fromTarget ? starter : other;
        if (!row.equal) {
            ASSERT_EQ(source.data->set(2, kArr, 0, 9, HVariant(99u)), 0u);
            ASSERT_EQ(target.data->set(1, kArr, 0, 1, HVariant(5u)), 0u);
        }
        ASSERT_EQ(starter.sync.synchronize(row.fromTarget), 0u);
        EXPECT_EQ(starter.sync.syncStatus(), PDB_SYNC_STATUS_ASSOCIATING);
        pump(p.client, p.server);
        EXPECT_EQ(p.client.sync.syncStatus(), PDB_SYNC_STATUS_ASSOCIATED);
        EXPECT_EQ(p.server.sync.syncStatus(), PDB_SYNC_STATUS_ASSOCIATED);
        EXPECT_EQ(countOf(target, CMD_SET_PARAMETER_BLOCK), row.equal ? 0u : 1u);
        EXPECT_EQ(countOf(source, CMD_SET_PARAMETER_BLOCK), 0u);
        EXPECT_EQ(target.data->image(), source.data->image());
        EXPECT_EQ(p.client.observer.calls, 1);
        EXPECT_EQ(p.server.observer.calls, 1);
    }
}

TEST(PdbSynchronizer, AnUnknownNameLeavesThePeerIdleAndSilent) {
    SyncEnd client({1}, false);
    SyncEnd server({1}, true, 0x40000, "Other");
    ASSERT_EQ(client.sync.synchronize(true), 0u);
    pump(client, server);
    EXPECT_EQ(server.sync.syncStatus(), PDB_SYNC_STATUS_NONE);
    // Nothing of its own: only the answers the idle state gives to the starter's later messages.
    std::vector<unsigned> commands;
    for (const Bytes& m : client.received) commands.push_back(commandOf(m));
    EXPECT_EQ(commands, (std::vector<unsigned>{CMD_ASSOCIATION_TELL_PARAMETER_ANSWER, CMD_ASSOCIATION_TELL_COMPLETE_ANSWER}));
    EXPECT_EQ(client.sync.syncStatus(), PDB_SYNC_STATUS_ASSOCIATING);
}

TEST(PdbSynchronizer, AFilteredBlockReachesOnlyTheMappedComponents) {
    SyncEnd client({11, 12}, false);
    SyncEnd server({1, 2}, true);
    ASSERT_EQ(server.data->set(1, kArr, 0, 3, HVariant(33u)), 0u);
    ASSERT_EQ(server.data->set(2, kArr, 0, 3, HVariant(22u)), 0u);
    ASSERT_EQ(client.data->set(12, kArr, 0, 3, HVariant(12u)), 0u);
    ASSERT_EQ(server.sync.setSyncFilter({{1, 11}}), 0u);
    ASSERT_EQ(server.sync.synchronize(false), 0u);
    pump(client, server);
    ASSERT_EQ(client.sync.syncStatus(), PDB_SYNC_STATUS_ASSOCIATED);
    ASSERT_EQ(countOf(client, CMD_SET_PARAMETER_BLOCK), 1u);
    EXPECT_EQ(client.data->u32(11, kArr, 0, 3), 33u);
    EXPECT_EQ(client.data->u32(12, kArr, 0, 3), 12u);
}

TEST(PdbSynchronizer, NonSyncableParametersKeepTheirValues) {
    Pair p;
    ASSERT_EQ(p.server.data->set(1, comctrl_test::kLocal, 0, 0, HVariant(100u)), 0u);
    ASSERT_EQ(p.server.data->set(1, kArr, 0, 0, HVariant(1u)), 0u);
    p.associate(true, true);  // block from the server
    EXPECT_EQ(p.client.data->u32(1, kArr, 0, 0), 1u);
    EXPECT_EQ(p.client.data->u32(1, comctrl_test::kLocal, 0, 0), 7u);
    ASSERT_EQ(p.server.data->set(1, comctrl_test::kLocal, 0, 0, HVariant(200u)), 0u);
    p.flush(p.server);
    EXPECT_EQ(p.client.data->u32(1, comctrl_test::kLocal, 0, 0), 7u);
}

TEST(PdbSynchronizer, ChangeRunsBecomeArrayCommands) {
    const struct {
        const char* what;
        std::vector<unsigned> elements;  // y positions written on the client
        std::vector<unsigned> counts;    // elements per SetParameterArray, in order
        size_t singles;
    } rows[] = {
        {"eight consecutive", {10, 11, 12, 13, 14, 15, 16, 17}, {8}, 0},
        {"a gap", {1, 2, 3, 7, 8}, {3, 2}, 0},
        {"300 in a row", {}, {256, 44}, 0},
        {"one alone", {42}, {}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Pair p;
        p.associate();
        std::vector<unsigned> ys = row.elements;
        if (ys.empty())
            for (unsigned y = 0; y < kArrY; ++y) ys.push_back(y);
        for (unsigned y : ys) ASSERT_EQ(p.client.data->set(1, kArr, 0, y, HVariant(1000u + y)), 0u);
        p.flush(p.client);
        std::vector<unsigned> counts;
        for (const Bytes& m : p.server.received)
            if (commandOf(m) == CMD_SET_PARAMETER_ARRAY) counts.push_back(lastItemCount(m));
        EXPECT_EQ(counts, row.counts);
        EXPECT_EQ(countOf(p.server, CMD_SET_PARAMETER_ARRAY), row.counts.size());
        EXPECT_EQ(countOf(p.server, CMD_SET_PARAMETER), row.singles);
        for (unsigned y : ys) EXPECT_EQ(p.server.data->u32(1, kArr, 0, y), 1000u + y);
        EXPECT_EQ(p.server.data->image(), p.client.data->image());
    }
}

TEST(PdbSynchronizer, SingleValuesAndNoEchoFromTheClient) {
    Pair p;
    p.associate();
    ASSERT_EQ(p.client.data->set(2, comctrl_test::kText, 0, 0, HVariant("hello", 5)), 0u);
    p.flush(p.client);
    ASSERT_EQ(countOf(p.server, CMD_SET_PARAMETER), 1u);
    HVariant text;
    ASSERT_EQ(p.server.data->db.getVariant(text, p.server.data->component(2), comctrl_test::kText, 0, 0, nullptr, 0), 0u);
    EXPECT_STREQ(text.toString(), "hello");

    // A value from the server is written with 0x10 on the client and not sent back.
    ASSERT_EQ(p.server.data->set(1, kArr, 0, 50, HVariant(5u)), 0u);
    ASSERT_EQ(p.server.data->set(1, comctrl_test::kFlt, 0, 0, HVariant(2.5f)), 0u);
    p.flush(p.server);
    unsigned char factor = 0;
    EXPECT_EQ(p.client.data->u32(1, kArr, 0, 50, &factor), 5u);
    EXPECT_EQ(factor, 0x10);
    p.server.received.clear();
    ASSERT_EQ(p.client.sync.notify(), 0u);
    pump(p.client, p.server);
    EXPECT_TRUE(p.server.received.empty());
}

// A value from the server whose change mark the client has not passed yet, followed by local
// edits right behind it: only the local edits go out, as one run; the server's newer value stays.
TEST(PdbSynchronizer, APeersValueStartsNoRun) {
    Pair p;
    p.associate();
    ASSERT_EQ(p.server.data->set(1, kArr, 0, 50, HVariant(5u)), 0u);
    p.flush(p.server);
    ASSERT_EQ(p.client.data->u32(1, kArr, 0, 50), 5u);
    ASSERT_EQ(p.server.data->set(1, kArr, 0, 50, HVariant(6u)), 0u);
    p.server.received.clear();
    ASSERT_EQ(p.client.data->set(1, kArr, 0, 51, HVariant(7u)), 0u);
    ASSERT_EQ(p.client.data->set(1, kArr, 0, 52, HVariant(8u)), 0u);
    p.flush(p.client);
    EXPECT_EQ(p.server.data->u32(1, kArr, 0, 50), 6u);
    EXPECT_EQ(p.server.data->u32(1, kArr, 0, 51), 7u);
    EXPECT_EQ(p.server.data->u32(1, kArr, 0, 52), 8u);
    ASSERT_EQ(countOf(p.server, CMD_SET_PARAMETER_ARRAY), 1u);
    EXPECT_EQ(countOf(p.server, CMD_SET_PARAMETER), 0u);
    for (const Bytes& m : p.server.received) {
        if (commandOf(m) == CMD_SET_PARAMETER_ARRAY) {
            EXPECT_EQ(lastItemCount(m), 2u);
        }
    }
}

// The client holds the peer's component under another UniqId: the peer's changes name its own
// id and land in the mapped component, both as single values and as runs; nothing else moves.
TEST(PdbSynchronizer, ThePeersChangesReachTheMappedComponent) {
    SyncEnd client({11, 12}, false);
    SyncEnd server({1, 2}, true);
    ASSERT_EQ(client.sync.setSyncFilter({{11, 1}}), 0u);
    ASSERT_EQ(client.sync.synchronize(false), 0u);
    pump(client, server);
    ASSERT_EQ(client.sync.syncStatus(), PDB_SYNC_STATUS_ASSOCIATED);
    ASSERT_EQ(server.sync.syncStatus(), PDB_SYNC_STATUS_ASSOCIATED);
    const unsigned other = client.data->u32(12, kArr, 0, 50);

    ASSERT_EQ(server.data->set(1, kArr, 0, 50, HVariant(5u)), 0u);
    for (unsigned y = 10; y < 14; ++y) ASSERT_EQ(server.data->set(1, kArr, 0, y, HVariant(100u + y)), 0u);
    ASSERT_EQ(server.data->set(2, kArr, 0, 50, HVariant(6u)), 0u);
    ASSERT_EQ(server.sync.notify(), 0u);
    pump(client, server);
    ASSERT_EQ(countOf(client, CMD_SET_PARAMETER_ARRAY), 1u);
    unsigned char factor = 0;
    EXPECT_EQ(client.data->u32(11, kArr, 0, 50, &factor), 5u);
    EXPECT_EQ(factor, 0x10);
    for (unsigned y = 10; y < 14; ++y) EXPECT_EQ(client.data->u32(11, kArr, 0, y), 100u + y);
    // The peer's component 2 is not in the filter: it names no component here.
    EXPECT_EQ(client.data->u32(12, kArr, 0, 50), other);

    // Nothing goes back, and the client's own change still reaches the peer's id.
    server.received.clear();
    ASSERT_EQ(client.sync.notify(), 0u);
    pump(client, server);
    EXPECT_TRUE(server.received.empty());
    ASSERT_EQ(client.data->set(11, kArr, 0, 51, HVariant(7u)), 0u);
    ASSERT_EQ(client.sync.notify(), 0u);
    pump(client, server);
    EXPECT_EQ(server.data->u32(1, kArr, 0, 51), 7u);
}

TEST(PdbSynchronizer, SynchronizeAsynchronizeAndEnding) {
    Pair p;
    p.associate();
    EXPECT_EQ(p.client.sync.synchronize(true), COMCTRL_E_CLOSED);
    ASSERT_EQ(p.client.sync.asynchronize(), 0u);
    pump(p.client, p.server);
    EXPECT_EQ(p.client.sync.syncStatus(), PDB_SYNC_STATUS_NONE);
    EXPECT_EQ(p.server.sync.syncStatus(), PDB_SYNC_STATUS_NONE);
    EXPECT_EQ(p.client.observer.calls, 2);
    EXPECT_EQ(p.server.observer.calls, 2);
    ASSERT_EQ(p.client.sync.synchronize(true), 0u);
    // A send still pending: nothing more is started.
    EXPECT_EQ(p.client.sync.synchronize(false), 0u);
    pump(p.client, p.server);
    EXPECT_EQ(countOf(p.server, CMD_ASSOCIATION_BEGIN_REQUEST), 1u);
    EXPECT_EQ(p.client.sync.syncStatus(), PDB_SYNC_STATUS_ASSOCIATED);
    ASSERT_EQ(p.client.data->set(1, kArr, 0, 0, HVariant(3u)), 0u);
    ASSERT_EQ(p.client.sync.notify(), 0u);  // leaves doNotifying as the send handler
    EXPECT_EQ(p.client.sync.synchronize(true), 0u);
    EXPECT_EQ(p.client.sync.syncStatus(), PDB_SYNC_STATUS_ASSOCIATED);
}

TEST(PdbSynchronizer, AssociationEndFromThePeerInEachState) {
    const Bytes end = encoded([](IWriteBuffer& v) { return Encode_AssociationEnd(v, nullptr); });
    const Bytes completeAnswer = encoded([](IWriteBuffer& v) { return Encode_AssociationTellCompleteAnswer(v, nullptr); });
    const Bytes begin = encoded([](IWriteBuffer& v) { return Encode_AssociationBeginRequest(v, "Component", true, nullptr); });
    const struct {
        const char* state;
        std::vector<Bytes> before;
        int observerCalls;  // after the end
    } rows[] = {
        {"idle", {}, 0},
        {"associating", {begin}, 0},
        {"associated", {completeAnswer}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        SyncEnd e({1}, false);
        for (const Bytes& m : row.before) ASSERT_EQ(deliver(e.sync, m).result, 0u);
        const Delivery d = deliver(e.sync, end);
        EXPECT_EQ(d.result, 0u);
        ASSERT_EQ(d.answers.size(), 1u);
        EXPECT_EQ(commandOf(d.answers[0]), CMD_ASSOCIATION_END_ANSWER);
        EXPECT_EQ(e.sync.syncStatus(), PDB_SYNC_STATUS_NONE);
        EXPECT_EQ(e.observer.calls, row.observerCalls);
    }
}

TEST(PdbSynchronizer, ADisconnectionResetsWithoutTellingTheObserver) {
    Pair p;
    p.associate();
    (void)p.client.sync.setPort(nullptr);
    (void)p.server.sync.setPort(nullptr);
    EXPECT_EQ(p.client.sync.syncStatus(), PDB_SYNC_STATUS_NONE);
    EXPECT_EQ(p.server.sync.syncStatus(), PDB_SYNC_STATUS_NONE);
    EXPECT_EQ(p.client.observer.calls, 1);
    EXPECT_EQ(p.server.observer.calls, 1);
    EXPECT_EQ(p.client.sync.synchronize(true), COMCTRL_E_NOSPACE);
    EXPECT_EQ(p.client.sync.notify(), COMCTRL_E_NOSPACE);
}

TEST(PdbSynchronizer, ArraysNoSenderWritesChangeNothing) {
    SyncEnd e({3}, false);
    ASSERT_EQ(deliver(e.sync, encoded([](IWriteBuffer& v) {
                          return Encode_AssociationTellCompleteAnswer(v, nullptr);
                      })).result,
              0u);
    ASSERT_EQ(e.sync.syncStatus(), PDB_SYNC_STATUS_ASSOCIATED);
    const std::vector<unsigned char> before = e.data->image();
    unsigned values[300] = {};
    for (unsigned& v : values) v = 0xABCD;
    Bytes past = arrayFrom("Component", 3, kArr, 0, kArrY - 2, 0x14, values, 3, 0xA1);
    Bytes nearWrap = arrayFrom("Component", 3, kArr, 0xFFFFFFFFu, 0, 0x14, values, 2, 0xA1);
    Bytes huge = arrayFrom("Component", 3, kArr, 0, 0, 0x14, values, 1, 0xA1);
    // Type 0x10 with count 0xFFFFFFFF: patch the values item in place.
    huge[huge.size() - 9] = 0x10;
    for (int i = 0; i < 4; ++i) huge[huge.size() - 8 + i] = 0xFF;
    huge.resize(huge.size() - 4);
    huge[4] = static_cast<unsigned char>(huge.size() - 5);
    Bytes emptyFactor = arrayFrom("Component", 3, kArr, 0, 0, 0x14, values, 1, 0xA1);
    // The factor item 0x14 x1 0xA1 becomes 0x14 x0.
    const size_t f = emptyFactor.size() - 9 - 9;
    emptyFactor.erase(emptyFactor.begin() + f + 5, emptyFactor.begin() + f + 9);
    emptyFactor[f + 4] = 0;
    emptyFactor[4] = static_cast<unsigned char>(emptyFactor.size() - 5);
    Bytes widthZero = arrayFrom("Component", 3, kArr, 0, 0, 0x14, values, 1, 0xA1);
    widthZero[f] = 0x10;
    const unsigned char bytes[1024] = {};
    const struct {
        const char* what;
        Bytes m;
    } rows[] = {
        {"257 elements", arrayFrom("Component", 3, kArr, 0, 0, 0x14, values, 257, 0xA1)},
        {"1024 one-byte values", arrayFrom("Component", 3, kArr, 0, 0, 0x11, bytes, 1024, 0xA1)},
        {"type 0x10, count 0xFFFFFFFF", huge},
        {"a run past X x Y", past},
        {"a first x near 2^32", nearWrap},
        {"an empty factor item", emptyFactor},
        {"factor width 0", widthZero},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(deliver(e.sync, row.m).result, COMCTRL_E_MALFORMED) << row.what;
        EXPECT_EQ(e.data->image(), before) << row.what;
    }
    // The same shapes within the rules are written.
    ASSERT_EQ(deliver(e.sync, arrayFrom("Component", 3, kArr, 0, kArrY - 3, 0x14, values, 3, 0xA1)).result, 0u);
    EXPECT_EQ(e.data->u32(3, kArr, 0, kArrY - 1), 0xABCDu);
}

TEST(PdbSynchronizer, SetParameterNeedsTwoNumericPositions) {
    SyncEnd e({3}, false);
    ASSERT_EQ(deliver(e.sync, encoded([](IWriteBuffer& v) {
                          return Encode_AssociationTellCompleteAnswer(v, nullptr);
                      })).result,
              0u);
    const std::vector<unsigned char> before = e.data->image();
    const unsigned ids[2] = {3, kArr}, xy[2] = {0, 4};
    const struct {
        const char* what;
        const char* address;
        unsigned n;
    } rows[] = {{"an address text", "Arr", 2}, {"one id", nullptr, 1}};
    for (const auto& row : rows) {
        const Bytes m = encoded([&](IWriteBuffer& v) {
            return Encode_SetParameter(v, HVariant(8u), 0xA1, "Component", nullptr, row.address, ids, xy, row.n, nullptr);
        });
        EXPECT_EQ(deliver(e.sync, m).result, COMCTRL_E_MALFORMED) << row.what;
        EXPECT_EQ(e.data->image(), before) << row.what;
    }
    const Bytes good = encoded([&](IWriteBuffer& v) {
        return Encode_SetParameter(v, HVariant(8u), 0xA1, "Component", nullptr, nullptr, ids, xy, 2, nullptr);
    });
    EXPECT_EQ(deliver(e.sync, good).result, 0u);
    EXPECT_EQ(e.data->u32(3, kArr, 0, 4), 8u);
    // Another database's name is refused.
    const Bytes other = encoded([&](IWriteBuffer& v) {
        return Encode_SetParameter(v, HVariant(9u), 0xA1, "Setup", nullptr, nullptr, ids, xy, 2, nullptr);
    });
    EXPECT_EQ(deliver(e.sync, other).result, COMCTRL_E_MALFORMED);
}

TEST(PdbSynchronizer, AnUnregisteredSynchronizerNeverTakesPart) {
    const Bytes beginOffer = encoded([](IWriteBuffer& v) { return Encode_AssociationBeginRequest(v, "DLocalSetup", false, nullptr); });
    const Bytes completeAnswer = encoded([](IWriteBuffer& v) { return Encode_AssociationTellCompleteAnswer(v, nullptr); });
    const unsigned ids[2] = {3, kArr}, xy[2] = {0, 0};
    const Bytes set = encoded([&](IWriteBuffer& v) {
        return Encode_SetParameter(v, HVariant(1234u), 0xA1, "DLocalSetup", nullptr, nullptr, ids, xy, 2, nullptr);
    });
    PDB::ParameterDBCollection peerDbs;
    comctrl_test::TestDatabase peer(peerDbs, 4, "DLocalSetup", {3});
    ASSERT_EQ(peer.set(3, kArr, 0, 0, HVariant(1234u)), 0u);
    const Bytes block = encoded([&](IWriteBuffer& v) {
        return Encode_AssociationSetParameter(v, 4, {{3}, {}}, 0x10, "DLocalSetup", nullptr, nullptr, peerDbs);
    });
    const struct {
        const char* what;
        std::vector<Bytes> messages;
    } rows[] = {{"begin, then a block", {beginOffer, block}}, {"a bare complete answer, then a value", {completeAnswer, set}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SyncEnd e({3}, false, 0x40000, "DLocalSetup", false);
        const std::vector<unsigned char> before = e.data->image();
        for (const Bytes& m : row.messages) {
            const Delivery d = deliver(e.sync, m);
            EXPECT_EQ(d.result, 0u);
            EXPECT_TRUE(d.answers.empty());
        }
        EXPECT_EQ(e.data->image(), before);
        EXPECT_EQ(e.sync.syncStatus(), PDB_SYNC_STATUS_NONE);
        EXPECT_TRUE(e.socket.sent().empty());
        EXPECT_EQ(e.observer.calls, 0);
    }
}

TEST(PdbSynchronizer, AFailingFilterPairSendsNoBlock) {
    SyncEnd client({11, 12}, false);
    SyncEnd server({1, 2, 3}, true);
    ASSERT_EQ(server.data->set(3, kArr, 0, 0, HVariant(5u)), 0u);
    // The second pair cannot be copied (its id is taken by the first); the third could be.
    ASSERT_EQ(server.sync.setSyncFilter({{1, 11}, {2, 11}, {3, 12}}), 0u);
    ASSERT_EQ(server.sync.synchronize(false), 0u);
    pump(client, server);
    EXPECT_EQ(countOf(client, CMD_SET_PARAMETER_BLOCK), 0u);
    EXPECT_EQ(client.data->u32(12, kArr, 0, 0), 0u);
}

// Fills the end's transmit ring (its socket taking nothing) with a message the peer ignores,
// so that room bytes stay free.
void fillRing(SyncEnd& e, unsigned room) {
    e.socket.setSendSpace(0);
    IWriteBuffer* view = e.esp.getTxBuffer();
    ASSERT_NE(view, nullptr);
    const unsigned free = view->size();
    ASSERT_GT(free, room + 8 + 37);
    const std::string filler(free - room - 8 - 37, 'f');
    unsigned size = 0;
    ASSERT_EQ(Encode_ParameterFlip(*view, "Component", filler.c_str(), &size), 0u);
    ASSERT_EQ(e.esp.triggerTxBuffer("MCMP"), 0u);
    ASSERT_EQ(e.esp.getTxBuffer()->size(), room);
}

TEST(PdbSynchronizer, WhatDidNotFitGoesOutLater) {
    // A run of 256 elements does not fit: it goes out at the next buffer-ready call, and the
    // rest follows.
    Pair p;
    p.associate();
    for (unsigned y = 0; y < kArrY; ++y) ASSERT_EQ(p.client.data->set(1, kArr, 0, y, HVariant(7u + y)), 0u);
    fillRing(p.client, 600);
    ASSERT_EQ(p.client.sync.notify(), 0u);
    p.client.socket.setSendSpace(comctrl_test::FakeVCom::kDefaultSendSpace);
    pump(p.client, p.server);
    for (unsigned y = 0; y < kArrY; ++y) ASSERT_EQ(p.server.data->u32(1, kArr, 0, y), 7u + y) << y;
    EXPECT_EQ(p.server.data->image(), p.client.data->image());

    // A handshake message that did not fit is written after the next socket send.
    Pair q;
    fillRing(q.client, 20);
    ASSERT_EQ(q.client.sync.synchronize(false), 0u);
    q.client.socket.setSendSpace(comctrl_test::FakeVCom::kDefaultSendSpace);
    pump(q.client, q.server);
    EXPECT_EQ(q.client.sync.syncStatus(), PDB_SYNC_STATUS_ASSOCIATED);
    EXPECT_EQ(q.server.sync.syncStatus(), PDB_SYNC_STATUS_ASSOCIATED);
}

namespace {

// Delivers one frame at a time, and after each lets the receiving end send its changes, as the
// Sync thread does whenever its databases report changes. Returns the frames moved; stops at
// maxFrames.
size_t pumpNotifying(SyncEnd& a, SyncEnd& b, size_t maxFrames) {
    size_t moved = 0;
    while (moved < maxFrames) {
        bool any = false;
        for (auto [from, to] : {std::pair<SyncEnd*, SyncEnd*>{&a, &b}, {&b, &a}}) {
            const Bytes& s = from->socket.sent();
            if (s.size() <= to->taken) continue;
            const std::vector<Bytes> frames = comctrl_test::payloadsOf(Bytes(s.begin() + to->taken, s.end()));
            if (frames.empty()) continue;
            const Bytes one = comctrl_test::frame("MCMP", frames[0]);
            to->taken += one.size();
            to->received.push_back(frames[0]);
            to->socket.feed(one);
            (void)to->esp.onReceived();
            (void)to->sync.notify();
            ++moved;
            any = true;
        }
        (void)a.esp.onSent();
        (void)b.esp.onSent();
        if (!any) break;
    }
    return moved;
}

// Random writes on disjoint elements at both ends (the client owns the first half of every
// array, the server the second), with bursts of two values to one client element, then quiet.
// Returns the frames that still flowed after the quiet began (bounded by the limit).
size_t randomTraffic(Pair& p, unsigned seed, bool literal, size_t limit) {
    p.client.sync.setLiteralArrayEchoRule(literal);
    std::mt19937 rng(seed);
    for (int step = 0; step < 400; ++step) {
        const bool client = rng() % 2 == 0;
        SyncEnd& e = client ? p.client : p.server;
        const unsigned uid = 1 + rng() % 2;
        const unsigned half = kArrY / 2;
        const unsigned y = (client ? 0 : half) + rng() % half;
        const unsigned value = rng();
        (void)e.data->set(uid, kArr, 0, y, HVariant(value));
        if (client && rng() % 4 == 0) {
            // A burst: the first value is on its way before the second is written.
            (void)e.sync.notify();
            (void)e.data->set(uid, kArr, 0, y, HVariant(value + 1));
        }
        if (rng() % 3 == 0) {
            const unsigned u = (client ? 0 : 4) + rng() % 4;
            (void)e.data->set(uid, comctrl_test::kU16, 0, u, HVariant(static_cast<unsigned>(rng() & 0xFFFF)));
        }
        (void)e.sync.notify();
        (void)pumpNotifying(p.client, p.server, rng() % 6);
    }
    (void)pumpNotifying(p.client, p.server, 100000);
    const size_t before = p.client.received.size() + p.server.received.size();
    (void)p.client.sync.notify();
    (void)p.server.sync.notify();
    (void)pumpNotifying(p.client, p.server, limit);
    return p.client.received.size() + p.server.received.size() - before;
}

}  // namespace

TEST(PdbSynchronizerProperty, RandomWritesEndEqualAndQuiet) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        Pair p;
        p.associate();
        EXPECT_EQ(randomTraffic(p, seed, false, 1000), 0u);
        EXPECT_EQ(p.client.data->image(), p.server.data->image());
        // The client never sent back what it received: every element it sent is its own.
        for (const Bytes& m : p.server.received) {
            if (commandOf(m) != CMD_SET_PARAMETER_ARRAY && commandOf(m) != CMD_SET_PARAMETER) continue;
            // Items 5 and 6: ids (UniqId, address) and the first x, y.
            cnpGetHndl cursor{};
            ASSERT_EQ(cnpGetResetData(m.data(), &cursor), 0u);
            unsigned skip[5], ids[2], xy[2];
            const void* text = nullptr;
            ASSERT_EQ(cnpGetDataValue(m.data(), &cursor, 0x14, skip, 1), 0u);
            ASSERT_EQ(cnpGetDataPtr(m.data(), &cursor, true, &text, skip), 0u);
            ASSERT_EQ(cnpGetDataPtr(m.data(), &cursor, true, &text, skip), 0u);
            ASSERT_EQ(cnpGetDataValue(m.data(), &cursor, 0x14, skip, 1), 0u);
            ASSERT_EQ(cnpGetDataValue(m.data(), &cursor, 0x14, ids, 2), 0u);
            ASSERT_EQ(cnpGetDataValue(m.data(), &cursor, 0x14, xy, 2), 0u);
            const unsigned half = ids[1] == kArr ? kArrY / 2 : 4;
            EXPECT_LT(xy[1], half) << "address " << ids[1];
        }
    }
}

// Under the literal rule an echoed element is written with factor 0, a change of its own that
// goes out again: the flow is printed for the record, not asserted.
TEST(PdbSynchronizerProperty, ABurstOnOneElement) {
    for (bool literal : {false, true}) {
        Pair p;
        p.associate();
        p.client.sync.setLiteralArrayEchoRule(literal);
        // Two elements in a row make the change an array command.
        ASSERT_EQ(p.client.data->set(1, kArr, 0, 10, HVariant(1u)), 0u);
        ASSERT_EQ(p.client.data->set(1, kArr, 0, 11, HVariant(1u)), 0u);
        ASSERT_EQ(p.client.sync.notify(), 0u);
        ASSERT_EQ(p.client.data->set(1, kArr, 0, 10, HVariant(2u)), 0u);
        ASSERT_EQ(p.client.data->set(1, kArr, 0, 11, HVariant(2u)), 0u);
        ASSERT_EQ(p.client.sync.notify(), 0u);
        const size_t frames = pumpNotifying(p.client, p.server, 2000);
        std::printf("burst, %s rule: %zu frames, client %u, server %u\n", literal ? "literal" : "built", frames,
                    p.client.data->u32(1, kArr, 0, 10), p.server.data->u32(1, kArr, 0, 10));
        if (!literal) {
            EXPECT_EQ(p.client.data->u32(1, kArr, 0, 10), 2u);
            EXPECT_EQ(p.server.data->u32(1, kArr, 0, 10), 2u);
            EXPECT_LT(frames, 10u);
        }
    }
}
