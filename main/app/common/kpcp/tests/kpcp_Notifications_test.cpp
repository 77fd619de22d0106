/*
 * Tests the step between decoded arguments and the processors that act on them. Collections look
 * up a notification object by address, and that object checks the argument list, unpacks it and
 * calls one processor method. A recorder stands in for both processor interfaces, keeps what it
 * was given and returns a result the test chooses. Debug breaks recorded by the hooks show which
 * failures are signalled, so the hooks are reset before each part that counts them.
 */
#include "hlib_TestHooks.h"
#include "kpcp_MeterNotifications.h"
#include "kpcp_Notifications.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Blobs and texts are copied during the call, so the later checks don't depend on how long the
// passed pointers stay valid. One object serves both interfaces, and calls counts across all of
// them.
struct Recorder : KPCP::IMeterNotificationProcessor, KPCP::INotificationProcessor {
    uint32 result = 0;
    int calls = 0;
    std::vector<uint32> values;
    std::vector<int32> signedValues;
    std::vector<std::string> texts;
    std::vector<unsigned char> blobA, blobB;

    // The count has no argument of its own: the list holds four integers and a blob, and the count
    // is the blob's length. A 4-byte blob therefore gives a fifth value of 4.
    uint32 processMeterNotification(uint32 unused, uint32 uniqId, uint32 meterId, uint32 offset, uint32 count,
                                    const unsigned char* bytes) override {
        ++calls;
        values = {unused, uniqId, meterId, offset, count};
        blobA.assign(bytes, bytes + count);
        return result;
    }
    // Fourteen arguments arrive as sixteen parameters, because each of the two blobs is split into
    // a byte count and a pointer. The two signed parameters are kept apart so that -1 can be
    // checked as -1.
    uint32 processPlayerStatusNotification(uint32 unused, uint32 a, uint32 b, uint32 c, uint32 flags, uint32 fsHz,
                                           uint32 w6, uint32 x1, uint32 x2, uint32 portBytes, const void* ports,
                                           uint32 loopback, int32 firstCore, int32 coreCount, uint32 coreBytes,
                                           const void* cores) override {
        ++calls;
        values = {unused, a, b, c, flags, fsHz, w6, x1, x2, portBytes, loopback, coreBytes};
        signedValues = {firstCore, coreCount};
        blobA.assign(static_cast<const unsigned char*>(ports), static_cast<const unsigned char*>(ports) + portBytes);
        blobB.assign(static_cast<const unsigned char*>(cores), static_cast<const unsigned char*>(cores) + coreBytes);
        return result;
    }
    uint32 processTCPConnectedNotification(const char* text) override {
        ++calls;
        texts = {text};
        return result;
    }
    uint32 processErrorNotification(const char* first, const char* second) override {
        ++calls;
        texts = {first, second};
        return result;
    }
};

HVariant bin(std::initializer_list<unsigned char> b) {
    std::vector<unsigned char> v(b);
    return HVariant(v.data(), static_cast<unsigned int>(v.size()));
}

// Builds a valid list of 14: indexes 0 to 8 hold 0, 10, up to 80, index 9 an 8-byte blob, 10 to 12
// hold 77, -1 and 1, and index 13 a 20-byte blob. Distinct values make swapped arguments show up;
// the refusal test relies on these positions.
std::vector<HVariant> statusArgs() {
    std::vector<HVariant> a;
    for (int i = 0; i < 9; ++i) a.emplace_back(static_cast<int>(i * 10));
    a.push_back(bin({1, 0, 0, 0, 2, 0, 0, 0}));
    a.emplace_back(77);
    a.emplace_back(-1);
    a.emplace_back(1);
    std::vector<unsigned char> core(20, 0x42);
    a.emplace_back(core.data(), 20u);
    return a;
}

}  // namespace

