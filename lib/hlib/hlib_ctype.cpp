/*
 * Classifies and maps characters by comparing their ASCII codes with fixed ranges, some classes
 * being built from others. Any int may be passed: a value outside 0 to 127 is in no class and
 * comes back from the case mapping unchanged.
 */
#include "hlib_ctype.h"

namespace {

constexpr bool in(int c, int lo, int hi) {
    return c >= lo && c <= hi;
}

} // namespace

extern "C" int hlib_isblank(int c) {
    return c == 9 || c == 32;
}
extern "C" int hlib_isspace(int c) {
    return in(c, 9, 13) || c == 32;
}
extern "C" int hlib_isdigit(int c) {
    return in(c, '0', '9');
}
extern "C" int hlib_isupper(int c) {
    return in(c, 'A', 'Z');
}
extern "C" int hlib_islower(int c) {
    return in(c, 'a', 'z');
}
extern "C" int hlib_isalpha(int c) {
    return hlib_isupper(c) || hlib_islower(c);
}
extern "C" int hlib_isalnum(int c) {
    return hlib_isalpha(c) || hlib_isdigit(c);
}
extern "C" int hlib_iscntrl(int c) {
    // The cast turns a negative c into a large value, so -1 is not taken for a code below 32.
    return static_cast<unsigned int>(c) <= 31u || c == 127;
}
extern "C" int hlib_isprint(int c) {
    return in(c, 32, 126);
}
extern "C" int hlib_isgraph(int c) {
    return in(c, 33, 126);
}
extern "C" int hlib_ispunct(int c) {
    return hlib_isgraph(c) && !hlib_isalnum(c);
}
extern "C" int hlib_isxdigit(int c) {
    return hlib_isdigit(c) || in(c, 'A', 'F') || in(c, 'a', 'f');
}
extern "C" int hlib_toupper(int c) {
    return hlib_islower(c) ? c - 32 : c;
}
extern "C" int hlib_tolower(int c) {
    return hlib_isupper(c) ? c + 32 : c;
}
