/*
 * Expands compact port description tables into the name, ID string and user-name address of single
 * ports. groupsOf first folds each continuation row into the group before it, and portOf then
 * works out one port from its group and its index in that group. findPort walks the groups to a
 * single port, while extractPortInfoTable expands them all in the same order, so both number the
 * ports alike. The public calc queries only pick a direction and a kind of text and hand over to
 * portText or userAddress. Those two check the port against the component's own count before they
 * fetch a table through the virtual getters and search it.
 */
#include "kestrel_ComponentInfoBase.h"

#include "hlib_cfg.h"
#include "hlib_snprintf.h"
#include "hlib_string.h"

#include <cstring>

namespace KESTREL {

namespace {

constexpr const char* kSrc = "lib/kestrel/common/kestrel_ComponentInfoBase";

// A field may use all 48 bytes without a closing NUL, so the scan is bounded by the array size.
// The parameter must stay a reference to an array, as sizeof on a pointer would give the pointer's
// size.
std::string fieldText(const char (&field)[48]) {
    return std::string(field, strnlen(field, sizeof field));
}

// Ports along one side from a count code and the instance size.
uint32 portCount(uint32 code, uint32 num) {
    // With num = 5, code 0x10000002 gives 2 * 5 = 10 ports, 0x20000002 gives (5 - 1 + 2) / 2 = 3
    // and 0x00000002 gives 2.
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
        // For num = 0 the unsigned wrap of num - 1 is undone by adding v, which leaves (v - 1) / v
        // = 0 ports.
        return (num - 1 + v) / v;
    default:
        return v;
    }
}

// The first "%x" becomes x + 1, then the first "%y" y + 1.
std::string fillIn(std::string text, uint32 x, uint32 y) {
    // A pattern may hold both markers, one or neither; x = 0 and y = 2 turn "In%x-%y" into
    // "In1-3". The sum is made in 64 bits, so an index of 0xFFFFFFFF does not wrap to 0.
    size_t at = text.find("%x");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(static_cast<uint64>(x) + 1));
    at = text.find("%y");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(static_cast<uint64>(y) + 1));
    return text;
}

// A block of countX by countY ports with one address and one loop order. Each row adds one entry
// to names and one to ids, so the two have equal length and are not empty, which portOf needs for
// its modulus.
struct Group {
    std::vector<std::string> names;
    std::vector<std::string> ids;
    uint32 address;
    bool xFastest;
    uint32 countX;
    uint32 countY;
};