TEST(KpcpNotifications, CollectionsMatchAddressesExactly) {
    KPCP::MeterNotificationCollection meters;
    KPCP::NotificationCollection reports;
    // Before the map is filled, a lookup yields null instead of failing.
    EXPECT_EQ(meters.getMeterNotification("/KESTREL/meter"), nullptr);
    ASSERT_EQ(meters.createMeterNotificationMap(), 0u);
    ASSERT_EQ(reports.createNotificationMap(), 0u);
    ASSERT_NE(meters.getMeterNotification("/KESTREL/meter"), nullptr);
    EXPECT_STREQ(meters.getMeterNotification("/KESTREL/meter")->getName(), "/KESTREL/meter");
    EXPECT_STREQ(meters.getMeterNotification("/KESTREL/playerstatus")->getName(), "/KESTREL/playerstatus");
    EXPECT_STREQ(reports.getNotification("/KESTREL/tcpconnected")->getName(), "/KESTREL/tcpconnected");
    EXPECT_STREQ(reports.getNotification("/KESTREL/error")->getName(), "/KESTREL/error");
    // A different case, a trailing slash and a null address must each miss, so no prefix or
    // case-folding match is allowed.
    EXPECT_EQ(reports.getNotification("/KESTREL/Error"), nullptr);
    EXPECT_EQ(reports.getNotification("/KESTREL/error/"), nullptr);
    EXPECT_EQ(reports.getNotification(nullptr), nullptr);
    // Each collection knows only its own addresses, even though the error address exists in the
    // other one.
    EXPECT_EQ(meters.getMeterNotification("/KESTREL/error"), nullptr);
    // A second fill keeps the first objects.
    KPCP::IMeterNotification* first = meters.getMeterNotification("/KESTREL/meter");
    ASSERT_EQ(meters.createMeterNotificationMap(), 0u);
    EXPECT_EQ(meters.getMeterNotification("/KESTREL/meter"), first);
    // Freeing empties the map, so lookups give null again, as before the first fill.
    ASSERT_EQ(meters.freeMeterNotificationMap(), 0u);
    EXPECT_EQ(meters.getMeterNotification("/KESTREL/meter"), nullptr);
}

TEST(KpcpNotifications, MeterArgumentsReachTheProcessor) {
    Recorder r;
    KPCP::MeterNotification meter;
    std::vector<HVariant> args = {HVariant(9), HVariant(11), HVariant(3), HVariant(64), bin({1, 2, 3, 4})};
    EXPECT_EQ(meter.process(&r, &args), 0u);
    EXPECT_EQ(r.values, (std::vector<uint32>{9, 11, 3, 64, 4}));
    EXPECT_EQ(r.blobA, (std::vector<unsigned char>{1, 2, 3, 4}));

    // A negative processor result is reported without a debug break.
    hlib_test::resetHooks();
    // The high bit makes this negative as a signed value. The caller sees the general 0x80000000,
    // not the processor's own code.
    r.result = 0x80000007u;
    EXPECT_EQ(meter.process(&r, &args), 0x80000000u);
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
}

TEST(KpcpNotifications, PlayerStatusArgumentsReachTheProcessor) {
    Recorder r;
    KPCP::PlayerStatusNotification status;
    std::vector<HVariant> args = statusArgs();
    EXPECT_EQ(status.process(&r, &args), 0u);
    EXPECT_EQ(r.values, (std::vector<uint32>{0, 10, 20, 30, 40, 50, 60, 70, 80, 8, 77, 20}));
    EXPECT_EQ(r.signedValues, (std::vector<int32>{-1, 1}));
    EXPECT_EQ(r.blobA.size(), 8u);
    EXPECT_EQ(r.blobB, std::vector<unsigned char>(20, 0x42));

    // Unlike the meter notification, a processor failure here does raise a debug break, exactly
    // one, from the meter notifications source.
    hlib_test::resetHooks();
    r.result = 0x80000000u;
    EXPECT_EQ(status.process(&r, &args), 0x80000000u);
    ASSERT_EQ(hlib_test::debugBreaks().size(), 1u);
    EXPECT_EQ(hlib_test::debugBreaks()[0].file, "main/app/common/kpcp/kpcp_MeterNotifications");
}

