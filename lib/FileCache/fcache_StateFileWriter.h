// Writes a file through a file accessor so that the target is replaced only when all went well.
#ifndef FCACHE_STATEFILEWRITER_H
#define FCACHE_STATEFILEWRITER_H

#include "fcache_FileAccessor.h"
#include "fsw_atomic.h"
#include "hlib_defs.h"

namespace FILECACHE {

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
    // Removes the temporary file; the target is untouched.
    void discard();

private:
    void detach() { m_file.m_handle = 0; }

    FSW::AtomicFile m_atomic;
    FileAccessor m_file;
};

}  // namespace FILECACHE

#endif  // FCACHE_STATEFILEWRITER_H
