#include "fcache_StateFileWriter.h"

#include <cstdint>

namespace FILECACHE {

uint32 StateFileWriter::begin(const char* target) {
    discard();
    const uint32 rc = m_atomic.open(target);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    m_file.m_handle = reinterpret_cast<std::uintptr_t>(m_atomic.handle());
    return rc;
}

uint32 StateFileWriter::commit() {
    detach();
    return m_atomic.commit();
}

void StateFileWriter::discard() {
    detach();
    m_atomic.abort();
}

}  // namespace FILECACHE
