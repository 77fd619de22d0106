/*
 * Exercises the cnp message codec in both directions, then its answer codes and the big-endian
 * helpers. Encoder tests write through a RingView and compare the bytes left in its storage;
 * decoder tests wrap hand-built bytes in a Payload and walk them with a cursor. The helpers
 * message and item build the expected or deliberately malformed bytes. Refusals are checked by
 * result code, by log text and by what stayed untouched, so hlib_test::resetHooks has to run
 * before a call whose log is compared.
 */
#include "comctrl_CodecFixtures.h"
#include "comctrl_ConsoleNetworkProtocol.h"
#include "comctrl_EspWriteBuffer.h"
#include "comctrl_Utility.h"
#include "hlib_TestHooks.h"
#include "hlib_ringBuf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace comctrl_test;
using namespace ComControl;

namespace {

// A write view over a ring of its own; the message starts behind the 8 reserved header bytes.
class RingView {
public:
    // The 0xAA fill lets tests tell untouched bytes from written ones. Setting both positions to
    // startAt gives an empty ring that begins at that offset, which is how a message is made to
    // wrap.
    explicit RingView(uint32 capacity, uint32 startAt = 0) : m_storage(capacity + 8, 0xAA) {
        EXPECT_EQ(0u, hlib_ringBufInit(1, capacity, m_storage.data(), &m_ring));
        m_ring.writePos = m_ring.readPos = startAt;
        m_start = startAt;
        EXPECT_EQ(0u, view.initialize(m_ring));
    }
    // n bytes of the message, read across the end of the storage.
    Bytes message(uint32 n) const {
        Bytes out(n);
        // With a ring of 200 started at 150, byte 0 lies at 158 and byte 42 at (150 + 8 + 42) %
        // 200 = 0.
        for (uint32 i = 0; i < n; ++i) out[i] = m_storage[(m_start + 8 + i) % m_ring.count];
        return out;
    }
    // Bytes finished so far, after the header.
    uint32 finished() const {
        // Works on a copy, so m_ring keeps its starting positions. Just the write position comes
        // from the view, and the distance from the start includes the 8 reserved bytes, hence the
        // subtraction; before a finish the result is 0.
        T_RINGBUF_INFO span = m_ring;
        span.writePos = view.state().writePos;
        return hlib_ringBufGetDataSize(&span) - 8;
    }
    EspWriteBuffer view;

private:
    Bytes m_storage;
    T_RINGBUF_INFO m_ring;
    uint32 m_start = 0;
};

// A received payload in a heap block of exactly its length, so that any read past it is caught.
class Payload {
public:
    // An empty payload still gets a one-byte block, while size() reports 0.
    explicit Payload(const Bytes& bytes) : m_size(bytes.size()), m_data(new unsigned char[bytes.size() ? bytes.size() : 1]) {
        if (!bytes.empty()) std::memcpy(m_data.get(), bytes.data(), bytes.size());
    }
    const unsigned char* data() const { return m_data.get(); }
    unsigned size() const { return static_cast<unsigned>(m_size); }

private:
    size_t m_size;
    std::unique_ptr<unsigned char[]> m_data;
};

// A message of the given items with a correct head.
Bytes message(unsigned char count, const Bytes& items, uint32_t command = 0x030101) {
    // The length field counts what follows it: three command bytes, the item count and the items.
    // Nine bytes of items give a length of 13 and a message of 13 + 5 = 18 bytes.
    return cat({Bytes{0x11}, be32(static_cast<uint32_t>(items.size() + 4)),
                Bytes{static_cast<unsigned char>(command >> 16), static_cast<unsigned char>(command >> 8),
                      static_cast<unsigned char>(command), count},
                items});
}

// count is written as given and not compared with elements, which lets tests claim more elements
// than are present.
Bytes item(unsigned char type, uint32_t count, const Bytes& elements) {
    return cat({Bytes{type}, be32(count), elements});
}

// No size is passed to cnpGetResetData, so the cursor's end can come only from the message's own
// length field. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function
// that returns a value.
cnpGetHndl cursorOf(const Payload& p) {
    cnpGetHndl c{};
    EXPECT_EQ(0u, cnpGetResetData(p.data(), &c));
    return c;
}

// Keeps the codec's own lines and drops those of other sources, so a comparison with an exact list
// is not upset by them.
std::vector<std::string> codecLog() {
    std::vector<std::string> out;
    for (const auto& l : hlib_test::logLines()) {
        if (l.file == "lib/comctrl/Core/comctrl_ConsoleNetworkProtocol") out.push_back(l.message);
    }
    return out;
}

// Both conversions return their input, so the value bytes stay the same and the type byte alone
// shows that a converter was passed.
class FourBitConverter : public IPacketDataConverter {
public:
    uint32 encodedSize() const override { return 0x1F; }
    uint32 encode(unsigned v) const override { return v; }
    uint32 decode(unsigned v) const override { return v; }
};

}  // namespace

