// Shared pieces of the identity tests: the kernel-object and socket layers brought up once, and a
// fixture that runs each test in a working folder of its own, where the identity files land.
#ifndef MACBAR_TEST_ENV_H
#define MACBAR_TEST_ENV_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hlib_TestFolder.h"

namespace macbar_test {

// Once per process: the kernel-object layer, then the socket layer.
void startServices();

// The system-data folder is the working folder ("."): each test gets a fresh one.
class InWorkFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startServices(); }
    void SetUp() override;
    void TearDown() override;

    // The whole file, or "<missing>".
    static std::string contents(const std::string& path);
    static void store(const std::string& path, const std::string& bytes);
    // The names in the working folder, sorted.
    static std::vector<std::string> names();

    hlib_test::TestFolder m_folder{"/tmp/macbar_test_XXXXXX"};
    std::string m_previous;
};

}  // namespace macbar_test

#endif  // MACBAR_TEST_ENV_H
