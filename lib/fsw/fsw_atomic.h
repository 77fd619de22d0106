// Crash-safe writing of state files: a temporary file beside the target replaces it only when complete.
#ifndef FSW_ATOMIC_H
#define FSW_ATOMIC_H

#include "fsw.h"
#include "hlib_defs.h"

#include <stddef.h>

#ifdef __cplusplus
#include <string>
#endif

// The new content goes to "<target>.tmp~XXXXXX" in the target's folder (the target's name cut so
// that the temporary name fits 255 bytes); commit flushes it to the
// storage device, closes it with its result checked and renames it over the target, so a crash or
// a full disk at any point leaves either the old or the new file, never a partial one. Any failure
// removes the temporary file. An existing target's permission bits are kept; a new file gets 0666
// less the process umask. A symbolic link at the target path is replaced, not followed.

HLIB_EXTERN_C_BEGIN

typedef struct FSW_ATOMIC FSW_ATOMIC;

// Writes size bytes as the whole new content of path.
HLIB_NODISCARD uint32 fsw_atomicWriteFile(char const* path, void const* data, size_t size);

// Streaming form: open, write pieces (or use the handle with fsw_write/fsw_seek/fsw_tell), then
// exactly one of commit or abort, both of which free the writer.
HLIB_NODISCARD uint32 fsw_atomicOpen(FSW_ATOMIC** writer, char const* path);
HLIB_NODISCARD uint32 fsw_atomicWrite(FSW_ATOMIC* writer, void const* data, size_t size);
// The temporary file's handle, valid until commit or abort; never close it directly.
FSW_HANDLE fsw_atomicHandle(FSW_ATOMIC* writer);
// The temporary file's path, valid until commit or abort.
char const* fsw_atomicTempPath(FSW_ATOMIC const* writer);
// Replaces the target; the first failure of any earlier write is returned instead and the target
// is left untouched.
HLIB_NODISCARD uint32 fsw_atomicCommit(FSW_ATOMIC* writer);
void fsw_atomicAbort(FSW_ATOMIC* writer);
// Commit without the folder's sync, for a caller that replaces several files of one folder and
// syncs it once with fsw_syncFolder after them: until then a crash may leave the old file (or
// none) in place of the new one, never a partial one.
HLIB_NODISCARD uint32 fsw_atomicCommitKeepFolder(FSW_ATOMIC* writer);
// Forces a folder's entries (renames, new names) to the storage device.
HLIB_NODISCARD uint32 fsw_syncFolder(char const* folder);

// True for a name this writer gives its temporary files: anything, ".tmp~", six letters or digits.
bool fsw_isAtomicTempName(char const* name);
// Removes every regular file below root (root included) whose name is a temporary name of this
// writer: what a crash left behind. Links are neither followed nor removed. removed (may be null)
// counts the files removed; the first failure to list or remove is returned after the walk.
HLIB_NODISCARD uint32 fsw_removeAtomicTemps(char const* root, uint32* removed);

HLIB_EXTERN_C_END

#ifdef __cplusplus
namespace FSW {

// "<folder>/<name>.tmp~XXXXXX" for target: the pattern of its temporary file, for mkstemp. The
// name is cut so that the temporary name fits the file system's 255 bytes.
std::string atomicTempPattern(std::string const& target);

// Owner of a streaming writer: aborts in its destructor unless committed.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile() { abort(); }
    AtomicFile(AtomicFile const&) = delete;
    AtomicFile& operator=(AtomicFile const&) = delete;

    HLIB_NODISCARD uint32 open(char const* path) {
        abort();
        return fsw_atomicOpen(&m_writer, path);
    }
    HLIB_NODISCARD uint32 write(void const* data, size_t size) {
        return m_writer == nullptr ? FSW_E_INVAL : fsw_atomicWrite(m_writer, data, size);
    }
    FSW_HANDLE handle() const { return m_writer == nullptr ? FSW_INVALID_HANDLE : fsw_atomicHandle(m_writer); }
    bool isOpen() const { return m_writer != nullptr; }
    HLIB_NODISCARD uint32 commit() {
        if (m_writer == nullptr) {
            return FSW_E_INVAL;
        }
        FSW_ATOMIC* w = m_writer;
        m_writer = nullptr;
        return fsw_atomicCommit(w);
    }
    HLIB_NODISCARD uint32 commitKeepFolder() {
        if (m_writer == nullptr) {
            return FSW_E_INVAL;
        }
        FSW_ATOMIC* w = m_writer;
        m_writer = nullptr;
        return fsw_atomicCommitKeepFolder(w);
    }
    void abort() {
        if (m_writer != nullptr) {
            fsw_atomicAbort(m_writer);
            m_writer = nullptr;
        }
    }

private:
    FSW_ATOMIC* m_writer = nullptr;
};

}  // namespace FSW
#endif

#endif  // FSW_ATOMIC_H
