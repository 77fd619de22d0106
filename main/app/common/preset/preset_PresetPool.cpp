/*
 * Keeps a map from file name to loaded PresetData in step with the preset files of one directory.
 * initialize sets up the directory and fills the map through refresh; afterwards store, duplicate
 * and deletePreset change both file and map, while changes seen by the directory watcher arrive in
 * dirStatusChanged. Lookups such as find, isExist and presetInfo consult the map and not the disk.
 * These methods take no lock themselves, so callers that share a pool between threads have to
 * serialise their calls.
 */
#include "preset_PresetPool.h"

#include "dbgc_stdapi.h"
#include "fcache_FileAccessor.h"
#include "fcache_MBDF.h"
#include "fcache_StateFileWriter.h"
#include "hlib_HVariant.h"
#include "hlib_cfg.h"
#include "hlib_makeVersion.h"
#include "info_BasaltProductInfo.h"
#include "pdb_ContainerFile.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_ParameterDBNULL.h"
#include "pdb_PresetFile.h"

#include <new>
#include <vector>

namespace KRV {

namespace {

char const kSrc[] = "main/app/common/preset/preset_PresetPool";
char const kExtension[] = "krvps";
constexpr uint8 kFactor = 255;

// Asked anew for every preset: the packer refuses letter code 0, so presets carry version 0.
uint32 presetDataVersion() {
    uint32 word = 0;
    if (HLIB_FAILED(hlib_encodeVersion(&word, 1, 1, 0, 0, 0))) {
        return 0;
    }
    return word;
}

// Matches anywhere in the name: "12.krvps.tmp~1" is temporary, "12.krvps" is not. refresh and
// dirStatusChanged both skip such names, so these files do not enter the map.
bool isTemporaryName(std::string const& name) {
    return name.find(".tmp~") != std::string::npos;
}

// The texts of a preset's information database sit under unique id 0, in the first element of
// their address.
uint32 setInfoText(PDB::IParameterDB& info, char const* address, std::string const& text) {
    PDB::UniqId const uid(0);
    return info.setString(info.getComponentIndex(uid), info.getAddressIndex(uid, address), 0, 0, text.c_str(),
                          kFactor);
}

// The type of the variant decides, not the result of getVariant: anything but a string gives an
// empty title.
std::string infoTitle(PDB::IParameterDB const& info) {
    PDB::UniqId const uid(0);
    HVariant v;
    (void)info.getVariant(v, info.getComponentIndex(uid), info.getAddressIndex(uid, "Info/Title"), 0, 0, nullptr, 0);
    return v.getType() == HVariant::STR ? v.toStdString() : std::string();
}

// Reads the source whole and writes it through the crash-safe writer: an existing destination is
// replaced only by a complete copy.
uint32 copyFile(std::string const& from, std::string const& to) {
    FILECACHE::FileAccessor in;
    if (HLIB_FAILED(in.open(from.c_str(), FILECACHE::FileAccessor::OPEN_READ))) {
        return PresetPool::E_FAIL;
    }
    std::vector<uint8> bytes;
    uint8 chunk[4096];
    // A read that succeeds with a count of 0 marks the end of the file. A source of 5000 bytes can
    // arrive as 4096, then 904, then 0.
    for (;;) {
        unsigned count = 0;
        if (HLIB_FAILED(in.read(chunk, sizeof chunk, &count))) {
            (void)in.close();
            return PresetPool::E_FAIL;
        }
        if (count == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    (void)in.close();
    FILECACHE::StateFileWriter out;
    if (HLIB_FAILED(out.begin(to.c_str()))) {
        return PresetPool::E_FAIL;
    }
    unsigned written = 0;
    // An empty source skips the write but is still committed, which gives an empty destination. A
    // short write counts as a failure, and returning before commit leaves an existing destination
    // as it was.
    if (!bytes.empty() &&
        (HLIB_FAILED(out.accessor().write(bytes.data(), static_cast<unsigned>(bytes.size()), &written)) ||
         written != bytes.size())) {
        return PresetPool::E_FAIL;
    }
    return HLIB_FAILED(out.commit()) ? PresetPool::E_FAIL : 0u;
}

} // namespace

PDB::ImportAttr const PresetPool::m_ImportAttr(PDB::ImportAttr::NON_RECALLABLE);

PresetPool::PresetPool() : m_capacity(0), m_dir(true) {}

// m_dir was given this object as its callback, so watching has to stop before the members are
// destroyed.
PresetPool::~PresetPool() {
    (void)finalize();
}

uint32 PresetPool::initialize(char const* name, char const* directory, uint32 capacity) {
    if (name == nullptr || directory == nullptr) {
        return E_FAIL;
    }
    (void)m_dir.setName(name);
    if (HLIB_FAILED(m_dir.setBasePath(directory, capacity, true))) {
        return E_FAIL;
    }
    (void)m_dir.sort(true);
    (void)m_dir.startWatching(this, false);
    // These are set before refresh runs, because initPreset hands m_directory to each preset that
    // refresh loads.
    m_name = name;
    m_directory = directory;
    m_capacity = capacity;
    return refresh();
}

// Shared by the loading paths, which pass an empty contents list, and by store, which passes the
// caller's. All presets of the pool thus get the same product name, version and import attribute.
uint32 PresetPool::initPreset(PDB::PresetData& preset, PDB::PresetContentsList const& contents) const {
    BASALT::BasaltProductInfo const& product = BASALT::BasaltProductInfo::getInstance();
    return preset.initialize(product.productSeriesName(), product.version(BASALT::BasaltVersionInfo::VERSION_MAIN),
                             presetDataVersion(), nullptr, contents, m_ImportAttr, m_directory.c_str());
}

// Does not touch m_presets: the caller decides whether the loaded object is entered into the map
// or dropped.
std::unique_ptr<PDB::PresetData> PresetPool::loadPreset(std::string const& fileName) const {
    std::unique_ptr<PDB::PresetData> preset(new (std::nothrow) PDB::PresetData());
    if (preset == nullptr) {
        return nullptr;
    }
    if (HLIB_FAILED(initPreset(*preset, PDB::PresetContentsList())) || HLIB_FAILED(preset->load(fileName.c_str()))) {
        return nullptr;
    }
    return preset;
}

std::string PresetPool::fullPath(std::string const& fileName) const {
    return FILECACHE::MBDF::makeFullPath(m_directory.c_str(), fileName.c_str());
}

// Rebuilds the map from the directory, so pointers from find and references from presetInfo are
// invalid afterwards. A file that does not load is left out without failing the call; running out
// of memory ends it with E_FAIL and the presets loaded so far.
uint32 PresetPool::refresh() {
    (void)m_dir.refresh(true);
    m_presets.clear();
    for (FILECACHE::VDir::const_iterator it = m_dir.begin(); it != m_dir.end(); ++it) {
        FILECACHE::VDirTreeItem const* item = *it;
        if (item == nullptr || item->type() != FILECACHE::VDirTreeItem::ITEM_FILE) {
            continue;
        }
        std::string const name = item->name();
        if (isTemporaryName(name)) {
            continue;
        }
        std::unique_ptr<PDB::PresetData> preset(new (std::nothrow) PDB::PresetData());
        if (preset == nullptr) {
            return E_FAIL;
        }
        if (HLIB_SUCCEEDED(initPreset(*preset, PDB::PresetContentsList())) &&
            HLIB_SUCCEEDED(preset->load(name.c_str()))) {
            (void)m_presets.emplace(name, std::move(preset));
        }
    }
    return 0;
}

// May run twice, once by an explicit call and again from the destructor: watching is stopped only
// while it is on, and clearing an empty map does nothing.
uint32 PresetPool::finalize() {
    if (m_dir.isWatching()) {
        (void)m_dir.stopWatching();
    }
    m_directory.clear();
    m_presets.clear();
    return 0;
}

// Empties the map only. The files stay, and a later refresh loads them again.
uint32 PresetPool::clean() {
    m_presets.clear();
    return 0;
}

uint32 PresetPool::startCheck() {
    return m_dir.startWatching(this, true);
}

uint32 PresetPool::stopCheck() {
    return m_dir.stopWatching();
}

uint32 PresetPool::cyclicCheck() {
    return m_dir.checkModification();
}

uint32 PresetPool::itemNum() const {
    return static_cast<uint32>(m_presets.size());
}

// Writes a new preset or overwrites an existing one. For an existing one the information database
// is exported first, carried over the clear and imported again, so that entries other than type,
// title and comment survive.
uint32 PresetPool::store(std::string const& fileName, PDB::PresetContentsList const& contents,
                         std::string const& presetType, std::string const& title, std::string const& comment,
                         uint8) {
    if (contents.itemNum() == 0 || !PDB::isPlainFileName(fileName.c_str())) {
        return E_FAIL;
    }
    std::vector<uint8> kept;
    auto found = m_presets.find(fileName);
    if (found != m_presets.end()) {
        PDB::IParameterDB const& info = found->second->info();
        uint32 const size = info.exportBinarySize();
        // The allocation may throw; here it becomes E_FAIL like the other failures. The old preset
        // has not been cleared yet, so it is still intact at this point.
        try {
            kept.assign(size, 0);
        } catch (...) {
            return E_FAIL;
        }
        if (size == 0 || HLIB_FAILED(info.exportBinary(kept.data(), size, 0))) {
            return E_FAIL;
        }
    } else {
        std::unique_ptr<PDB::PresetData> created(new (std::nothrow) PDB::PresetData());
        if (created == nullptr) {
            return E_FAIL;
        }
        found = m_presets.emplace(fileName, std::move(created)).first;
    }
    // An existing preset is refilled in place and not replaced, so pointers obtained from find
    // stay valid across a store.
    PDB::PresetData& preset = *found->second;
    (void)preset.clear();
    if (HLIB_FAILED(initPreset(preset, contents))) {
        return E_FAIL;
    }
    PDB::IParameterDB& info = preset.info();
    // kept is empty for a new preset. The import comes before the three texts are set; the other
    // way round, the old title and comment would overwrite the new ones.
    if (!kept.empty()) {
        (void)info.importBinary(kept.data(), static_cast<uint32>(kept.size()), PDB::ImportAttr(8), kFactor);
    }
    (void)setInfoText(info, "Info/PresetType", presetType);
    (void)setInfoText(info, "Info/Title", title);
    (void)setInfoText(info, "Info/Comment", comment);
    if (HLIB_FAILED(preset.update())) {
        return E_FAIL;
    }
    // The result of saveAs is passed on unchanged, so a caller may see a failure code other than
    // E_FAIL and should test with HLIB_FAILED.
    uint32 const saved = preset.saveAs(fileName.c_str());
    if (HLIB_FAILED(saved)) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] PresetPool::store - cannot save %s!\n", fullPath(fileName).c_str());
        return saved;
    }
    return 0;
}

// The pool keeps ownership. The pointer lasts until the entry goes, through a delete, refresh,
// clean, finalize or a reported removal of the file.
PDB::PresetData* PresetPool::find(std::string const& fileName) {
    auto const it = m_presets.find(fileName);
    return it != m_presets.end() ? it->second.get() : nullptr;
}

uint32 PresetPool::recall(std::string const& fileName, PDB::UniqId const& uid, uint8) {
    PDB::PresetData* preset = find(fileName);
    if (preset == nullptr) {
        return E_FAIL;
    }
    // A preset can be in the map without its data being cached; it is then read from its file
    // again before use.
    if (!preset->isCached() && HLIB_FAILED(preset->load(fileName.c_str()))) {
        return E_FAIL;
    }
    bool failed = false;
    for (char const* db : {"Component", "ComponentFT"}) {
        PDB::IParameterDB* target = PDB::findPDB(db, PDB::gPDBCollection);
        // The earlier failure is tested last so that the second database is still recalled after
        // the first one failed. If "Component" is missing and "ComponentFT" succeeds, the terms
        // are false, false, true, and the result is E_FAIL.
        failed = target == nullptr || HLIB_FAILED(preset->recall(*target, uid, false)) || failed;
    }
    return failed ? E_FAIL : 0u;
}

uint32 PresetPool::deletePreset(std::string const& fileName, uint8) {
    // The name is checked and the map entry erased before the file is touched, so a name unknown
    // to the pool fails without removing a file.
    if (!PDB::isPlainFileName(fileName.c_str()) || HLIB_FAILED(erasePresetData(fileName))) {
        return E_FAIL;
    }
    return HLIB_FAILED(FILECACHE::FileAccessor::remove(fullPath(fileName).c_str(), false)) ? E_FAIL : 0u;
}

uint32 PresetPool::erasePresetData(std::string const& fileName) {
    auto const it = m_presets.find(fileName);
    if (it == m_presets.end()) {
        return E_FAIL;
    }
    m_presets.erase(it);
    return 0;
}

uint32 PresetPool::duplicate(std::string const& sourceName, std::string const& destinationName,
                             std::string const& title, std::string const& comment, uint8) {
    if (!isExist(sourceName) || !PDB::isPlainFileName(destinationName.c_str())) {
        return E_FAIL;
    }
    if (HLIB_FAILED(copyFile(fullPath(sourceName), fullPath(destinationName)))) {
        return E_FAIL;
    }
    std::unique_ptr<PDB::PresetData> copy = loadPreset(destinationName);
    // A copy that cannot be loaded is removed again, so that no file stays behind without a map
    // entry.
    if (copy == nullptr) {
        (void)FILECACHE::FileAccessor::remove(fullPath(destinationName).c_str(), false);
        return E_FAIL;
    }
    (void)setInfoText(copy->info(), "Info/Title", title);
    (void)setInfoText(copy->info(), "Info/Comment", comment);
    (void)m_presets.emplace(destinationName, std::move(copy));
    return 0;
}

bool PresetPool::isExist(std::string const& fileName) const {
    return m_presets.find(fileName) != m_presets.end();
}

// An unknown name gives the shared null database and not an error, so callers can use the
// reference without a check.
PDB::IParameterDB& PresetPool::presetInfo(std::string const& fileName) {
    auto const it = m_presets.find(fileName);
    if (it == m_presets.end()) {
        return PDB::ParameterDBNULL::getNullObject();
    }
    return it->second->info();
}

PDB::IParameterDB const& PresetPool::presetInfo(std::string const& fileName) const {
    auto const it = m_presets.find(fileName);
    if (it == m_presets.end()) {
        return PDB::ParameterDBNULL::getNullObject();
    }
    return it->second->info();
}

uint32 PresetPool::updatePresetInfo(std::string const& fileName, uint8) {
    PDB::PresetData* preset = find(fileName);
    if (preset == nullptr || HLIB_FAILED(preset->applyPresetInfo(preset->info()))) {
        return E_FAIL;
    }
    (void)preset->saveAs(fileName.c_str());
    return 0;
}

void PresetPool::onDirStatusChanged(ChangeReason reason, char const* name) {
    (void)dirStatusChanged(reason, name);
}

uint32 PresetPool::dirStatusChanged(ChangeReason reason, char const* name) {
    if (name == nullptr) {
        return E_FAIL;
    }
    std::string const file = name;
    if (isTemporaryName(file)) {
        return 0;
    }
    switch (reason) {
        case REASON_ADDED: {
            // A file the pool wrote itself is already in the map when its arrival is reported.
            // Loading into the existing object keeps pointers to it valid.
            if (PDB::PresetData* preset = find(file)) {
                (void)preset->load(name);
                return 0;
            }
            bool listed = false;
            // Only a name that m_dir lists as a file goes on, so a directory called "5.krvps" is
            // not loaded as a preset.
            for (FILECACHE::VDir::const_iterator it = m_dir.begin(); it != m_dir.end() && !listed; ++it) {
                listed = *it != nullptr && (*it)->type() == FILECACHE::VDirTreeItem::ITEM_FILE && file == (*it)->name();
            }
            if (!listed || FILECACHE::VDir::getExtension(name) != kExtension) {
                return 0;
            }
            std::unique_ptr<PDB::PresetData> preset = loadPreset(file);
            if (preset == nullptr) {
                return E_FAIL;
            }
            (void)m_presets.emplace(file, std::move(preset));
            return 0;
        }
        // After deletePreset the entry is already gone when the report comes, so the failure of a
        // second erase is ignored.
        case REASON_DELETED:
            (void)erasePresetData(file);
            return 0;
        case REASON_MODIFIED:
            if (PDB::PresetData* preset = find(file)) {
                (void)preset->load(name);
            }
            return 0;
        default:
            return 0;
    }
}

uint32 PresetPool::printDebugInfo() const {
    (void)dbgPrintf("- PresetNum  : %u\n", itemNum());
    for (auto const& entry : m_presets) {
        (void)dbgPrintf("  %10s : %s\n", entry.first.c_str(), infoTitle(entry.second->info()).c_str());
    }
    return 0;
}

} // namespace KRV
