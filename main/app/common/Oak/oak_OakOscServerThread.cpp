#include "oak_OakOscServerThread.h"

#include "hlib_cfg.h"

#include <string>

namespace OAK {

namespace {
constexpr char const* kFile = "main/app/common/Oak/OakOscServerThread";
constexpr unsigned kLineBadPort = 40;
}  // namespace

uint16 getHoscPort(HVariant const& option) {
    if (!option.isValid()) {
        return 0;
    }
    std::string const text = option.toStdString();
    // Digits only: a sign, blanks, a suffix or a number past 65535 would open another port.
    uint32 port = 0;
    bool whole = !text.empty();
    for (size_t i = 0; whole && i < text.size(); ++i) {
        char const c = text[i];
        whole = c >= '0' && c <= '9';
        port = port * 10 + static_cast<uint32>(c - '0');
        whole = whole && port <= 0xFFFF;
    }
    if (!whole) {
        (void)hlib_cfg_devicelog_head(kFile, kLineBadPort);
        (void)hlib_cfg_devicelog_msg("[E] OakOscServerThread::startServer - hosc_port \"%s\" is no port "
                                     "number (0 to 65535); port 0 is used.\n",
                                     text.c_str());
        return 0;
    }
    return static_cast<uint16>(port);
}

OakOscServerThread::OakOscServerThread() : BASALT::BasaltAppThread(1) {}

OakOscServerThread::~OakOscServerThread() {}

}  // namespace OAK
