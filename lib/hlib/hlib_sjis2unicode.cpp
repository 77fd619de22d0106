/*
 * Converts one Shift-JIS code to Unicode, passing ASCII through and looking up other codes by lead
 * and trail byte.
 */
#include "hlib_sjis2unicode.h"

#include "hlib_sjisTable.h"

extern "C" uint16 hlib_sjis2unicode(uint16 code) {
    if (code < 0x80) {
        return code;
    }
    const int row = HLIB::sjis::leadRow(code >> 8);
    const int col = HLIB::sjis::trailCol(code & 0xFFu);
    if (row < 0 || col < 0) {
        return 0xFFFD;
    }
    return HLIB::sjis::kToUnicode[row][col];
}
