/*
 * Runs the file commands of each session on files made by the application's factory. initialize
 * sets up one slot per session; an open command creates a file, opens it and stores it in the slot
 * only on success, and close, abort, read and write then find it there if they name the same path.
 * A stored file goes back through m_pFactory when it is released, so the factory must stay the
 * same and alive while files are open. Existence and size queries use a short-lived file and leave
 * the slots alone.
 */
#include "scp_ScpFileController.h"

#include "hlib_HHeapManager.h"
#include "scp_ScpChecksum.h"

namespace SCP {

// The null controller succeeds here and in abortSession, so setting up and ending a session work
// even where file commands are refused.
uint32 ScpFileController::initialize(IScpFileCallback*, unsigned char) { return HLIB_OK; }

bool ScpFileController::fileExists(const UnicodeString&) { return false; }

uint32 ScpFileController::getFileSize(const UnicodeString&, unsigned int& size) {
    size = 0;
    return HLIB_OK;
}

uint32 ScpFileController::fileopenr(unsigned char, const UnicodeString&) { return SCP_E_UNKNOWN_COMMAND; }

uint32 ScpFileController::fileopenw(unsigned char, const UnicodeString&, unsigned int, unsigned short) {
    return SCP_E_UNKNOWN_COMMAND;
}

uint32 ScpFileController::fileclose(unsigned char, const UnicodeString&) { return SCP_E_UNKNOWN_COMMAND; }

uint32 ScpFileController::abort(unsigned char, const UnicodeString&) { return SCP_E_UNKNOWN_COMMAND; }

uint32 ScpFileController::readfile(unsigned char, const UnicodeString&, unsigned int, unsigned int) {
    return SCP_E_UNKNOWN_COMMAND;
}

uint32 ScpFileController::writefile(unsigned char, const UnicodeString&, unsigned int, unsigned int,
                                    unsigned short, unsigned char*) {
    return SCP_E_UNKNOWN_COMMAND;
}

uint32 ScpFileController::abortSession(unsigned char) { return HLIB_OK; }

ScpFileControllerDefault::~ScpFileControllerDefault() { releaseTable(); }

// Files still in the table are destroyed without a close or abort call from here. Resetting the
// pointer and the count makes hasSession refuse every session and lets this run again without
// effect.
void ScpFileControllerDefault::releaseTable() {
    if (m_pFiles == nullptr) return;
    for (unsigned int i = 0; i < m_sessions; ++i) {
        if (m_pFiles[i] != nullptr && m_pFactory != nullptr) (void)m_pFactory->destroy(m_pFiles[i]);
        m_pFiles[i] = nullptr;
    }
    (void)HLIB::HDelete(m_pFiles);
    m_pFiles = nullptr;
    m_sessions = 0;
}

uint32 ScpFileControllerDefault::initialize(IScpFileCallback* callback, unsigned char sessions) {
    if (callback == nullptr || sessions == 0) return SCP_E_INTERNAL_ERROR;
    ScpFile** table = HLIB::HNew<ScpFile*>(getScpHeapId(), "ScpFile Pointer Table", sessions);
    if (table == nullptr) return SCP_E_INTERNAL_ERROR;
    // The old table goes only once the new one is allocated, so a failed initialize keeps the open
    // files. It must also go before the fields are assigned, because releaseTable resets them.
    releaseTable();
    for (unsigned int i = 0; i < sessions; ++i) table[i] = nullptr;
    m_pFiles = table;
    m_sessions = sessions;
    m_pCallback = callback;
    return HLIB_OK;
}

// Splits the path at each "/" and checks one component at a time. For "a/../b" the slash at index
// 4 closes the component starting at 2, its length is 2 and both code points are dots, so the path
// is refused; "..." has length 3 and passes.
bool ScpFileControllerDefault::isSafeName(const UnicodeString& path) {
    const uint32 n = path.size();
    if (n == 0 || path[0].get() == '/') return false;
    uint32 start = 0;
    // The extra round at i == n closes the last component, which has no slash after it; the i < n
    // tests keep that round from reading past the end.
    for (uint32 i = 0; i <= n; ++i) {
        if (i < n && path[i].isNull()) return false;
        if (i < n && path[i].get() != '/') continue;
        const uint32 len = i - start;
        if ((len == 1 && path[start].get() == '.') ||
            (len == 2 && path[start].get() == '.' && path[start + 1].get() == '.')) {
            return false;
        }
        start = i + 1;
    }
    return true;
}

bool ScpFileControllerDefault::fileExists(const UnicodeString& path) {
    if (m_pFactory == nullptr || !isSafeName(path)) return false;
    ScpFile* file = m_pFactory->create(path);
    if (file == nullptr) return false;
    const bool exists = file->exists();
    (void)m_pFactory->destroy(file);
    return exists;
}

// Returns 0 in every case; a refused path, a missing factory or a failed query shows only as size
// 0.
uint32 ScpFileControllerDefault::getFileSize(const UnicodeString& path, unsigned int& size) {
    size = 0;
    if (m_pFactory == nullptr || !isSafeName(path)) return HLIB_OK;
    ScpFile* file = m_pFactory->create(path);
    if (file == nullptr) return HLIB_OK;
    unsigned int s = 0;
    if (!HLIB_FAILED(file->getSize(s))) size = s;
    (void)m_pFactory->destroy(file);
    return HLIB_OK;
}

// The checks run from session to path to factory, so nothing is created for a command that is
// refused anyway. A session has one slot, hence a second open is denied until the first file is
// closed or aborted.
uint32 ScpFileControllerDefault::fileopenr(unsigned char session, const UnicodeString& path) {
    if (!hasSession(session)) return SCP_E_INTERNAL_ERROR;
    if (m_pFiles[session] != nullptr) return SCP_E_ACCESS_DENIED;
    if (!isSafeName(path)) return SCP_E_NO_PERMISSION;
    // ScpFile stores at most 121 code points, so a longer path would be cut and openFile could
    // never match it afterwards.
    if (path.size() > ScpFile::kPathLength) return SCP_E_INVALID_ARGUMENT;
    if (m_pFactory == nullptr) return SCP_E_INTERNAL_ERROR;
    ScpFile* file = m_pFactory->create(session, path, m_pCallback);
    if (file == nullptr) return SCP_E_INTERNAL_ERROR;
    // This answer stands when the file does not exist; an existing file without read access gives
    // NoPermission instead.
    uint32 r = SCP_E_UNKNOWN_ADDRESS;
    if (file->exists()) {
        r = file->isReadable() ? file->openRead() : SCP_E_NO_PERMISSION;
    }
    if (HLIB_FAILED(r)) {
        (void)m_pFactory->destroy(file);
        return r;
    }
    m_pFiles[session] = file;
    return r;
}

uint32 ScpFileControllerDefault::fileopenw(unsigned char session, const UnicodeString& path, unsigned int filesize,
                                           unsigned short checksum) {
    if (!hasSession(session)) return SCP_E_INTERNAL_ERROR;
    if (m_pFiles[session] != nullptr) return SCP_E_ACCESS_DENIED;
    if (!isSafeName(path)) return SCP_E_NO_PERMISSION;
    if (path.size() > ScpFile::kPathLength) return SCP_E_INVALID_ARGUMENT;
    if (m_pFactory == nullptr) return SCP_E_INTERNAL_ERROR;
    ScpFile* file = m_pFactory->create(session, path, m_pCallback);
    if (file == nullptr) return SCP_E_INTERNAL_ERROR;
    // Unlike fileopenr, this does not ask whether the file exists, so creating or replacing it is
    // left to openWrite.
    const uint32 r = file->isWritable() ? file->openWrite(filesize, checksum) : SCP_E_READ_ONLY;
    if (HLIB_FAILED(r)) {
        (void)m_pFactory->destroy(file);
        return r;
    }
    m_pFiles[session] = file;
    return r;
}

// Indexes the table unchecked, so hasSession must have succeeded first, as checkOpen ensures.
ScpFile* ScpFileControllerDefault::openFile(unsigned char session, const UnicodeString& path) const {
    ScpFile* file = m_pFiles[session];
    if (file == nullptr) return nullptr;
    const UnicodeString& own = file->getFilePath();
    if (own.size() != path.size()) return nullptr;
    for (uint32 i = 0; i < own.size(); ++i) {
        if (own[i] != path[i]) return nullptr;
    }
    return file;
}

// Gives either 0 or a failure, and after 0 the callers may use the session's slot without a null
// test.
uint32 ScpFileControllerDefault::checkOpen(unsigned char session, const UnicodeString& path) const {
    if (!hasSession(session)) return SCP_E_INTERNAL_ERROR;
    return openFile(session, path) != nullptr ? HLIB_OK : SCP_E_ACCESS_DENIED;
}

uint32 ScpFileControllerDefault::fileclose(unsigned char session, const UnicodeString& path) {
    const uint32 c = checkOpen(session, path);
    if (c != HLIB_OK) return c;
    ScpFile* file = m_pFiles[session];
    const uint32 r = file->close();
    // A failed close keeps the file in its slot, so the session can repeat the close or abort it.
    if (HLIB_FAILED(r)) return r;
    m_pFiles[session] = nullptr;
    (void)m_pFactory->destroy(file);
    return r;
}

uint32 ScpFileControllerDefault::abort(unsigned char session, const UnicodeString& path) {
    const uint32 c = checkOpen(session, path);
    if (c != HLIB_OK) return c;
    ScpFile* file = m_pFiles[session];
    // The flag is true for an abort command and false from abortSession, which lets doAbort tell
    // the two apart.
    const uint32 r = file->abort(true);
    if (HLIB_FAILED(r)) return r;
    m_pFiles[session] = nullptr;
    (void)m_pFactory->destroy(file);
    return r;
}

uint32 ScpFileControllerDefault::readfile(unsigned char session, const UnicodeString& path, unsigned int startpos,
                                          unsigned int readbytes) {
    const uint32 c = checkOpen(session, path);
    if (c != HLIB_OK) return c;
    return m_pFiles[session]->readBlock(startpos, readbytes);
}

uint32 ScpFileControllerDefault::writefile(unsigned char session, const UnicodeString& path, unsigned int startpos,
                                           unsigned int writebytes, unsigned short checksum, unsigned char* data) {
    const uint32 c = checkOpen(session, path);
    if (c != HLIB_OK) return c;
    if (data == nullptr && writebytes != 0) return SCP_E_INVALID_ARGUMENT;
    // Checked before writeBlock, so a block that does not match its checksum never reaches the
    // file.
    if (scp_calcChecksum(data, writebytes) != checksum) return SCP_E_CHECKSUM_ERROR;
    return m_pFiles[session]->writeBlock(startpos, writebytes, data);
}

// Needs no path and frees the slot even when the abort fails, unlike abort, so the session can
// open a file again afterwards. A session without an open file gives 0.
uint32 ScpFileControllerDefault::abortSession(unsigned char session) {
    if (!hasSession(session)) return SCP_E_INTERNAL_ERROR;
    ScpFile* file = m_pFiles[session];
    if (file == nullptr) return HLIB_OK;
    const uint32 r = file->abort(false);
    m_pFiles[session] = nullptr;
    (void)m_pFactory->destroy(file);
    return r;
}

ScpFileController* ScpFileControllerFactoryNULL::create() {
    return HLIB::HNew<ScpFileController>(getScpHeapId(), "ScpFileController", 1);
}

ScpFileController* ScpFileControllerFactoryDefault::create(IScpFileFactory* factory) {
    ScpFileControllerDefault* c =
        HLIB::HNew<ScpFileControllerDefault>(getScpHeapId(), "ScpFileControllerDefault", 1);
    if (c != nullptr) c->setFactory(factory);
    return c;
}

// Any failure of HDelete is reported as the single code 0x80000000.
uint32 destroyScpFileController(ScpFileController* controller) {
    if (controller == nullptr) return SCP_E_INTERNAL_ERROR;
    return HLIB::HDelete(controller) == HLIB_OK ? HLIB_OK : SCP_E_INTERNAL_ERROR;
}

}  // namespace SCP
