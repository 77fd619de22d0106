// The audio component collection as the application threads see it.
// Stand-in: it holds no components yet and only keeps the list of threads that use it (with
// their callbacks), so that the threads' membership can be followed. For the device control
// thread it loads the component libraries of the folder it is initialised with (and unloads them
// at finalize), and keeps the uniqIDs it was asked to add without making a component: counts and
// removal follow the requests, and connections are not built. The full
// collection, with the component views of every thread and their pending changes, replaces it in
// place.
#ifndef KESTREL_AUDIOCOMPONENTCOLLECTION_H
#define KESTREL_AUDIOCOMPONENTCOLLECTION_H

#include "hlib_defs.h"
#include "kestrel_IAudioComponentCallback.h"

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KESTREL {

class AudioComponentCollection {
public:
    static AudioComponentCollection& singleton();

    // The calling thread begins (again) to use the collection, told of changes through cb.
    uint32 beginByThread(IAudioComponentCallback* cb);
    // The calling thread ends its use; a thread that never began changes nothing.
    uint32 endByThread();
    // Applies the pending changes to the calling thread's view: there are none yet.
    uint32 updateByThread();

    static constexpr uint32 E_NOT_BUILT = 0x80000000u;

    // Loads the component libraries of componentDir (which ends with "/"); 0, or E_NOT_BUILT when
    // the folder cannot be listed.
    uint32 initialize(const char* componentDir, uint32 maxThreads);
    // Forgets every requested component and unloads the libraries.
    uint32 finalize();
    bool isInitialized() const;
    const std::string& componentDir() const { return m_componentDir; }

    // Records the uniqID (0); E_NOT_BUILT before initialize or for a uniqID already there.
    uint32 addComponent(const char* name, uint32 majorVersion, uint32 uniqID, uint32 numX, uint32 numY);
    // Forgets every component; 0.
    uint32 removeComponent();
    uint32 componentNum() const;
    bool hasComponent(uint32 uniqID) const;
    // Not built: E_NOT_BUILT.
    uint32 addConnection(uint32 fromUniqID, uint32 fromPortNo, uint32 toUniqID, uint32 toPortNo);
    uint32 addLogicConnection(uint32 fromUniqID, uint32 fromPortNo, uint32 toUniqID, uint32 toPortNo);

    // The callbacks of the threads that use the collection now.
    bool isMember(const IAudioComponentCallback* cb) const;
    uint32 memberCount() const;

private:
    AudioComponentCollection() = default;

    mutable std::mutex m_mutex;
    std::map<std::thread::id, IAudioComponentCallback*> m_members;
    bool m_initialized = false;
    uint32 m_maxThreads = 0;
    std::string m_componentDir;
    std::vector<uint32> m_components;
};

}  // namespace KESTREL

#endif  // KESTREL_AUDIOCOMPONENTCOLLECTION_H
