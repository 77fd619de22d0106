// Address records to text and back.
#include <string.h>

#include "vsock_wrappedSocket.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for the terminator as well, so a scan that runs while the result is not negative
// stops at the end of the text.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Dotted IPv4 with the layer's lenient rules: after a number's first digit, characters other
// than digits and the separating dot are skipped (dots too in the last number); a number that
// starts with 0 is that zero alone.
uint32 parseIPv4(const char* p, uint8 out[4])
{
    if (*p == '\0') return HLIB_E_FAIL;
    for (int i = 0; i < 4; ++i) {
        if (!isDigit(*p)) return HLIB_E_FAIL;
        if (*p == '0') {
            ++p;
            if (i < 3) {
                if (*p != '.') return HLIB_E_FAIL;
                ++p;
            } else if (*p != '\0') {
                return VSOCK_E_ERR;
            }
            out[i] = 0;
            continue;
        }
        uint32 value = 0;
        bool separated = false;
        while (*p != '\0') {
            if (isDigit(*p)) {
                value = value * 10 + (uint32)(*p - '0');
                // Checked after each digit, so value cannot wrap however long the number is.
                if (value > 255) return HLIB_E_FAIL;
            } else if (*p == '.' && i < 3) {
                ++p;
                separated = true;
                break;
            }
            ++p;
        }
        // The text ended inside one of the first three numbers, as in "1.2.3".
        if (i < 3 && !separated) return HLIB_E_FAIL;
        out[i] = (uint8)value;
    }
    return HLIB_OK;
}

uint32 parseIPv6(const char* text, uint8 out[16])
{
    uint16 groups[8] = {};
    int count = 0;
    int gap = -1;  // index of the first group after "::"
    const char* p = text;
    if (p[0] == ':') {
        if (p[1] != ':') return HLIB_E_FAIL;
        gap = 0;
        p += 2;
        // "::" alone is the all-zero address. It is answered here because the loop below refuses
        // an empty group.
        if (*p == '\0') {
            memset(out, 0, 16);
            return HLIB_OK;
        }
    }
    bool tail = false;
    uint8 v4[4] = {};
    for (;;) {
        const char* start = p;
        uint32 value = 0;
        while (hexValue(*p) >= 0) {
            value = value * 16 + (uint32)hexValue(*p);
            // The limit is on the value, not the digit count, so "00001" is accepted as 1.
            if (value > 0xFFFF) return HLIB_E_FAIL;
            ++p;
        }
        if (p == start) return HLIB_E_FAIL;
        if (*p == '.') {
            // The digits just scanned as hex were the first decimal number of a dotted tail, so
            // parsing restarts at the group's start.
            uint32 r = parseIPv4(start, v4);
            if (HLIB_FAILED(r)) return r;
            tail = true;
            break;
        }
        // Tested before the store, which keeps a ninth group from being written past the array.
        if (count == 8) return HLIB_E_FAIL;
        groups[count++] = (uint16)value;
        if (*p == '\0') break;
        if (*p != ':') return HLIB_E_FAIL;
        ++p;
        if (*p == ':') {
            if (gap >= 0) return HLIB_E_FAIL;
            gap = count;
            ++p;
            if (*p == '\0') break;
        } else if (*p == '\0') {
            return HLIB_E_FAIL;
        }
    }
    int total = count + (tail ? 2 : 0);
    // Without "::" there must be exactly eight groups, a dotted tail counting as two; with it at
    // most seven, so "::" stands for at least one zero group.
    if (total > 8 || (gap < 0 && total != 8) || (gap >= 0 && total == 8)) return HLIB_E_FAIL;

    uint16 full[8] = {};
    int head = gap < 0 ? count : gap;
    for (int i = 0; i < head; ++i) full[i] = groups[i];
    int rest = count - head;
    int restStart = (tail ? 6 : 8) - rest;
    for (int i = 0; i < rest; ++i) full[restStart + i] = groups[head + i];
    if (tail) {
        for (int i = 0; i < 5; ++i)
            if (full[i] != 0) return HLIB_E_FAIL;
        // A dotted tail is accepted only after "::" or "::FFFF:" style prefixes, in any spelling
        // that gives these groups.
        if (full[5] != 0 && full[5] != 0xFFFF) return HLIB_E_FAIL;
    }
    for (int i = 0; i < 8; ++i) {
        out[2 * i] = (uint8)(full[i] >> 8);
        out[2 * i + 1] = (uint8)full[i];
    }
    if (tail) memcpy(out + 12, v4, 4);
    return HLIB_OK;
}

