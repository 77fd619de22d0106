/*
 * Holds files back from sending by comparing the extension given to set with the end of each name
 * isSendFiltered receives.
 */
#include "velum_BasaltDirSyncStrategy.h"

#include <cstring>

namespace BASALT {

namespace {

char syncFilterLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

uint32 BasaltDirSyncStrategy::set(ComControl::IFileAccessor* accessor, const char* extension) {
    m_accessor = accessor;
    m_extension = extension != nullptr ? extension : "";
    return 0;
}

bool BasaltDirSyncStrategy::isSendFiltered(const char* fileName) {
    if (fileName == nullptr) return true;
    if (m_extension.empty()) return false;
    // The text after the last dot holds no dot itself, so an extension set as "bin" matches
    // "a.b.BIN", while ".bin" would match nothing.
    const char* dot = std::strrchr(fileName, '.');
    if (dot == nullptr) return true;
    const char* ext = dot + 1;
    if (std::strlen(ext) != m_extension.size()) return true;
    for (size_t k = 0; k < m_extension.size(); ++k) {
        if (syncFilterLower(ext[k]) != syncFilterLower(m_extension[k])) return true;
    }
    return false;
}

}  // namespace BASALT