TEST(KpcpNotifications, ReportsReachTheProcessor) {
    Recorder r;
    KPCP::TCPConnectedNotification connected;
    KPCP::ErrorNotification error;
    std::vector<HVariant> one = {HVariant(std::string("hello"))};
    std::vector<HVariant> two = {HVariant(std::string("a")), HVariant(std::string("b"))};
    EXPECT_EQ(connected.process(&r, &one), 0u);
    EXPECT_EQ(r.texts, (std::vector<std::string>{"hello"}));
    EXPECT_EQ(error.process(&r, &two), 0u);
    EXPECT_EQ(r.texts, (std::vector<std::string>{"a", "b"}));

    // Both reports turn the processor's 0x80000001 into 0x80000000 and raise one break each, hence
    // two in total.
    hlib_test::resetHooks();
    r.result = 0x80000001u;
    EXPECT_EQ(connected.process(&r, &one), 0x80000000u);
    EXPECT_EQ(error.process(&r, &two), 0x80000000u);
    ASSERT_EQ(hlib_test::debugBreaks().size(), 2u);
    EXPECT_EQ(hlib_test::debugBreaks()[0].file, "main/app/common/kpcp/kpcp_Notifications");
}

// Wrong counts, wrong kinds and missing parts never reach the processor.
TEST(KpcpNotifications, MisshapenArgumentsAreRefused) {
    Recorder r;
    KPCP::MeterNotification meter;
    KPCP::PlayerStatusNotification status;
    KPCP::TCPConnectedNotification connected;
    KPCP::ErrorNotification error;
    const HVariant s(std::string("t"));
    std::vector<HVariant> meter4 = {HVariant(1), HVariant(2), HVariant(3), bin({1})};
    // The count of five is right, so only the kind of the last argument can cause the refusal.
    std::vector<HVariant> meterIntBlob = {HVariant(1), HVariant(2), HVariant(3), HVariant(4), HVariant(5)};
    std::vector<HVariant> statusIntBlob = statusArgs();
    // Index 13 is the second blob; an integer there leaves the count of 14 intact.
    statusIntBlob[13] = HVariant(5);
    std::vector<HVariant> status13 = statusArgs();
    status13.pop_back();
    std::vector<HVariant> error3 = {s, s, s};
    std::vector<HVariant> errorInt = {s, HVariant(4)};
    std::vector<HVariant> connectedInt = {HVariant(4)};
    // The bytes would read as a terminated text, yet a blob isn't accepted where a string is due.
    std::vector<HVariant> connectedBlob = {bin({'a', 0})};
    std::vector<HVariant> fine = {s};

    hlib_test::resetHooks();
    EXPECT_EQ(meter.process(&r, &meter4), 0x80000000u);
    EXPECT_EQ(meter.process(&r, &meterIntBlob), 0x80000000u);
    EXPECT_EQ(meter.process(nullptr, &meter4), 0x80000000u);
    EXPECT_EQ(meter.process(&r, nullptr), 0x80000000u);
    EXPECT_EQ(status.process(&r, &statusIntBlob), 0x80000000u);
    EXPECT_EQ(status.process(&r, &status13), 0x80000000u);
    EXPECT_EQ(error.process(&r, &error3), 0x80000000u);
    EXPECT_EQ(error.process(&r, &errorInt), 0x80000000u);
    EXPECT_EQ(connected.process(&r, &connectedInt), 0x80000000u);
    EXPECT_EQ(connected.process(&r, &connectedBlob), 0x80000000u);
    EXPECT_EQ(connected.process(nullptr, &fine), 0x80000000u);
    EXPECT_EQ(r.calls, 0);
    // Eleven refused calls give eleven breaks, one for each, while the recorder was never called.
    // Adding a call above means raising this number.
    EXPECT_EQ(hlib_test::debugBreaks().size(), 11u);
}
