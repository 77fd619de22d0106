// A test's scratch folder that its death-test children share and its own process removes.
#ifndef HLIB_TESTFOLDER_H
#define HLIB_TESTFOLDER_H

#include <string>

namespace hlib_test {

// The child of a "threadsafe" death test runs the test again from its start and ends with _exit,
// so it can neither own nor remove a folder. The test's own process makes the folder and passes
// its path to the children through the environment; a child finds it there instead of making
// one. The folder and everything in it go when the owner is destroyed.
class TestFolder {
public:
    // pattern as for mkdtemp, e.g. "/tmp/startup_test_XXXXXX"; path() is empty when it failed.
    explicit TestFolder(const char* pattern);
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    [[nodiscard]] const std::string& path() const { return m_path; }
    // A new folder inside this one named prefix + six characters; empty when it failed.
    [[nodiscard]] std::string fresh(const char* prefix = "run_") const;

private:
    std::string m_key;
    std::string m_path;
    bool m_owner = false;
};

}  // namespace hlib_test

#endif  // HLIB_TESTFOLDER_H
