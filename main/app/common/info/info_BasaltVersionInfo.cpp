/*
 * Keeps one version word per kind and one text per Dante module, each with a flag that tells a
 * stored value from an unset one. The text, field and nibble setters check their input and meet in
 * store(), which encodes the parts into a word; the raw-word setter writes the arrays directly.
 * The readers test the flag first and answer with a placeholder or 0. A refused call returns
 * E_VERSION and leaves the earlier entry as it was.
 */
#include "info_BasaltVersionInfo.h"

#include "hlib_makeVersion.h"
#include "hlib_snprintf.h"
#include "hlib_strntol.h"

#include <cctype>
#include <cstring>

namespace BASALT {

namespace {

const char kProgrammedVersion[] = "R0.58a";

}  // namespace

// The flags must start at zero, since the readers trust them alone to say whether a slot has been
// filled.
BasaltVersionInfo::BasaltVersionInfo() {
    std::memset(m_set, 0, sizeof m_set);
    std::memset(m_danteSet, 0, sizeof m_danteSet);
    std::memset(m_words, 0, sizeof m_words);
}

uint32 BasaltVersionInfo::store(VersionKind kind, uint32 release, uint32 major, uint32 tens, uint32 units,
                                char letter) {
    // Encoding goes into a local, so parts that do not fit, such as major 256, leave the slot and
    // its flag untouched.
    uint32 word = 0;
    if (HLIB_FAILED(hlib_encodeVersion(&word, release, major, tens, units, letter))) {
        return E_VERSION;
    }
    m_words[kind] = word;
    m_set[kind] = 1;
    return HLIB_OK;
}

uint32 BasaltVersionInfo::setVersion(VersionKind kind, const char* text) {
    if (kind >= VERSION_KIND_COUNT || text == nullptr) {
        return E_VERSION;
    }
    // An empty text fails this test on its terminator, so text + 1 below stays inside the string.
    char head = (char)std::toupper((unsigned char)text[0]);
    if (head != 'V' && head != 'R') {
        return E_VERSION;
    }
    uint32 major = 0;
    if (HLIB_FAILED(hlib_strntoul(&major, text + 1, nullptr, 10, 32))) {
        return E_VERSION;
    }
    const char* dot = std::strchr(text, '.');
    if (dot == nullptr) {
        return E_VERSION;
    }
    uint32 minor = 0;
    const char* end = nullptr;
    if (HLIB_FAILED(hlib_strntoul(&minor, dot + 1, &end, 10, 32)) || minor > 99) {
        return E_VERSION;
    }
    // No letter counts as 'a', and 'a' is not shown: "V2.10" and "R0.58a" print as "V2.10" and
    // "R0.58", while "v1.02B" prints as "V1.02b".
    char letter = std::isalpha((unsigned char)*end) ? (char)std::tolower((unsigned char)*end) : 'a';
    return store(kind, head == 'V' ? 1u : 0u, major, minor / 10, minor % 10, letter);
}

uint32 BasaltVersionInfo::setVersion(VersionKind kind, const BasaltVersionItem& item) {
    if (kind >= VERSION_KIND_COUNT) {
        return E_VERSION;
    }
    return store(kind, item.release, item.major, item.minorTens, item.minorUnits, (char)item.letter);
}

uint32 BasaltVersionInfo::setVersion(VersionKind kind, unsigned char digits) {
    // 0x12 splits into 1 and 2 and gives V0.12; 0x1A is refused because its low nibble is 10.
    uint32 tens = digits >> 4;
    uint32 units = digits & 0x0Fu;
    if (kind >= VERSION_KIND_COUNT || tens > 9 || units > 9) {
        return E_VERSION;
    }
    return store(kind, 1, 0, tens, units, 'a');
}

uint32 BasaltVersionInfo::setVersion(VersionKind kind, unsigned int word) {
    if (kind >= VERSION_KIND_COUNT) {
        return E_VERSION;
    }
    m_words[kind] = word;
    m_set[kind] = 1;
    return HLIB_OK;
}

bool BasaltVersionInfo::isSet(VersionKind kind) const { return kind < VERSION_KIND_COUNT && m_set[kind] != 0; }

// A stored word of 0 reads the same as an unset kind; isSet() tells them apart.
uint32 BasaltVersionInfo::version(VersionKind kind) const { return isSet(kind) ? m_words[kind] : 0; }

uint32 BasaltVersionInfo::versionString(VersionKind kind, std::string& out) const {
    if (kind >= VERSION_KIND_COUNT) {
        out = "ERROR!";
        return E_VERSION;
    }
    if (!isSet(kind)) {
        out = "------";
        return E_VERSION;
    }
    // Eight characters and the terminator, the length of "V255.99b".
    char buf[9];
    (void)hlib_makeVersionString(buf, sizeof buf, m_words[kind]);
    out = buf;
    return HLIB_OK;
}

uint32 BasaltVersionInfo::setVersionDante(VersionDanteKind kind, unsigned int a, unsigned int b, unsigned int c,
                                          unsigned int d) {
    if (kind >= VERSION_DANTE_COUNT) {
        return E_VERSION;
    }
    char buf[32];
    // Kind 2 has three parts and drops d: 5, 6, 7, 8 becomes "5.6.7".
    if (kind == 2) {
        (void)hlib_snprintf(buf, sizeof buf, nullptr, "%d.%d.%d", (int)a, (int)b, (int)c);
    } else {
        (void)hlib_snprintf(buf, sizeof buf, nullptr, "%d.%d.%d.%d", (int)a, (int)b, (int)c, (int)d);
    }
    m_dante[kind] = buf;
    m_danteSet[kind] = 1;
    return HLIB_OK;
}

std::string BasaltVersionInfo::versionDante(VersionDanteKind kind) const {
    if (kind < VERSION_DANTE_COUNT && m_danteSet[kind] != 0) {
        return m_dante[kind];
    }
    return kind == 2 ? "-----" : "-------";
}

uint32 setProgrammedVersion(BasaltVersionInfo& info) {
    (void)info.setVersion(BasaltVersionInfo::VERSION_MAIN, kProgrammedVersion);
    (void)info.setVersion(BasaltVersionInfo::VERSION_PROGRAM, kProgrammedVersion);
    return HLIB_OK;
}

}  // namespace BASALT
