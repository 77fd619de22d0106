// The diagnostics log: the last 4096 characters the console printed or was asked to run, shared
// by every thread under the "DiagLog" mutex.
#ifndef DIAGFRWK_DIAGLOGGER_H
#define DIAGFRWK_DIAGLOGGER_H

#include "hlib_defs.h"

#include <deque>

namespace DiagFramework {

// Results: 0 success, 0x80000000 failure, unless named.
class DiagLogger {
public:
    static constexpr uint32 kCapacity = 4096;

    // Lives for the whole process.
    [[nodiscard]] static DiagLogger& getInstance();

    // Marks the "DiagLog" mutex present or absent (createDiagLogMutex / destroyDiagLogMutex).
    static uint32 initialize();
    static uint32 finalize();

    // Oldest characters go when the log is full.
    uint32 add(const char* text);
    // Characters plus one for a terminator.
    [[nodiscard]] uint32 getLogSize();
    // The newest min(characters + 1, size) - 1 characters, oldest first, and a terminator; the
    // count written. 0 for a null buffer or size 0.
    uint32 getAll(char* buffer, unsigned int size);
    uint32 clear();
    // The characters without a terminator, the file created or emptied.
    uint32 exportToFile(const char* path);

private:
    DiagLogger() = default;
    std::deque<char> m_chars;
};

}  // namespace DiagFramework

#endif  // DIAGFRWK_DIAGLOGGER_H
