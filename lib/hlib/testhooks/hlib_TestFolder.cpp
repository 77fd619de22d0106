/*
 * Creates a temporary folder with mkdtemp and publishes its path in an environment variable
 * derived from the pattern. A constructor that finds the variable set adopts that path without
 * owning it; the owner clears the variable and deletes the tree in its destructor.
 */
#include "hlib_TestFolder.h"

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <vector>

namespace hlib_test {

namespace {

// One variable per pattern, so that two folders of one test do not meet.
std::string keyOf(const char* pattern) {
    std::string key = "HLIB_TEST_FOLDER_";
    // "/tmp/a_XXXXXX" becomes HLIB_TEST_FOLDER__TMP_A_XXXXXX.
    for (const char* p = pattern; *p != '\0'; ++p)
        key += std::isalnum(static_cast<unsigned char>(*p)) ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : '_';
    return key;
}

std::string makeFolder(const std::string& pattern) {
    // mkdtemp overwrites the six X in place, so it needs a writable copy ending in NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) != nullptr ? std::string(name.data()) : std::string();
}

}  // namespace

TestFolder::TestFolder(const char* pattern) : m_key(keyOf(pattern)) {
    if (const char* inherited = getenv(m_key.c_str())) {
        m_path = inherited;
        return;
    }
    m_path = makeFolder(pattern);
    if (m_path.empty()) return;
    m_owner = true;
    (void)setenv(m_key.c_str(), m_path.c_str(), 1);
}

TestFolder::~TestFolder() {
    if (!m_owner) return;
    (void)unsetenv(m_key.c_str());
    // With ec a failed removal is not thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string TestFolder::fresh(const char* prefix) const {
    if (m_path.empty()) return {};
    return makeFolder(m_path + "/" + prefix + "XXXXXX");
}

}  // namespace hlib_test
