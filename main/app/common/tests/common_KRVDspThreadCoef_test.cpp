// The DSP thread's coefficient print of a probe component's arrays.
#include "common_KRVDspThread.h"
#include "kestrel_AudioComponentCollectionFixture.h"

#include <cstring>

namespace {

// Runs the message handler directly on the test thread: "dsp" is constructed but never initialised
// or started, so no connection or queue is involved. The Probe is registered between beginByThread
// and endByThread, under uniq id 7.
class DspThreadCoef : public kestrel_test::CollectionTest {
protected:
    static constexpr uint32 kId = 7;
    static void SetUpTestSuite() { (void)oswrap_init(); }
    static void TearDownTestSuite() { (void)oswrap_exit(); }

    void SetUp() override {
        kestrel_test::CollectionTest::SetUp();
        ASSERT_EQ(collection().beginByThread(&m_cb), 0u);
        ASSERT_EQ(collection().addComponent("Probe", 1, kId, 8, 1), 0u);
    }
    void TearDown() override {
        (void)collection().endByThread();
        kestrel_test::CollectionTest::TearDown();
    }

    template <typename T>
    static void write(uint32 coefId, uint32 index, T value) {
        void* data = nullptr;
        unsigned int size = 0;
        ASSERT_EQ(collection().component(kId)->coefArrays.getArrayPointer(data, size, coefId), 0u);
        // The element must end within the array: a float at index 5 needs (5 + 1) * 4 = 24 bytes.
        // A failed assertion leaves this helper before the memcpy, but the calling test goes on.
        ASSERT_LE((index + 1) * sizeof(T), size);
        std::memcpy(static_cast<unsigned char*>(data) + index * sizeof(T), &value, sizeof(T));
    }

    std::string print(uint32 uniqID, uint32 coefID, uint32 p1, uint32 p2, uint32 p3) {
        TMS::AbstractMessage m(TMS::MESSAGE_USER, 0);
        (void)m.addData("CommandName", "[Debug]printCoef");
        (void)m.addData("UniqID", uniqID);
        (void)m.addData("CoefID", coefID);
        (void)m.addData("Pos1", p1);
        (void)m.addData("Pos2", p2);
        (void)m.addData("Pos3", p3);
        // The capture has to begin before the handler runs. Since onReceiveMessage is called here
        // rather than queued, what it prints on this thread is complete when the capture ends.
        testing::internal::CaptureStdout();
        (void)dsp.onReceiveMessage(m);
        return testing::internal::GetCapturedStdout();
    }

    kestrel_test::CountingCallback m_cb;
    BASALT::KRVDspThread dsp{5};
};

}  // namespace

TEST_F(DspThreadCoef, PrintsOneElementWithinTheArrayOnly) {
    write<float>(0, 5, 2.5f);
    // 4000000000 lies above the signed 32-bit maximum of 2147483647, so a signed print would show
    // a negative number.
    write<uint32>(1, 3, 4000000000u);
    EXPECT_EQ(print(kId, 0, 5, 0, 0), "get coef value: UniqID:7 CoefID:0 pos1:5 pos2:0 pos3:0 value:[2.500000]\n");
    EXPECT_EQ(print(kId, 1, 3, 0, 0), "get coef value: UniqID:7 CoefID:1 pos1:3 pos2:0 pos3:0 value:[4000000000]\n");
    // Positions outside the array's description, a coefficient id past the list, an unknown
    // component: nothing printed.
    const uint32 outside[][5] = {{kId, 0, 8, 0, 0}, {kId, 0, 0, 1, 0}, {kId, 0, 0, 0, 1},         {kId, 1, 4, 0, 0},
                                 {kId, 2, 0, 0, 0}, {999, 0, 0, 0, 0}, {kId, 0, 0xFFFFFFFFu, 0, 0}};
    // Position 8 is the first one past the float array, and 4 the first past the uint32 array.
    // 0xFFFFFFFF covers a bound check that adds 1 and would wrap to 0.
    for (const auto& o : outside) EXPECT_EQ(print(o[0], o[1], o[2], o[3], o[4]), "") << o[0] << "/" << o[1] << "/" << o[2];
}
