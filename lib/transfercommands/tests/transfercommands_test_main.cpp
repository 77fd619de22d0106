// The repository's tests register heap 1 first, as every parameter-memory binary does.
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
