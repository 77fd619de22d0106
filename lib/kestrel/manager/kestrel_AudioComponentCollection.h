// The audio component collection as the application threads see it.
// Stand-in: it holds no components yet and only keeps the list of threads that use it (with
// their callbacks), so that the threads' membership can be followed. The full collection, with
// the component views of every thread and their pending changes, replaces it in place.
#ifndef KESTREL_AUDIOCOMPONENTCOLLECTION_H
#define KESTREL_AUDIOCOMPONENTCOLLECTION_H

#include "hlib_defs.h"
#include "kestrel_IAudioComponentCallback.h"

#include <map>
#include <mutex>
#include <thread>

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

    // The callbacks of the threads that use the collection now.
    bool isMember(const IAudioComponentCallback* cb) const;
    uint32 memberCount() const;

private:
    AudioComponentCollection() = default;

    mutable std::mutex m_mutex;
    std::map<std::thread::id, IAudioComponentCallback*> m_members;
};

}  // namespace KESTREL

#endif  // KESTREL_AUDIOCOMPONENTCOLLECTION_H
