// Backup file: the whole images of a list of databases in one container file of type "Backup",
// written and restored by database name.
#ifndef PDB_BACKUPFILE_H
#define PDB_BACKUPFILE_H

#include "hlib_defs.h"
#include "pdb_PDBTableItem.h"

#include <string>
#include <vector>

namespace PDB {

class BackupFile {
public:
    BackupFile();
    virtual ~BackupFile();

    // PDB_E_ARG and nothing changed for a null product name. A directory that is not empty is
    // created.
    HLIB_NODISCARD uint32 initialize(char const* productName, uint32 version, std::vector<PDBTableItem> const& list,
                                     char const* directory);

    // File names are relative to the directory. The file is replaced only when every listed
    // database that is valid was written; otherwise PDB_E_WRITEFILE and the previous file stays.
    HLIB_NODISCARD uint32 exportToFile(char const* fileName) const;
    // Restores every block whose sub-tag names a listed database into the live databases of that
    // name (non-volatile parameters only).
    HLIB_NODISCARD uint32 importFromFile(char const* fileName);
    HLIB_NODISCARD uint32 removeFile(char const* fileName) const;
    // Whether the file at path reads as a whole backup file of productName (what importFromFile
    // takes before it imports anything).
    HLIB_NODISCARD static bool isBackupOf(char const* path, char const* productName);

    std::string const& productName() const { return m_productName; }
    uint32 version() const { return m_version; }
    std::vector<PDBTableItem> const& list() const { return m_list; }
    std::string const& directory() const { return m_directory; }

private:
    std::string m_productName;
    uint32 m_version;
    std::vector<PDBTableItem> m_list;
    std::string m_directory;
};

}  // namespace PDB

#endif  // PDB_BACKUPFILE_H
