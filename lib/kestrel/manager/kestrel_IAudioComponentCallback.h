// How the component collection tells a thread that its view of the components may be out of date.
#ifndef KESTREL_IAUDIOCOMPONENTCALLBACK_H
#define KESTREL_IAUDIOCOMPONENTCALLBACK_H

#include "hlib_defs.h"

namespace KESTREL {

class IAudioComponentCallback {
public:
    virtual ~IAudioComponentCallback() {}
    // Runs on the thread that changed the collection; the receiver only records the fact and
    // calls updateByThread() later from its own thread. The result is ignored.
    virtual uint32 rawCallbackChangeAudioComponentConfig() = 0;
};

}  // namespace KESTREL

#endif  // KESTREL_IAUDIOCOMPONENTCALLBACK_H
