// The component's handle on its project file: start, step, query and end of a save or load.
#ifndef OAK_OAKPROJECT_H
#define OAK_OAKPROJECT_H

#include "oak_JuniperProjectFile.h"

namespace OAK {

class Project {
public:
    static constexpr uint32 kNoComponent = 0xFFFFFFFFu;

    Project();
    virtual ~Project();
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    HLIB_NODISCARD uint32 initialize(uint32 productVersion, uint32 exportFlags,
                                     const JUNIPER::DirectoryMap& directories, DIVOZAV::SelectedItemLoader* loader);
    // The component id is kept from here until exit, also when the start fails.
    HLIB_NODISCARD uint32 saveEntry(uint32 componentId, const char* path, const char* comment, const char* ownerName,
                                    FILECACHE::IMBDFObserver* observer);
    HLIB_NODISCARD uint32 loadEntry(uint32 componentId, const char* path, FILECACHE::IMBDFObserver* observer,
                                    const DIVOZAV::LoadItemSelector* selector);
    HLIB_NODISCARD uint32 componentId() const { return m_componentId; }
    HLIB_NODISCARD uint32 saveProceeding(FILECACHE::IMBDFObserver* observer);
    HLIB_NODISCARD uint32 loadProceeding(FILECACHE::IMBDFObserver* observer);
    HLIB_NODISCARD bool isSaving() const;
    HLIB_NODISCARD bool isLoading() const;
    uint32 exit();

    JUNIPER::ProjectFile& projectFile() { return *m_projectFile; }

private:
    JUNIPER::ProjectFile* m_projectFile;
    uint32 m_componentId = kNoComponent;
};

}  // namespace OAK

#endif  // OAK_OAKPROJECT_H
