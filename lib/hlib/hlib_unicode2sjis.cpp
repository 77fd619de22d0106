#include "hlib_unicode2sjis.h"

#include <array>

#include "hlib_sjisTable.h"

namespace {

using namespace HLIB::sjis;

// Where code page 932 has several codes for one character: the JIS rows win, then row 0x87, then
// the IBM extension rows 0xFA-0xFC; the NEC-selected rows 0xED-0xEE are never produced.
constexpr int preference(uint32 lead) {
    if (lead == 0xED || lead == 0xEE) return -1;
    if (lead == 0x87) return 1;
    if (lead >= 0xFA && lead <= 0xFC) return 2;
    return 0;
}

constexpr std::array<uint16, 65536> makeReverse() {
    std::array<uint16, 65536> t{};
    // Lower preference values and lower codes are written last, so they win.
    for (int pref = 2; pref >= 0; --pref) {
        for (int row = kRows - 1; row >= 0; --row) {
            const uint32 lead = rowLead(row);
            if (preference(lead) != pref) continue;
            for (int col = kCols - 1; col >= 0; --col) {
                const uint16 u = kToUnicode[row][col];
                if (u != 0) {
                    t[u] = uint16(lead << 8 | colTrail(col));
                }
            }
        }
    }
    for (uint32 u = 0x01; u <= 0x7F; ++u) {
        t[u] = uint16(u);
    }
    for (uint32 u = 0xFF61; u <= 0xFF9F; ++u) {
        t[u] = uint16(u - 0xFF61 + 0xA1);
    }
    return t;
}

constexpr std::array<uint16, 65536> kFromUnicode = makeReverse();

}  // namespace

extern "C" uint16 hlib_unicode2sjis(uint32 u) {
    return u > 0xFFFF ? uint16(0) : kFromUnicode[u];
}
