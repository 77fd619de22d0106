// Cutting texts to a byte budget without splitting a UTF-8 character; the equaliser presets of the
// object component: copy and paste of one channel's active PEQ set, and its preset text file.
#ifndef OAK_OAKXWPRESETPEQ_H
#define OAK_OAKXWPRESETPEQ_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <cstdio>
#include <string>
#include <vector>

namespace OAK {

// Bytes of the character that leadByte begins; 0 for a continuation byte or 0xF8 to 0xFF.
unsigned utf8CharSize(char leadByte);

// The longest prefix of whole characters within maxBytes. Bytes that begin no character (stray
// continuation bytes) cost nothing and are kept while the prefix goes on.
std::string truncateUTF8(std::string const& text, uint64 maxBytes);

enum PresetType : uint32 {
    PRESET_TYPE_3DREV = 0,
    PRESET_TYPE_SPEAKEROUT = 1,
    PRESET_TYPE_SUBWOOFEROUT = 2,
    PRESET_TYPE_UNKNOWN = 3,
};

struct PresetTypeEntry {
    char const* text;
    PresetType type;
    uint32 channels;
};
extern PresetTypeEntry const gl_presetTypes[3];
extern char const* const gl_peqSelect;
extern char const* const Header;

// One parameter of a PEQ set: its name, address template ("%s" preset type, "%d" PEQ number), the
// formatted address and its values.
struct PEQParam {
    std::string name;
    std::string addressTemplate;
    std::string address;
    uint32 valueCount = 0;
    std::vector<HVariant> values;
};
typedef std::vector<PEQParam> PEQParams;

// "On", "ATT", "Type", "Freq", "Gain", "Q", "Bypass", without addresses and values.
extern PEQParams const gl_descriptors;

template <class T>
class Clipboard {
public:
    virtual ~Clipboard() = default;
    T data{};
    bool hasData = false;
};
typedef Clipboard<PEQParams> PEQClipboard;

HLIB_NODISCARD PresetType getPresetType(char const* text);
// peqNumber = the channel's select value + 1.
HLIB_NODISCARD uint32 getPEQSelect(uint32 componentId, char const* presetType, uint32 channel, uint32& peqNumber);

// printf-style text of exactly the needed length.
template <class... Args>
std::string format(char const* fmt, Args... args) {
    int const n = std::snprintf(nullptr, 0, fmt, args...);
    if (n <= 0) {
        return std::string();
    }
    std::string out(static_cast<size_t>(n) + 1, '\0');
    (void)std::snprintf(out.data(), out.size(), fmt, args...);
    out.resize(static_cast<size_t>(n));
    return out;
}

HLIB_NODISCARD uint32 createPEQAddress(char const* presetType, uint32 peqNumber, PEQParams& params);
uint32 getPEQParams(uint32 componentId, uint32 channel, PEQParams& params);
// Under the component database's write lock; every write is done, the results ORed.
HLIB_NODISCARD uint32 setPEQParams(uint32 componentId, uint32 channel, PEQParams const& params);
HLIB_NODISCARD uint32 updateCanPaste(uint32 componentId, bool canPaste);

// Replaces the file only once it is completely written.
HLIB_NODISCARD uint32 toFile(char const* path, PEQParams const& params);
// A malformed count or value, a count that differs from the values, or a file over 1 MiB fails the
// whole file with 0x80000000 and leaves params empty.
HLIB_NODISCARD uint32 fromFile(char const* path, PEQParams& params);
// One field of a record line; 0x80000000 for a count or numeric value that is no whole decimal
// integer within 32 bits.
HLIB_NODISCARD uint32 toData(uint32 line, uint32 column, std::string const& field, PEQParam& param);
// HVariant type of a record's values: 0 "Gain", 2 "Type", 1 otherwise.
HLIB_NODISCARD uint32 toVariantType(std::string const& name);
HLIB_NODISCARD std::string getAddressTemplate(std::string const& name, PEQParams const& table);
uint32 updateParamNames(PEQParams& params);

class PresetPEQ {
public:
    virtual ~PresetPEQ() = default;

    HLIB_NODISCARD uint32 clear(uint32 componentId);
    HLIB_NODISCARD uint32 copy(uint32 componentId, char const* presetType, uint32 channel);
    HLIB_NODISCARD uint32 paste(uint32 componentId, char const* presetType, uint32 channel);
    // The object's clipboard is left alone by save and load.
    HLIB_NODISCARD uint32 save(uint32 componentId, char const* presetType, uint32 channel, char const* path);
    HLIB_NODISCARD uint32 load(uint32 componentId, char const* presetType, uint32 channel, char const* path);

    HLIB_NODISCARD uint32 copyTo(uint32 componentId, char const* presetType, uint32 channel, PEQClipboard& clipboard);
    HLIB_NODISCARD uint32 pasteFrom(uint32 componentId, char const* presetType, uint32 channel,
                                    PEQClipboard const& clipboard);

    PEQClipboard const& clipboard() const { return m_clipboard; }

private:
    PEQClipboard m_clipboard;
};

}  // namespace OAK

#endif  // OAK_OAKXWPRESETPEQ_H
