// Temporary folders and a recording observer for the file-list tests.
#ifndef MMSF_TESTUTIL_H
#define MMSF_TESTUTIL_H

#include "mmsf_FileList.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace mmsf_test {

// Owns a new folder for the length of a test and removes it with all its content in the
// destructor. If the folder cannot be made, path() is empty.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/velum_filelist_XXXXXX";
        if (mkdtemp(tmpl) != nullptr) {
            m_path = tmpl;
        }
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Replaces an existing file. The temporary stream is closed at the end of the statement, so the
// content can be read back as soon as this returns.
inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Notification {
    DIVOZAV::IFileList* list;
    uint32 index;
    std::string name;
    DIVOZAV::LIBRARY_ACTION action;
    unsigned int value;
};

// Keeps file-list calls only; scene and library calls are answered with 0 and dropped.
class RecordingObserver : public DIVOZAV::ILibraryListObserver {
public:
    uint32 onSceneListOperated(DIVOZAV::ISceneList*, const DIVOZAV::ListItemHandle&, DIVOZAV::LIBRARY_ACTION,
                               unsigned int, const DIVOZAV::ExternalInput*) override {
        return 0;
    }
    uint32 onLibraryListOperated(DIVOZAV::ILibraryList*, const DIVOZAV::ListItemHandle&, DIVOZAV::LIBRARY_ACTION,
                                 unsigned int, const DIVOZAV::ExternalInput*) override {
        return 0;
    }
    uint32 onFileListOperated(DIVOZAV::IFileList* list, const DIVOZAV::ListItemHandle& handle,
                              DIVOZAV::LIBRARY_ACTION action, unsigned int value) override {
        // The lock lets a list notify from one thread while the test calls take() on another.
        std::lock_guard<std::mutex> lock(m_lock);
        // Index and name are stored by value, so the entry stays as it was at the time of the
        // call; list is a plain pointer and is not owned.
        m_seen.push_back({list, handle.index(), handle.fileName(), action, value});
        return 0;
    }
    // Swapping empties the record, so each call returns just what arrived since the one before.
    std::vector<Notification> take() {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<Notification> out;
        out.swap(m_seen);
        return out;
    }

private:
    std::mutex m_lock;
    std::vector<Notification> m_seen;
};

} // namespace mmsf_test

#endif // MMSF_TESTUTIL_H
