/*
 * Tests how a byte stream is cut back into length-prefixed frames, however the bytes happen to
 * arrive. A scripted connection yields its pieces one per receive call, while one reader is kept
 * through a case's events, so a half-read length or payload must survive between reads. The frame
 * callback collects payloads, and these are compared with the expected list together with the
 * result of each event and the number of debug breaks.
 */
#include "hlib_TestHooks.h"
#include "kpcp_FrameReader.h"
#include "kpcp_TestOsc.h"

#include <gtest/gtest.h>

using namespace kpcp_test;

namespace {

// Hands out the scripted pieces in order; each read event drains what is queued for it.
class PieceConnection : public FakeConnection {
public:
    std::deque<Bytes> pieces;
    // One call never joins two pieces, so piece borders stay visible to the reader. A got of 0
    // with result 0 means drained.
    uint32 receive(unsigned char* buffer, unsigned int length, unsigned int& got) override {
        got = 0;
        if (pieces.empty()) return 0;
        Bytes& front = pieces.front();
        got = static_cast<unsigned int>(std::min<size_t>(length, front.size()));
        std::copy(front.begin(), front.begin() + got, buffer);
        front.erase(front.begin(), front.begin() + got);
        if (front.empty()) pieces.pop_front();
        return 0;
    }
};

// The length is little-endian and counts the payload only, not its own four bytes.
Bytes frame(const Bytes& payload) {
    Bytes f = le32(static_cast<uint32_t>(payload.size()));
    append(f, payload);
    return f;
}

Bytes slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); }

// Counts only breaks raised from the reader's own source, so breaks elsewhere don't disturb a
// case.
size_t readerBreaks() {
    size_t n = 0;
    for (const auto& b : hlib_test::debugBreaks()) n += b.file == "main/app/common/kpcp/kpcp_FrameReader";
    return n;
}

}  // namespace

// Each case is a list of read events, each event a list of pieces the connection holds.
TEST(KpcpFrameReader, PiecesAndFrames) {
    const Bytes a = frame(message("/KESTREL/tcpconnected", ",s", str("hello")));
    const Bytes b = frame(message("/KESTREL/error", ",ss", [] {
        Bytes x = str("x");
        append(x, str("y"));
        return x;
    }()));
    Bytes ab = a;
    append(ab, b);
    // 65788 is the largest payload accepted; one byte more is refused.
    const Bytes biggest = frame(Bytes(65788, 0x5A));
    Bytes tooBig = le32(65789);
    append(tooBig, Bytes(65789, 0x00));
    append(tooBig, a);
    // Adding the four length bytes in 32 bits would wrap this to 1, so a limit check on that sum
    // would let it pass.
    Bytes hugeLength = le32(0xFFFFFFFDu);
    append(hugeLength, Bytes(100, 0x33));

    struct Case {
        const char* name;
        std::vector<std::vector<Bytes>> events;
        std::vector<Bytes> expectedPayloads;
        std::vector<uint32> results;  // per event
        size_t breaks;
    };
    const Bytes payA = slice(a, 4, a.size());
    const Bytes payB = slice(b, 4, b.size());
    // A refusal is reported by the event that completes the length. In the three-piece case the
    // first event holds two length bytes and returns 0, the second fails, and the third finishes
    // the skip and delivers the next frame.
    const std::vector<Case> cases = {
        {"whole frame", {{a}}, {payA}, {0}, 0},
        {"length in 1+3", {{slice(a, 0, 1)}, {slice(a, 1, a.size())}}, {payA}, {0, 0}, 0},
        {"length in 2+2", {{slice(a, 0, 2)}, {slice(a, 2, a.size())}}, {payA}, {0, 0}, 0},
        {"length in 3+1", {{slice(a, 0, 3)}, {slice(a, 3, a.size())}}, {payA}, {0, 0}, 0},
        {"frame in three pieces",
         {{slice(a, 0, 6)}, {slice(a, 6, 20)}, {slice(a, 20, a.size())}},
         {payA},
         {0, 0, 0},
         0},
        {"two frames per write", {{ab}}, {payA, payB}, {0}, 0},
        {"largest frame", {{biggest}}, {Bytes(65788, 0x5A)}, {0}, 0},
        {"one byte too long: skipped, the next processed", {{tooBig}}, {payA}, {0x80000000u}, 1},
        {"refused length in pieces, then the next frame",
         {{slice(tooBig, 0, 2)}, {slice(tooBig, 2, 30000)}, {slice(tooBig, 30000, tooBig.size())}},
         {payA},
         {0, 0x80000000u, 0},
         1},
        {"length near 2^32 refused", {{hugeLength}}, {}, {0x80000000u}, 1},
        {"empty payload", {{le32(0)}}, {Bytes{}}, {0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hlib_test::resetHooks();
        KPCP::FrameReader reader;
        PieceConnection conn;
        std::vector<Bytes> seen;
        // The callback gets a pointer to the length prefix, while n counts the payload alone,
        // hence the offset of 4.
        const auto onFrame = [&](const unsigned char* f, uint32 n) {
            EXPECT_EQ(static_cast<uint32>(f[0] | f[1] << 8 | f[2] << 16 | f[3] << 24), n);
            seen.emplace_back(f + 4, f + 4 + n);
        };
        for (size_t e = 0; e < c.events.size(); ++e) {
            for (const Bytes& p : c.events[e]) conn.pieces.push_back(p);
            EXPECT_EQ(reader.read(conn, onFrame), c.results[e]) << "event " << e;
        }
        EXPECT_EQ(seen, c.expectedPayloads);
        EXPECT_EQ(readerBreaks(), c.breaks);
    }
}

TEST(KpcpFrameReader, ReceiveFailureIsReported) {
    struct Failing : FakeConnection {
        uint32 receive(unsigned char*, unsigned int, unsigned int& got) override {
            got = 0;
            return 0x80000081u;
        }
    } conn;
    KPCP::FrameReader reader;
    // The connection's own code is replaced by the general 0x80000000. No frame completes, so the
    // null callback isn't needed.
    EXPECT_EQ(reader.read(conn, nullptr), 0x80000000u);
}
