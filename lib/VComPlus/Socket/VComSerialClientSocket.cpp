// A serial line opened by this side.
#include "VComSerialClientSocket.h"

#include <string.h>

#include "VComSocketMapper.h"
#include "hlib_cfg.h"

namespace VCOM {

namespace {

const char kSourceFile[] = "lib/VComPlus/Socket/VComSerialClientSocket";
const unsigned int kDisconnectLine = 33;

}  // namespace

VComSerialClientSocket::VComSerialClientSocket() : m_remotePort(0) { memset(&m_remoteAddr, 0, sizeof(m_remoteAddr)); }

// The reader thread must be gone while this object is still whole.
VComSerialClientSocket::~VComSerialClientSocket() { releasePort(); }

uint32 VComSerialClientSocket::connect(VComSocketAddress const&, VComSocketAddress const&, unsigned short index)
{
    if (m_state == STATE_CONNECTED) return VCOM_ALREADY;
    if (m_state == STATE_CONNECTING) return VCOM_STARTED;
    if (m_state != STATE_IDLE) return VCOM_E_NOTCONN;
    if (!socketLockReady()) return VCOM_E_RES;
    uint32 opened = openPort(index);
    if (HLIB_FAILED(opened)) return opened;
    // A full mapper leaves the socket unregistered: it opens, but its events are not delivered.
    m_socket.store(kSocketNumberBase + (int)index);
    uint32 slot = getSocketMapper().addSocket(*this);
    if (HLIB_SUCCEEDED(slot)) m_mapperSlot.store((int)slot);
    m_type = TYPE_CLIENT;
    m_state = STATE_CONNECTING;
    m_portNo = (int)index;
    return opened;
}

uint32 VComSerialClientSocket::onConnected(int result) { return raiseConnected(result, m_remoteAddr, m_remotePort); }

uint32 VComSerialClientSocket::disconnect()
{
    hlib_cfg_devicelog_head(kSourceFile, kDisconnectLine);
    hlib_cfg_devicelog_msg("[i] VComSerialClientSocket::disconnect() called.\n");
    return VComAbstractSocket::disconnect();
}

}  // namespace VCOM
