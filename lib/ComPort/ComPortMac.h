// The serial port over a termios device: a reader thread, a send ring and U2S framed receive.
#ifndef COMPORT_COMPORTMAC_H
#define COMPORT_COMPORTMAC_H

#include "CQueBuf.h"
#include "ComPortSendRing.h"
#include "IComPort.h"
#include "u2s_handler.h"

#include <atomic>
#include <pthread.h>
#include <termios.h>

namespace COMPORT {

// Implements IComPort over a file descriptor and shares its work between calling threads and one
// reader thread. Outgoing blocks wait in the send ring until the reader thread drains them, and
// events go back through the observer. The pipes, atomics and mutex are the state the two sides
// have in common. Framed receive keeps its window, scan progress and decoded payload in the
// object, so they carry over between reads.
class ComPortMacTestPeer;

void* _threadLauncher(void* args);

class ComPortMac : public IComPort {
public:
    static constexpr unsigned int kDefaultBaudRate = 921600;
    // A frame adds seven bytes to its payload: three of header, one of port, two of length and one
    // of checksum. 505 + 7 = 512, exactly kWindowSize, so the two constants must change together.
    static constexpr unsigned int kMaxFramedPayload = 505;
    static constexpr unsigned int kWindowSize = 512;

    explicit ComPortMac(unsigned int index);
    ~ComPortMac() override;
    // A copy would hold the same descriptors, pipes and thread handle, and its m_launchArgs.port
    // would still point at the original object.
    ComPortMac(const ComPortMac&) = delete;
    ComPortMac& operator=(const ComPortMac&) = delete;

    unsigned int setObserver(IComPortObserver& observer) override;
    [[nodiscard]] unsigned int open(unsigned int portNo, unsigned int baudRate) override;
    [[nodiscard]] unsigned int open(unsigned int portNo) override;
    unsigned int close() override;
    [[nodiscard]] bool isOpened() const override;
    [[nodiscard]] unsigned int send(const unsigned char* data, unsigned int size, unsigned int& sent,
                                    unsigned char unused) override;
    [[nodiscard]] unsigned int sendRaw(const unsigned char* data, unsigned int size,
                                       unsigned int& sent) override;
    [[nodiscard]] unsigned int receive(unsigned char* buffer, unsigned int size,
                                       unsigned int& received) override;
    [[nodiscard]] unsigned int receiveRaw(unsigned char* buffer, unsigned int size,
                                          unsigned int& received) override;
    [[nodiscard]] unsigned int userTrigger(unsigned int trigger) override;
    unsigned int displayPacket(bool display) override;
    unsigned int setPacketChecker(IComPortPacketChecker* checker) override;
    unsigned int pauseDevice() override;
    unsigned int resumeDevice() override;

    // Clears the observer; the reader thread makes no further calls once its current one returns.
    void clearObserver();

    [[nodiscard]] unsigned int headerSearchInBuffer(const unsigned char* buffer, unsigned short length) const;

private:
    friend class ComPortMacTestPeer;
    // pthread_create takes a plain function, so the launcher cannot be an ordinary member;
    // friendship gives it access to the private LaunchArgs and loop().
    friend void* _threadLauncher(void* args);

    struct LaunchArgs {
        const char* name;
        ComPortMac* port;
    };

    // Scanner progress, kept per port so that a frame split across reads decodes later.
    struct ScanState {
        uint8 searchFlag;
        uint32 index;
        uint8 checksum;
        uint32 packetsize;
        uint8 port;
        bool headerMark;
        uint32 afterHeader;
    };

    unsigned int setAttribute(int fd, unsigned int baudRate);
    void enterCriticalSection();
    void leaveCriticalSection();
    bool sendQueuedMessage();
    unsigned int queueBlock(const unsigned char* data, unsigned int size);
    unsigned int plioPacketManage(unsigned char* buffer, unsigned int size, unsigned int& received);
    unsigned int checkU2SPacket(unsigned char* port);
    unsigned int getU2SPayload(unsigned char* out, unsigned short* length);
    bool deliverDecoded(unsigned char* buffer, unsigned int size, unsigned int& received);
    void resetScan();
    void rearmDeviceWatch();
    unsigned int readDevice(unsigned char* buffer, unsigned int size, unsigned int& received, bool framed);
    void loop();
    void closePipes();

    unsigned int m_index;
    // Atomic so that one thread can clear the pointer while the reader thread loads it. A callback
    // already under way may still be using the old observer.
    std::atomic<IComPortObserver*> m_observer;
    pthread_t m_thread;
    // pthread_t has no portable "no thread" value, so this flag has to carry that state.
    bool m_threadRunning;
    // A member rather than a local, so it can outlive the call that starts the thread.
    LaunchArgs m_launchArgs;
    int m_fd;
    int m_fdCopy;
    int m_sendPipe[2];
    int m_triggerPipe[2];
    int m_stopPipe[2];
    ComPortSendRing m_sendRing;
    // Matches the ring's capacity, so a single drain can take a full ring of 1024 bytes.
    unsigned char m_scratch[ComPortSendRing::kCapacity];
    struct termios m_savedSettings;
    // No value of struct termios means "empty", so this tells whether m_savedSettings may be
    // restored.
    bool m_settingsSaved;
    pthread_mutex_t m_mutex;
    pthread_mutexattr_t m_mutexAttr;
    std::atomic<bool> m_triggerFlags[4];
    std::atomic<bool> m_watchDevice;
    std::atomic<uint32> m_passCount;
    CQueBuf* m_rxQueue;
    unsigned char m_decoded[kWindowSize];
    unsigned short m_decodedLength;
    bool m_decodedPending;
    unsigned char m_window[kWindowSize];
    unsigned short m_lengthField;
    unsigned short m_headerOffset;
    ScanState m_scan;
    IComPortPacketChecker* m_checker;
    uint8 m_display;
    u2s_ComHandler m_framer;
};

} // namespace COMPORT

#endif // COMPORT_COMPORTMAC_H
