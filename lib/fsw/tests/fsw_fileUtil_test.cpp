/*
 * Tests the 16-byte ids, the network address they start with and a block comparison. An id holds
 * six address bytes, a four-byte time in seconds with the lowest byte first, and two 24-bit
 * generator steps of three bytes each. The generator is shared by the threads of the process, so
 * its order is checked within one thread and its uniqueness across several. Tests that need a real
 * interface skip without one; another replaces the interface list to reach the random address.
 */
#include "fsw_fileUtil.h"
#include "ossupport_Network.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

uint32 get24(unsigned char const* p) { return (uint32)p[0] | ((uint32)p[1] << 8) | ((uint32)p[2] << 16); }

// The test's own copy of the generator step. Multiplying and adding modulo 2^32 never carries
// downwards, so the low 24 bits of the result depend only on the low 24 bits of x, and the three
// bytes stored in an id are enough to predict the next step.
uint32 next24(uint32 x) { return x * 16598013u + 12820163u; }

// The skip reason when this machine cannot give ids; empty when it can.
std::string noInterfaceReason() {
    std::vector<OSSUPPORT::NetworkInterface> list;
    if (HLIB_FAILED(OSSUPPORT::GetNetworkInterfaces(list)) || list.empty()) {
        return "no Ethernet interface with an IPv4 address on this machine";
    }
    return "";
}

// Two ids of the same second; taken again when the clock ticked between them.
void twoIdsOfOneSecond(unsigned char* a, unsigned char* b) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        ASSERT_EQ(file_getUuid(a, 16), HLIB_OK);
        ASSERT_EQ(file_getUuid(b, 16), HLIB_OK);
        if (std::memcmp(a + 6, b + 6, 4) == 0) {
            return;
        }
    }
}

}  // namespace

TEST(FileUuid, RefusesSmallOrMissingBuffers) {
    unsigned char id[16];
    std::memset(id, 0xCC, sizeof id);
    EXPECT_EQ(file_getUuid(id, 15), HLIB_E_FAIL);
    EXPECT_EQ(file_getUuid(nullptr, 16), HLIB_E_FAIL);
    EXPECT_EQ(id[0], 0xCC);  // nothing written
    EXPECT_EQ(file_GetSystemTime(nullptr), HLIB_E_FAIL);
}

TEST(FileUuid, SequenceOfOneThread) {
    std::string reason = noInterfaceReason();
    if (!reason.empty()) {
        GTEST_SKIP() << reason;
    }
    unsigned char a[16];
    unsigned char b[16];
    twoIdsOfOneSecond(a, b);
    // Ten bytes are the address and the time, equal within one second; only the six generator
    // bytes tell the two ids apart.
    EXPECT_EQ(std::memcmp(a, b, 10), 0);
    EXPECT_NE(std::memcmp(a + 10, b + 10, 6), 0);

    // Each id uses two steps, and the last one of a is the state from which b continues.
    uint32 x1 = next24(get24(a + 13));
    uint32 x2 = next24(x1);
    EXPECT_EQ(get24(b + 10), x1 & 0xFFFFFFu);
    EXPECT_EQ(get24(b + 13), x2 & 0xFFFFFFu);

    unsigned int now = 0;
    ASSERT_EQ(file_GetSystemTime(&now), HLIB_OK);
    uint32 stamp = (uint32)b[6] | ((uint32)b[7] << 8) | ((uint32)b[8] << 16) | ((uint32)b[9] << 24);
    // The subtraction is unsigned, so a stamp later than now wraps to a huge number and fails as
    // well.
    EXPECT_LE(now - stamp, 2u);

    unsigned char mac[6];
    ASSERT_EQ(file_ReadMacAdrs(mac, sizeof mac), HLIB_OK);
    EXPECT_EQ(std::memcmp(mac, a, 6), 0);
}

