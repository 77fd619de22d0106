/*
 * Scans a folder for shared libraries whose names fit the component pattern, opens each one, looks
 * up its create functions by symbol and keeps the result in a map by key. initialize lists the
 * folder and hands each fitting name to load, which builds one record, describes the component
 * type to the parameter database and stores the record. Lookups then read the map, and finalize
 * unloads every record in it. Until a record is in the map, load owns what it holds, so every way
 * out after the library is open either stores the record or passes it to unload.
 */
#include "kestrel_AudioComponentDLLRepository.h"

#include "fsw.h"
#include "hlib_cfg.h"
#include "kestrel_Config.h"
#include "ossupport_DLL.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"

#include <cstring>

namespace KESTREL {

namespace {

constexpr const char* kSrc = "lib/kestrel/manager/kestrel_AudioComponentDLLRepository";
constexpr const char* kPrefix = "lib";
constexpr size_t kPrefixLength = 3;
constexpr uint32 kErrorTextSize = 256;

// Handed out for keys without a library; nobody writes it.
AudioComponentDLLHandles sNullHandles;

// A component library is named "lib" + key + suffix, case-sensitively, prefix and suffix apart.
bool libraryKey(const char* name, std::string& key) {
    const char* const suffix = getSuffix();
    size_t const length = std::strlen(name);
    size_t const suffixLength = std::strlen(suffix);
    // The length test comes first, so that the suffix comparison cannot start before the name and
    // the prefix and suffix cannot overlap. With ".so", "libEq.so" has 8 characters and gives the
    // 2-character key "Eq"; "lib.so" has exactly 6 and passes with an empty key; "libso" fails.
    if (length < kPrefixLength + suffixLength)
        return false;
    if (std::strncmp(name, kPrefix, kPrefixLength) != 0 ||
        std::strcmp(name + length - suffixLength, suffix) != 0)
        return false;
    key.assign(name + kPrefixLength, length - kPrefixLength - suffixLength);
    return true;
}

// Looks up one symbol and stores it as a typed function pointer. A failure is logged and leaves
// null in function instead of being returned, so the caller tests the pointer itself.
template <typename Function>
void bind(void* library, const char* symbol, const char* name, Function& function) {
    void* address = nullptr;
    if (ossup_GetDLLFunction(&address, library, symbol) != HLIB_OK) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg(
            "[E] AudioComponentDLLRepository::initialize - GetDLLFunction \"%s\" failed. (%s)\n", symbol,
            name);
        function = nullptr;
        return;
    }
    // The lookup gives an untyped address; the library must export the symbol with the signature
    // of Function, since the cast cannot check it.
    function = reinterpret_cast<Function>(address);
}

// Objects first: their code lives in the library.
void unload(AudioComponentDLLHandles& handles) {
    (void)destroyPDBParameterStrategy(handles.strategy);
    // The strategy was made from paramInfo, so it is destroyed before this reference is given up.
    if (handles.paramInfo != nullptr)
        (void)handles.paramInfo->release();
    if (handles.library != nullptr)
        (void)ossup_DLLClose(handles.library);
    // Resetting the record leaves no stale pointers, so a second unload would find no reference to
    // release and no library to close.
    handles = AudioComponentDLLHandles();
}

} // namespace

AudioComponentDLLRepository& AudioComponentDLLRepository::singleton() {
    // Made on the first call; its destructor runs finalize at process exit, which finds an empty
    // map if finalize has already run.
    static AudioComponentDLLRepository repository;
    return repository;
}

AudioComponentDLLRepository::~AudioComponentDLLRepository() {
    (void)finalize();
}

uint32 AudioComponentDLLRepository::initialize(const char* directory) {
    FSW_DIR listing = nullptr;
    if (directory == nullptr || fsw_openDir(&listing, directory) != HLIB_OK) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] AudioComponentDLLRepository::initialize - OpenDir failed. (%s)\n",
                               directory != nullptr ? directory : "");
        return HLIB_E_FAIL;
    }
    std::string name;
    std::string key;
    for (;;) {
        uint32 size = 0;
        // The size of the next name is asked first, then the name is read into a buffer of that
        // size. An error and a size of zero both end the scan, and initialize still answers
        // success with what was loaded so far.
        if (fsw_readDirSize(&listing, &size) != HLIB_OK || size == 0)
            break;
        name.assign(size, '\0');
        if (fsw_readDir(&listing, name.data(), size) != HLIB_OK)
            break;
        if (libraryKey(name.c_str(), key))
            load(directory, name.c_str(), key);
    }
    (void)fsw_closeDir(&listing);
    return HLIB_OK;
}

