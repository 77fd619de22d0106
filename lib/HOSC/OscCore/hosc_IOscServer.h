// The OSC control server as its owner sees it, and the functions that make and destroy one.
#ifndef HOSC_IOSCSERVER_H
#define HOSC_IOSCSERVER_H

#include "VComDefs.h"
#include "VComSocketAddress.h"
#include "hlib_HHeapManager.h"
#include "hlib_defs.h"
#include "hosc_IOscDeviceCallback.h"
#include "hosc_IOscParameterCallback.h"
#include "hosc_OscDeviceController.h"
#include "hosc_OscMeter.h"
#include "hosc_OscParameter.h"
#include "hosc_OscWireFormat.h"

namespace HOSC {

// Wakes the server's owner after a parameter changed on any thread.
typedef uint32 (*OscNotifyFunction)(uint16 ownerTaskId, uint8 source, uint32 index, uint32 x, uint32 y);

// Called at the end of every receive pass that did not fail.
class IPostReceiveCallback {
public:
    virtual uint32 onPostReceive() = 0;
    virtual ~IPostReceiveCallback() {}
};

// Driven from one thread: onTimer every 10 ms, runSocketCallback after the socket layer woke
// the owner. Only onParameterChanged may be called from another thread.
class IOscServer : public VCOM::IVComCallback, public IOscParameterCallback, public IOscDeviceCallback {
public:
    // Restarts one interface: its clients are dropped and its socket listens again.
    virtual uint32 updateInterfase(uint32 interface, const VCOM::VComSocketAddress& address, uint16 replyPort,
                                   uint16 listenPort) = 0;
    virtual uint32 initialize(uint8 clientCount, const VCOM::VComSocketAddress& address, uint16 replyPort,
                              uint16 listenPort, VCOM::IVComWakeupFunction* wakeup, OscNotifyFunction notifyFunction,
                              OscDeviceController& device, OscParameter& parameter, OscMeter& meter,
                              NetworkOrigin origin, bool optionalXY, bool echoAddressOnError, uint32 interface) = 0;
    virtual uint32 onTimer() = 0;
    // False while onTimer would find nothing to do (no client); the owner may tick it less often.
    virtual bool hasTimerWork() const { return true; }
    virtual uint32 runSocketCallback(uint32 interface) = 0;
    // The interface of a socket's user id; 65535 when no socket has it.
    virtual uint32 getServerIndexByUserId(uint32 userId) const = 0;
    virtual uint32 registerPostReceiveCallback(IPostReceiveCallback* callback) = 0;
};

// Records heap as the library's heap and makes a server; null when out of memory. The models
// are not owned and must outlive the server.
IOscServer* createOscServer(HLIB::HeapId heap, uint8 userIdBase, uint32 interfaceCount, uint8 clientCount,
                            VCOM::IVComWakeupFunction* wakeup, OscNotifyFunction notifyFunction,
                            OscDeviceController* device, OscParameter* parameter, OscMeter* meter,
                            NetworkOrigin origin, bool optionalXY, bool echoAddressOnError);
uint32 destroyOscServer(IOscServer* server);

}  // namespace HOSC

#endif  // HOSC_IOSCSERVER_H
