/*
 * Runs one serial line: callers queue bytes to send and read received ones, while a background
 * thread polls the device and three pipes. open() sets up the line, the pipes and the thread in
 * that order, and close() ends the thread before it releases the rest. Sending fills a ring under
 * the mutex and wakes the thread, which does the writing. Receiving is left to the owner: the
 * thread only reports that data waits, and receive() then reads, queues and decodes frames.
 * Observer callbacks run on that thread.
 */
#include "ComPortMac.h"

#include "ComPortFactory.h"
#include "hlib_cfg.h"
#include "hlib_snprintf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace COMPORT {

namespace {

const char kSourceFile[] = "lib/ComPort/ComPortMac";
const char kThreadName[] = "ComPortMac";
// Stages of the frame scan in checkU2SPacket(), passed through in this order.
const uint8 kFlagHeader = 0;
const uint8 kFlagLengthLow = 1;
const uint8 kFlagPayload = 2;
const uint8 kFlagEnded = 3;
const unsigned char kFramedChannel = 3;

struct SpeedRow {
    unsigned int rate;
    speed_t speed;
};
const SpeedRow kSpeeds[] = {
    {110, B110},       {300, B300},       {1200, B1200},     {2400, B2400},   {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Needs an exact match, so 14400 is refused; speed is left untouched then.
bool speedFor(unsigned int rate, speed_t& speed) {
    for (const SpeedRow& row : kSpeeds) {
        if (row.rate == rate) {
            speed = row.speed;
            return true;
        }
    }
    return false;
}

// Passing text through %s keeps a percent sign in it from being read as a format.
void logLine(unsigned int line, const char* text) {
    hlib_cfg_devicelog_head(kSourceFile, line);
    hlib_cfg_devicelog_msg("%s", text);
}

// The byte's value means nothing; its arrival makes poll() return. A negative descriptor is
// skipped, so a closed port can be woken without effect.
void wakeByte(int fd) {
    const unsigned char b = 0;
    while (fd >= 0 && write(fd, &b, 1) < 0 && errno == EINTR) {
    }
}

// Takes a single byte, so a pipe written twice stays readable for another pass. On an empty pipe
// it blocks.
void takeByte(int fd) {
    unsigned char b = 0;
    while (read(fd, &b, 1) < 0 && errno == EINTR) {
    }
}

} // namespace

// The arguments live inside the port, which outlives the thread because the destructor joins it
// through close().
void* _threadLauncher(void* args) {
    if (args == nullptr) {
        return nullptr;
    }
    auto* launch = static_cast<ComPortMac::LaunchArgs*>(args);
    (void)pthread_setname_np(pthread_self(), launch->name);
    launch->port->loop();
    return nullptr;
}

ComPortMac::ComPortMac(unsigned int index)
    : m_index(index), m_observer(nullptr), m_thread(),
      m_threadRunning(false), m_launchArgs{kThreadName, this}, m_fd(-1),
      m_fdCopy(-1), m_sendPipe{-1, -1}, m_triggerPipe{-1, -1}, m_stopPipe{-1, -1}, m_sendRing(), m_scratch(),
      m_savedSettings(), m_settingsSaved(false), m_mutex(), m_mutexAttr(), m_triggerFlags(),
      m_watchDevice(false), m_passCount(0), m_rxQueue(new CQueBuf(10000, 32)), m_decoded(),
      m_decodedLength(0), m_decodedPending(false), m_window(), m_lengthField(0), m_headerOffset(0), m_scan(),
      m_checker(nullptr), m_display(0), m_framer() {
    (void)pthread_mutexattr_init(&m_mutexAttr);
    (void)pthread_mutex_init(&m_mutex, &m_mutexAttr);
    for (auto& f : m_triggerFlags) {
        f.store(false);
    }
}

// The thread must be joined before the queue and the mutex go away. Clearing the observer first
// keeps the loop from starting further callbacks meanwhile.
ComPortMac::~ComPortMac() {
    m_observer.store(nullptr);
    (void)close();
    delete m_rxQueue;
    m_rxQueue = nullptr;
    (void)pthread_mutex_destroy(&m_mutex);
    (void)pthread_mutexattr_destroy(&m_mutexAttr);
}

// Set the observer before open(): the loop decides whether to watch the device before each poll(),
// and this call does not wake it. The observer is not owned.
unsigned int ComPortMac::setObserver(IComPortObserver& observer) {
    m_observer.store(&observer);
    return 0;
}

// Does not wait for a callback already under way, so the observer must stay alive until that
// returns; close() waits for it by joining the thread.
void ComPortMac::clearObserver() {
    m_observer.store(nullptr);
}

unsigned int ComPortMac::open(unsigned int portNo) {
    return open(portNo, kDefaultBaudRate);
}

// The port number is ignored, as the index given at construction picks the device node. An open
// port or an unlisted rate is refused before anything is touched.
unsigned int ComPortMac::open(unsigned int, unsigned int baudRate) {
    speed_t speed = B0;
    if (m_threadRunning || !speedFor(baudRate, speed)) {
        return kComPortFail;
    }
    char node[kDeviceNodeRoom];
    copyComPortDeviceNode(m_index < kComPortCount ? m_index : 0, node);
    char path[kDeviceNodeRoom];
    uint32 written = 0;
    (void)hlib_snprintf(path, sizeof(path), &written, "%s", node);
    int fd = -1;
    do {
        fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return kComPortFail;
    }
    m_fd = fd;
    m_fdCopy = fd;
    // A node whose settings cannot be read or applied is no usable line.
    if (setAttribute(fd, baudRate) != 0) {
        (void)::close(fd);
        m_fd = -1;
        m_fdCopy = -1;
        return kComPortFail;
    }
    if (pipe2(m_sendPipe, O_CLOEXEC) != 0 || pipe2(m_triggerPipe, O_CLOEXEC) != 0 ||
        pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        // close() copes with a partly built port: m_fd is already set, and pipes not yet created
        // still hold -1.
        logLine(__LINE__, "[E] ComPortMac::open - pipe open error.\n");
        (void)close();
        return kComPortFail;
    }
    // An earlier session may have left this false, so it is set before the thread builds its first
    // poll set.
    m_watchDevice.store(true);
    if (pthread_create(&m_thread, nullptr, _threadLauncher, &m_launchArgs) != 0) {
        logLine(__LINE__, "[E] ComPortMac::open - cannot create thread'!\n");
        (void)close();
        return kComPortFail;
    }
    m_threadRunning = true;
    return 0;
}

unsigned int ComPortMac::setAttribute(int fd, unsigned int baudRate) {
    speed_t speed = B0;
    if (!speedFor(baudRate, speed)) {
        return kComPortFail;
    }
    struct termios settings;
    std::memset(&settings, 0, sizeof(settings));
    // The flags left at zero matter too: no parity, one stop bit, no echo, no line editing and no
    // flow control.
    settings.c_iflag = IGNBRK | IGNPAR;
    settings.c_cflag = CS8 | CREAD | CLOCAL;
    // With both at 0 a read returns at once with what is there, possibly 0 bytes, so an empty line
    // does not hold up the reader.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    (void)cfsetispeed(&settings, speed);
    (void)cfsetospeed(&settings, speed);
    // Must come before tcsetattr() below, since close() puts these settings back.
    if (tcgetattr(fd, &m_savedSettings) != 0) {
        return kComPortFail;
    }
    m_settingsSaved = true;
    (void)tcflush(fd, TCIFLUSH);
    if (tcsetattr(fd, TCSANOW, &settings) != 0) {
        m_settingsSaved = false;
        return kComPortFail;
    }
    return 0;
}

void ComPortMac::closePipes() {
    for (int* p : {m_sendPipe, m_triggerPipe, m_stopPipe}) {
        for (int i = 0; i < 2; ++i) {
            if (p[i] >= 0) {
                (void)::close(p[i]);
                // Marks the end as closed, so a second call cannot close a descriptor number that
                // has been reused.
                p[i] = -1;
            }
        }
    }
}

// The thread is joined first because it still uses the descriptors. Do not call this from an
// observer callback, where the thread would be joining itself. On a port that is already closed it
// returns 0.
unsigned int ComPortMac::close() {
    if (m_threadRunning) {
        wakeByte(m_stopPipe[1]);
        (void)pthread_join(m_thread, nullptr);
        m_threadRunning = false;
    }
    if (m_fd == -1) {
        return 0;
    }
    (void)tcflush(m_fd, TCIOFLUSH);
    if (m_settingsSaved) {
        (void)tcsetattr(m_fd, TCSANOW, &m_savedSettings);
        m_settingsSaved = false;
    }
    (void)::close(m_fd);
    m_fd = -1;
    m_fdCopy = -1;
    closePipes();
    return 0;
}

bool ComPortMac::isOpened() const {
    return m_threadRunning;
}

void ComPortMac::enterCriticalSection() {
    const int rc = pthread_mutex_lock(&m_mutex);
    if (rc == EINVAL) {
        logLine(__LINE__, "[E] ComPortMac::enterCriticalSection - mutex is not initialized!\n");
    } else if (rc == EDEADLK) {
        logLine(__LINE__, "[E] ComPortMac::enterCriticalSection - mutex is already used!\n");
    }
}

void ComPortMac::leaveCriticalSection() {
    const int rc = pthread_mutex_unlock(&m_mutex);
    if (rc == EINVAL) {
        logLine(__LINE__, "[E] ComPortMac::enterCriticalSection - mutex is not initialized!\n");
    } else if (rc == EPERM) {
        logLine(__LINE__, "[E] ComPortMac::enterCriticalSection - mutex is not used!\n");
    }
}

unsigned int ComPortMac::queueBlock(const unsigned char* data, unsigned int size) {
    enterCriticalSection();
    const bool queued = m_sendRing.queue(data, size);
    leaveCriticalSection();
    if (!queued) {
        return kComPortFail;
    }
    // Wakes only once the block is in the ring. In the other order the thread could find the ring
    // empty and go back to sleep with the data left behind.
    wakeByte(m_sendPipe[1]);
    return 0;
}

// Success means the bytes are queued, not that they have left the line.
unsigned int ComPortMac::sendRaw(const unsigned char* data, unsigned int size, unsigned int& sent) {
    if (m_fd == -1 || data == nullptr || size == 0) {
        return kComPortFail;
    }
    if (queueBlock(data, size) != 0) {
        sent = 0;
        return kComPortFail;
    }
    sent = size;
    return 0;
}

// Queues data as one frame on kFramedChannel; the last argument is ignored. sent reports the
// payload size, not the frame's length.
unsigned int ComPortMac::send(const unsigned char* data, unsigned int size, unsigned int& sent,
                              unsigned char) {
    if (m_fd == -1 || data == nullptr || size == 0) {
        return kComPortFail;
    }
    if (size > kMaxFramedPayload) {
        sent = 0;
        return kComPortFail;
    }
    unsigned char frame[kWindowSize];
    unsigned short frameLength = 0;
    // Framing and queuing share one hold of the mutex, so frames go into the ring in the order
    // they were built. The checker runs under it too and must not send on this port.
    enterCriticalSection();
    const unsigned int rc = m_framer.exchangePacketToU2S(data, static_cast<unsigned short>(size), frame,
                                                         sizeof(frame), &frameLength, kFramedChannel);
    if (rc == 0 && m_checker != nullptr) {
        m_checker->checkPacket(data, size, m_display, 0, "[TX] ");
    }
    const bool queued = rc == 0 && m_sendRing.queue(frame, frameLength);
    leaveCriticalSection();
    if (!queued) {
        sent = 0;
        return kComPortFail;
    }
    wakeByte(m_sendPipe[1]);
    sent = size;
    return 0;
}

// Writes one scratch buffer's worth and tells whether more waits. The write happens outside the
// mutex, so a slow line does not block senders.
bool ComPortMac::sendQueuedMessage() {
    enterCriticalSection();
    const uint32 moved = m_sendRing.drain(m_scratch, sizeof(m_scratch));
    leaveCriticalSection();
    uint32 done = 0;
    // write() may take only part: of 100 bytes it may accept 60, and the next pass offers the
    // other 40. Any error but EINTR drops the rest of this chunk.
    while (done < moved) {
        const ssize_t n = write(m_fdCopy, m_scratch + done, moved - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            hlib_cfg_devicelog_head(kSourceFile, __LINE__);
            hlib_cfg_devicelog_msg("[E] ComPortMac::sendQueuedMessage - unexpected error (errno = %d)!\n",
                                   errno);
            break;
        }
        done += static_cast<uint32>(n);
    }
    enterCriticalSection();
    const bool more = m_sendRing.count() != 0;
    leaveCriticalSection();
    return more;
}

// The exchange lets just the first read after a report write a byte. The byte makes a sleeping
// poll() return, so that the loop adds the device to its set again; with no trigger flag set,
// nothing is reported for it.
void ComPortMac::rearmDeviceWatch() {
    if (m_threadRunning && !m_watchDevice.exchange(true)) {
        wakeByte(m_triggerPipe[1]);
    }
}

unsigned int ComPortMac::readDevice(unsigned char* buffer, unsigned int size, unsigned int& received,
                                    bool framed) {
    ssize_t n = -1;
    do {
        n = read(m_fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    // Done for a failed read as well, otherwise the loop would report no further data.
    rearmDeviceWatch();
    if (n < 0) {
        received = 0;
        if (errno == EAGAIN) {
            logLine(__LINE__, framed ? "[E] ComPortMac::receive - socket is not nonblocking!\n"
                                     : "[E] ComPortMac::loop - socket is not nonblocking!\n");
        } else {
            logLine(__LINE__, framed ? "[E] ComPortMac::receive - unexpected error!\n"
                                     : "[E] ComPortMac::loop - unexpected error!\n");
        }
        return kComPortFail;
    }
    received = static_cast<unsigned int>(n);
    return 0;
}

unsigned int ComPortMac::receiveRaw(unsigned char* buffer, unsigned int size, unsigned int& received) {
    if (m_fd == -1 || buffer == nullptr || size == 0) {
        return kComPortFail;
    }
    return readDevice(buffer, size, received, false);
}

// buffer serves twice: first for the raw read, then, once those bytes are queued, for the decoded
// frames. Success with received at 0 means no frame was ready to hand over.
unsigned int ComPortMac::receive(unsigned char* buffer, unsigned int size, unsigned int& received) {
    if (m_fd == -1 || buffer == nullptr || size == 0) {
        return kComPortFail;
    }
    unsigned int got = 0;
    if (readDevice(buffer, size, got, true) != 0) {
        received = 0;
        return kComPortFail;
    }
    // Bytes that do not fit the queue are dropped whole.
    (void)m_rxQueue->Que(buffer, static_cast<int>(got));
    return plioPacketManage(buffer, size, received);
}

// The flag is set before the wake byte, so the loop finds it when it wakes. The same trigger
// raised twice before the loop runs is reported once.
unsigned int ComPortMac::userTrigger(unsigned int trigger) {
    if (trigger > 3) {
        return kComPortFail;
    }
    m_triggerFlags[trigger].store(true);
    wakeByte(m_triggerPipe[1]);
    return 0;
}

// Handed to the packet checker with each packet; it has no effect on the printing in
// deliverDecoded().
unsigned int ComPortMac::displayPacket(bool display) {
    m_display = display ? 1 : 0;
    return 0;
}

unsigned int ComPortMac::setPacketChecker(IComPortPacketChecker* checker) {
    m_checker = checker;
    return 0;
}

unsigned int ComPortMac::pauseDevice() {
    return 0;
}

unsigned int ComPortMac::resumeDevice() {
    return 0;
}

unsigned int ComPortMac::headerSearchInBuffer(const unsigned char* buffer, unsigned short length) const {
    if (length < 3) {
        return 2;
    }
    const unsigned char a = buffer[0];
    const unsigned char b = buffer[1];
    auto headerChar = [](unsigned char c) { return c == 'U' || c == '2' || c == 'S'; };
    // Accepts U2S, 22S, S2S and 2SS, so a header with some wrong characters still counts. UUS is
    // refused.
    if (buffer[2] == 'S' && headerChar(a) && headerChar(b) && (b == '2' || (a == '2' && b == 'S'))) {
        return 1;
    }
    return 2;
}

void ComPortMac::resetScan() {
    m_scan = ScanState();
}

// Takes bytes from the queue one at a time. When the queue runs dry, m_scan and m_window keep
// their state, so a frame may arrive over several reads. On 0 the frame lies in m_window at
// m_headerOffset.
unsigned int ComPortMac::checkU2SPacket(unsigned char* port) {
    if (m_scan.searchFlag == kFlagEnded) {
        resetScan();
        return kComPortFail;
    }
    for (;;) {
        int got = 0;
        if (!m_rxQueue->Deque(&m_window[m_scan.index], got, 1)) {
            return kComPortFail;
        }
        const uint32 i = m_scan.index;
        bool good = false;
        switch (m_scan.searchFlag) {
        case kFlagHeader:
            if (!m_scan.headerMark) {
                if (i >= 2 && headerSearchInBuffer(&m_window[i - 2], 3) == 1) {
                    // Bytes ahead of the header stay in the window, so the header may start beyond
                    // 0.
                    m_headerOffset = static_cast<unsigned short>(i - 2);
                    m_scan.headerMark = true;
                }
            } else if (++m_scan.afterHeader == 2) {
                // The port byte and the high length byte have now passed; the next byte is the low
                // length byte.
                m_scan.searchFlag = kFlagLengthLow;
            }
            break;
        case kFlagLengthLow: {
            m_scan.searchFlag = kFlagPayload;
            // With the header at 0, i is 5 here: port at 3, length at 4 and 5. Length bytes 00 05
            // give a packetsize of 10, the index of the last byte.
            m_scan.port = m_window[i - 2];
            const uint32 l = (static_cast<uint32>(m_window[i - 1]) << 8) | m_window[i];
            m_lengthField = static_cast<unsigned short>(l);
            m_scan.packetsize = i + l;
            break;
        }
        default:
            // Sums the bytes after the length field modulo 256; the last one must bring the sum to
            // 0. Payload 01 02 needs FD.
            m_scan.checksum = static_cast<uint8>(m_scan.checksum + m_window[i]);
            if (i == m_scan.packetsize) {
                good = m_scan.checksum == 0;
                if (good) {
                    *port = m_scan.port;
                }
                m_scan.searchFlag = kFlagEnded;
            }
            break;
        }
        ++m_scan.index;
        if (m_scan.searchFlag == kFlagEnded) {
            resetScan();
            return good ? 0 : kComPortFail;
        }
        // Gives up a scan that has filled the window, which keeps the index valid for the next
        // byte.
        if (m_scan.index >= kWindowSize) {
            resetScan();
            return kComPortFail;
        }
    }
}

unsigned int ComPortMac::getU2SPayload(unsigned char* out, unsigned short* length) {
    const uint32 h = m_headerOffset;
    const uint32 field = (static_cast<uint32>(m_window[h + 4]) << 8) | m_window[h + 5];
    // The field counts the checksum byte, which is left out here. A field of 5 gives n = 4, yet
    // out receives 5 bytes: the port byte, then the payload.
    const uint32 n = field - 1;
    out[0] = m_window[h + 3];
    std::memcpy(out + 1, &m_window[h + 6], n);
    *length = static_cast<unsigned short>(n);
    return 0;
}

// Copies the decoded frame whole into the room left, or keeps it for the next call.
bool ComPortMac::deliverDecoded(unsigned char* buffer, unsigned int size, unsigned int& received) {
    const uint32 n = m_decodedLength;
    // Frames for port 0 are printed and used up here; the caller does not get them.
    if (m_decoded[0] == 0) {
        std::fputs("P-U2S Command.[", stdout);
        for (uint32 i = 0; i < n; ++i) {
            std::printf("  0x%02x", m_decoded[i]);
        }
        std::fputs("]\n", stdout);
        m_decodedPending = false;
        return true;
    }
    // The port byte comes on top of n. Since a frame is not split, a buffer too small for it gets
    // nothing, and the frame stays pending.
    if (n + 1 > size - received) {
        m_decodedPending = true;
        return false;
    }
    std::memcpy(buffer + received, m_decoded, n + 1);
    received += n + 1;
    m_decodedPending = false;
    if (m_checker != nullptr) {
        m_checker->checkPacket(m_decoded, n, m_display, 0, "[RX] ");
    }
    return true;
}

unsigned int ComPortMac::plioPacketManage(unsigned char* buffer, unsigned int size, unsigned int& received) {
    received = 0;
    // A kept frame goes out first, because decoding another would overwrite m_decoded.
    if (m_decodedPending && !deliverDecoded(buffer, size, received)) {
        return 0;
    }
    unsigned char port = 0;
    while (checkU2SPacket(&port) == 0) {
        (void)getU2SPayload(m_decoded, &m_decodedLength);
        if (!deliverDecoded(buffer, size, received)) {
            break;
        }
    }
    return 0;
}

void ComPortMac::loop() {
    if (m_fd == -1 || m_fdCopy == -1) {
        return;
    }
    for (;;) {
        struct pollfd fds[4];
        nfds_t count = 0;
        int deviceSlot = -1;
        // Unread data is reported once; the owner's next read arms the watch again.
        if (m_observer.load() != nullptr && m_watchDevice.load()) {
            deviceSlot = static_cast<int>(count);
            fds[count++] = {m_fdCopy, POLLIN, 0};
        }
        // Slots shift with the optional device entry: the send pipe is 1 with it and 0 without.
        const nfds_t sendSlot = count;
        fds[count++] = {m_sendPipe[0], POLLIN, 0};
        const nfds_t triggerSlot = count;
        fds[count++] = {m_triggerPipe[0], POLLIN, 0};
        const nfds_t stopSlot = count;
        fds[count++] = {m_stopPipe[0], POLLIN, 0};
        const int rc = poll(fds, count, -1);
        if (rc < 0) {
            if (errno == EINTR) {
                continue;
            }
            logLine(__LINE__, "[E] ComPortMac::loop - select error!\n");
            // Waits for the stop byte, so the thread ends only when close() asks it to.
            takeByte(m_stopPipe[0]);
            return;
        }
        m_passCount.fetch_add(1);
        const short ready = POLLIN | POLLHUP | POLLERR;
        // Checked ahead of the other slots, so a stop request wins over pending work.
        if ((fds[stopSlot].revents & ready) != 0) {
            takeByte(m_stopPipe[0]);
            return;
        }
        if (deviceSlot >= 0 && (fds[deviceSlot].revents & ready) != 0) {
            // Cleared before the callback: the observer may read inside it and arm the watch
            // again, and clearing afterwards would undo that.
            m_watchDevice.store(false);
            IComPortObserver* observer = m_observer.load();
            if (observer != nullptr) {
                observer->onComPortReceived(m_index);
            }
        }
        if ((fds[sendSlot].revents & ready) != 0) {
            takeByte(m_sendPipe[0]);
            // Wakes itself for the next chunk instead of looping here, so stop requests and
            // received data get their turn in between. Two quick sends can leave a second wake
            // byte for an empty ring, so onComPortSent() may come again with nothing written.
            if (sendQueuedMessage()) {
                wakeByte(m_sendPipe[1]);
            } else if (IComPortObserver* observer = m_observer.load()) {
                observer->onComPortSent(m_index);
            }
        }
        if ((fds[triggerSlot].revents & ready) != 0) {
            takeByte(m_triggerPipe[0]);
            if (IComPortObserver* observer = m_observer.load()) {
                for (unsigned int t = 0; t < 4; ++t) {
                    // The exchange reads and clears in one step, so a trigger raised during the
                    // callback is kept for the next pass.
                    if (m_triggerFlags[t].exchange(false)) {
                        observer->onComPortTriggered(m_index, t);
                    }
                }
            }
        }
    }
}

} // namespace COMPORT