void AudioComponentDLLRepository::load(const char* directory, const char* name, std::string const& key) {
    std::string const path = std::string(directory) + name;
    AudioComponentDLLHandles handles;
    char error[kErrorTextSize] = {};
    // Nothing is held yet when opening fails, so this exit needs no unload.
    if (ossup_DLLOpen(&handles.library, error, kErrorTextSize, path.c_str()) != HLIB_OK) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] AudioComponentDLLRepository::initialize - DLLOpen failed. (%s)  [%s]\n",
                               name, error);
        return;
    }
    // Every lookup runs, so that each missing function is reported. A type is not registered without
    // its parameter description: a library without that function is skipped whatever else it has.
    bind(handles.library, "createParamInfoFunction", name, handles.createParamInfoFunction);
    bind(handles.library, "createCalcCoefFunction", name, handles.createCalcCoefFunction);
    bind(handles.library, "createAudioProcessFunction", name, handles.createAudioProcessFunction);
    bind(handles.library, "createLogicControlFunction", name, handles.createLogicControlFunction);
    bind(handles.library, "createSignalFlowFunction", name, handles.createSignalFlowFunction);
    if (handles.createParamInfoFunction == nullptr) {
        unload(handles);
        return;
    }

    // The repository keeps exactly the queried reference; the create function's own goes at once.
    IParamInfoFunction_V1* const created = handles.createParamInfoFunction();
    // The query runs while created still holds its own reference, so the object stays alive
    // through the handover. A null from either step leaves paramInfo null and ends at the test
    // below.
    if (created != nullptr) {
        IUnknown* const queried = created->queryInterface(IID_IParamInfoFunction_V1);
        handles.paramInfo = static_cast<IParamInfoFunction_V1*>(queried);
        (void)created->release();
    }
    if (handles.paramInfo == nullptr) {
        unload(handles);
        return;
    }

    handles.strategy = createPDBParameterStrategy(key, handles.paramInfo);
    if (handles.strategy == nullptr)
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
    PDB::ComponentInfo info = PDB::parseComponentInfoJSON(handles.paramInfo->getParamDescripterJSON());
    (void)info.setParameterStrategy(handles.strategy);
    // A refused description (invalid, or its type already registered) leaves the library loaded.
    (void)PDB::getComponentInfoRepository().addComponentInfo(info);

    // A key already present keeps its first library.
    if (!m_handles.emplace(key, handles).second)
        unload(handles);

    hlib_cfg_devicelog_head(kSrc, __LINE__);
    hlib_cfg_devicelog_msg(
        "[i] AudioComponentDLLRepository::initialize - KESTREL Component[%s ver:%d] found.\n",
        info.name().c_str(), static_cast<int>(info.version()));
}

uint32 AudioComponentDLLRepository::finalize() {
    for (auto& entry : m_handles)
        unload(entry.second);
    m_handles.clear();
    return HLIB_OK;
}

AudioComponentDLLHandles& AudioComponentDLLRepository::getHandles(const char* key) {
    // A null key cannot become the std::string that the map is searched by, so it is answered
    // before the search.
    if (key == nullptr)
        return sNullHandles;
    auto const found = m_handles.find(key);
    return found != m_handles.end() ? found->second : sNullHandles;
}

AudioComponentDLLHandles const& AudioComponentDLLRepository::getHandles(const char* key) const {
    // The cast lets both overloads share one search; it changes nothing, because that search never
    // inserts a key.
    return const_cast<AudioComponentDLLRepository*>(this)->getHandles(key);
}

uint32 AudioComponentDLLRepository::componentNames(std::vector<std::string>& names) const {
    // Entries already in names are kept, so the room covers both: 2 present and 5 libraries
    // reserve 7.
    names.reserve(names.size() + m_handles.size());
    for (auto const& entry : m_handles)
        names.push_back(entry.first);
    return HLIB_OK;
}

} // namespace KESTREL
