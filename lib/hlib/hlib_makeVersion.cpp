/*
 * Packs a version such as V1.23b into one 32-bit word, unpacks it, and converts between the word
 * and its text. The top byte is 0x56 for V or 0x52 for R, followed by a byte each for the major,
 * for minor * 10 + sub, and for the letter counted from 0 for 'a'; V1.23b is 0x56011701.
 * hlib_makeVersionNumber parses with hlib_decodeVersionString and packs with hlib_encodeVersion,
 * while isValid guards the unpacking and comparing of words.
 */
#include "hlib_makeVersion.h"

#include "hlib_cfg.h"
#include "hlib_snprintf.h"
#include "hlib_strntol.h"

// Debug breaks and log lines name this file by its path in the source tree.
static constexpr char kSourceFile[] = "lib/hlib/hlib_makeVersion";

namespace {

// The mask leaves out bit 26, the only one in which 0x52 and 0x56 differ, so both prefixes pass.
bool isValid(uint32 w) {
    return (w & 0xFB000000u) == 0x52000000u && ((w >> 8) & 0xFFu) <= 99u && (w & 0xFFu) <= 25u;
}

template <typename T>
void put(T* out, T v) {
    if (out != nullptr) {
        *out = v;
    }
}

// Equal values would yield +weight, so the caller tests for inequality first.
int32 sign(uint32 a, uint32 b, int32 weight) { return a < b ? -weight : weight; }

}  // namespace

extern "C" uint32 hlib_encodeVersion(uint32* word, uint32 vFlag, uint32 major, uint32 minor, uint32 sub,
                                     char letter) {
    if (word == nullptr) {
        hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return HLIB_E_FAIL;
    }
    *word = 0;
    if (letter >= 'A' && letter <= 'Z') {
        letter = static_cast<char>(letter - 'A' + 'a');
    }
    if (vFlag > 1 || major > 255 || minor > 9 || sub > 9 || letter < 'a' || letter > 'z') {
        return HLIB_E_FAIL;
    }
    *word = (vFlag ? 0x56000000u : 0x52000000u) | major << 16 | (minor * 10 + sub) << 8 | uint32(letter - 'a');
    return HLIB_OK;
}

extern "C" uint32 hlib_decodeVersion(uint32* vFlag, uint32* major, uint32* minor, uint32* sub, char* letter,
                                     uint32 word) {
    if (!isValid(word)) {
        return HLIB_E_FAIL;
    }
    const uint32 mid = (word >> 8) & 0xFFu;
    put(vFlag, (word >> 26) & 1u);
    put(major, (word >> 16) & 0xFFu);
    put(minor, mid / 10);
    put(sub, mid % 10);
    put(letter, static_cast<char>('a' + (word & 0xFFu)));
    return HLIB_OK;
}

extern "C" uint32 hlib_makeVersionString(char* buf, uint32 size, uint32 word) {
    uint32 vFlag = 0, major = 0, minor = 0, sub = 0;
    char letter = 'a';
    if (hlib_decodeVersion(&vFlag, &major, &minor, &sub, &letter, word) != HLIB_OK) {
        (void)hlib_snprintf(buf, size, nullptr, "%s", "V?.???");
        return HLIB_E_FAIL;
    }
    const int mj = static_cast<int>(major), mn = static_cast<int>(minor), sb = static_cast<int>(sub);
    // The letter 'a' is left out of the text, and parsing a text without a letter gives 'a' again.
    if (letter == 'a') {
        return hlib_snprintf(buf, size, nullptr, vFlag ? "V%d.%d%d" : "R%d.%d%d", mj, mn, sb);
    }
    return hlib_snprintf(buf, size, nullptr, vFlag ? "V%d.%d%d%c" : "R%d.%d%d%c", mj, mn, sb, letter);
}