// Appends to a bounded text; false once it no longer fits.
struct TextOut {
    // The longest address text, eight groups of four digits with seven colons, takes 39
    // characters.
    char buf[64];
    uint32 len = 0;
    void put(const char* s)
    {
        while (*s && len < sizeof(buf) - 1) buf[len++] = *s++;
        buf[len] = '\0';
    }
    void putDec(uint32 v)
    {
        char t[12];
        int n = 0;
        do {
            t[n++] = (char)('0' + v % 10);
            v /= 10;
        } while (v);
        char s[12];
        // Digits were produced lowest first, so they are copied in reverse.
        for (int i = 0; i < n; ++i) s[i] = t[n - 1 - i];
        s[n] = '\0';
        put(s);
    }
    void putHex(uint32 v)
    {
        static const char digits[] = "0123456789ABCDEF";
        char s[8];
        int n = 0;
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            uint32 d = (v >> shift) & 0xF;
            // Leading zeros are dropped, but the last digit is always written, so 0 gives "0".
            if (d || started || shift == 0) {
                s[n++] = digits[d];
                started = true;
            }
        }
        s[n] = '\0';
        put(s);
    }
    void putDotted(const uint8* a)
    {
        for (int i = 0; i < 4; ++i) {
            if (i) put(".");
            putDec(a[i]);
        }
    }
};

void formatIPv6(const uint8* a, TextOut& t)
{
    uint32 g[8];
    for (int i = 0; i < 8; ++i) g[i] = ((uint32)a[2 * i] << 8) | a[2 * i + 1];
    if (g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0xFFFF) {
        t.put("::FFFF:");
        t.putDotted(a + 12);
        return;
    }
    int bestStart = -1, bestLen = 0;
    for (int i = 0; i < 8;) {
        if (g[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && g[j] == 0) ++j;
        // A single zero group is not shortened, and the first of equally long runs wins.
        if (j - i >= 2 && j - i > bestLen) {
            bestStart = i;
            bestLen = j - i;
        }
        i = j;
    }
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            t.put("::");
            i += bestLen - 1;
            continue;
        }
        // "::" already separates the group after the run. For 1:0:0:2:0:0:0:3 the run starts at 4
        // with length 3, so group 7 gets no colon and the text is "1:0:0:2::3".
        if (i > 0 && i != bestStart + bestLen) t.put(":");
        t.putHex(g[i]);
    }
}

}  // namespace

HLIB_EXTERN_C uint32 vsock_ntop(const netc_addr* addr, char* text, uint32 size)
{
    if (addr == nullptr || text == nullptr || size == 0) return VSOCK_E_PAR;
    TextOut t;
    if (addr->family == NETC_AF_INET)
        t.putDotted(addr->addr);
    else if (addr->family == NETC_AF_INET6)
        formatIPv6(addr->addr, t);
    else
        return VSOCK_E_PAR;
    // The size must cover the terminator too; when it does not, the caller's buffer is left
    // untouched.
    if (t.len + 1 > size) return HLIB_E_FAIL;
    memcpy(text, t.buf, t.len + 1);
    return HLIB_OK;
}

HLIB_EXTERN_C uint32 vsock_pton(_E_NETC_AF family, const char* text, netc_addr* out)
{
    if (text == nullptr || out == nullptr) return VSOCK_E_PAR;
    // Parsed into a local record because parseIPv4 may fill some bytes before it fails; the
    // caller's record changes only on success. Clearing it leaves the bytes after an IPv4 address
    // zero.
    netc_addr a;
    memset(&a, 0, sizeof(a));
    uint32 r;
    if (family == NETC_AF_INET)
        r = parseIPv4(text, a.addr);
    else if (family == NETC_AF_INET6)
        r = parseIPv6(text, a.addr);
    else
        return VSOCK_E_PAR;
    if (HLIB_FAILED(r)) return r;
    a.family = (uint32)family;
    *out = a;
    return HLIB_OK;
}