TEST(CnpEncode, SetParameterFixture) {
    const Bytes expected = setParameterMessage();
    // The 84 bytes are the 9-byte head plus eight items, each with 5 bytes of type and count: 7
    // for uniqId, 12 for "Status" with its NUL, 5 for the empty text, 7 for kind, 13 each for
    // address and xy, and 9 each for factor and value.
    ASSERT_EQ(84u, expected.size());
    // Written once from the ring's start and once across the end of the storage.
    for (uint32 start : {0u, 150u}) {
        SCOPED_TRACE(start);
        RingView r(200, start);
        unsigned pos = 0;
        const uint16 uniqId = 0, kind = 2;
        const uint32 address[2] = {0, 5}, xy[2] = {0, 0}, factor = 0xA0, value = 3;
        // The item count goes in before the items, so the 8 has to agree with the eight adds that
        // follow.
        ASSERT_EQ(0u, cnpMakeHeaderAndCommand(r.view, &pos, 0x011101, 8));
        ASSERT_EQ(0u, cnpMakeAddPrmTypeAndData(r.view, &pos, 0x12, &uniqId, 1, nullptr));
        ASSERT_EQ(0u, cnpMakeAddPrmTypeAndData(r.view, &pos, 0x31, "Status", 7, nullptr));
        ASSERT_EQ(0u, cnpMakeAddPrmTypeAndData(r.view, &pos, 0x31, nullptr, 0, nullptr));
        ASSERT_EQ(0u, cnpMakeAddPrmTypeAndData(r.view, &pos, 0x12, &kind, 1, nullptr));
        ASSERT_EQ(0u, cnpMakeAddPrmTypeAndData(r.view, &pos, 0x14, address, 2, nullptr));
        ASSERT_EQ(0u, cnpMakeAddPrmTypeAndData(r.view, &pos, 0x14, xy, 2, nullptr));
        ASSERT_EQ(0u, cnpMakeAddPrmTypeAndData(r.view, &pos, 0x14, &factor, 1, nullptr));
        ASSERT_EQ(0u, cnpMakeAddPrmTypeAndData(r.view, &pos, 0x14, &value, 1, nullptr));
        EXPECT_EQ(0u, r.finished());  // nothing is part of the frame before the finish
        // The length, 84 - 5 = 79, depends on the items, so it is not known until they have been
        // written.
        ASSERT_EQ(0u, cnpMakeFinish(r.view, &pos));
        EXPECT_EQ(84u, pos);
        EXPECT_EQ(84u, r.finished());
        EXPECT_EQ(expected, r.message(84));
    }
}

TEST(CnpDecode, SetParameterFixture) {
    const Payload p(setParameterMessage());
    unsigned command = 0;
    unsigned char version = 0;
    ASSERT_EQ(0u, cnpGetCommand(p.data(), p.size(), 0x11, &command, &version));
    EXPECT_EQ(0x011101u, command);
    EXPECT_EQ(0x11, version);
    cnpGetHndl c = cursorOf(p);
    EXPECT_EQ(8, c.count);
    EXPECT_EQ(84u, c.end);

    // The starting values differ from the expected ones, so a read that succeeds without storing
    // anything fails the test. The same goes for element, which starts non-null because null is
    // the expected answer.
    uint16 uniqId = 0xFFFF, kind = 0;
    uint32 address[2] = {9, 9}, xy[2] = {9, 9}, factor = 0, value = 0;
    const void* name = nullptr;
    const void* element = &name;
    unsigned count = 0;
    EXPECT_EQ(0u, cnpGetDataValue(p.data(), &c, 0x12, &uniqId, 1));
    EXPECT_EQ(0u, uniqId);
    // The count of 7 includes the terminating NUL, which is what allows the returned pointer to be
    // used as a C string.
    EXPECT_EQ(0u, cnpGetDataPtr(p.data(), &c, true, &name, &count));
    EXPECT_EQ(7u, count);
    EXPECT_STREQ("Status", static_cast<const char*>(name));
    EXPECT_EQ(0u, cnpGetDataPtr(p.data(), &c, true, &element, &count));
    EXPECT_EQ(nullptr, element);  // an empty text gives no pointer
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0u, cnpGetDataValue(p.data(), &c, 0x12, &kind, 1));
    EXPECT_EQ(2u, kind);
    EXPECT_EQ(0u, cnpGetDataValue(p.data(), &c, 0x14, address, 2));
    EXPECT_EQ(0u, address[0]);
    EXPECT_EQ(5u, address[1]);
    EXPECT_EQ(0u, cnpGetDataValue(p.data(), &c, 0x14, xy, 2));
    EXPECT_EQ(0u, xy[0] | xy[1]);
    HVariant v;
    // This reader takes the type from the item itself; the unsigned 32-bit factor arrives as
    // variant type 1.
    EXPECT_EQ(0u, cnpGetDataValueForSetPrm(p.data(), &c, &v));
    EXPECT_EQ(1, v.getType());
    EXPECT_EQ(0xA0u, v.toUInt32());
    EXPECT_EQ(0u, cnpGetDataValue(p.data(), &c, 0x14, &value, 1));
    EXPECT_EQ(3u, value);
    EXPECT_EQ(84u, c.position);
    hlib_test::resetHooks();
    // Eight of eight items are consumed, so a ninth read is refused on the item count, as the two
    // 8s in the log show.
    EXPECT_EQ(0x80000007u, cnpGetDataValue(p.data(), &c, 0x14, &factor, 1));
    EXPECT_EQ(std::vector<std::string>{"[E] cnpGetDataValue -> Parse Error パラメータ数(8) 現在のパラメータ位置(8)\n"},
              codecLog());
}

