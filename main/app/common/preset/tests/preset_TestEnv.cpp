/*
 * Gives the test binary its OS layer and thread repository for the whole run, and its tests
 * scratch directories and product settings.
 */
#include "preset_TestEnv.h"

#include "oswrap.h"
#include "tms_ThreadRepository.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace preset_test {

namespace {

class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(oswrap_init(), 0u);
        ASSERT_EQ(0u, TMS::createThreadRepository());
    }
    void TearDown() override {
        (void)TMS::destroyThreadRepository();
        oswrap_exit();
    }
};

// Initialised before main, so the environment is registered when the tests start; googletest owns
// and deletes it.
[[maybe_unused]] ::testing::Environment* const kEnv =
    ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

} // namespace

WorkingDirectory::WorkingDirectory() : m_previous(std::filesystem::current_path()) {
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() /
             ("velum_preset_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
    std::filesystem::current_path(m_path);
}

WorkingDirectory::~WorkingDirectory() {
    // The error_code overloads keep the destructor from throwing. The directory is left before it
    // is removed.
    std::error_code ec;
    std::filesystem::current_path(m_previous, ec);
    std::filesystem::remove_all(m_path, ec);
}

void setApplicationType(char const* type) {
    WorkingDirectory dir;
    {
        std::ofstream out(dir.path() / "SystemSetting.ini");
        out << "[ProductInfo]\nApplicationType=" << type << "\n";
    }
    BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
    // When initialize does not answer 0, load reads the new file into the same instance, so the
    // type can change within one process.
    if (info.initialize(dir.path().c_str()) != 0) {
        ASSERT_EQ(0u, info.load(dir.path().c_str()));
    }
}

} // namespace preset_test
