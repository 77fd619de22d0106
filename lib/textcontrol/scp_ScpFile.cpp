/*
 * Keeps the open state of one file around the application's doOpenRead, doOpenWrite, doClose and
 * doAbort. Mode, size and checksum change together and only after the hook has answered, so they
 * describe the last open that succeeded.
 */
#include "scp_ScpFile.h"

namespace SCP {

ScpFile::ScpFile()
    : m_pCallback(nullptr),
      m_valid(false),
      m_path(getScpHeapId(), "UnicodeString", kPathLength),
      m_session(0),
      m_access(0),
      m_mode(MODE_CLOSED),
      m_size(0),
      m_checksum(0) {}

uint32 ScpFile::openRead() {
    // Locals take the hook's output so that a failed open leaves the recorded size and checksum
    // untouched.
    unsigned int size = 0;
    unsigned short checksum = 0;
    const uint32 r = doOpenRead(size, checksum);
    if (!HLIB_FAILED(r)) {
        m_mode = MODE_READ;
        m_size = size;
        m_checksum = checksum;
    }
    return r;
}

uint32 ScpFile::openWrite(unsigned int filesize, unsigned short checksum) {
    const uint32 r = doOpenWrite(filesize, checksum);
    if (!HLIB_FAILED(r)) {
        m_mode = MODE_WRITE;
        m_size = filesize;
        m_checksum = checksum;
    }
    return r;
}

// After a failed close the file still counts as open, so it can be closed again or aborted.
uint32 ScpFile::close() {
    const uint32 r = doClose();
    if (!HLIB_FAILED(r)) {
        m_mode = MODE_CLOSED;
        m_size = 0;
        m_checksum = 0;
    }
    return r;
}

uint32 ScpFile::abort(bool flag) {
    const uint32 r = doAbort(flag);
    m_mode = MODE_CLOSED;
    m_size = 0;
    m_checksum = 0;
    return r;
}

// Session 0 is a real session, so isValid, not getSession, tells whether this has run.
uint32 ScpFile::initialize(unsigned char session, const UnicodeString& path, unsigned int access,
                           IScpFileCallback* callback) {
    (void)m_path.clear();
    for (const HLIB::HUnicode& c : path) {
        if (m_path.push_back(c) != HLIB_OK) break;
    }
    m_session = session;
    m_access = access;
    m_pCallback = callback;
    m_valid = true;
    return HLIB_OK;
}

}  // namespace SCP