TEST(CnpEncode, SmallFixtures) {
    RingView r(64);
    unsigned pos = 0;
    // A simple command is a whole message: its 9 bytes are already finished without a call to
    // cnpMakeFinish.
    ASSERT_EQ(0u, cnpMakeSimpleCommand(r.view, &pos, 0xCCCCCC));
    EXPECT_EQ(9u, pos);
    EXPECT_EQ(9u, r.finished());
    EXPECT_EQ(emptyMessage(), r.message(9));

    RingView t(64);
    pos = 0;
    ASSERT_EQ(0u, cnpMakeHeaderAndCommand(t.view, &pos, 0x030101, 1));
    ASSERT_EQ(0u, cnpMakeAddPrmTypeAndData(t.view, &pos, 0x31, "abc", 4, nullptr));
    ASSERT_EQ(0u, cnpMakeFinish(t.view, &pos));
    // 9 bytes of head, 5 of type and count and 4 of text with its NUL make 18.
    EXPECT_EQ(message(1, abcItem()), t.message(18));

    const Payload p(emptyMessage());
    unsigned command = 0;
    EXPECT_EQ(0u, cnpGetCommand(p.data(), p.size(), 0x11, &command));
    EXPECT_EQ(0xCCCCCCu, command);
}

TEST(CnpEncode, ItemForms) {
    struct Case {
        const char* name;
        unsigned char type;
        Bytes machine;  // the elements as the caller holds them
        unsigned count;
        Bytes wire;
    };
    // Copies the value's bytes as they lie in memory, which is the form the encoder is given; the
    // wire column holds the big-endian result, such as FF FE for the int16 -2.
    auto raw = [](const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        return Bytes(b, b + n);
    };
    const int16 i16[2] = {-2, 0x1234};
    const int32 i32 = -1;
    const float f = 1.5f;
    const uint8 u8[3] = {1, 0x80, 0xFF};
    const std::vector<Case> cases = {
        {"uint8", 0x11, raw(u8, 3), 3, item(0x11, 3, {1, 0x80, 0xFF})},
        {"int16", 0x22, raw(i16, 4), 2, item(0x22, 2, {0xFF, 0xFE, 0x12, 0x34})},
        {"int32", 0x24, raw(&i32, 4), 1, item(0x24, 1, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"float", 0x44, raw(&f, 4), 1, item(0x44, 1, {0x3F, 0xC0, 0x00, 0x00})},
        {"binary", 0x51, {9, 8, 7}, 3, item(0x51, 3, {9, 8, 7})},
        {"empty uint32", 0x14, {}, 0, item(0x14, 0, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RingView r(128, 100);  // items cross the end of the storage
        unsigned pos = 0;
        // With a count of 0 a null pointer is accepted, and the item is just its type and four
        // zero bytes. No head or finish is needed here because message() reads the storage
        // directly.
        EXPECT_EQ(0u, cnpMakeAddPrmTypeAndData(r.view, &pos, c.type, c.machine.empty() ? nullptr : c.machine.data(),
                                               c.count, nullptr));
        EXPECT_EQ(c.wire.size(), pos);
        EXPECT_EQ(c.wire, r.message(pos));
    }

    // A converter puts its width nibble in place of the type's; the data keep the type's width.
    RingView r(64);
    unsigned pos = 0;
    FourBitConverter converter;
    const uint32 v = 0x01020304;
    EXPECT_EQ(0u, cnpMakeAddPrmTypeAndData(r.view, &pos, 0x14, &v, 1, &converter));
    EXPECT_EQ(item(0x1F, 1, {1, 2, 3, 4}), r.message(pos));

    // Raw fixed fields.
    RingView d(64);
    pos = 0;
    const uint8 b8[2] = {0xAB, 0xCD};
    const uint16 b16 = 0x1234;
    const uint32 b32 = 0xDEADBEEF;
    // cnpMakeAddData writes neither type nor count. The pointer type picks the element width, so 2
    // x 1 + 2 + 4 + 4 bytes make the 12 expected below.
    EXPECT_EQ(0u, cnpMakeAddData(d.view, &pos, b8, 2));
    EXPECT_EQ(0u, cnpMakeAddData(d.view, &pos, &b16, 1));
    EXPECT_EQ(0u, cnpMakeAddData(d.view, &pos, &b32, 1));
    EXPECT_EQ(0u, cnpMakeAddData(d.view, &pos, &f, 1));
    EXPECT_EQ((Bytes{0xAB, 0xCD, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 0x3F, 0xC0, 0x00, 0x00}), d.message(pos));
}

TEST(CnpEncode, RefusedArguments) {
    RingView r(64);
    // Starts at a non-zero position so that the check at the end shows that no refused call moved
    // it.
    unsigned pos = 9;
    const uint32 v = 1;
    EXPECT_EQ(0x80000002u, cnpMakeHeaderAndCommand(r.view, nullptr, 1, 0));
    EXPECT_EQ(0x80000002u, cnpMakeSimpleCommand(r.view, nullptr, 1));
    EXPECT_EQ(0x80000002u, cnpMakeFinish(r.view, nullptr));
    EXPECT_EQ(0x80000002u, cnpMakeAddPrmTypeAndData(r.view, nullptr, 0x14, &v, 1, nullptr));
    // The list mixes unknown kinds with known kinds of the wrong width, such as 0x13 and 0x15
    // beside the accepted 0x11, 0x12 and 0x14.
    for (unsigned char bad : {0x00, 0x13, 0x15, 0x32, 0x41, 0x52, 0xFF}) {
        EXPECT_EQ(0x80000002u, cnpMakeAddPrmTypeAndData(r.view, &pos, bad, &v, 1, nullptr)) << int(bad);
    }
    EXPECT_EQ(0x80000002u, cnpMakeAddData(r.view, nullptr, &v, 1));
    // The 8-bit form returns at once for a count of 0, even without a position; the others
    // check the position first.
    EXPECT_EQ(0u, cnpMakeAddData(r.view, nullptr, static_cast<const unsigned char*>(nullptr), 0));
    EXPECT_EQ(0x80000002u, cnpMakeAddData(r.view, nullptr, static_cast<const unsigned short*>(nullptr), 0));
    EXPECT_EQ(9u, pos);
    EXPECT_EQ(0u, r.finished());
}

// Counts whose bytes do not fit are refused before any element is written, also where
// position + count x width would wrap in 32 bits.
TEST(CnpEncode, CountsNearTwoToThe32) {
    // The values are chosen for the way they wrap. 0x40000001 elements of 4 bytes come to 4 in 32
    // bits, 0x80000000 elements of 2 bytes come to 0, and 0xFFFFFFFF single bytes behind position
    // 14 end at 13; each would look as if it fitted.
    const unsigned counts[] = {0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u, 0x40000000u, 0x40000001u, 0xC0000000u};
    const unsigned char types[] = {0x11, 0x12, 0x14, 0x21, 0x22, 0x24, 0x31, 0x44, 0x51};
    // The source is 8 bytes long, so an encoder that started copying before checking the room
    // would also read beyond it.
    const uint32 small[2] = {0x11111111u, 0x22222222u};  // far shorter than any count claims
    for (unsigned char type : types) {
        for (unsigned count : counts) {
            SCOPED_TRACE(testing::Message() << std::hex << int(type) << " x " << count);
            RingView r(64);
            unsigned pos = 9;
            EXPECT_EQ(0x80000006u, cnpMakeAddPrmTypeAndData(r.view, &pos, type, small, count, nullptr));
            EXPECT_EQ(14u, pos);  // type and count went in, no element
            const Bytes written = r.message(56);
            // From offset 14 to the 56 bytes of room, 42 bytes must still hold the fill pattern.
            EXPECT_EQ(Bytes(42, 0xAA), Bytes(written.begin() + 14, written.end()));
        }
    }
    for (unsigned count : counts) {
        RingView r(64);
        unsigned pos = 9;
        // The casts select widths of 1, 2, 4 and 4 bytes. As this form writes no type or count, a
        // refusal leaves the position at 9 and the whole message area untouched.
        EXPECT_EQ(0x80000006u, cnpMakeAddData(r.view, &pos, reinterpret_cast<const unsigned char*>(small), count));
        EXPECT_EQ(0x80000006u, cnpMakeAddData(r.view, &pos, reinterpret_cast<const unsigned short*>(small), count));
        EXPECT_EQ(0x80000006u, cnpMakeAddData(r.view, &pos, small, count));
        EXPECT_EQ(0x80000006u, cnpMakeAddData(r.view, &pos, reinterpret_cast<const float*>(small), count));
        EXPECT_EQ(9u, pos);
        EXPECT_EQ(Bytes(56, 0xAA), r.message(56));
    }
}

TEST(CnpEncode, ShortOfRoom) {
    // 64-byte ring, 8 reserved: 56 bytes for the message.
    RingView r(64);
    unsigned pos = 0;
    EXPECT_EQ(0u, cnpMakeHeaderAndCommand(r.view, &pos, 0x030101, 2));
    const Bytes big(40, 0x42);
    // The item takes 5 + 40 = 45 bytes behind the 9-byte head, which leaves 2 of the 56.
    EXPECT_EQ(0u, cnpMakeAddPrmTypeAndData(r.view, &pos, 0x51, big.data(), 40, nullptr));  // 54 used
    const uint32 v = 7;
    // A refused add is not rolled back: the type byte moves the position to 55, and the 4-byte
    // count does not fit in the one byte left. A caller that sees this code has a partial item
    // behind its last complete one.
    EXPECT_EQ(0x80000006u, cnpMakeAddPrmTypeAndData(r.view, &pos, 0x14, &v, 1, nullptr));
    EXPECT_EQ(55u, pos);  // the type byte fitted, the count did not
    EXPECT_EQ(0x80000006u, cnpMakeAddData(r.view, &pos, &v, 1));

    RingView full(64);
    // Finishing 50 bytes leaves 6, fewer than the 9 that a head needs.
    EXPECT_EQ(0u, full.view.finish(50));
    EXPECT_EQ(0x80000006u, cnpMakeHeaderAndCommand(full.view, &pos, 1, 0));
    EXPECT_EQ(0x80000006u, cnpMakeSimpleCommand(full.view, &pos, 1));
}

TEST(CnpDecode, HeadChecks) {
    struct Case {
        const char* name;
        Bytes payload;
        uint32 result;
        const char* log;
    };
    std::vector<Case> cases;
    // Shorter than a message without items, whatever the length field says.
    for (size_t n = 0; n <= 8; ++n) {
        // From 5 bytes on, the length field agrees with the truncated size: 8 bytes carry a length
        // of 3, and 3 + 5 = 8. Such a message must still be refused, because it has no room for
        // the item count. Below 5 bytes the length field itself is cut off.
        Bytes b = cat({Bytes{0x11}, be32(n >= 5 ? static_cast<uint32_t>(n - 5) : 0xFFFFFFFFu), Bytes(4, 0)});
        b.resize(n);
        cases.push_back({"short payload", b, 0x80000007u, "[E] cnpGetCommand (Error:size)\n"});
    }
    // Length fields whose sum with 5 wraps in 32 bits.
    for (uint32_t l = 0xFFFFFFFBu; l != 0; ++l) {
        cases.push_back({"wrapping length", cat({Bytes{0x11}, be32(l), Bytes{3, 1, 1, 0}}), 0x80000007u,
                         "[E] cnpGetCommand (Error:size)\n"});
    }
    // Nine bytes call for a length of exactly 4. A length of 3 describes 8 bytes and one of 5
    // describes 10, and both are refused, so trailing bytes are no more accepted than missing
    // ones.
    cases.push_back({"length one short", cat({Bytes{0x11}, be32(3), Bytes{3, 1, 1, 0}}), 0x80000007u,
                     "[E] cnpGetCommand (Error:size)\n"});
    cases.push_back({"length one long", cat({Bytes{0x11}, be32(5), Bytes{3, 1, 1, 0}}), 0x80000007u,
                     "[E] cnpGetCommand (Error:size)\n"});
    cases.push_back({"other version", cat({Bytes{0x12}, be32(4), Bytes{3, 1, 1, 0}}), 0x80000007u,
                     "[E] cnpGetCommand (Error:command version)\n"});
    cases.push_back({"good", cat({Bytes{0x11}, be32(4), Bytes{3, 1, 1, 0}}), 0u, nullptr});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.payload.size());
        hlib_test::resetHooks();
        const Payload p(c.payload);
        // The marker value shows that a refused message leaves the caller's command unchanged.
        unsigned command = 0xDEAD;
        EXPECT_EQ(c.result, cnpGetCommand(p.data(), p.size(), 0x11, &command));
        if (c.log != nullptr) {
            EXPECT_EQ(std::vector<std::string>{c.log}, codecLog());
            EXPECT_EQ(0xDEADu, command);
        } else {
            EXPECT_EQ(0x030101u, command);
        }
    }
    const Payload p(emptyMessage());
    unsigned command = 0;
    // A missing argument gives 0x80000002, distinct from the 0x80000007 of a malformed message.
    EXPECT_EQ(0x80000002u, cnpGetCommand(nullptr, 9, 0x11, &command));
    EXPECT_EQ(0x80000002u, cnpGetCommand(p.data(), 9, 0x11, nullptr));
}

// Narrowing keeps the low bits; signed items sign-extend first.
TEST(CnpDecode, IntegerConversions) {
    struct Case {
        const char* name;
        Bytes item;
        unsigned char toType;
        Bytes expected;  // machine order
    };
    // Copies the first n bytes of v as they lie in memory. On a little-endian machine these are
    // the low ones, so le(0x5678, 2) is 78 56.
    auto le = [](uint32_t v, size_t n) {
        Bytes b(n);
        std::memcpy(b.data(), &v, n);
        return b;
    };
    // The item's type decides the extension and the target type the cut. Byte 0xFF as int8 becomes
    // 0xFFFFFFFF, while 0x80 as uint8 stays 0x80 even in an int32. In the last case 0x80 widens to
    // 0xFF80 and 0x7F to 0x007F.
    const std::vector<Case> cases = {
        {"-1 into uint32", item(0x21, 1, {0xFF}), 0x14, le(0xFFFFFFFFu, 4)},
        {"0x1234 into uint8", item(0x12, 1, {0x12, 0x34}), 0x11, {0x34}},
        {"0x80 unsigned into int32", item(0x11, 1, {0x80}), 0x24, le(0x80u, 4)},
        {"-2 int16 into int8", item(0x22, 1, {0xFF, 0xFE}), 0x21, {0xFE}},
        {"0x12345678 into uint16", item(0x14, 1, {0x12, 0x34, 0x56, 0x78}), 0x12, le(0x5678u, 2)},
        {"two int8 into int16", item(0x21, 2, {0x80, 0x7F}), 0x22, cat({le(0xFF80u, 2), le(0x007Fu, 2)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Payload p(message(1, c.item));
        cnpGetHndl cur = cursorOf(p);
        Bytes out(8, 0xEE);
        // The 2 is an upper limit, not a demand: one-element items succeed too, and the 0xEE
        // behind the expected bytes shows that nothing more was stored.
        EXPECT_EQ(0u, cnpGetDataValue(p.data(), &cur, c.toType, out.data(), 2));
        EXPECT_EQ(c.expected, Bytes(out.begin(), out.begin() + static_cast<long>(c.expected.size())));
        EXPECT_EQ(0xEE, out[c.expected.size()]);
    }
}

// Refusals of cnpGetDataValue: code, log line, and whether the item was consumed.
TEST(CnpDecode, DataValueRefusals) {
    struct Case {
        const char* name;
        Bytes items;
        unsigned char count;
        unsigned char toType;
        unsigned maxCount;
        uint32 result;
        const char* log;
        bool consumed;
    };
    const Bytes f = item(0x44, 1, {0x3F, 0x80, 0, 0});
    // Structural errors leave the cursor in place, while an unsupported conversion is refused
    // after the item has been passed. A count of 0 succeeds before the type is looked at. Sizes
    // add up from position 9: a head ends at 14, beyond a 12-byte payload, and two uint32 elements
    // end at 22, beyond 18. In the last case 0x40000001 x 4 wraps to 4, and 14 + 4 would match the
    // real 18 bytes exactly, so the size must not be computed in wrapping 32-bit arithmetic.
    const std::vector<Case> cases = {
        {"count 0 of an integer type", item(0x14, 0, {}), 1, 0x14, 1, 0u, nullptr, true},
        {"count 0 of an unknown type", item(0x77, 0, {}), 1, 0x14, 1, 0u, nullptr, true},
        {"float", f, 1, 0x14, 1, 0x80000007u, "[E] cnpGetValue (Error:Parameter FromType Unknown)!!!!!!!!!!\n", true},
        {"binary", item(0x51, 2, {1, 2}), 1, 0x11, 2, 0x80000007u,
         "[E] cnpGetValue (Error:Parameter FromType Unknown)!!!!!!!!!!\n", true},
        {"text", abcItem(), 1, 0x11, 4, 0x80000007u, "[E] cnpGetValue (Error:Parameter FromType String)!!!!!!!!!!\n",
         true},
        {"to float", item(0x14, 1, {0, 0, 0, 1}), 1, 0x44, 1, 0x80000007u,
         "[E] cnpGetValue (Error:Parameter ToType Unknown)!!!!!!!!!!\n", true},
        {"to text", item(0x14, 1, {0, 0, 0, 1}), 1, 0x31, 1, 0x80000002u, nullptr, false},
        {"more than the output holds", item(0x11, 3, {1, 2, 3}), 1, 0x11, 2, 0x80000007u,
         "[E] cnpGetDataValue (Parse Error 3)\n", false},
        {"past the item count", item(0x11, 1, {1}), 0, 0x11, 1, 0x80000007u,
         "[E] cnpGetDataValue -> Parse Error パラメータ数(0) 現在のパラメータ位置(0)\n", false},
        {"item head beyond the end", {0x11, 0, 0}, 1, 0x11, 1, 0x80000007u,
         "[E] cnpGetDataValue -> Parse Error データがあると思われる位置(14) バッファサイズ(12)\n", false},
        {"elements beyond the end", item(0x14, 2, {0, 0, 0, 1}), 1, 0x14, 2, 0x80000007u,
         "[E] cnpGetDataValue (Error:想定サイズ(22),実サイズ(18))\n", false},
        {"count near 2^32", item(0x14, 0x40000001u, {0, 0, 0, 1}), 1, 0x14, 0xFFFFFFFFu, 0x80000007u,
         "[E] cnpGetDataValue (Error:想定サイズ(2147483647),実サイズ(18))\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hlib_test::resetHooks();
        const Payload p(message(c.count, c.items));
        cnpGetHndl cur = cursorOf(p);
        Bytes out(16, 0xEE);
        const uint32 r = cnpGetDataValue(p.data(), &cur, c.toType, out.data(), c.maxCount);
        EXPECT_EQ(c.result, r);
        EXPECT_EQ(c.log ? std::vector<std::string>{c.log} : std::vector<std::string>{}, codecLog());
        // The result code alone does not tell whether the cursor moved: 0x80000007 occurs with
        // both outcomes. A consumed item leaves the position at the payload's end because it is
        // the sole item; otherwise it stays at 9, right behind the head.
        EXPECT_EQ(c.consumed ? 1 : 0, cur.index);
        EXPECT_EQ(c.consumed ? p.size() : 9u, cur.position);
        // A refusal, whether or not it consumed the item, must not have stored part of a result.
        if (r != 0) {
            EXPECT_EQ(Bytes(16, 0xEE), out);
        }
    }
}

TEST(CnpDecode, DataPtrRefusals) {
    struct Case {
        const char* name;
        Bytes items;
        unsigned char count;
        bool text;
        const char* log;  // null: accepted
    };
    // The parse number in the log names the check that failed: 0 the item count, 1 the item head,
    // 2 the elements, 3 the final NUL of a text, 4 a non-text item read with the flag. Without the
    // flag other types are accepted, yet a text must still end in NUL unless it is empty. Type
    // 0x30 has an element width of 0, so its three elements occupy no bytes and there is no NUL to
    // find.
    const std::vector<Case> cases = {
        {"text", abcItem(), 1, true, nullptr},
        {"text without the flag", abcItem(), 1, false, nullptr},
        {"binary without the flag", item(0x51, 2, {0, 1}), 1, false, nullptr},
        {"float without the flag", item(0x44, 1, {0, 0, 0, 0}), 1, false, nullptr},
        {"empty text", item(0x31, 0, {}), 1, true, nullptr},
        {"text without its final NUL", item(0x31, 3, {'a', 'b', 'c'}), 1, true, "[E] cnpGetDataPtr (Error:parse 3)\n"},
        {"... also without the flag", item(0x31, 3, {'a', 'b', 'c'}), 1, false, "[E] cnpGetDataPtr (Error:parse 3)\n"},
        {"text kind without element bytes", item(0x30, 3, {}), 1, false, "[E] cnpGetDataPtr (Error:parse 3)\n"},
        {"binary with the flag", item(0x51, 2, {0, 0}), 1, true, "[E] cnpGetDataPtr (Error:parse 4)\n"},
        {"past the item count", abcItem(), 0, true, "[E] cnpGetDataPtr (Error:parse 0)\n"},
        {"item head beyond the end", {0x31, 0}, 1, true, "[E] cnpGetDataPtr (Error:parse 1)\n"},
        {"elements beyond the end", item(0x31, 5, {'a', 0}), 1, true, "[E] cnpGetDataPtr (Error:parse 2)\n"},
        {"count near 2^32", item(0x51, 0xFFFFFFFFu, {1}), 1, false, "[E] cnpGetDataPtr (Error:parse 2)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hlib_test::resetHooks();
        const Payload p(message(c.count, c.items));
        cnpGetHndl cur = cursorOf(p);
        // Starts as a non-null pointer, so the null expected for an empty item must have been
        // stored by the call.
        const void* elements = &cur;
        unsigned count = 99;
        const uint32 r = cnpGetDataPtr(p.data(), &cur, c.text, &elements, &count);
        if (c.log == nullptr) {
            EXPECT_EQ(0u, r);
            EXPECT_EQ(1, cur.index);
            EXPECT_EQ(p.size(), cur.position);
            // The item starts at 9 with its type, the count fills 10 to 13 and the elements begin
            // at 14.
            const uint32 n = Utility::toUint(p.data() + 10, 4);
            EXPECT_EQ(n, count);
            // The pointer leads into the payload itself, not to a copy, so it is valid only as
            // long as the payload is.
            EXPECT_EQ(n > 0 ? static_cast<const void*>(p.data() + 14) : nullptr, elements);
        } else {
            EXPECT_EQ(0x80000007u, r);
            EXPECT_EQ(std::vector<std::string>{c.log}, codecLog());
            EXPECT_EQ(0, cur.index);
            EXPECT_EQ(9u, cur.position);
            // A refused read leaves the caller's count as it was.
            EXPECT_EQ(99u, count);
        }
    }
}

TEST(CnpDecode, VariantReader) {
    struct Case {
        const char* name;
        Bytes items;
        unsigned char count;
        uint32 result;
        int type;  // of the variant on success
        const char* log;
        bool consumed;
    };
    // On success the variant's type follows the item: 0 for int8, 1 for uint16, 2 for text, 3 for
    // float and 4 for binary. The log of the text without NUL comes from cnpGetDataPtr, so texts
    // are read through that function and share its rules. Numbers must have exactly one element.
    // An empty binary and an unknown type fail but are consumed; the other failures leave the
    // cursor where it was.
    const std::vector<Case> cases = {
        {"uint16", item(0x12, 1, {0xFF, 0xFE}), 1, 0u, 1, nullptr, true},
        {"int8", item(0x21, 1, {0x80}), 1, 0u, 0, nullptr, true},
        {"float", item(0x44, 1, {0x40, 0x49, 0x0F, 0xDB}), 1, 0u, 3, nullptr, true},
        {"text", abcItem(), 1, 0u, 2, nullptr, true},
        {"binary", item(0x51, 3, {1, 2, 3}), 1, 0u, 4, nullptr, true},
        {"empty binary", item(0x51, 0, {}), 1, 0x80000000u, 0, nullptr, true},
        {"text without NUL", item(0x31, 2, {'a', 'b'}), 1, 0x80000007u, 0, "[E] cnpGetDataPtr (Error:parse 3)\n", false},
        {"past the item count", item(0x14, 1, {0, 0, 0, 1}), 0, 0x80000007u, 0,
         "[E] cnpGetDataValueForSetPrm (Error:parse 0)\n", false},
        {"nothing left of the message", {}, 1, 0x80000007u, 0, "[E] cnpGetDataValueForSetPrm (Error:parse 1)\n", false},
        {"item head beyond the end", {0x14, 0, 0}, 1, 0x80000007u, 0, "[E] cnpGetDataValueForSetPrm (Error:parse 1)\n",
         false},
        {"two elements", item(0x14, 2, Bytes(8, 0)), 1, 0x80000007u, 0, "[E] cnpGetDataValueForSetPrm (Error:parse 2)\n",
         false},
        {"element beyond the end", item(0x14, 1, {0, 0}), 1, 0x80000007u, 0,
         "[E] cnpGetDataValueForSetPrm (Error:parse 3)\n", false},
        {"unknown type", item(0x34, 1, {0, 0, 0, 0}), 1, 0x80000007u, 0, "[E] cnpGetDataValueForSetPrm (Error:parse 4)\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hlib_test::resetHooks();
        const Payload p(message(c.count, c.items));
        cnpGetHndl cur = cursorOf(p);
        HVariant v;
        EXPECT_EQ(c.result, cnpGetDataValueForSetPrm(p.data(), &cur, &v));
        EXPECT_EQ(c.log ? std::vector<std::string>{c.log} : std::vector<std::string>{}, codecLog());
        EXPECT_EQ(c.consumed ? 1 : 0, cur.index);
        // The type column has no meaning for a failed read, so it is compared on success alone.
        if (c.result == 0) {
            EXPECT_EQ(c.type, v.getType());
        }
    }
    // Three items of different types are read into the same variant, which shows that the cursor
    // moves on to the next item and that a read replaces the previous value and type.
    const Payload p(message(3, cat({item(0x44, 1, {0x40, 0x49, 0x0F, 0xDB}), abcItem(), item(0x21, 1, {0x80})})));
    cnpGetHndl cur = cursorOf(p);
    HVariant v;
    ASSERT_EQ(0u, cnpGetDataValueForSetPrm(p.data(), &cur, &v));
    EXPECT_FLOAT_EQ(3.14159274f, v.toFloat());
    ASSERT_EQ(0u, cnpGetDataValueForSetPrm(p.data(), &cur, &v));
    EXPECT_EQ("abc", v.toStdString());
    ASSERT_EQ(0u, cnpGetDataValueForSetPrm(p.data(), &cur, &v));
    // Byte 0x80 of an int8 item is sign-extended, giving -128 and not 128.
    EXPECT_EQ(-128, v.toInt32());
}

// A float read as integers is refused but consumed, so the next item is read.
TEST(CnpDecode, FloatThroughBothReaders) {
    // BF C0 00 00 is the IEEE single -1.5. Two equal items are sent so that the second reader has
    // one of its own after the first reader has passed the other.
    const Payload p(message(2, cat({item(0x44, 1, {0xBF, 0xC0, 0, 0}), item(0x44, 1, {0xBF, 0xC0, 0, 0})})));
    cnpGetHndl cur = cursorOf(p);
    uint32 out = 0;
    EXPECT_EQ(0x80000007u, cnpGetDataValue(p.data(), &cur, 0x14, &out, 1));
    EXPECT_EQ(1, cur.index);
    HVariant v;
    EXPECT_EQ(0u, cnpGetDataValueForSetPrm(p.data(), &cur, &v));
    EXPECT_EQ(3, v.getType());
    EXPECT_FLOAT_EQ(-1.5f, v.toFloat());
}

TEST(CnpAnswer, LocalResultsToAnswerCodes) {
    // Values without the top bit count as success and answer 0. Low local codes are renumbered, so
    // the mapping must be applied just once: 0x80000007 becomes 0x80000001, which a second pass
    // would turn into 0x80000000. Codes such as 0x80003002 and 0x8000200A pass unchanged, while
    // 0x8001F123 loses bit 16 and becomes 0x8000F123.
    const std::pair<uint32, uint32> cases[] = {
        {0, 0},
        {1, 0},
        {0x7FFFFFFFu, 0},
        {0x80000000u, 0x80000000u},
        {0x80000001u, 0x80000000u},
        {0x80000002u, 0x80000000u},
        {0x80000003u, 0x80000000u},
        {0x80000004u, 0x80000004u},
        {0x80000005u, 0x80000000u},
        {0x80000006u, 0x80000004u},
        {0x80000007u, 0x80000001u},
        {0x80000008u, 0x80000002u},
        {0x80000009u, 0x80000003u},
        {0x8000000Au, 0x80000004u},
        {0x8000000Bu, 0x80000000u},
        {0x80003002u, 0x80003002u},
        {0x80002000u, 0x80002000u},
        {0x8000200Au, 0x8000200Au},
        {0x8001F123u, 0x8000F123u},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, cnpGetAnswer(c.first)) << std::hex << c.first;
}

TEST(CnpUtility, Packing) {
    const unsigned char b[] = {0x80, 0x01, 0x02, 0x03, 0x04};
    struct Read {
        unsigned n;
        unsigned asUint;
        int asInt;
    };
    // The same bytes are read with both signs. Two bytes 80 01 are 0x8001 unsigned and 0x8001 -
    // 0x10000 = -32767 signed. The rows for 0 and 5 bytes pin the result 0 outside the accepted
    // range.
    const Read reads[] = {
        {0, 0, 0},
        {1, 0x80, -128},
        {2, 0x8001, -32767},
        {3, 0x800102, static_cast<int>(0xFF800102u)},
        {4, 0x80010203u, static_cast<int>(0x80010203u)},
        {5, 0, 0},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.n);
        EXPECT_EQ(r.asUint, Utility::toUint(b, r.n));
        EXPECT_EQ(r.asInt, Utility::toInt(b, r.n));
    }
    EXPECT_EQ(0x01u, Utility::toUint(b + 1, 1));
    EXPECT_EQ(0x0102, Utility::toInt(b + 1, 2));
    EXPECT_EQ(0u, Utility::toUint(nullptr, 2));
    EXPECT_EQ(0, Utility::toInt(nullptr, 2));
    EXPECT_EQ(2147483648.0f, Utility::toFloat(nullptr));
    const unsigned char one[] = {0x3F, 0x80, 0, 0};
    EXPECT_EQ(1.0f, Utility::toFloat(one));

    unsigned char out[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // Three bytes hold the low part of the value, so 0x11 is dropped without an error, and the
    // 0xEE behind them shows that the fourth byte was not written.
    EXPECT_EQ(0u, Utility::fromUint(out, 3, 0x11223344u));
    EXPECT_EQ((Bytes{0x22, 0x33, 0x44, 0xEE}), Bytes(out, out + 4));
    EXPECT_EQ(0u, Utility::fromInt(out, 2, -2));
    // The 0x44 is left over from the three-byte write above, which proves that the two-byte write
    // stopped after FF FE.
    EXPECT_EQ((Bytes{0xFF, 0xFE, 0x44}), Bytes(out, out + 3));
    EXPECT_EQ(0u, Utility::fromFloat(out, -2.0f));
    EXPECT_EQ((Bytes{0xC0, 0x00, 0x00, 0x00, 0xEE}), Bytes(out, out + 5));
    EXPECT_EQ(0x80000000u, Utility::fromUint(out, 0, 1));
    EXPECT_EQ(0x80000000u, Utility::fromUint(out, 5, 1));
    EXPECT_EQ(0x80000000u, Utility::fromInt(nullptr, 2, 1));
    EXPECT_EQ(0x80000000u, Utility::fromFloat(nullptr, 1.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(0u, Utility::fromFloat(out, nan));
    // A NaN compares unequal to everything, itself included, so the round trip is checked with
    // isnan.
    EXPECT_TRUE(std::isnan(Utility::toFloat(out)));
}
