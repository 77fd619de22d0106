/*
 * Keeps recent console text in a bounded queue of characters that add fills and getAll or
 * exportToFile copy out. Every access to the queue happens inside a LogLock scope, so initialize
 * should create the mutex before threads share the log.
 */
#include "diagfrwk_DiagLogger.h"

#include "diagfrwk_Config.h"
#include "fsw.h"

#include <string>

namespace DiagFramework {

namespace {

// Holds the log's mutex for a scope; a missing mutex only gives the debug breaks.
class LogLock {
public:
    LogLock() { (void)beginDiagLogMutex(); }
    ~LogLock() { (void)endDiagLogMutex(); }
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;
};

}  // namespace

DiagLogger& DiagLogger::getInstance() {
    static DiagLogger instance;
    return instance;
}

uint32 DiagLogger::initialize() { return createDiagLogMutex(); }

uint32 DiagLogger::finalize() { return destroyDiagLogMutex(); }

uint32 DiagLogger::add(const char* text) {
    if (text == nullptr) return HLIB_E_FAIL;
    const LogLock lock;
    for (const char* p = text; *p != '\0'; ++p) {
        // One character leaves for each one added, so a text longer than the capacity keeps only
        // its tail.
        if (m_chars.size() >= kCapacity) m_chars.pop_front();
        m_chars.push_back(*p);
    }
    return HLIB_OK;
}

uint32 DiagLogger::getLogSize() {
    const LogLock lock;
    return static_cast<uint32>(m_chars.size()) + 1;
}

uint32 DiagLogger::getAll(char* buffer, unsigned int size) {
    if (buffer == nullptr || size == 0) return 0;
    const LogLock lock;
    const size_t total = m_chars.size() + 1;
    const size_t n = total < size ? total : size;
    // Skips the oldest characters that do not fit. With 10 held and size 4, n is 4 and first is 7,
    // so characters 7 to 9 and the terminator are written.
    const size_t first = m_chars.size() - (n - 1);
    for (size_t i = 0; i < n - 1; ++i) buffer[i] = m_chars[first + i];
    buffer[n - 1] = '\0';
    return static_cast<uint32>(n);
}

uint32 DiagLogger::clear() {
    const LogLock lock;
    m_chars.clear();
    return HLIB_OK;
}

uint32 DiagLogger::exportToFile(const char* path) {
    if (path == nullptr) return HLIB_E_FAIL;
    std::string text;
    {
        // Copied under the lock and written after its release, so slow file access does not hold
        // up threads that add text.
        const LogLock lock;
        text.assign(m_chars.begin(), m_chars.end());
    }
    FSW_HANDLE handle = FSW_INVALID_HANDLE;
    if (HLIB_FAILED(fsw_open(&handle, path, FSW_WRITE | FSW_CREATE))) return HLIB_E_FAIL;
    uint32 written = 0;
    const bool wrote = !HLIB_FAILED(fsw_write(text.data(), &written, static_cast<uint32>(text.size()), &handle)) &&
                       written == text.size();
    // Closes the file even after a failed or short write; either of these, or a failed close,
    // makes the export fail.
    const bool closed = !HLIB_FAILED(fsw_close(&handle));
    return wrote && closed ? HLIB_OK : HLIB_E_FAIL;
}

}  // namespace DiagFramework
