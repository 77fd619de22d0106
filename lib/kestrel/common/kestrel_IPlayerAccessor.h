// The DSP player's services to an audio-process function; the player side implements it, this
// system never does.
#ifndef KESTREL_IPLAYERACCESSOR_H
#define KESTREL_IPLAYERACCESSOR_H

#include "hlib_defs.h"
#include "kestrel_ComponentTypes.h"

namespace KESTREL {

// Operation order is the layout both sides rely on.
class IPlayerAccessor_V1 {
public:
    // Player-side operations that no function base calls.
    virtual uint32 playerReserved1() = 0;
    virtual uint32 playerReserved2() = 0;
    virtual uint32 playerReserved3() = 0;

    virtual uint32 createSubThread(uint32 arg1, uint16 arg2, uint16& subThreadId) = 0;
    virtual uint32 deleteSubThread(uint16 subThreadId) = 0;
    virtual uint32 resumeSubThread(uint16 subThreadId) = 0;
    virtual uint32 waitForSubThread(uint16 subThreadId, uint32 arg) = 0;
    virtual uint32 componentFileOpen(void** handle, const char* name, uint32 mode) = 0;
    virtual uint32 componentFileClose(void* const* handle) = 0;
    virtual uint32 componentFileRead(void* buffer, uint32* count, uint32 size, void* const* handle) = 0;
    virtual uint32 componentFileWrite(const void* buffer, uint32* count, uint32 size,
                                      void* const* handle) = 0;
    virtual uint32 componentFileSeek(int offset, KESTREL_FSW_SEEK_ORIGIN origin, void* const* handle) = 0;
    virtual uint32 componentFileGetSize(uint32* size, const char* name) = 0;
    virtual uint32 fixedComponentEvent(uint32 event, const void* data) = 0;
    virtual uint32 componentLog(const char* text) = 0;

protected:
    ~IPlayerAccessor_V1() = default;
};

} // namespace KESTREL

#endif // KESTREL_IPLAYERACCESSOR_H
