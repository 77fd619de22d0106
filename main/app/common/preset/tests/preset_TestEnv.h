// Test helpers shared by the preset and object-audio tests: a temporary working directory and the
// application type of the product settings; the thread repository exists for the whole binary.
#ifndef PRESET_TESTENV_H
#define PRESET_TESTENV_H

#include "hlib_defs.h"
#include "info_BasaltProductInfo.h"

#include <filesystem>
#include <string>

namespace preset_test {

// A fresh directory that is the working directory until the object goes.
class WorkingDirectory {
public:
    WorkingDirectory();
    ~WorkingDirectory();
    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

// Loads a settings file with this ApplicationType into the process's product information.
void setApplicationType(char const* type);

} // namespace preset_test

#endif // PRESET_TESTENV_H
