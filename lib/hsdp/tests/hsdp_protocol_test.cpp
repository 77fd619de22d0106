/*
 * Checks the packet format, address helpers, host entries, socket callback pairs and the pointer
 * list by calling them directly, with sockets as plain numbers and expiry brought about by
 * stopping a timer. The bytes that datagram() assembles serve both as the expected output of
 * createData and as the input of parseDatagram, so the two directions are held to one layout.
 * Records from host() go into an HsdpLocalHost, which is set, updated, expired and then reported
 * to observers. The callbacks write to two global vectors, which a test must clear before it
 * counts new calls.
 */
#include "hsdp_manage.h"
#include "hsdp_protocol.h"
#include "hsdp_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace HSDP;
typedef std::vector<uint8> Bytes;

using hsdptest::ipv4;

// Six different values, so a byte that is swapped, shifted or dropped shows up in the comparisons.
const uint8 kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// A datagram as a sender writes it, from its fields.
Bytes datagram(uint8 flags, uint8 family, const Bytes& addr16, const Bytes& name, const Bytes& data) {
    Bytes d = {'H', 'S', 'D', 'P'};
    // The length field leaves out the 4 magic bytes and its own 2. The 27 is flags 1, family 1,
    // address 16, MAC 6, name length 1 and data length 2. With a 2-byte name and 3 data bytes the
    // field holds 32 and the whole datagram is 38 bytes, so the total is always the field plus 6.
    const size_t len = name.size() + data.size() + 27;
    d.push_back(static_cast<uint8>(len >> 8));
    d.push_back(static_cast<uint8>(len));
    d.push_back(flags);
    d.push_back(family);
    Bytes a = addr16;
    // The address field has a fixed width of 16, so a 4-byte IPv4 address is followed by 12 zeros
    // and an empty one becomes all zeros. Without this the MAC and everything after it would move.
    a.resize(16, 0);
    d.insert(d.end(), a.begin(), a.end());
    d.insert(d.end(), kMac, kMac + 6);
    d.push_back(static_cast<uint8>(name.size()));
    d.insert(d.end(), name.begin(), name.end());
    d.push_back(static_cast<uint8>(data.size() >> 8));
    d.push_back(static_cast<uint8>(data.size()));
    d.insert(d.end(), data.begin(), data.end());
    return d;
}

// Input role and status with the flags byte they must give: only role 1 sets bit 7, and the status
// sits in the low four bits. Role 1 with status 15 gives 0x80 + 0x0F = 0x8F, while role 3 with
// status 1 gives plain 0x01.
struct BuildCase {
    uint8 role;
    uint8 status;
    uint8 flags;
};

