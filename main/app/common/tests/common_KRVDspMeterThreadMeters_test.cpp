// Meter values into the components' meter pools and the object component's meter copies.
#include "common_KRVDspMeterThread.h"
#include "kestrel_AudioComponentCollectionFixture.h"

#include <cstring>

namespace {

class MeterThreadMeters : public kestrel_test::CollectionTest {
protected:
    // Sources 103 and 104 are the object component 100's first two input sources: their meter 0
    // is copied into 100's meter 0 (8 floats) at byte offsets 0 and 64.
    static constexpr uint32 kObject = 100, kSource = 103, kSource64 = 104, kOther = 7;
    static void SetUpTestSuite() { (void)oswrap_init(); }
    static void TearDownTestSuite() { (void)oswrap_exit(); }

    void SetUp() override {
        kestrel_test::CollectionTest::SetUp();
        ASSERT_EQ(collection().beginByThread(&m_cb), 0u);
        for (uint32 id : {kObject, kSource, kSource64, kOther}) {
            ASSERT_EQ(collection().addComponent("Probe", 1, id, 8, 1), 0u);
        }
        TMS::AbstractMessage reg(TMS::MESSAGE_USER, 0);
        (void)reg.addData("CommandName", "RegisterMeterCopyProc");
        (void)reg.addData("ComponentName", "Velum");
        (void)reg.addData("ComponentId", kObject);
        (void)meter.onReceiveMessage(reg);
    }
    void TearDown() override {
        (void)collection().endByThread();
        kestrel_test::CollectionTest::TearDown();
    }

    static float rawFloat(uint32 uniqID, uint32 meterId, uint32 byteOffset) {
        void* data = nullptr;
        unsigned int size = 0;
        EXPECT_EQ(collection().component(uniqID)->meterPool.rawMeterArrays().getArrayPointer(data, size, meterId), 0u);
        float f = -1;
        if (byteOffset + 4 <= size) std::memcpy(&f, static_cast<unsigned char*>(data) + byteOffset, 4);
        return f;
    }

    kestrel_test::CountingCallback m_cb;
    BASALT::KRVDspMeterThread meter{5};
};

}  // namespace

TEST_F(MeterThreadMeters, ValuesReachThePoolAndTheCopy) {
    const float v = 0.25f;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&v);
    EXPECT_EQ(meter.processMeterNotification(0, kSource, 0, 8, 4, bytes), 0u);
    EXPECT_EQ(rawFloat(kSource, 0, 8), 0.25f);
    EXPECT_EQ(rawFloat(kObject, 0, 8), 0.25f);

    // Another meter of the same source is not copied.
    const float w = 0.5f;
    EXPECT_EQ(meter.processMeterNotification(0, kSource, 2, 0, 4, reinterpret_cast<const unsigned char*>(&w)), 0u);
    EXPECT_EQ(rawFloat(kSource, 2, 0), 0.5f);
    EXPECT_EQ(rawFloat(kObject, 2, 0), 0.0f);

    // A component without a copy entry writes only itself.
    EXPECT_EQ(meter.processMeterNotification(0, kOther, 0, 0, 4, bytes), 0u);
    EXPECT_EQ(rawFloat(kOther, 0, 0), 0.25f);
}

TEST_F(MeterThreadMeters, RefusedWrites) {
    const float v = 1.0f;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&v);
    EXPECT_EQ(meter.processMeterNotification(0, 999, 0, 0, 4, bytes), 0x80000000u);
    EXPECT_EQ(meter.processMeterNotification(0, kSource, 0, 0, 0, bytes), 0x80000000u);
    EXPECT_EQ(meter.processMeterNotification(0, kSource, 0, 0, 4, nullptr), 0x80000000u);
    // Past the source's array: refused before any copy.
    EXPECT_EQ(meter.processMeterNotification(0, kSource, 0, 32, 4, bytes), 0x80000000u);
    // Within the source, but the copy's offset runs past the object component's array.
    EXPECT_EQ(meter.processMeterNotification(0, kSource64, 0, 8, 4, bytes), 0x80000000u);
    EXPECT_EQ(rawFloat(kSource64, 0, 8), 1.0f);

    // Once the object component's copies are gone, the source writes only itself.
    TMS::AbstractMessage unreg(TMS::MESSAGE_USER, 0);
    (void)unreg.addData("CommandName", "UnregisterMeterCopyProc");
    (void)unreg.addData("ComponentName", "Velum");
    (void)unreg.addData("ComponentId", kObject);
    (void)meter.onReceiveMessage(unreg);
    EXPECT_EQ(meter.processMeterNotification(0, kSource64, 0, 8, 4, bytes), 0u);

    // The destination missing from the collection.
    TMS::AbstractMessage reg(TMS::MESSAGE_USER, 0);
    (void)reg.addData("CommandName", "RegisterMeterCopyProc");
    (void)reg.addData("ComponentName", "Velum");
    (void)reg.addData("ComponentId", 200u);
    (void)meter.onReceiveMessage(reg);
    EXPECT_EQ(collection().addComponent("Probe", 1, 203, 8, 1), 0u);
    EXPECT_EQ(meter.processMeterNotification(0, 203, 0, 0, 4, bytes), 0x80000000u);
    EXPECT_EQ(rawFloat(203, 0, 0), 1.0f);

    // Another component name adds no copy.
    TMS::AbstractMessage mixer(TMS::MESSAGE_USER, 0);
    (void)mixer.addData("CommandName", "RegisterMeterCopyProc");
    (void)mixer.addData("ComponentName", "Mixer");
    (void)mixer.addData("ComponentId", 300u);
    (void)meter.onReceiveMessage(mixer);
    EXPECT_EQ(collection().addComponent("Probe", 1, 303, 8, 1), 0u);
    EXPECT_EQ(meter.processMeterNotification(0, 303, 0, 0, 4, bytes), 0u);
}

TEST_F(MeterThreadMeters, PrintRawMeterChecksEveryPosition) {
    const float v = 0.75f;
    ASSERT_EQ(meter.processMeterNotification(0, kOther, 0, 12, 4, reinterpret_cast<const unsigned char*>(&v)), 0u);
    const uint32 count = 41;
    ASSERT_EQ(meter.processMeterNotification(0, kOther, 7, 0, 4, reinterpret_cast<const unsigned char*>(&count)), 0u);
    auto print = [&](uint32 uniqID, uint32 meterID, uint32 p1, uint32 p2) {
        TMS::AbstractMessage m(TMS::MESSAGE_USER, 0);
        (void)m.addData("CommandName", "[Debug]printRawMeter");
        (void)m.addData("UniqID", uniqID);
        (void)m.addData("MeterID", meterID);
        (void)m.addData("Pos1", p1);
        (void)m.addData("Pos2", p2);
        (void)m.addData("Pos3", 0u);
        testing::internal::CaptureStdout();
        (void)meter.onReceiveMessage(m);
        return testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(print(kOther, 0, 3, 0),
              "get raw meter value: UniqID:7 MeterID:0 pos1:3 pos2:0 pos3:0 value:[0.750000]\n");
    EXPECT_EQ(print(kOther, 7, 0, 0), "get raw meter value: UniqID:7 MeterID:7 pos1:0 pos2:0 pos3:0 value:[41]\n");
    // Outside the array's shape, past the meter list, or an unknown component: nothing.
    EXPECT_EQ(print(kOther, 0, 8, 0), "");
    EXPECT_EQ(print(kOther, 0, 0, 1), "");
    EXPECT_EQ(print(kOther, 8, 0, 0), "");
    EXPECT_EQ(print(999, 0, 0, 0), "");
}
