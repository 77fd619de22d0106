#include "kestrel_AudioComponentCollection.h"

#include "hlib_cfg.h"
#include "kestrel_AudioComponentDLLRepository.h"

namespace KESTREL {

namespace {
constexpr const char* kSource = "lib/kestrel/manager/kestrel_AudioComponentCollection";
}

AudioComponentCollection& AudioComponentCollection::singleton() {
    static AudioComponentCollection collection;
    return collection;
}

uint32 AudioComponentCollection::beginByThread(IAudioComponentCallback* cb) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_members[std::this_thread::get_id()] = cb;
    return HLIB_OK;
}

uint32 AudioComponentCollection::endByThread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_members.erase(std::this_thread::get_id());
    return HLIB_OK;
}

uint32 AudioComponentCollection::updateByThread() { return HLIB_OK; }

uint32 AudioComponentCollection::initialize(const char* componentDir, uint32 maxThreads) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (HLIB_FAILED(AudioComponentDLLRepository::singleton().initialize(componentDir))) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        hlib_cfg_devicelog_head(kSource, __LINE__);
        hlib_cfg_devicelog_msg("[E] AudioComponentCollection::initialize - AUDIOCOMPO_DLLREPO()->initialize(%s) failed\n",
                               componentDir ? componentDir : "");
        return E_NOT_BUILT;
    }
    m_componentDir = componentDir ? componentDir : "";
    m_maxThreads = maxThreads;
    m_initialized = true;
    hlib_cfg_devicelog_head(kSource, __LINE__);
    hlib_cfg_devicelog_msg("[i] AudioComponentCollection::initialize - AUDIOCOMPO_DB() initialized.\n");
    return HLIB_OK;
}

uint32 AudioComponentCollection::finalize() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_components.clear();
    if (!m_initialized) return HLIB_OK;
    if (HLIB_FAILED(AudioComponentDLLRepository::singleton().finalize())) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return E_NOT_BUILT;
    }
    m_componentDir.clear();
    m_maxThreads = 0;
    m_initialized = false;
    hlib_cfg_devicelog_head(kSource, __LINE__);
    hlib_cfg_devicelog_msg("[i] AudioComponentCollection::finalize - AUDIOCOMPO_DB() finalized.\n");
    return HLIB_OK;
}

bool AudioComponentCollection::isInitialized() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_initialized;
}

uint32 AudioComponentCollection::addComponent(const char*, uint32, uint32 uniqID, uint32, uint32) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_initialized) return E_NOT_BUILT;
    for (uint32 id : m_components)
        if (id == uniqID) return E_NOT_BUILT;
    m_components.push_back(uniqID);
    return HLIB_OK;
}

uint32 AudioComponentCollection::removeComponent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_components.clear();
    return HLIB_OK;
}

uint32 AudioComponentCollection::componentNum() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<uint32>(m_components.size());
}

bool AudioComponentCollection::hasComponent(uint32 uniqID) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint32 id : m_components)
        if (id == uniqID) return true;
    return false;
}

uint32 AudioComponentCollection::addConnection(uint32, uint32, uint32, uint32) { return E_NOT_BUILT; }

uint32 AudioComponentCollection::addLogicConnection(uint32, uint32, uint32, uint32) { return E_NOT_BUILT; }

bool AudioComponentCollection::isMember(const IAudioComponentCallback* cb) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& m : m_members)
        if (m.second == cb) return true;
    return false;
}

uint32 AudioComponentCollection::memberCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return (uint32)m_members.size();
}

}  // namespace KESTREL