TEST(HsdpPacket, BuildIsByteExact) {
    const BuildCase cases[] = {{1, 1, 0x81}, {2, 0, 0x00}, {3, 1, 0x01}, {1, 15, 0x8F}};
    for (const BuildCase& c : cases) {
        HsdpService s;
        s.role = c.role;
        s.status = c.status;
        s.nameLength = 2;
        std::memcpy(s.name, "ab", 2);
        s.dataLength = 3;
        const uint8 data[3] = {1, 2, 3};
        std::memcpy(s.data, data, 3);
        // The destination has to be in place before createData, which fills in tx as well as the
        // packet: the address of tx.dest comes from here, its port from the argument.
        s.dest = ipv4(239, 192, 0, 64);
        ASSERT_EQ(s.createData(ipv4(192, 168, 1, 20), 54330, kMac), HLIB_OK);
        const Bytes want = datagram(c.flags, 4, {192, 168, 1, 20}, {'a', 'b'}, {1, 2, 3});
        ASSERT_EQ(s.packetLength, want.size());
        EXPECT_EQ(Bytes(s.packet, s.packet + s.packetLength), want) << int(c.role);
        EXPECT_EQ(s.packet[4], 0x00);
        EXPECT_EQ(s.packet[5], 32); // n + d + 27
        EXPECT_EQ(s.tx.length, want.size());
        EXPECT_EQ(s.tx.dest.port, 54330);
        EXPECT_TRUE(addrEqual(s.tx.dest.addr, ipv4(239, 192, 0, 64)));
        EXPECT_EQ(s.getStatus(), c.status);
    }
    // The same packet written out byte by byte, offsets 0, 4, 6, 7, 8, 24, 30, 31, 33, 35.
    const Bytes golden = {'H',  'S',  'D',  'P',  0x00, 0x20, 0x81, 0x04, 192, 168, 1, 20, 0, 0, 0, 0, 0, 0, 0,
                          0,    0,    0,    0,    0,    0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02, 'a', 'b',
                          0x00, 0x03, 1,    2,    3};
    // Holds the helper itself to fixed bytes. Otherwise a mistake shared by datagram() and
    // createData would pass the comparison above.
    EXPECT_EQ(datagram(0x81, 4, {192, 168, 1, 20}, {'a', 'b'}, {1, 2, 3}), golden);
    _HSDP_HOST_INFO h;
    ASSERT_TRUE(parseDatagram(golden.data(), static_cast<uint32>(golden.size()), ipv4(192, 168, 1, 1),
                              ipv4(192, 168, 1, 20), h));
    EXPECT_EQ(h.role, 1);
    EXPECT_EQ(h.status, 1);
    EXPECT_EQ(h.nameLength, 2);
    EXPECT_EQ(h.dataLength, 3);
    EXPECT_EQ(h.data[2], 3);
    EXPECT_EQ(h.mac[5], 0x55);
}

// Largest packet: 255 name bytes + 1024 data bytes + 27 = 1306 in the length field, 1312 bytes in
// all. 1306 needs both bytes of the field (0x05, 0x1A), so this also checks the byte order, which
// the small packets with a zero high byte check less strictly.
TEST(HsdpPacket, Ipv6AddressAndLimits) {
    HsdpService s;
    s.role = 2;
    s.nameLength = 255;
    std::memset(s.name, 'n', 255);
    s.dataLength = 1024;
    netc_addr v6;
    std::memset(&v6, 0, sizeof v6);
    v6.family = NETC_AF_INET6;
    for (int i = 0; i < 16; ++i) {
        v6.addr[i] = static_cast<uint8>(0xF0 + i);
    }
    ASSERT_EQ(s.createData(v6, 1, kMac), HLIB_OK);
    EXPECT_EQ(s.packetLength, 1312u);
    EXPECT_EQ(s.packet[7], 6);
    EXPECT_EQ(std::memcmp(s.packet + 8, v6.addr, 16), 0);
    EXPECT_EQ((s.packet[4] << 8) | s.packet[5], 1306);
}

// The status can be changed in a finished packet without building it again. It has four bits, so
// 16 is refused, and setting 1 turns 0x80 into 0x81 with the role bit untouched. getStatus returns
// either the status or an error code through the same value, so a caller must have a packet before
// trusting the result.
TEST(HsdpPacket, StatusPatchesOnlyItsBits) {
    HsdpService s;
    EXPECT_EQ(s.setStatus(1), HSDP_E_PARAM); // no packet yet
    EXPECT_EQ(s.getStatus(), HSDP_E_PARAM);
    s.role = 1;
    s.nameLength = 1;
    s.name[0] = 'x';
    ASSERT_EQ(s.createData(ipv4(10, 0, 0, 1), 9, kMac), HLIB_OK);
    EXPECT_EQ(s.packet[6], 0x80);
    EXPECT_EQ(s.setStatus(16), HSDP_E_PARAM);
    EXPECT_EQ(s.setStatus(1), HLIB_OK);
    EXPECT_EQ(s.packet[6], 0x81);
    EXPECT_EQ(s.getStatus(), 1u);
}

struct ParseCase {
    const char* what;
    Bytes bytes;
    bool accepted;
};

// Overwrites only the length field of a copy; the bytes that follow stay as they were, so the
// field and the real content can be made to disagree.
Bytes withLength(Bytes d, uint32 len) {
    d[4] = static_cast<uint8>(len >> 8);
    d[5] = static_cast<uint8>(len);
    return d;
}

