/*
 * Checks that the hooks answer 0 and print nothing, and that both head hooks leave the part of the
 * path after its last slash in the shared HLIB::gpFileName.
 */
#include "hlib_cfg.h"
#include "hlib_cfg_component.h"

#include <gtest/gtest.h>

#include <string>

TEST(SilentHooks, AnswerZeroAndWriteNothing) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(hlib_cfg_dbgbrk("lib/parray/parray_Array", 12), 0);
    EXPECT_EQ(hlib_cfg_devicelog_head("a/b.cpp", 1), 0);
    EXPECT_EQ(hlib_cfg_devicelog_msg("[E] %s %d", "x", 3), 0);
    EXPECT_EQ(hlib_cfg_harderror_head("c.cpp", 2), 0);
    EXPECT_EQ(hlib_cfg_harderror_msg("[W] %s", "y"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SilentHooks, HeadKeepsTheFileNameAfterTheLastSlash) {
    struct Case {
        const char* file;
        const char* kept;
        bool hard;
    };
    // A path that ends in a slash keeps a pointer to its terminator, so its name is empty but not
    // null.
    const Case cases[] = {
        {"lib/kestrel/common/kestrel_Base.cpp", "kestrel_Base.cpp", false},
        {"plain.cpp", "plain.cpp", false},
        {"dir/", "", true},
        {"/root.cpp", "root.cpp", true},
        {"x/y/z.h", "z.h", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.hard ? hlib_cfg_harderror_head(c.file, 7) : hlib_cfg_devicelog_head(c.file, 7), 0);
        // An ASSERT, since building the std::string below from a null pointer would be undefined.
        ASSERT_NE(HLIB::gpFileName, nullptr) << c.file;
        EXPECT_EQ(std::string(HLIB::gpFileName), c.kept) << c.file;
    }
}
