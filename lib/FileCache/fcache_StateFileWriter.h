// Writes a file through a file accessor so that the target is replaced only when all went well.
#ifndef FCACHE_STATEFILEWRITER_H
#define FCACHE_STATEFILEWRITER_H

#include "fcache_FileAccessor.h"
#include "fsw_atomic.h"
#include "hlib_defs.h"

#include <string>

namespace FILECACHE {

// Keeps a path that a remote client names inside root: a relative path is taken inside root, an
// absolute one must lie below it; "." and empty components fold away, ".." is refused, and so are
// root itself, a last component that is no valid file name or longer than 255 bytes, and a path
// over 4095 bytes. The parent folder must exist and resolve (links followed) inside root's real
// path. For a read, a target that is a symbolic link is refused; a write through StateFileWriter
// replaces such a link instead. Nothing is created. 0, or 0x80000000 with resolved untouched.
HLIB_NODISCARD uint32 resolvePathInside(const char* root, const char* requested, std::string& resolved,
                                        bool forWrite = false);

// A file accessor over the file-system layer's crash-safe writer: the content goes to a temporary
// file beside the target, which replaces the target on commit and is removed otherwise.
class StateFileWriter {
public:
    StateFileWriter() = default;
    StateFileWriter(const StateFileWriter&) = delete;
    StateFileWriter& operator=(const StateFileWriter&) = delete;
    // An unfinished write is discarded.
    ~StateFileWriter() { discard(); }

    // A failure is a file-system layer code.
    HLIB_NODISCARD uint32 begin(const char* target);
    const FileAccessor& accessor() const { return m_file; }
    // Flushes, forces to storage, closes and renames over the target.
    HLIB_NODISCARD uint32 commit();
    // The same without the folder's sync, which the caller then owes (fsw_syncFolder).
    HLIB_NODISCARD uint32 commitKeepFolder();
    // Removes the temporary file; the target is untouched.
    void discard();

private:
    void detach() { m_file.m_handle = 0; }

    FSW::AtomicFile m_atomic;
    FileAccessor m_file;
};

}  // namespace FILECACHE

#endif  // FCACHE_STATEFILEWRITER_H