// Each rejected case starts from a well-formed datagram and breaks it in one place. The smallest
// valid one has 33 fixed bytes and a 1-byte name, 34 in all, with a length field of 28.
TEST(HsdpPacket, ChecksInOrder) {
    const Bytes name1 = {'s'};
    const Bytes minimal = datagram(0x00, 4, {10, 0, 0, 2}, name1, {});
    ASSERT_EQ(minimal.size(), 34u);
    // The length field says 30, so the message ends at byte 36 of 46. Trailing bytes are allowed:
    // the length has to fit in the datagram, not fill it.
    Bytes extra = datagram(0x00, 4, {10, 0, 0, 2}, name1, {7, 7});
    extra.insert(extra.end(), 10, 0xEE);
    Bytes badMagic = minimal;
    badMagic[3] = 'Q';
    Bytes noName = datagram(0x00, 4, {}, {}, {1}); // lengths add up: 0 + 1 + 33 = L + 6
    Bytes nameTooLong = minimal;
    nameTooLong[30] = 2; // n + 33 passes L + 6
    Bytes mismatch = datagram(0x00, 4, {}, name1, {1, 2});
    mismatch = withLength(mismatch, 28); // L + 6 = 34 < n + d + 33 = 36; datagram is long enough
    const Bytes data1024 = datagram(0x80, 4, {}, name1, Bytes(1024, 1));
    // Its length field is 1 + 1025 + 27 = 1053, well under the 1306 maximum, and agrees with the
    // content. The limit of 1024 data bytes is therefore a check of its own.
    const Bytes data1025 = datagram(0x80, 4, {}, name1, Bytes(1025, 1));
    const ParseCase cases[] = {
        {"minimal", minimal, true},
        {"33 bytes", Bytes(minimal.begin(), minimal.end() - 1), false},
        {"bad magic", badMagic, false},
        {"length 27", withLength(minimal, 27), false},
        {"length 1307", withLength(data1024, 1307), false},
        {"length past the datagram", withLength(minimal, 29), false},
        {"name length 0", noName, false},
        {"name past the length", nameTooLong, false},
        {"data 1024", data1024, true},
        {"data 1025", data1025, false},
        {"lengths disagree", mismatch, false},
        {"10 bytes beyond the length", extra, true},
    };
    for (const ParseCase& c : cases) {
        _HSDP_HOST_INFO host;
        // Filled with a non-zero pattern so that the nameLength check below proves that a failed
        // parse writes a zero there, instead of finding one by chance.
        std::memset(&host, 0xAB, sizeof host);
        const bool ok = parseDatagram(c.bytes.data(), static_cast<uint32>(c.bytes.size()), ipv4(10, 0, 0, 1),
                                      ipv4(10, 0, 0, 2), host);
        EXPECT_EQ(ok, c.accepted) << c.what;
        if (!ok) {
            EXPECT_EQ(host.nameLength, 0) << c.what;
        }
    }
}

