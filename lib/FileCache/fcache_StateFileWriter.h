// Writes a file through a file accessor so that the target is replaced only when all went well.
#ifndef FCACHE_STATEFILEWRITER_H
#define FCACHE_STATEFILEWRITER_H

#include "fcache_FileAccessor.h"
#include "hlib_defs.h"

#include <string>

namespace FILECACHE {

class StateFileWriter {
public:
    StateFileWriter() = default;
    StateFileWriter(const StateFileWriter&) = delete;
    StateFileWriter& operator=(const StateFileWriter&) = delete;
    // An unfinished write is discarded.
    ~StateFileWriter();

    // Opens a temporary file beside target; a failure is a file-system layer code.
    HLIB_NODISCARD uint32 begin(const char* target);
    const FileAccessor& accessor() const { return m_file; }
    // Flushes (and with sync forces to storage), closes and renames over the target.
    HLIB_NODISCARD uint32 commit(bool sync);
    // Closes and removes the temporary file; the target is untouched.
    void discard();

private:
    FileAccessor m_file;
    std::string m_target;
    std::string m_temp;
};

}  // namespace FILECACHE

#endif  // FCACHE_STATEFILEWRITER_H
