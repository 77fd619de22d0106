/*
 * Picks one firmware file from a directory tree and keeps its whole contents in a heap buffer.
 * load() drops earlier state, walks the files that match prefix and extension in the order the
 * sort left, and settles on the first whose name parseVersion() accepts. Name, version, buffer and
 * size are filled together and reset together by clear(). A chosen file that cannot be read still
 * gives a success code, so callers ask isValid() before they use the data.
 */
#include "fcache_FirmwareHolder.h"

#include "fcache_VDir.h"
#include "hlib_cfg.h"
#include "hlib_makeVersion.h"

#include <cstring>
#include <new>

namespace FILECACHE {

namespace {
const char kSrc[] = "lib/FileCache/fcache_FirmwareHolder";
}  // namespace

FirmwareHolder::~FirmwareHolder() { delete[] m_data; }

bool FirmwareHolder::parseVersion(const std::string& text, uint32& word) {
    if (text.size() < 4) {
        return false;
    }
    uint32 type = 0;
    if (text[0] == 'R' || text[0] == 'r') {
        type = 0;
    } else if (text[0] == 'V' || text[0] == 'v') {
        type = 1;
    } else {
        return false;
    }
    // Nothing is range-checked here: 'x' gives 72 and a character below '0' wraps to a huge value,
    // so a bad digit is turned down only through the result of hlib_encodeVersion.
    auto digit = [](char c) { return static_cast<uint32>(static_cast<int>(c) - '0'); };
    // Without a fifth character the letter counts as 'a', so "V130" and "V130a" give the same
    // word.
    const char letter = text.size() > 4 ? text[4] : 'a';
    return !HLIB_FAILED(hlib_encodeVersion(&word, type, digit(text[1]), digit(text[2]), digit(text[3]), letter));
}

uint32 FirmwareHolder::load(const char* dir, const char* prefix, const char* extension) {
    if (dir == nullptr) {
        dir = ".";
    }
    (void)clear(false);
    std::string pattern = prefix != nullptr ? prefix : "";
    pattern += "*";
    if (extension != nullptr) {
        pattern += std::string(".") + extension;
    }
    const size_t prefixLength = prefix != nullptr ? std::strlen(prefix) : 0;
    VDir tree(true, true, false);
    (void)tree.setBasePath(dir, 100, false);
    (void)tree.sort(false);
    for (auto it = tree.find(VDir::FIND_FILES, pattern.c_str()); it != tree.end();
         it = tree.findNext(VDir::FIND_FILES, pattern.c_str(), it)) {
        const std::string name = (*it)->name();
        // The search starts behind the prefix, so a dot inside the prefix does not end the version
        // text. With prefix "FW_" and name "FW_V130b.bin" the dot is at 8 and the text is the 5
        // characters from 3, "V130b".
        const size_t dot = name.find('.', prefixLength);
        uint32 word = 0;
        if (dot == std::string::npos || !parseVersion(name.substr(prefixLength, dot - prefixLength), word)) {
            continue;
        }
        std::string path;
        (void)(*it)->path(path);
        (void)m_item.initialize(path.c_str(), (*it)->type(), (*it)->name(), false);
        m_fileName = name;
        m_version = word;
        // From here on the choice is final: a failure ends the search and no later match is tried.
        if (HLIB_FAILED(m_item.open(FileAccessor::OPEN_READ))) {
            hlib_cfg_devicelog_head(kSrc, __LINE__);
            hlib_cfg_devicelog_msg("[E] FirmwareHolder::load - cannot open the firmware file [%s]!\n", name.c_str());
            (void)clear(false);
            return HLIB_OK;
        }
        const unsigned size = m_item.size();
        if (size == 0) {
            hlib_cfg_devicelog_head(kSrc, __LINE__);
            hlib_cfg_devicelog_msg("[E] FirmwareHolder::load - cannot open the firmware file [%s]!\n", name.c_str());
            (void)m_item.close();
            return HLIB_OK;
        }
        m_data = new (std::nothrow) unsigned char[size];
        if (m_data == nullptr) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            (void)m_item.close();
            (void)clear(false);
            return HLIB_OK;
        }
        // With buffer and size both set isValid() answers true, so each failure below has to call
        // clear().
        m_size = size;
        unsigned got = 0;
        const uint32 rc = m_item.read(m_data, size, &got);
        // A short read counts as a failure, since the tail of the buffer would be uninitialized.
        if (HLIB_FAILED(rc) || got != size) {
            hlib_cfg_devicelog_head(kSrc, __LINE__);
            hlib_cfg_devicelog_msg("[E] FirmwareHolder::load - cannot read the firmware file [%s]!\n", name.c_str());
            (void)m_item.close();
            (void)clear(false);
            return HLIB_OK;
        }
        if (HLIB_FAILED(m_item.close())) {
            hlib_cfg_devicelog_head(kSrc, __LINE__);
            hlib_cfg_devicelog_msg("[E] FirmwareHolder::load - cannot close the firmware file [%s]!\n", name.c_str());
            (void)clear(false);
            return HLIB_OK;
        }
        return HLIB_OK;
    }
    hlib_cfg_devicelog_head(kSrc, __LINE__);
    hlib_cfg_devicelog_msg("[i] FirmwareHolder::load - firmware not found in [%s]!\n", dir);
    return E_NOTFOUND;
}

// m_item itself is not reset, so after clear(false) it still refers to the chosen file.
uint32 FirmwareHolder::clear(bool removeFile) {
    if (removeFile && m_item.type() != VDirTreeItem::ITEM_NONE) {
        (void)m_item.remove(true);
    }
    m_fileName.clear();
    m_version = 0;
    delete[] m_data;
    // The destructor deletes m_data again, which is harmless only because it is null here.
    m_data = nullptr;
    m_size = 0;
    return HLIB_OK;
}

// Writes the error code only when the answer is false; on success the caller's variable is left as
// it was.
bool FirmwareHolder::isValid(unsigned* error) const {
    if (m_data != nullptr && m_size > 0) {
        return true;
    }
    if (error != nullptr) {
        *error = E_NODATA;
    }
    return false;
}

}  // namespace FILECACHE
