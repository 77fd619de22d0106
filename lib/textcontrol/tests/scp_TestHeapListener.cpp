// Every test of the binary runs on the counting heap and must end with no live block on it.
#include "scp_TestHeap.h"

#include <gtest/gtest.h>

namespace {

class LiveBlockCheck : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        scp_test::testHeap().failAllocation(0);
        SCP::setScpHeapId(scp_test::kScpTestHeapId);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        scp_test::CountingHeap& heap = scp_test::testHeap();
        heap.failAllocation(0);
        EXPECT_EQ(heap.liveBlocks(), 0u) << "live blocks left: " << heap.liveTags();
    }
};

const bool s_registered = [] {
    (void)scp_test::testHeap();
    ::testing::UnitTest::GetInstance()->listeners().Append(new LiveBlockCheck);
    return true;
}();

}  // namespace
