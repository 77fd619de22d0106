// Result codes, error kinds and the interfaces shared by every VCOM socket.
#ifndef VCOM_DEFS_H
#define VCOM_DEFS_H

#include "hlib_defs.h"

namespace VCOM {

const uint32 VCOM_OK = 0;
const uint32 VCOM_STARTED = 1;           // completes through an event
const uint32 VCOM_MORE = 2;              // more received data waits
const uint32 VCOM_ALREADY = 6;           // already connected / not connected
const uint32 VCOM_E_PARTIAL = 0x80000003u;  // not all bytes taken, or datagram refused
const uint32 VCOM_E_RXRES = 0x80000004u;    // out of resources during a UDP receive
const uint32 VCOM_E_TIMEOUT = 0x80000005u;
const uint32 VCOM_E_ARG = 0x80000080u;
const uint32 VCOM_E_NOTCONN = 0x80000081u;  // not connected, not started or not registered
const uint32 VCOM_E_STATE = 0x80000082u;
const uint32 VCOM_E_RES = 0x80000083u;      // out of resources (also: mapper full)
const uint32 VCOM_E_OTHER = 0x80000084u;    // other failure (also: a buffer or the children missing)
const uint32 VCOM_E_NOTSUP = 0x80000085u;
const uint32 VCOM_E_MAPPER = 0x80000000u;   // failure of a mapper call

enum ConnectionError {
    CONNECTION_ERROR_FAILED = 0,
    CONNECTION_ERROR_TIMEOUT = 1,
    CONNECTION_ERROR_LOST = 2
};

enum CommError {
    COMM_ERROR_SEND = 0,
    COMM_ERROR_SEND_TIMEOUT = 1,
    COMM_ERROR_RESOURCE = 2,
    COMM_ERROR_RECEIVE = 3
};

// Operation named when a socket-layer code is mapped.
enum SockErrType {
    SOCK_ERR_CREATE = 0,
    SOCK_ERR_ACCEPT = 2,
    SOCK_ERR_CONNECT = 3,
    SOCK_ERR_RECEIVE = 4,
    SOCK_ERR_SEND = 5,
    SOCK_ERR_UDP_RECEIVE = 6
};

class IVCom;

// Implemented by socket owners; called on the owner's thread from runCallback.
class IVComCallback {
public:
    virtual uint32 onConnected(unsigned int userId, signed char session) = 0;
    virtual uint32 onConnectionFailed(unsigned int userId, signed char session, ConnectionError error) = 0;
    virtual uint32 onDisconnected(unsigned int userId, signed char session) = 0;
    virtual uint32 onAccepted(unsigned int userId, signed char session, signed char child) = 0;
    virtual uint32 onReceived(unsigned int userId, signed char session) = 0;
    virtual uint32 onSent(unsigned int userId, signed char session) = 0;
    virtual uint32 onCommunicationFailed(unsigned int userId, signed char session, CommError error) = 0;
    virtual ~IVComCallback() {}
};

// Called with socket locks held whenever a socket gains a pending event: it only posts.
class IVComWakeupFunction {
public:
    virtual uint32 wakeup(unsigned short ownerTaskId, IVCom& socket) = 0;
    virtual ~IVComWakeupFunction() {}
};

class IVCom {
public:
    virtual uint32 start(unsigned int userId, IVComWakeupFunction& wakeup) = 0;
    virtual uint32 stop() = 0;
    virtual unsigned int getUserId() const = 0;
    virtual unsigned int numOfConnection() const = 0;
    virtual unsigned int capacityOfConnection() const = 0;
    virtual IVCom* getSession(signed char session) = 0;
    virtual unsigned int getRemainSendBuff() const = 0;
    virtual bool isConnected() const = 0;
    virtual uint32 receive(unsigned char* buffer, unsigned int length, unsigned int& got) = 0;
    virtual uint32 send(unsigned char const* data, unsigned int length, unsigned int& sent) = 0;
    virtual uint32 disconnect() = 0;
    virtual uint32 runCallback(IVComCallback& callback) = 0;
    virtual ~IVCom() {}
};

}  // namespace VCOM

#endif  // VCOM_DEFS_H
