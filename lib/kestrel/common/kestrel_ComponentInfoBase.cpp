#include "kestrel_ComponentInfoBase.h"

#include "hlib_cfg.h"
#include "hlib_snprintf.h"
#include "hlib_string.h"

#include <cstring>

namespace KESTREL {

namespace {

constexpr const char* kSrc = "lib/kestrel/common/kestrel_ComponentInfoBase";

std::string fieldText(const char (&field)[48]) { return std::string(field, strnlen(field, sizeof field)); }

// Ports along one side from a count code and the instance size.
uint32 portCount(uint32 code, uint32 num) {
    uint32 const v = code & 0xFFFFu;
    switch (code >> 16) {
        case kPortCountTimesNum:
            return v * num;
        case kPortCountPerNum:
            // A divisor of 0 gives no ports rather than a fault.
            if (v == 0) {
                (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
                return 0;
            }
            return (num - 1 + v) / v;
        default:
            return v;
    }
}

// The first "%x" becomes x + 1, then the first "%y" y + 1.
std::string fillIn(std::string text, uint32 x, uint32 y) {
    size_t at = text.find("%x");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(static_cast<uint64>(x) + 1));
    at = text.find("%y");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(static_cast<uint64>(y) + 1));
    return text;
}

struct Group {
    std::vector<std::string> names;
    std::vector<std::string> ids;
    uint32 address;
    bool xFastest;
    uint32 countX;
    uint32 countY;
};

}  // namespace

uint32 ComponentInfoBase::getInPortInfoTable(uint32, uint32, uint32, AudioPortInfo const*& table,
                                             uint32& count) const {
    table = nullptr;
    count = 0;
    return HLIB_OK;
}

uint32 ComponentInfoBase::getOutPortInfoTable(uint32, uint32, uint32, AudioPortInfo const*& table,
                                              uint32& count) const {
    table = nullptr;
    count = 0;
    return HLIB_OK;
}

std::vector<ComponentInfoBase::ExtractedPortInfo>
ComponentInfoBase::extractPortInfoTable(uint32, uint32 numX, uint32 numY, AudioPortInfo const* table,
                                        uint32 count) const {
    return expand(numX, numY, table, count, ~0ull);
}

// Stops once `limit` ports are made: a query needs the ports up to its own only.
std::vector<ComponentInfoBase::ExtractedPortInfo>
ComponentInfoBase::expand(uint32 numX, uint32 numY, AudioPortInfo const* table, uint32 count, uint64 limit) const {
    std::vector<ExtractedPortInfo> ports;
    if (table == nullptr || count == 0) return ports;
    std::vector<Group> groups;
    for (uint32 i = 0; i < count; ++i) {
        const AudioPortInfo& row = table[i];
        if (i > 0 && row.isContinued != 0) {
            const AudioPortInfo& before = table[i - 1];
            if (row.userNameParamAddress != before.userNameParamAddress || row.isXFastest != before.isXFastest ||
                row.numXCode != 0 || row.numYCode != 0) {
                (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
                return {};
            }
            groups.back().names.push_back(fieldText(row.fixedName));
            groups.back().ids.push_back(fieldText(row.idString));
            continue;
        }
        groups.push_back({{fieldText(row.fixedName)},
                          {fieldText(row.idString)},
                          row.userNameParamAddress,
                          row.isXFastest != 0,
                          portCount(row.numXCode, numX),
                          portCount(row.numYCode, numY)});
    }
    for (const Group& g : groups) {
        size_t k = 0;
        uint32 const outer = g.xFastest ? g.countY : g.countX;
        uint32 const inner = g.xFastest ? g.countX : g.countY;
        for (uint32 o = 0; o < outer; ++o) {
            for (uint32 n = 0; n < inner; ++n) {
                if (ports.size() >= limit) return ports;
                uint32 const x = g.xFastest ? n : o;
                uint32 const y = g.xFastest ? o : n;
                ports.push_back({fillIn(g.names[k], x, y), fillIn(g.ids[k], x, y), g.address, x, y});
                k = k + 1 < g.names.size() ? k + 1 : 0;
            }
        }
    }
    return ports;
}

uint32 ComponentInfoBase::portText(bool input, bool id, uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                   char* buffer, uint32 bufferSize) const {
    // Size 0 is refused like a null buffer: "bufferSize - 1 characters" would have no room at all.
    if (buffer == nullptr || bufferSize == 0) return HLIB_E_FAIL;
    std::memset(buffer, 0, bufferSize);
    uint32 const num = input ? calcNumInPort(uniqID, numX, numY) : calcNumOutPort(uniqID, numX, numY);
    if (port >= num) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    AudioPortInfo const* table = nullptr;
    uint32 count = 0;
    uint32 const rc = input ? getInPortInfoTable(uniqID, numX, numY, table, count)
                            : getOutPortInfoTable(uniqID, numX, numY, table, count);
    if (HLIB_FAILED(rc)) (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
    if (HLIB_FAILED(rc) || table == nullptr || count == 0) {
        (void)hlib_snprintf(buffer, bufferSize, nullptr, "%u", port + 1);
        return HLIB_OK;
    }
    std::vector<ExtractedPortInfo> const ports = expand(numX, numY, table, count, static_cast<uint64>(port) + 1);
    if (port >= ports.size()) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    (void)hlib_strcpy(buffer, bufferSize, (id ? ports[port].idString : ports[port].name).c_str());
    return HLIB_OK;
}

uint32 ComponentInfoBase::userAddress(bool input, uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                      uint32& address, uint32& x, uint32& y) const {
    address = 0;
    x = 0;
    y = 0;
    if (numX == 0 || numY == 0 ||
        port >= (input ? calcNumInPort(uniqID, numX, numY) : calcNumOutPort(uniqID, numX, numY))) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    AudioPortInfo const* table = nullptr;
    uint32 count = 0;
    uint32 const rc = input ? getInPortInfoTable(uniqID, numX, numY, table, count)
                            : getOutPortInfoTable(uniqID, numX, numY, table, count);
    if (HLIB_FAILED(rc)) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_OK;
    }
    if (table == nullptr || count == 0) return HLIB_E_FAIL;
    std::vector<ExtractedPortInfo> const ports = expand(numX, numY, table, count, static_cast<uint64>(port) + 1);
    if (port >= ports.size()) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    address = ports[port].userNameParamAddress;
    x = ports[port].x;
    y = ports[port].y;
    return HLIB_OK;
}

uint32 ComponentInfoBase::calcFixedInPortName(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                                              uint32 bufferSize) const {
    return portText(true, false, uniqID, numX, numY, port, buffer, bufferSize);
}

uint32 ComponentInfoBase::calcFixedOutPortName(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                                               uint32 bufferSize) const {
    return portText(false, false, uniqID, numX, numY, port, buffer, bufferSize);
}

uint32 ComponentInfoBase::calcInPortIDString(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                                             uint32 bufferSize) const {
    return portText(true, true, uniqID, numX, numY, port, buffer, bufferSize);
}

uint32 ComponentInfoBase::calcOutPortIDString(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                                              uint32 bufferSize) const {
    return portText(false, true, uniqID, numX, numY, port, buffer, bufferSize);
}

uint32 ComponentInfoBase::calcUserInPortNameParamAddress(uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                                         uint32& address, uint32& x, uint32& y) const {
    return userAddress(true, uniqID, numX, numY, port, address, x, y);
}

uint32 ComponentInfoBase::calcUserOutPortNameParamAddress(uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                                          uint32& address, uint32& x, uint32& y) const {
    return userAddress(false, uniqID, numX, numY, port, address, x, y);
}

}  // namespace KESTREL
