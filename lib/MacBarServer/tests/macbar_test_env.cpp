/*
 * Gives each test its temporary folder as the current directory and returns to the former one
 * afterwards, so the file helpers can work with plain relative paths.
 */
#include "macbar_test_env.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "oswrap.h"
#include "vsock_wrappedSocket.h"

namespace macbar_test {

void startServices() {
    // Set only after both layers are up: a failed ASSERT returns early and leaves it false, so the
    // next suite tries again.
    static bool started = false;
    if (started) return;
    ASSERT_EQ(oswrap_init(), 0u);
    ASSERT_EQ(vsock_wrappedSocketInitModule(), 0u);
    started = true;
}

void InWorkFolder::SetUp() {
    ASSERT_FALSE(m_folder.path().empty());
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // Saved before the chdir below, since TearDown has no other record of where to return.
    m_previous = previous;
    ASSERT_EQ(chdir(m_folder.path().c_str()), 0);
}

void InWorkFolder::TearDown() { ASSERT_EQ(chdir(m_previous.c_str()), 0); }

std::string InWorkFolder::contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An empty file reads as "", so a missing one needs its own text.
    if (!in) return "<missing>";
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void InWorkFolder::store(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> InWorkFolder::names() {
    std::vector<std::string> found;
    DIR* d = opendir(".");
    if (d == nullptr) return found;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") found.push_back(name);
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace macbar_test
