// The parameter memory allocates from heap 1, which a program registers at start: here the test heap.
#include "mms_TestHeapManager.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!MMS_test::registerTestHeap()) {
        std::fprintf(stderr, "heap 1 is taken: the test heap cannot be registered\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