extern "C" uint32 hlib_decodeVersionString(uint32* vFlag, uint32* major, uint32* minor, uint32* sub,
                                           char* letter, const char* text, uint32 n) {
    if (text == nullptr || n == 0) {
        return HLIB_E_FAIL;
    }
    // Defaults go in first, so a text that ends early leaves the later fields at 0 or 'a'; a
    // failure further on can leave some fields already set.
    put(vFlag, 0u);
    put(major, 0u);
    put(minor, 0u);
    put(sub, 0u);
    put(letter, 'a');

    if (text[0] == 'V' || text[0] == 'v') {
        put(vFlag, 1u);
    } else if (text[0] != 'R' && text[0] != 'r') {
        return HLIB_E_FAIL;
    }

    // The major runs from index 1 to the first '.' or NUL at index 2 or later. A text that ends at
    // index 1 has no major: looking on from index 2 would read past its terminator.
    uint32 majorLen = 0;
    if (n > 1 && text[1] != '\0') {
        uint32 stop = 2;
        while (stop < n && text[stop] != '.' && text[stop] != '\0') {
            ++stop;
        }
        // For "V12.34b" stop ends at 3 and the length is 2. If neither '.' nor NUL comes before n,
        // the length is 0: "V12" fails with n = 3 but has a major of length 2 with n = 4.
        majorLen = stop < n ? stop - 1 : 0;
    }
    int32 value = 0;
    const uint32 rc = hlib_strntol(&value, text + 1, nullptr, 10, majorLen);
    // Any other code is kept and returned at the end, so the fields can be filled although the
    // result is not HLIB_OK. A major above 255 is refused by hlib_encodeVersion, not here.
    if (rc == HLIB_E_ARG) {
        return HLIB_E_FAIL;
    }
    put(major, static_cast<uint32>(value));

    uint32 i = 1 + majorLen;
    if (i >= n || text[i] == '\0') {
        return rc;
    }
    if (text[i] != '.') {
        return HLIB_E_FAIL;
    }
    ++i;
    uint32* digits[2] = {minor, sub};
    // Only the bound ends the digits early: a NUL in their place is a non-digit.
    for (uint32* out : digits) {
        if (i >= n) {
            return rc;
        }
        if (text[i] < '0' || text[i] > '9') {
            return HLIB_E_FAIL;
        }
        put(out, static_cast<uint32>(text[i] - '0'));
        ++i;
    }
    if (i < n) {
        // Only this one character is checked; whatever follows it is ignored.
        const char ch = text[i];
        if (ch >= 'a' && ch <= 'z') {
            put(letter, ch);
        } else if (ch >= 'A' && ch <= 'Z') {
            put(letter, static_cast<char>(ch - 'A' + 'a'));
        } else if (ch != '\0' && ch != ' ') {
            return HLIB_E_FAIL;
        }
    }
    return rc;
}

extern "C" uint32 hlib_makeVersionNumber(const char* text, uint32 n) {
    uint32 vFlag = 0, major = 0, minor = 0, sub = 0;
    char letter = 'a';
    if (hlib_decodeVersionString(&vFlag, &major, &minor, &sub, &letter, text, n) != HLIB_OK) {
        return 0;
    }
    uint32 word = 0;
    // 0 can stand for failure because a valid word has 0x52 or 0x56 in its top byte.
    return hlib_encodeVersion(&word, vFlag, major, minor, sub, letter) == HLIB_OK ? word : 0u;
}

extern "C" int32 hlib_compareVersion(uint32 a, uint32 b) {
    const bool va = isValid(a), vb = isValid(b);
    if (!va || !vb) {
        return va ? 64 : (vb ? -64 : 0);
    }
    // The V or R prefix takes no part. The first field that differs decides, and the size of the
    // result tells which: V1.23 against V1.30 gives -4, as minor 2 is below 3.
    const uint32 majA = (a >> 16) & 0xFFu, majB = (b >> 16) & 0xFFu;
    const uint32 midA = (a >> 8) & 0xFFu, midB = (b >> 8) & 0xFFu;
    const uint32 letA = a & 0xFFu, letB = b & 0xFFu;
    if (majA != majB) return sign(majA, majB, 8);
    if (midA / 10 != midB / 10) return sign(midA / 10, midB / 10, 4);
    if (midA % 10 != midB % 10) return sign(midA % 10, midB % 10, 2);
    if (letA != letB) return sign(letA, letB, 1);
    return 0;
}
