#include "kestrel_AudioComponentCollection.h"

namespace KESTREL {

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