// The groups of a table; false after a report when a continuation row breaks the rules.
bool groupsOf(uint32 numX, uint32 numY, AudioPortInfo const* table, uint32 count,
              std::vector<Group>& groups) {
    for (uint32 i = 0; i < count; ++i) {
        const AudioPortInfo& row = table[i];
        // A continuation mark on row 0 is ignored because there is no group to join. That row
        // opens a group like any other, so groups.back() exists for the rows after it.
        if (i > 0 && row.isContinued != 0) {
            // Comparing with the row just before is enough for a whole run of continuations, since
            // that row has already been matched with its own predecessor.
            const AudioPortInfo& before = table[i - 1];
            if (row.userNameParamAddress != before.userNameParamAddress ||
                row.isXFastest != before.isXFastest || row.numXCode != 0 || row.numYCode != 0) {
                (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
                // Groups collected so far stay in the vector, so a caller must drop them on false,
                // as both callers here do.
                return false;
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
    return true;
}

// Port `index` of a group: the loops run x outer and y inner unless x varies fastest, and the
// pattern position advances by one per port.
ComponentInfoBase::ExtractedPortInfo portOf(const Group& g, uint64 index) {
    // The index must be below countX * countY, so neither count is 0 and the division is defined.
    // With countX = 2, countY = 3 and y fastest, index 4 gives o = 1 and n = 1, so x = 1, y = 1;
    // with x fastest it gives x = 0, y = 2.
    uint32 const inner = g.xFastest ? g.countX : g.countY;
    uint32 const o = static_cast<uint32>(index / inner);
    uint32 const n = static_cast<uint32>(index % inner);
    uint32 const x = g.xFastest ? n : o;
    uint32 const y = g.xFastest ? o : n;
    // Patterns "L%x" and "R%x" over 2 by 2 ports with y fastest give L1, R1, L2, R2.
    size_t const k = static_cast<size_t>(index % g.names.size());
    return {fillIn(g.names[k], x, y), fillIn(g.ids[k], x, y), g.address, x, y};
}

} // namespace

// Success without a table is a valid answer: portText then falls back to plain numbers, while
// userAddress fails.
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
    std::vector<ExtractedPortInfo> ports;
    std::vector<Group> groups;
    if (table == nullptr || count == 0 || !groupsOf(numX, numY, table, count, groups))
        return ports;
    for (const Group& g : groups) {
        // The product is taken in 64 bits because two 32-bit counts can exceed 32 bits.
        uint64 const n = static_cast<uint64>(g.countX) * g.countY;
        for (uint64 i = 0; i < n; ++i)
            ports.push_back(portOf(g, i));
    }
    return ports;
}

// Finds one port without expanding the others; false when the table has no such port.
bool ComponentInfoBase::findPort(uint32 numX, uint32 numY, AudioPortInfo const* table, uint32 count,
                                 uint32 port, ExtractedPortInfo& out) const {
    std::vector<Group> groups;
    if (!groupsOf(numX, numY, table, count, groups))
        return false;
    // Holds the port number relative to the current group. With groups of 4 and 6 ports, port 5
    // leaves rest = 1 and is found as port 1 of the second group; an empty group is passed over.
    uint64 rest = port;
    for (const Group& g : groups) {
        uint64 const n = static_cast<uint64>(g.countX) * g.countY;
        if (rest < n) {
            out = portOf(g, rest);
            return true;
        }
        rest -= n;
    }
    return false;
}

uint32 ComponentInfoBase::portText(bool input, bool id, uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                   char* buffer, uint32 bufferSize) const {
    // Size 0 is refused like a null buffer: "bufferSize - 1 characters" would have no room at all.
    if (buffer == nullptr || bufferSize == 0)
        return HLIB_E_FAIL;
    // Cleared before the checks, so a refused port leaves an empty text instead of old contents.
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
    if (HLIB_FAILED(rc))
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
    // A failed table query is reported but still answered with the number, so port 0 reads "1".
    // The sum cannot wrap, because port is below num.
    if (HLIB_FAILED(rc) || table == nullptr || count == 0) {
        (void)hlib_snprintf(buffer, bufferSize, nullptr, "%u", port + 1);
        return HLIB_OK;
    }
    ExtractedPortInfo found;
    // Reached when the table breaks the continuation rules or describes fewer ports than the
    // component's count promises.
    if (!findPort(numX, numY, table, count, port, found)) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    (void)hlib_strcpy(buffer, bufferSize, (id ? found.idString : found.name).c_str());
    return HLIB_OK;
}

uint32 ComponentInfoBase::userAddress(bool input, uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                      uint32& address, uint32& x, uint32& y) const {
    // Set before any check, so the outputs hold zeros on each early return.
    address = 0;
    x = 0;
    y = 0;
    // A zero size is refused first, without asking the component for its port count.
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
    if (table == nullptr || count == 0)
        return HLIB_E_FAIL;
    ExtractedPortInfo found;
    if (!findPort(numX, numY, table, count, port, found)) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    address = found.userNameParamAddress;
    x = found.x;
    y = found.y;
    return HLIB_OK;
}

uint32 ComponentInfoBase::calcFixedInPortName(uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                              char* buffer, uint32 bufferSize) const {
    return portText(true, false, uniqID, numX, numY, port, buffer, bufferSize);
}

uint32 ComponentInfoBase::calcFixedOutPortName(uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                               char* buffer, uint32 bufferSize) const {
    return portText(false, false, uniqID, numX, numY, port, buffer, bufferSize);
}

uint32 ComponentInfoBase::calcInPortIDString(uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                             char* buffer, uint32 bufferSize) const {
    return portText(true, true, uniqID, numX, numY, port, buffer, bufferSize);
}

uint32 ComponentInfoBase::calcOutPortIDString(uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                              char* buffer, uint32 bufferSize) const {
    return portText(false, true, uniqID, numX, numY, port, buffer, bufferSize);
}

uint32 ComponentInfoBase::calcUserInPortNameParamAddress(uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                                         uint32& address, uint32& x, uint32& y) const {
    return userAddress(true, uniqID, numX, numY, port, address, x, y);
}

uint32 ComponentInfoBase::calcUserOutPortNameParamAddress(uint32 uniqID, uint32 numX, uint32 numY,
                                                          uint32 port, uint32& address, uint32& x,
                                                          uint32& y) const {
    return userAddress(false, uniqID, numX, numY, port, address, x, y);
}

} // namespace KESTREL
