// The product's table of version words and Dante module version texts.
#ifndef INFO_BASALTVERSIONINFO_H
#define INFO_BASALTVERSIONINFO_H

#include "hlib_defs.h"

#include <string>

namespace BASALT {

// A version given field by field.
struct BasaltVersionItem {
    uint32 release;  // 1 for a "V" version, 0 for an "R" version
    uint32 major;
    uint32 minorTens;
    uint32 minorUnits;
    int8 letter;
};

class BasaltVersionInfo {
public:
    enum VersionKind : uint32 {
        VERSION_MAIN = 0,
        VERSION_PROGRAM = 1,
        VERSION_PLAYER = 2,
        VERSION_DSP = 3,
        VERSION_FPGA = 10,
        VERSION_PLAYER_CORE = 11,
        VERSION_BIOS = 12,
        VERSION_BOOTLOADER = 15,
        VERSION_KERNEL = 16,
        VERSION_KIND_COUNT = 36,
    };
    enum VersionDanteKind : uint32 { VERSION_DANTE_COUNT = 3 };

    static constexpr uint32 E_VERSION = 0x80000000u;

    BasaltVersionInfo();

    // "V1.02b" or "R0.58": letter, major, "." and two-digit minor, an optional letter.
    HLIB_NODISCARD uint32 setVersion(VersionKind kind, const char* text);
    HLIB_NODISCARD uint32 setVersion(VersionKind kind, const BasaltVersionItem& item);
    // A "V0.xy" version from the two decimal digits in the byte's nibbles.
    HLIB_NODISCARD uint32 setVersion(VersionKind kind, unsigned char digits);
    // Stores the word unchecked.
    HLIB_NODISCARD uint32 setVersion(VersionKind kind, unsigned int word);
    bool isSet(VersionKind kind) const;
    // 0 when not set.
    uint32 version(VersionKind kind) const;
    // "------" for an unset kind and "ERROR!" for an unknown one, both with E_VERSION.
    uint32 versionString(VersionKind kind, std::string& out) const;
    HLIB_NODISCARD uint32 setVersionDante(VersionDanteKind kind, unsigned int a, unsigned int b, unsigned int c,
                                          unsigned int d);
    std::string versionDante(VersionDanteKind kind) const;

private:
    uint32 store(VersionKind kind, uint32 release, uint32 major, uint32 tens, uint32 units, char letter);

    uint8 m_set[VERSION_KIND_COUNT];
    uint8 m_danteSet[VERSION_DANTE_COUNT];
    uint32 m_words[VERSION_KIND_COUNT];
    std::string m_dante[VERSION_DANTE_COUNT];
};

// Sets the program version (kinds 0 and 1) of this build.
uint32 setProgrammedVersion(BasaltVersionInfo& info);

}  // namespace BASALT

#endif  // INFO_BASALTVERSIONINFO_H
