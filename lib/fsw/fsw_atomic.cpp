/*
 * Replaces a file's content in one step: data goes to a temporary file in the target's folder,
 * which is then renamed over the target. Opening creates that file and a writer holding both
 * paths, the stream's record and the first write error; a commit or an abort ends the writer and
 * frees it. A commit flushes, syncs, closes and renames in that order, and falls back to the abort
 * path when one of these steps fails. Leftovers of a crash are found by name alone, so the code
 * that builds temporary names and the code that recognises them share the same marker and suffix
 * length.
 */
#include "fsw_atomic.h"
#include "fsw_private.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>

struct FSW_ATOMIC {
    std::string target;
    std::string temp;
    // Null once the stream is closed, which tells discard not to close it again.
    FSW::FileRecord* file = nullptr;
    // The first failed fsw_atomicWrite; it sticks, so later writes and the commit return it.
    uint32 error = FSW_OK;
};

namespace {

// Call this right after the failing call, since a close or unlink in between may change errno. An
// errno that maps to FSW_OK still becomes FSW_E_IO, so a failure is never reported as success.
uint32 lastError() {
    uint32 r = fsw_errnoToResult(errno);
    return r == FSW_OK ? FSW_E_IO : r;
}

constexpr char kMarker[] = ".tmp~";
constexpr size_t kMarkerLength = sizeof kMarker - 1;
constexpr size_t kSuffixLength = 6;
// The longest name the file systems in use take.
constexpr size_t kMaxName = 255;

bool isSuffixChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Creates the temporary file of target exclusively; the mode honours the umask like any new file.
int createTemp(std::string const& target, std::string& temp) {
    static char const kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string const pattern = FSW::atomicTempPattern(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char rnd[kSuffixLength];
        if (getrandom(rnd, sizeof rnd, 0) != (ssize_t)sizeof rnd) {
            return -1;
        }
        // Each attempt starts from the pattern again and overwrites its six trailing X characters;
        // on success temp holds the path that was opened.
        temp = pattern;
        for (size_t i = 0; i < kSuffixLength; ++i) {
            temp[temp.size() - kSuffixLength + i] = kChars[rnd[i] % (sizeof kChars - 1)];
        }
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name collision is worth another try; success and other errors go straight back,
        // with errno intact for lastError.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// The folder whose entry a rename changes: "state" gives ".", "/state" gives "/", and "/a/state"
// gives "/a".
std::string folderOf(std::string const& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

uint32 syncFolderItself(char const* folder) {
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    // EINVAL means the file system cannot sync a folder, which counts as success. The result is
    // taken before close can change errno.
    uint32 r = fsync(fd) == 0 || errno == EINVAL ? FSW_OK : lastError();
    close(fd);
    return r;
}

uint32 syncFolder(std::string const& path) {
    return syncFolderItself(folderOf(path).c_str());
}

// Closes the stream if it is still open, removes the temporary file and frees the writer. The
// stream goes before its record, because its buffer lives there.
void discard(FSW_ATOMIC* w) {
    if (w->file != nullptr) {
        fclose(w->file->file);
        FSW::freeRecord(w->file);
        w->file = nullptr;
    }
    unlink(w->temp.c_str());
    delete w;
}

uint32 commitWriter(FSW_ATOMIC* writer, bool withFolder) {
    if (writer == nullptr) {
        return FSW_E_INVAL;
    }
    // r keeps the first failure: each later step runs only while it is FSW_OK, except the close,
    // which must happen either way.
    uint32 r = writer->error;
    FILE* f = writer->file->file;
    // Catches failed writes made through the handle, which do not pass through writer->error.
    if (r == FSW_OK && ferror(f)) {
        r = FSW_E_IO;
    }
    if (r == FSW_OK && fflush(f) != 0) {
        r = lastError();
    }
    // The content must reach the device before the rename; otherwise a crash could leave the new
    // name on incomplete data.
    if (r == FSW_OK && fsync(fileno(f)) != 0) {
        r = lastError();
    }
    // The stream's buffer lives in the record: close first.
    if (fclose(f) != 0 && r == FSW_OK) {
        r = lastError();
    }
    FSW::freeRecord(writer->file);
    writer->file = nullptr;
    if (r == FSW_OK && rename(writer->temp.c_str(), writer->target.c_str()) != 0) {
        r = lastError();
    }
    if (HLIB_FAILED(r)) {
        discard(writer);
        return r;
    }
    // The rename is durable only once the folder is on the device too.
    r = withFolder ? syncFolder(writer->target) : FSW_OK;
    // The temporary name is gone after the rename, so only the writer is freed. A folder sync
    // error is still returned, though the target already has the new content.
    delete writer;
    return r;
}

}  // namespace

std::string FSW::atomicTempPattern(std::string const& target) {
    size_t const slash = target.find_last_of('/');
    size_t const nameStart = slash == std::string::npos ? 0 : slash + 1;
    // 255 - 5 - 6 leaves 244 bytes for the name: a 250-byte name is cut to 244, and the temporary
    // name is then exactly 255 bytes long. The folder part is not cut.
    size_t const room = kMaxName - kMarkerLength - kSuffixLength;
    size_t const nameLength = std::min(target.size() - nameStart, room);
    return target.substr(0, nameStart + nameLength) + kMarker + std::string(kSuffixLength, 'X');
}

extern "C" {

uint32 fsw_atomicOpen(FSW_ATOMIC** writer, char const* path) {
    if (writer == nullptr) {
        return FSW_E_INVAL;
    }
    *writer = nullptr;
    if (path == nullptr || path[0] == 0) {
        return FSW_E_INVAL;
    }
    FSW_ATOMIC* w = new (std::nothrow) FSW_ATOMIC;
    if (w == nullptr) {
        return FSW_E_NOMEM;
    }
    try {
        w->target = path;
    } catch (...) {
        delete w;
        return FSW_E_NOMEM;
    }
    struct stat st;
    // A rename cannot put a regular file in a folder's place, so this is refused before a
    // temporary file exists.
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        delete w;
        return FSW_E_NOTDIR;
    }
    int fd = createTemp(w->target, w->temp);
    if (fd < 0) {
        uint32 r = lastError();
        delete w;
        return r;
    }
    // The umask has already been applied at creation, so an existing target's mode is set
    // explicitly. The mask drops the file type: 0100640 becomes 0640. Without a target, the mode
    // from creation stays.
    if (stat(path, &st) == 0 && fchmod(fd, st.st_mode & 07777) != 0) {
        uint32 r = lastError();
        close(fd);
        unlink(w->temp.c_str());
        delete w;
        return r;
    }
    // From here the stream owns fd, so later failures call fclose rather than close.
    FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        uint32 r = lastError();
        close(fd);
        unlink(w->temp.c_str());
        delete w;
        return r;
    }
    w->file = FSW::wrapFile(f);
    if (w->file == nullptr) {
        fclose(f);
        unlink(w->temp.c_str());
        delete w;
        return FSW_E_NOMEM;
    }
    *writer = w;
    return FSW_OK;
}

// Success may only mean that the data reached the stream's buffer; a full disk can still show up
// at commit.
uint32 fsw_atomicWrite(FSW_ATOMIC* writer, void const* data, size_t size) {
    if (writer == nullptr || (data == nullptr && size != 0)) {
        return FSW_E_INVAL;
    }
    if (HLIB_FAILED(writer->error)) {
        return writer->error;
    }
    if (size != 0 && fwrite(data, 1, size, writer->file->file) != size) {
        writer->error = lastError();
    }
    return writer->error;
}

FSW_HANDLE fsw_atomicHandle(FSW_ATOMIC* writer) {
    return writer == nullptr || writer->file == nullptr ? FSW_INVALID_HANDLE : static_cast<FSW_HANDLE>(writer->file);
}

char const* fsw_atomicTempPath(FSW_ATOMIC const* writer) { return writer == nullptr ? nullptr : writer->temp.c_str(); }

uint32 fsw_atomicCommit(FSW_ATOMIC* writer) {
    return commitWriter(writer, true);
}

uint32 fsw_atomicCommitKeepFolder(FSW_ATOMIC* writer) {
    return commitWriter(writer, false);
}

uint32 fsw_syncFolder(char const* folder) {
    if (folder == nullptr || folder[0] == 0) {
        return FSW_E_INVAL;
    }
    return syncFolderItself(folder);
}

void fsw_atomicAbort(FSW_ATOMIC* writer) {
    if (writer != nullptr) {
        discard(writer);
    }
}

uint32 fsw_atomicWriteFile(char const* path, void const* data, size_t size) {
    if (data == nullptr && size != 0) {
        return FSW_E_INVAL;
    }
    FSW_ATOMIC* w = nullptr;
    uint32 r = fsw_atomicOpen(&w, path);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = fsw_atomicWrite(w, data, size);
    if (HLIB_FAILED(r)) {
        // Only a failed write needs the abort; the commit below frees the writer whatever its
        // result.
        fsw_atomicAbort(w);
        return r;
    }
    return fsw_atomicCommit(w);
}

bool fsw_isAtomicTempName(char const* name) {
    if (name == nullptr) {
        return false;
    }
    size_t const n = strlen(name);
    // At least one character must precede the marker: "a.tmp~Ab12Cd" has 12 and passes,
    // ".tmp~Ab12Cd" has 11 and does not.
    if (n <= kMarkerLength + kSuffixLength) {
        return false;
    }
    char const* tail = name + n - kSuffixLength - kMarkerLength;
    if (memcmp(tail, kMarker, kMarkerLength) != 0) {
        return false;
    }
    return std::all_of(tail + kMarkerLength, name + n, isSuffixChar);
}

// Goes by names only and cannot tell a leftover from the file of a writer still open below root,
// whose commit would then fail at the rename.
uint32 fsw_removeAtomicTemps(char const* root, uint32* removed) {
    if (removed != nullptr) {
        *removed = 0;
    }
    if (root == nullptr || root[0] == 0) {
        return FSW_E_INVAL;
    }
    namespace fs = std::filesystem;
    uint32 result = FSW_OK;
    // Keeps the first error and ignores later ones, so the walk can go on after a failed removal.
    auto note = [&result](std::error_code const& ec) {
        if (ec && result == FSW_OK) {
            uint32 r = fsw_errnoToResult(ec.value());
            result = r == FSW_OK ? FSW_E_IO : r;
        }
    };
    std::error_code ec;
    // Links to folders are not entered: the walk stays below root.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    note(ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code statEc;
        // Looks at the entry itself, so a link with a matching name is not a regular file and
        // stays.
        fs::file_status const st = it->symlink_status(statEc);
        if (statEc || !fs::is_regular_file(st) || !fsw_isAtomicTempName(it->path().filename().c_str())) {
            continue;
        }
        if (unlink(it->path().c_str()) == 0) {
            if (removed != nullptr) {
                ++*removed;
            }
        } else {
            note(std::error_code(errno, std::generic_category()));
        }
    }
    // Picks up an error from increment, which ends the loop before its body could note it.
    note(ec);
    return result;
}

}  // extern "C"
