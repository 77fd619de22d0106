// Serial port, its observer and its diagnostic packet sink.
#ifndef COMPORT_ICOMPORT_H
#define COMPORT_ICOMPORT_H

#include "hlib_defs.h"

namespace COMPORT {

// Defines the contract between a serial port and its users. Calls go in through IComPort and
// return a status code, with byte counts handed back through reference parameters. Events come
// back through IComPortObserver with the port's index, so one observer can serve several ports.
// Both failure codes have the top bit set.
const unsigned int kComPortOk = 0x00000000u;
const unsigned int kComPortFail = 0x80000000u;
// A distinct failure: a caller that compares only with kComPortFail misses it, so success is
// better tested against kComPortOk.
const unsigned int kComPortNoRoom = 0x80000001u;

// ComPortMac makes these calls from its reader thread, so state that an implementation shares with
// other threads needs its own protection.
class IComPortObserver {
public:
    enum ErrorCode { kErrorNone = 0 };
    virtual ~IComPortObserver() {}
    virtual void onComPortSent(unsigned int index) = 0;
    virtual void onComPortReceived(unsigned int index) = 0;
    virtual void onComPortTriggered(unsigned int index, unsigned int trigger) = 0;
    virtual void onComPortError(unsigned int index, ErrorCode code) = 0;
};

class IComPortPacketChecker {
public:
    virtual ~IComPortPacketChecker() {}
    virtual void checkPacket(const unsigned char* data, uint32 length, uint8 display, uint32 reserved,
                             const char* label) = 0;
};

class IComPort {
public:
    virtual ~IComPort() {}
    // Taking a reference leaves no way to pass null here; ComPortMac detaches through its own
    // clearObserver() instead.
    virtual unsigned int setObserver(IComPortObserver& observer) = 0;
    [[nodiscard]] virtual unsigned int open(unsigned int portNo, unsigned int baudRate) = 0;
    [[nodiscard]] virtual unsigned int open(unsigned int portNo) = 0;
    virtual unsigned int close() = 0;
    [[nodiscard]] virtual bool isOpened() const = 0;
    [[nodiscard]] virtual unsigned int send(const unsigned char* data, unsigned int size, unsigned int& sent,
                                            unsigned char unused) = 0;
    [[nodiscard]] virtual unsigned int sendRaw(const unsigned char* data, unsigned int size,
                                               unsigned int& sent) = 0;
    [[nodiscard]] virtual unsigned int receive(unsigned char* buffer, unsigned int size,
                                               unsigned int& received) = 0;
    [[nodiscard]] virtual unsigned int receiveRaw(unsigned char* buffer, unsigned int size,
                                                  unsigned int& received) = 0;
    [[nodiscard]] virtual unsigned int userTrigger(unsigned int trigger) = 0;
    virtual unsigned int displayPacket(bool display) = 0;
    virtual unsigned int setPacketChecker(IComPortPacketChecker* checker) = 0;
    virtual unsigned int pauseDevice() = 0;
    virtual unsigned int resumeDevice() = 0;
};

} // namespace COMPORT

#endif // COMPORT_ICOMPORT_H
