// The locks' tests need heap 1, as every parameter-memory binary does, and the kernel-object
// layer for their semaphores.
#include "mms_TestHeapManager.h"
#include "oswrap.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!MMS_test::registerTestHeap()) {
        std::fprintf(stderr, "heap 1 is taken: the test heap cannot be registered\n");
        return 2;
    }
    if (oswrap_init() != OSWRAP_E_OK) {
        std::fprintf(stderr, "the kernel-object layer cannot be initialised\n");
        return 2;
    }
    int const result = RUN_ALL_TESTS();
    (void)oswrap_exit();
    return result;
}