TEST(HsdpPacket, HostRecordFromDatagram) {
    // 0xB5 is 1011 0101 in binary: bit 7 gives role 1, bits 4 to 6 give field3 = 3 and the low
    // four bits give status 5. The address inside the packet ends in 7 but the source address
    // passed in ends in 9, so the test sees that the two are kept apart.
    const Bytes d = datagram(0xB5, 4, {192, 168, 0, 7, 9, 9}, {'a', 'b', 'c'}, {4, 5});
    _HSDP_HOST_INFO h;
    ASSERT_TRUE(parseDatagram(d.data(), static_cast<uint32>(d.size()), ipv4(192, 168, 0, 1),
                              ipv4(192, 168, 0, 9), h));
    EXPECT_EQ(h.role, 1); // bit 7 set: sent by a responder
    EXPECT_EQ(h.field3, 3);
    EXPECT_EQ(h.status, 5);
    EXPECT_TRUE(addrEqual(h.addr, ipv4(192, 168, 0, 7)));
    EXPECT_EQ(h.addr.addr[4], 0); // only 4 bytes are taken for IPv4
    EXPECT_EQ(std::memcmp(h.mac, kMac, 6), 0);
    EXPECT_EQ(h.nameLength, 3);
    EXPECT_EQ(std::memcmp(h.name, "abc", 3), 0);
    EXPECT_EQ(h.name[3], 0);
    EXPECT_EQ(h.dataLength, 2);
    EXPECT_EQ(h.data[1], 5);
    EXPECT_EQ(h.data[2], 0);
    EXPECT_TRUE(addrEqual(h.localAddr, ipv4(192, 168, 0, 1)));
    EXPECT_TRUE(addrEqual(h.srcAddr, ipv4(192, 168, 0, 9)));
    EXPECT_EQ(std::memcmp(h.magic, "HSDP", 4), 0);
    EXPECT_EQ(h.flags, 0xB5);
    EXPECT_EQ(h.family, 4);

    const Bytes v6 = datagram(0x00, 6, Bytes(16, 0x20), {'x'}, {});
    ASSERT_TRUE(
        parseDatagram(v6.data(), static_cast<uint32>(v6.size()), ipv4(1, 1, 1, 1), ipv4(1, 1, 1, 2), h));
    EXPECT_EQ(h.role, 2);
    EXPECT_EQ(h.addr.family, static_cast<uint32>(NETC_AF_INET6));
    EXPECT_EQ(h.addr.addr[15], 0x20);
    // The record is reused from the IPv6 parse, where addr[4] was 0x20, so the zero expected below
    // shows that old address bytes do not survive. The raw family value 5 is still kept in
    // h.family.
    const Bytes odd = datagram(0x00, 5, Bytes(16, 0x20), {'x'}, {});
    ASSERT_TRUE(
        parseDatagram(odd.data(), static_cast<uint32>(odd.size()), ipv4(1, 1, 1, 1), ipv4(1, 1, 1, 2), h));
    EXPECT_EQ(h.addr.family, static_cast<uint32>(NETC_AF_INET)); // anything but 6 is read as IPv4
    EXPECT_EQ(h.addr.addr[4], 0);
    EXPECT_EQ(h.family, 5);
}

TEST(HsdpAddress, EqualityAndBroadcast) {
    netc_addr a = ipv4(10, 1, 2, 3);
    netc_addr b = a;
    b.addr[8] = 1; // ignored for IPv4
    // The scope counts only for IPv6: it makes no difference here, but after the family changes a
    // scope of 4 against 5 makes two addresses unequal.
    b.scope_id = 4;
    EXPECT_TRUE(addrEqual(a, b));
    b.family = NETC_AF_INET6;
    EXPECT_FALSE(addrEqual(a, b));
    netc_addr c = b;
    EXPECT_TRUE(addrEqual(b, c));
    c.scope_id = 5;
    EXPECT_FALSE(addrEqual(b, c));
    netc_addr zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_TRUE(addrUnspecified(zero));
    EXPECT_FALSE(addrUnspecified(ipv4(0, 0, 0, 0))); // family 4 is not the all-zero record
    EXPECT_TRUE(
        addrEqual(subnetBroadcast(ipv4(192, 168, 1, 20), ipv4(255, 255, 255, 0)), ipv4(192, 168, 1, 255)));
    EXPECT_TRUE(addrEqual(subnetBroadcast(ipv4(10, 7, 0, 1), ipv4(255, 0, 0, 0)), ipv4(10, 255, 255, 255)));
}

// Builds a valid-looking record whose remaining fields are zero, so two records differ only where
// a test changes them. The last argument's length goes into nameLength without the terminator, and
// last is the final byte of the address.
_HSDP_HOST_INFO host(uint8 role, uint8 last, const char* name) {
    _HSDP_HOST_INFO h;
    std::memset(&h, 0, sizeof h);
    h.role = role;
    h.addr = ipv4(10, 0, 0, last);
    h.srcAddr = ipv4(10, 0, 0, last);
    h.localAddr = ipv4(10, 0, 0, 1);
    h.nameLength = static_cast<uint8>(std::strlen(name));
    std::memcpy(h.name, name, h.nameLength);
    return h;
}

