/*
 * Checks the library loader calls in the order a user needs them: open a file, look up a function,
 * call it, close the handle. The failure cases check the result code and also that output pointers
 * are nulled and error text is filled in.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "ossupport_DLL.h"

namespace {

TEST(OssupDLL, LoadBindCallAndClose) {
    void* handle = nullptr;
    char error[64] = "untouched";
    ASSERT_EQ(ossup_DLLOpen(&handle, error, sizeof error, OSSUPPORT_TESTLIB_PATH), HLIB_OK);
    ASSERT_NE(handle, nullptr);
    void* fn = nullptr;
    ASSERT_EQ(ossup_GetDLLFunction(&fn, handle, "ossupport_testlib_answer"), HLIB_OK);
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)()>(fn)(), 42);
    // A non-null start value, so the null seen afterwards must have been written by the failed
    // lookup.
    fn = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(ossup_GetDLLFunction(&fn, handle, "no_such_function"), OSSUP_E_DLL);
    EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(ossup_DLLClose(handle), HLIB_OK);
}

TEST(OssupDLL, MissingFileGivesTheLoaderMessage) {
    // Preset to non-null for the same reason: a failed open has to clear the handle.
    void* handle = reinterpret_cast<void*>(0x1);
    char error[512] = {};
    EXPECT_EQ(ossup_DLLOpen(&handle, error, sizeof error, "/nonexistent/libnothing.so"), OSSUP_E_DLL);
    EXPECT_EQ(handle, nullptr);
    EXPECT_NE(strstr(error, "libnothing.so"), nullptr) << error;

    // A small buffer gets a cut, terminated message.
    char small[8];
    // With no zero byte in the buffer beforehand, the terminator must come from the call.
    memset(small, 'x', sizeof small);
    EXPECT_EQ(ossup_DLLOpen(&handle, small, sizeof small, "/nonexistent/libnothing.so"), OSSUP_E_DLL);
    // Of the 8 bytes, 7 hold text and the last ends it.
    EXPECT_EQ(strlen(small), sizeof small - 1);
}

// A bare name never reaches the system's library path: the C library is not found by its name.
TEST(OssupDLL, BareNameIsAFileOfTheWorkingFolder) {
    void* handle = reinterpret_cast<void*>(0x1);
    char error[512] = {};
    EXPECT_EQ(ossup_DLLOpen(&handle, error, sizeof error, "libc.so.6"), OSSUP_E_DLL);
    EXPECT_EQ(handle, nullptr);
    // The "./" in the message shows that the bare name was turned into a path before loading.
    EXPECT_NE(strstr(error, "./libc.so.6"), nullptr) << error;
}

TEST(OssupDLL, NullArguments) {
    void* handle = nullptr;
    void* fn = nullptr;
    char error[8];
    // Each call below has one null argument, so the code can come only from that check.
    EXPECT_EQ(ossup_DLLOpen(nullptr, error, sizeof error, "x"), OSSUP_E_ARG);
    EXPECT_EQ(ossup_DLLOpen(&handle, error, sizeof error, nullptr), OSSUP_E_ARG);
    EXPECT_EQ(ossup_GetDLLFunction(&fn, nullptr, "f"), OSSUP_E_ARG);
    // The dummy handle is merely non-null, which leaves the missing output pointer as the fault
    // under test.
    EXPECT_EQ(ossup_GetDLLFunction(nullptr, reinterpret_cast<void*>(0x1), "f"), OSSUP_E_ARG);
    EXPECT_EQ(ossup_DLLClose(nullptr), OSSUP_E_ARG);
}

}  // namespace
