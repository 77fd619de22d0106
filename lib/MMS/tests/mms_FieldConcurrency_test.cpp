// Two writers, a reader and a dumper on one locking field over plain mutexes: run under
// ThreadSanitizer (VELUM_TSAN) it must stay silent, and every read must see one whole write.
#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"
#include "mms_Field.h"
#include "mms_Result.h"
#include "mms_TestField.h"
#include "mms_TestHeapManager.h"
#include "mms_TestMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace MMS;

namespace {

// Four threads share one field: two writers store arrays whose three elements are equal, positive
// from one thread and negative from the other, while a reader compares the elements and a dumper
// sizes and fetches the whole field. The tree and subscriber 7 are set up before any thread
// starts, because reads and dumps pass that id. Threads only count problems in atomics, and the
// counters are judged after the joins.
constexpr int kOperations = 10000;

// "Ch/Vol" channel 0: three s16 elements of -1000..1000, always written together.
uint32 const kVol[2] = {5, 0};
uint32 const kFirst[2] = {0, 0};
uint32 const kLast[2] = {0, 2};

TEST(LockingFieldThreads, WritersReaderAndDumperSeeWholeValues) {
    MMS_test::TestHeapManager::instance().reset();
    MMS_test::StdMutex mutex;
    Field field(nullptr, &mutex, nullptr, nullptr, nullptr);
    ASSERT_EQ(MMS_test::buildTestRoots(field, {"A"}), MMS_E_NODEFAULT);
    ASSERT_EQ(field.subscribe(0, 7, 1, false), MMS_OK);

    std::atomic<int> failures{0};
    auto writer = [&](int sign) {
        HVariantArray values(HVariant::SINT, 2, 3);
        for (int i = 0; i < kOperations; ++i) {
            // Runs through 1..999 and starts again: i = 998 gives 999, i = 999 gives 1. It is
            // never 0, so the two writers never store the same value.
            int32 const v = sign * (1 + i % 999);
            for (uint32 e = 0; e < 3; ++e) {
                (void)values.setValue(e, HVariant(v));
            }
            uint32 const rc = field.setPrmArrayFast(values, "A", kVol, kFirst, kLast, 2, 1, 0, 0, 0, 0, 1,
                                                    nullptr, 0, 0, nullptr);
            if (mmsFailed(rc)) {
                ++failures;
            }
        }
    };
    std::atomic<int> torn{0};
    auto reader = [&] {
        HVariantArray values(HVariant::SINT, 2, 3);
        for (int i = 0; i < kOperations; ++i) {
            if (mmsFailed(field.getPrmArrayFast(&values, nullptr, 3, "A", kVol, kFirst, kLast, 2, 1, 7))) {
                ++failures;
                continue;
            }
            int32 const v = values.toInt32(0);
            // A read that comes before the first write sees the defaults, which must pass this
            // check too.
            if (values.toInt32(1) != v || values.toInt32(2) != v || v < -999 || v > 999) {
                ++torn;
            }
        }
    };
    auto dumper = [&] {
        std::vector<uint8> buffer;
        for (int i = 0; i < kOperations; ++i) {
            uint32 size = 0;
            uint32 written = 0;
            if (mmsFailed(field.getDumpSizeFast(&size))) {
                ++failures;
                continue;
            }
            // Size and dump are separate calls, each locking for itself. The size still fits
            // because the writers change values, not the tree.
            buffer.resize(size);
            if (mmsFailed(field.getDumpFast(buffer.data(), &written, size, 0, 0, 7)) || written != size) {
                ++failures;
            }
        }
    };
    std::thread threads[] = {std::thread(writer, 1), std::thread(writer, -1), std::thread(reader),
                             std::thread(dumper)};
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(torn.load(), 0) << "a read saw parts of two writes";
}

} // namespace