TEST(HsdpHost, IdentityAndUpdates) {
    const _HSDP_HOST_INFO base = host(1, 5, "svc");
    struct Case {
        const char* what;
        _HSDP_HOST_INFO other;
        bool same;
    };
    // Every copy differs from base in one field. Role, address, name and local address make up the
    // identity; data, status and MAC may change while the host stays the same.
    _HSDP_HOST_INFO otherData = base, otherStatus = base, otherMac = base, otherLocal = base,
                    otherName = base, otherAddr = base, otherRole = base;
    otherData.dataLength = 1;
    otherStatus.status = 1;
    otherMac.mac[0] = 9;
    otherLocal.localAddr = ipv4(10, 0, 1, 1); // heard on another network
    otherName.nameLength = 2;
    otherAddr.addr = ipv4(10, 0, 0, 6);
    otherRole.role = 2;
    const Case cases[] = {{"data", otherData, true},  {"status", otherStatus, true},
                          {"mac", otherMac, true},    {"local", otherLocal, false},
                          {"name", otherName, false}, {"address", otherAddr, false},
                          {"role", otherRole, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(sameHost(base, c.other), c.same) << c.what;
    }

    HsdpLocalHost entry;
    // Setting a host makes the entry valid, marks it changed and starts its expiry time. The test
    // clears changed by hand between steps, so each later 1 comes from the step just taken.
    ASSERT_EQ(entry.setHost(base), HLIB_OK);
    EXPECT_TRUE(entry.IsEnable());
    EXPECT_EQ(entry.changed, 1);
    entry.changed = 0;
    // The result tells whether anything differs: the same record again gives false, new data gives
    // true and is stored.
    EXPECT_FALSE(entry.updateHost(base));
    EXPECT_TRUE(entry.updateHost(otherData));
    EXPECT_EQ(entry.info.dataLength, 1);
    EXPECT_FALSE(entry.runTimeoutProcess()); // its 7000 ms have not passed
    (void)oswrap_svcStopTimerMs(&entry.timer);
    entry.changed = 0;
    // With the timer stopped the entry counts as expired, which spares the test the 7 second wait.
    // The entry becomes invalid and is marked changed, so that observers can be told.
    EXPECT_TRUE(entry.runTimeoutProcess());
    EXPECT_FALSE(entry.IsEnable());
    EXPECT_EQ(entry.changed, 1);
    entry.changed = 0;
    EXPECT_TRUE(entry.updateHost(base)); // an entry heard again becomes valid again
    EXPECT_TRUE(entry.IsEnable());
}

// The observer callback is a plain function without a context argument, so it records into a
// global.
std::vector<uint8> gValids;
uint32 recordValid(const _HSDP_HOST_INFO*, uint8 valid) {
    gValids.push_back(valid);
    return 0;
}

TEST(HsdpHost, ObserversHearChangesOnce) {
    // Both observers share one function, so a change reported to all of them adds two items to
    // gValids.
    HsdpObserver first = {1, recordValid}, second = {2, recordValid};
    HsdpList<HsdpObserver, kMaxObservers> observers;
    ASSERT_TRUE(observers.append(&first));
    ASSERT_TRUE(observers.append(&second));
    gValids.clear();
    HsdpLocalHost entry;
    // Starts as true so that the check below shows callback() writing false itself.
    bool remove = true;
    entry.callback(&observers, remove); // nothing changed
    EXPECT_FALSE(remove);
    entry.initialCallback(recordValid); // not valid yet
    EXPECT_TRUE(gValids.empty());

    ASSERT_EQ(entry.setHost(host(2, 9, "svc")), HLIB_OK);
    entry.callback(&observers, remove);
    EXPECT_FALSE(remove);
    EXPECT_EQ(entry.changed, 0);
    entry.callback(&observers, remove); // told once only
    entry.initialCallback(recordValid);
    // Two items come from the first callback() and one from initialCallback, which tells a single
    // new subscriber about a valid entry even when nothing has changed. The second callback() adds
    // none, because the first cleared changed.
    EXPECT_EQ(gValids, (std::vector<uint8>{1, 1, 1}));

    gValids.clear();
    (void)oswrap_svcStopTimerMs(&entry.timer);
    ASSERT_TRUE(entry.runTimeoutProcess());
    entry.callback(&observers, remove);
    EXPECT_TRUE(remove);
    entry.initialCallback(recordValid);
    // Both observers hear of the expiry, and remove then says the entry can go. initialCallback
    // adds nothing, as a new subscriber is not told of an invalid entry.
    EXPECT_EQ(gValids, (std::vector<uint8>{0, 0}));
}

std::vector<uint32> gEvents;
uint32 recordEvent(uint32 event) {
    gEvents.push_back(event);
    return 0;
}

TEST(HsdpSocketCallback, EventsReachOnlyTheirSocketsPair) {
    struct Case {
        const char* what;
        int32 sock;
        uint32 kind;
        int32 value;
        uint32 flags;
        int32 sentResult;
        uint32 received;
        bool raised;
    };
    // A send sets flag 2 and keeps its result, even a negative one. A receive sets flag 1 and
    // counts one datagram, not its 40 bytes; a failed receive still sets the flag and raises the
    // event but is not counted.
    const Case cases[] = {
        {"sent", 7, VSOCK_CB_UDP_SEND, -5, 2, -5, 0, true},
        {"received", 7, VSOCK_CB_UDP_RECV, 40, 1, 0, 1, true},
        {"receive error, not counted", 7, VSOCK_CB_UDP_RECV, -1, 1, 0, 0, true},
        {"a TCP kind", 7, VSOCK_CB_TCP_RECV, 40, 0, 0, 0, false},
        {"accept", 7, VSOCK_CB_ACCEPT, 0, 0, 0, 0, false},
        {"another socket", 8, VSOCK_CB_UDP_RECV, 40, 0, 0, 0, false},
        {"no socket", -1, VSOCK_CB_UDP_RECV, 40, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        HsdpCallbackPair pairs[2];
        HsdpCallbackDataSet set;
        set.initialize(nullptr, nullptr, 0, recordEvent, pairs, 2);
        pairs[0].initialize(&set);
        pairs[1].initialize(&set);
        // Only the second pair gets a socket. The first must stay untouched in every case, also
        // when the callback arrives with socket -1.
        set.setSockId(1, 7);
        gEvents.clear();
        set.callback(c.sock, netc_sock_cb_prm{c.kind, c.value});
        EXPECT_EQ(pairs[1].live.flags, c.flags) << c.what;
        EXPECT_EQ(pairs[1].live.sentResult, c.sentResult) << c.what;
        EXPECT_EQ(pairs[1].live.received, c.received) << c.what;
        EXPECT_EQ(pairs[0].live.flags, 0u) << c.what;
        EXPECT_EQ(gEvents, c.raised ? std::vector<uint32>{2} : std::vector<uint32>{}) << c.what;
        // The service task takes the events over; the live copy starts again, keeping its socket.
        set.copyWorks();
        EXPECT_EQ(set.getWork(1)->received, c.received) << c.what;
        EXPECT_EQ(pairs[1].live.flags, 0u) << c.what;
        EXPECT_EQ(pairs[1].live.sock, 7) << c.what;
    }
}

// The list stores pointers and keeps the order of appending. A full list refuses the new item,
// removing one closes the gap (b moves to index 0 and c follows), and removing an item that is no
// longer there returns false.
TEST(HsdpList, AppendOrderAndCapacity) {
    int a = 1, b = 2, c = 3;
    HsdpList<int, 2> list;
    EXPECT_TRUE(list.append(&a));
    EXPECT_TRUE(list.append(&b));
    EXPECT_FALSE(list.append(&c));
    EXPECT_TRUE(list.remove(&a));
    EXPECT_TRUE(list.append(&c));
    EXPECT_EQ(list[0], &b);
    EXPECT_EQ(list[1], &c);
    EXPECT_EQ(list.takeFirst(), &b);
    EXPECT_FALSE(list.remove(&a));
}

} // namespace
