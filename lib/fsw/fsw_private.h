// Internal: the record behind a file handle of the wrapper, shared by the state-file writer.
#ifndef FSW_PRIVATE_H
#define FSW_PRIVATE_H

#include "fsw.h"

#include <stdio.h>

namespace FSW {

// A buffered file with a stdio buffer large enough that big sequential transfers go to the
// system in few, whole calls.
struct FileRecord {
    static constexpr size_t kBufferSize = 128 * 1024;
    FILE* file;
    char buffer[kBufferSize];
};

// Wraps an open stream; null (the stream left open) when out of memory.
FileRecord* wrapFile(FILE* f);
// Frees the record; the stream must be closed already.
void freeRecord(FileRecord* r);

inline FILE* streamOf(FSW_HANDLE h) { return static_cast<FileRecord*>(h)->file; }

}  // namespace FSW

#endif  // FSW_PRIVATE_H