TEST(FileUuid, ThreadsNeverShareAStep) {
    std::string reason = noInterfaceReason();
    if (!reason.empty()) {
        GTEST_SKIP() << reason;
    }
    constexpr int kThreads = 4;
    constexpr int kIds = 2000;
    // Sized before the threads start, and each thread appends only to its own vector, so no lock
    // is needed.
    std::vector<std::vector<uint64>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&got, t] {
            for (int i = 0; i < kIds; ++i) {
                unsigned char id[16];
                if (file_getUuid(id, sizeof id) == HLIB_OK) {
                    // Both steps are packed into one 48-bit number. A failed call adds nothing and
                    // shows up later as a vector shorter than kIds.
                    got[t].push_back(((uint64)get24(id + 10) << 24) | get24(id + 13));
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    std::set<uint64> all;
    for (auto const& v : got) {
        EXPECT_EQ(v.size(), (size_t)kIds);
        all.insert(v.begin(), v.end());
    }
    // 4 threads with 2000 ids each must leave 8000 distinct values; two threads reading the same
    // generator state would produce a duplicate.
    EXPECT_EQ(all.size(), (size_t)kThreads * kIds);
}

TEST(FileUuid, MacAddressCopyBounds) {
    std::string reason = noInterfaceReason();
    if (!reason.empty()) {
        GTEST_SKIP() << reason;
    }
    unsigned char full[6];
    ASSERT_EQ(file_ReadMacAdrs(full, sizeof full), HLIB_OK);
    unsigned char four[8];
    std::memset(four, 0xCC, sizeof four);
    // A short buffer gets the first four address bytes and still succeeds; a long one gets six,
    // with the rest set to zero.
    ASSERT_EQ(file_ReadMacAdrs(four, 4), HLIB_OK);
    EXPECT_EQ(std::memcmp(four, full, 4), 0);
    EXPECT_EQ(four[4], 0xCC);
    unsigned char twenty[20];
    std::memset(twenty, 0xCC, sizeof twenty);
    ASSERT_EQ(file_ReadMacAdrs(twenty, sizeof twenty), HLIB_OK);
    EXPECT_EQ(std::memcmp(twenty, full, 6), 0);
    for (int i = 6; i < 20; ++i) {
        EXPECT_EQ(twenty[i], 0) << i;
    }
}

namespace {

uint32 noInterfaces(std::vector<OSSUPPORT::NetworkInterface>&) { return HLIB_OK; }
uint32 unreadable(std::vector<OSSUPPORT::NetworkInterface>&) { return HLIB_E_FAIL; }

// Puts the system's interface list back, and with it the address it gives.
struct ListerGuard {
    ~ListerGuard() { FSW::setInterfaceListerForTest(nullptr); }
};

}  // namespace

// A host without an Ethernet interface (a container, a namespace with only loopback) still gets
// ids: a random stand-in for the address, marked as no hardware address can be, kept for the process.
TEST(FileUuid, WithoutAnInterfaceTheAddressIsARandomMulticastNode) {
    ListerGuard guard;
    // The empty list and the failed query are separate paths, and both must end in a random
    // address.
    for (FSW::InterfaceLister lister : {&noInterfaces, &unreadable}) {
        FSW::setInterfaceListerForTest(lister);
        unsigned char mac[6];
        EXPECT_EQ(file_ReadMacAdrs(mac, sizeof mac), HLIB_E_FAIL);  // the reader itself keeps failing

        unsigned char a[16];
        unsigned char b[16];
        twoIdsOfOneSecond(a, b);
        // The lowest bit of the first byte marks a multicast address. It is fixed, which leaves 47
        // of the 48 bits random.
        EXPECT_EQ(a[0] & 0x01, 0x01);
        EXPECT_EQ(std::memcmp(a, b, 10), 0);
        EXPECT_NE(std::memcmp(a + 10, b + 10, 6), 0);
        unsigned char const zero[6] = {};
        EXPECT_NE(std::memcmp(a, zero, 6), 0);
        // The generator and the time keep their places.
        EXPECT_EQ(get24(b + 10), next24(get24(a + 13)) & 0xFFFFFFu);
        unsigned int now = 0;
        ASSERT_EQ(file_GetSystemTime(&now), HLIB_OK);
        uint32 stamp = (uint32)b[6] | ((uint32)b[7] << 8) | ((uint32)b[8] << 16) | ((uint32)b[9] << 24);
        EXPECT_LE(now - stamp, 2u);

        // A fresh process draws again: two draws of 47 bits agree only by chance.
        FSW::setInterfaceListerForTest(lister);
        // Setting the lister again dropped the address kept so far, so this id has to carry a
        // newly drawn one.
        unsigned char c[16];
        ASSERT_EQ(file_getUuid(c, sizeof c), HLIB_OK);
        EXPECT_EQ(c[0] & 0x01, 0x01);
        EXPECT_NE(std::memcmp(a, c, 6), 0);
    }
}

TEST(FileCompare, Table) {
    unsigned char const a[4] = {1, 2, 3, 4};
    unsigned char const b[4] = {1, 2, 3, 5};
    struct Case {
        char const* what;
        unsigned char const* x;
        unsigned char const* y;
        unsigned size;
        uint32 result;
        bool equal;
    };
    Case const cases[] = {
        {"same", a, a, 4, HLIB_OK, true},        {"prefix same", a, b, 3, HLIB_OK, true},
        {"differ", a, b, 4, HLIB_OK, false},     {"size 0", a, b, 0, HLIB_E_FAIL, false},
        {"null a", nullptr, b, 4, HLIB_E_FAIL, false},
    };
    for (auto const& c : cases) {
        // Starts as the opposite of the expected answer, so a call that succeeds without writing
        // its result fails the test.
        bool eq = !c.equal;
        EXPECT_EQ(file_compareData(c.x, c.y, c.size, &eq), c.result) << c.what;
        if (c.result == HLIB_OK) {
            EXPECT_EQ(eq, c.equal) << c.what;
        }
    }
    EXPECT_EQ(file_compareData(a, b, 4, nullptr), HLIB_E_FAIL);
}
