#include "fcache_StateFileWriter.h"

#include "fsw.h"

#include <cstdlib>
#include <unistd.h>

namespace FILECACHE {

StateFileWriter::~StateFileWriter() {
    discard();
}

uint32 StateFileWriter::begin(const char* target) {
    discard();
    if (target == nullptr || target[0] == '\0') {
        return FSW_E_INVAL;
    }
    std::string temp = std::string(target) + ".tmp~XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return fsw_errnoToResult(errno);
    }
    ::close(fd);
    const uint32 rc = m_file.open(temp.c_str(), FileAccessor::OPEN_CREATE_RW);
    if (HLIB_FAILED(rc)) {
        (void)fsw_removeFile(temp.c_str());
        return rc;
    }
    m_target = target;
    m_temp = temp;
    return FSW_OK;
}

uint32 StateFileWriter::commit(bool sync) {
    if (!m_file.isOpened()) {
        return FSW_E_INVAL;
    }
    uint32 rc = sync ? m_file.fsync() : FSW_OK;
    const uint32 closed = m_file.close();
    if (!HLIB_FAILED(rc)) {
        rc = closed;
    }
    if (!HLIB_FAILED(rc)) {
        rc = fsw_rename(m_temp.c_str(), m_target.c_str());
    }
    if (HLIB_FAILED(rc)) {
        discard();
        return rc;
    }
    m_temp.clear();
    m_target.clear();
    return FSW_OK;
}

void StateFileWriter::discard() {
    if (m_file.isOpened()) {
        (void)m_file.close();
    }
    if (!m_temp.empty()) {
        (void)fsw_removeFile(m_temp.c_str());
        m_temp.clear();
    }
    m_target.clear();
}

}  // namespace FILECACHE
