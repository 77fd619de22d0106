/*
 * Keeps the table of device nodes behind one lock and makes closed ports by index. A port copies
 * its node from the table whenever it opens, so a node changed while the port is open counts from
 * the next open.
 */
#include "ComPortFactory.h"

#include "ComPortMac.h"
#include "hlib_cfg.h"

#include <cstring>
#include <mutex>
#include <new>

namespace COMPORT {

namespace {
const char kSourceFile[] = "lib/ComPort/ComPortFactory";
std::mutex gConfigLock;
} // namespace

ComPortConfig gComPortConfig[kComPortCount] = {
    {1, "/dev/ttyUSB0", {8192, 8192, 512, 512}}, {1, "/dev/ttyUSB1", {8192, 8192, 512, 512}},
    {1, "/dev/ttyUSB2", {8192, 8192, 512, 512}}, {1, "/dev/ttyUSB3", {8192, 8192, 512, 512}},
    {1, "/dev/ttyUSB4", {8192, 8192, 512, 512}}, {1, "/dev/ttyUSB5", {8192, 8192, 512, 512}},
    {1, "/dev/ttyUSB6", {8192, 8192, 512, 512}},
};

unsigned int setComPortDeviceNode(unsigned int index, const char* node) {
    if (index >= kComPortCount || node == nullptr || node[0] == '\0' ||
        std::strlen(node) >= kDeviceNodeRoom) {
        return kComPortFail;
    }
    std::lock_guard<std::mutex> guard(gConfigLock);
    // The length check leaves room for the terminator: 31 characters and the null fill the 32
    // bytes.
    std::memcpy(gComPortConfig[index].deviceNode, node, std::strlen(node) + 1);
    return kComPortOk;
}

void copyComPortDeviceNode(unsigned int index, char* out) {
    std::lock_guard<std::mutex> guard(gConfigLock);
    // Copies the full 32 bytes whatever the name's length, so out must have that much room.
    std::memcpy(out, gComPortConfig[index].deviceNode, kDeviceNodeRoom);
}

IComPort* makeComPort(unsigned int index) {
    if (index >= kComPortCount) {
        hlib_cfg_devicelog_head(kSourceFile, __LINE__);
        hlib_cfg_devicelog_msg("[E] %s - index error.(index %d)\n", "makeComPort", static_cast<int>(index));
        return nullptr;
    }
    ComPortMac* port = new (std::nothrow) ComPortMac(index);
    if (port == nullptr) {
        (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
    }
    return port;
}

} // namespace COMPORT
