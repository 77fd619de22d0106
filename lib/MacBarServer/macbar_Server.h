// The identity server's line protocol for a production line: reads and sets the product name,
// the MAC addresses and the serial number over a console byte channel.
#ifndef MACBAR_SERVER_H
#define MACBAR_SERVER_H

#include "dbgc_StringElement.h"
#include "dbgc_stdapi.h"
#include "hlib_defs.h"

namespace MACBAR {

class MacBarServer;

// The owner of a server: told from the channel's thread that the server has work.
class IMacBarServerCallback {
public:
    virtual ~IMacBarServerCallback() {}
    virtual uint32 onMacBarServerWakeup(MacBarServer& server) = 0;
};

// Every answer is one text without a line end: "OK:<value> END>", "OK: END>" or "NG: END>".
// Nothing is echoed and no prompt is sent.
class MacBarServer : public DBGC::IDebugConsoleLowIOCallback {
public:
    static constexpr uint32 kOutputSize = 256;  // one answer
    static constexpr uint32 kLineSize = 80;     // 79 characters and the terminator
    static constexpr uint32 kMaxTokens = 20;    // a line of this many tokens is refused

    MacBarServer();
    ~MacBarServer() override;
    MacBarServer(const MacBarServer&) = delete;
    MacBarServer& operator=(const MacBarServer&) = delete;

    // Keeps both and starts the channel with this server as its callback.
    uint32 initialize(IMacBarServerCallback& callback, DBGC::IDebugConsoleLowIO& channel);
    // Lets the channel deliver its pending events; 0 without a channel.
    uint32 run();
    // Forgets the partial line and the last answer.
    uint32 restart();
    // Formats one answer (cut at 255 characters) and sends it whole, as far as the channel takes it.
    uint32 output(const char* format, ...) HLIB_PRINTF(2, 3);
    // Reads every waiting byte into the line; CR or LF ends it. An empty line ends this call and
    // leaves later bytes for the next notification.
    uint32 parse();
    // Splits the line into tokens and runs it.
    uint32 analyze();
    uint32 runCommand(unsigned int argc, const DBGC::StringElement* argv);

    uint32 onLowIOWakeup(DBGC::IDebugConsoleLowIO& channel) override;
    uint32 onLowIOPrepared(DBGC::IDebugConsoleLowIO& channel) override;
    uint32 onLowIOReceived(DBGC::IDebugConsoleLowIO& channel) override;

private:
    uint32 answerMacAddress(unsigned int argc, const DBGC::StringElement* argv);
    uint32 answerSerialNo(unsigned int argc, const DBGC::StringElement* argv);

    IMacBarServerCallback* m_callback;
    DBGC::IDebugConsoleLowIO* m_channel;
    char m_output[kOutputSize];
    char m_line[kLineSize];
    uint32 m_lineLength;
};

}  // namespace MACBAR

#endif  // MACBAR_SERVER_H
