// Finds the newest firmware image file of a directory by its name and holds its contents.
#ifndef FCACHE_FIRMWAREHOLDER_H
#define FCACHE_FIRMWAREHOLDER_H

#include "fcache_VDirTreeItem.h"
#include "hlib_defs.h"

#include <string>

namespace FILECACHE {

class FirmwareHolder {
public:
    static constexpr uint32 E_NOTFOUND = 0x80000000u;
    static constexpr uint32 E_NODATA = 0x80000004u;

    FirmwareHolder() = default;
    FirmwareHolder(const FirmwareHolder&) = delete;
    FirmwareHolder& operator=(const FirmwareHolder&) = delete;
    virtual ~FirmwareHolder();

    // Candidates are named prefix + "R" or "V" + three digits + an optional letter, then "." +
    // extension; the greatest name with a version is taken. A null dir means ".". Answers 0 once a
    // candidate was chosen, even when it could not be read (isValid tells).
    virtual uint32 load(const char* dir, const char* prefix, const char* extension);
    // With removeFile the chosen file is deleted from disk as well.
    virtual uint32 clear(bool removeFile);
    virtual bool isValid(unsigned* error) const;

    const std::string& fileName() const { return m_fileName; }
    uint32 version() const { return m_version; }
    const unsigned char* pointer() const { return m_data; }
    unsigned size() const { return m_size; }

    // The version word of a version text such as "V130b"; false when it is not one.
    static bool parseVersion(const std::string& text, uint32& word);

private:
    std::string m_fileName;
    uint32 m_version = 0;
    unsigned char* m_data = nullptr;
    unsigned m_size = 0;
    VDirTreeItem m_item;
};

}  // namespace FILECACHE

#endif  // FCACHE_FIRMWAREHOLDER_H
