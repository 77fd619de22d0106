#include "oak_OakProject.h"

namespace OAK {

namespace {
constexpr uint32 kFail = 0x80000000u;
char const kProductName[] = "Velum";
}  // namespace

Project::Project() : m_projectFile(new JUNIPER::ProjectFile()) {}

Project::~Project() { delete m_projectFile; }

uint32 Project::initialize(uint32 productVersion, uint32 exportFlags, const JUNIPER::DirectoryMap& directories,
                           DIVOZAV::SelectedItemLoader* loader) {
    return m_projectFile->initialize(kProductName, productVersion, exportFlags, directories, loader);
}

uint32 Project::saveEntry(uint32 componentId, const char* path, const char* comment, const char* ownerName,
                          FILECACHE::IMBDFObserver* observer) {
    if (path == nullptr || comment == nullptr || ownerName == nullptr) {
        return kFail;
    }
    m_componentId = componentId;
    return m_projectFile->packInitialize(path, comment, ownerName, observer, 0, 0);
}

uint32 Project::loadEntry(uint32 componentId, const char* path, FILECACHE::IMBDFObserver* observer,
                          const DIVOZAV::LoadItemSelector* selector) {
    if (path == nullptr) {
        return kFail;
    }
    m_componentId = componentId;
    return m_projectFile->unpackInitialize(path, observer, selector, 0);
}

uint32 Project::saveProceeding(FILECACHE::IMBDFObserver* observer) { return m_projectFile->packDataBlock(observer); }

uint32 Project::loadProceeding(FILECACHE::IMBDFObserver* observer) { return m_projectFile->unpackDataBlock(observer); }

bool Project::isSaving() const { return m_projectFile->isPacking(); }

bool Project::isLoading() const { return m_projectFile->isUnpacking(); }

uint32 Project::exit() {
    const uint32 rc = m_projectFile->finalize();
    m_componentId = kNoComponent;
    return rc;
}

}  // namespace OAK
