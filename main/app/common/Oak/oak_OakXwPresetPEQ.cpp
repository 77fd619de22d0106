/*
 * Moves one channel's selected equaliser set between the parameter database, a clipboard and a
 * tab-separated text file, and cuts UTF-8 text to a byte budget. A set starts as a copy of the
 * descriptor table, gets its addresses from the preset type and PEQ number, then its values from
 * the database. Saving copies into a local clipboard and writes that to the file; loading parses
 * the file, looks up the address templates by name and goes through the same paste as the
 * clipboard. Failures detected here are returned as 0x80000000.
 */
#include "oak_OakXwPresetPEQ.h"

#include "oak_OakPDB.h"
#include "oak_OakSpeakerData.h"
#include "oak_OakValueHelpers.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace OAK {

// Each mask keeps the length bits together with the zero that ends them, so the tests cannot
// overlap: 0xE2 & 0xF0 is 0xE0, giving 3, while a continuation byte such as 0x82 matches none.
unsigned utf8CharSize(char leadByte) {
    unsigned char b = static_cast<unsigned char>(leadByte);
    if (b < 0x80) {
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        return 2;
    }
    if ((b & 0xF0) == 0xE0) {
        return 3;
    }
    if ((b & 0xF8) == 0xF0) {
        return 4;
    }
    return 0;
}

std::string truncateUTF8(std::string const& text, uint64 maxBytes) {
    uint64 total = 0;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        // A lead byte pays for its whole character and continuation bytes add 0, so the budget can
        // be exceeded only on a lead byte. For "a" plus a two-byte character and maxBytes 2, total
        // goes 1, then 3, and the cut falls at i = 1.
        total += utf8CharSize(text[i]);
        if (total > maxBytes) {
            break;
        }
    }
    return text.substr(0, i);
}

namespace {

constexpr uint32 kFail = 0x80000000u;
constexpr unsigned kTextLimit = 1024;

PEQParam descriptor(char const* name, char const* addressTemplate, uint32 count) {
    PEQParam p;
    p.name = name;
    p.addressTemplate = addressTemplate;
    p.valueCount = count;
    return p;
}

// A whole decimal integer within [low, high], blanks around allowed.
bool parseInteger(std::string const& field, int64_t low, int64_t high, int64_t& out) {
    size_t b = 0;
    size_t e = field.size();
    while (b < e && field[b] == ' ') {
        ++b;
    }
    while (e > b && field[e - 1] == ' ') {
        --e;
    }
    // std::from_chars accepts no leading plus sign, so it is stepped over here; a blank field or a
    // lone "+" then fails the empty test.
    if (b < e && field[b] == '+') {
        ++b;
    }
    if (b == e) {
        return false;
    }
    int64_t v = 0;
    char const* const end = field.data() + e;
    auto const r = std::from_chars(field.data() + b, end, v, 10);
    // A number too large for 64 bits shows in r.ec, leftover text such as the "x" of "12x" in
    // r.ptr. On failure out stays untouched.
    if (r.ec != std::errc() || r.ptr != end || v < low || v > high) {
        return false;
    }
    out = v;
    return true;
}

}  // namespace

PresetTypeEntry const gl_presetTypes[3] = {
    {"3DRev", PRESET_TYPE_3DREV, 1},
    {"SpeakerOut", PRESET_TYPE_SPEAKEROUT, 64},
    {"SubwooferOut", PRESET_TYPE_SUBWOOFEROUT, 16},
};
char const* const gl_peqSelect = "%s/PEQ/Select";
char const* const Header = "PEQData";

// The order here is also the order in which a copied set is written to a file or the database. A
// full set holds 2 + 5 * 8 = 42 values.
PEQParams const gl_descriptors = {
    descriptor("On", "%s/PEQ%d/On", 1),     descriptor("ATT", "%s/PEQ%d/ATT", 1),
    descriptor("Type", "%s/PEQ%d/Type", 8), descriptor("Freq", "%s/PEQ%d/Freq", 8),
    descriptor("Gain", "%s/PEQ%d/Gain", 8), descriptor("Q", "%s/PEQ%d/Q", 8),
    descriptor("Bypass", "%s/PEQ%d/Bypass", 8),
};

PresetType getPresetType(char const* text) {
    if (text == nullptr) {
        return PRESET_TYPE_UNKNOWN;
    }
    for (PresetTypeEntry const& e : gl_presetTypes) {
        if (std::strcmp(e.text, text) == 0) {
            return e.type;
        }
    }
    return PRESET_TYPE_UNKNOWN;
}

uint32 getPEQSelect(uint32 componentId, char const* presetType, uint32 channel, uint32& peqNumber) {
    if (presetType == nullptr) {
        return kFail;
    }
    std::string const address = format(gl_peqSelect, presetType);
    bool ok = false;
    // The stored selection counts from zero, the addresses from one: a value of 2 for "SpeakerOut"
    // leads to addresses such as "SpeakerOut/PEQ3/Freq".
    peqNumber = pdb_getParam(componentId, address.c_str(), channel, 0).toUInt32(&ok) + 1;
    return 0;
}

uint32 createPEQAddress(char const* presetType, uint32 peqNumber, PEQParams& params) {
    if (presetType == nullptr) {
        return kFail;
    }
    for (PEQParam& p : params) {
        // The template stays beside the address, so a set can be addressed again for another type
        // or number. An empty template gives an empty address.
        p.address = format(p.addressTemplate.c_str(), presetType, peqNumber);
    }
    return 0;
}

// Values are appended, so each parameter must come in with an empty list, as a fresh copy of the
// descriptors does. Index y lands at position y, which setPEQParams uses as the index when writing
// back.
uint32 getPEQParams(uint32 componentId, uint32 channel, PEQParams& params) {
    for (PEQParam& p : params) {
        for (uint32 y = 0; y < p.valueCount; ++y) {
            p.values.push_back(pdb_getParam(componentId, p.address.c_str(), channel, y));
        }
    }
    return 0;
}

uint32 setPEQParams(uint32 componentId, uint32 channel, PEQParams const& params) {
    uint32 rc = pdb_lock();
    for (PEQParam const& p : params) {
        for (size_t y = 0; y < p.values.size(); ++y) {
            // ORing keeps a top bit once set, so a later success cannot hide an earlier failure.
            rc |= pdb_setParam(componentId, p.address.c_str(), channel, static_cast<uint32>(y), p.values[y],
                               kInternalFactor);
        }
    }
    rc |= pdb_unlock();
    return rc;
}

uint32 updateCanPaste(uint32 componentId, bool canPaste) {
    return pdb_setParam(componentId, "Preset/8BandPEQ/Status/CanPaste", 0, 0, HVariant(toUint(canPaste)),
                        kInternalFactor);
}

uint32 toFile(char const* path, PEQParams const& params) {
    if (path == nullptr) {
        return kFail;
    }
    std::string text = std::string(Header) + "\t1.00\t\nName\tValueNum\tValues\t\n";
    for (PEQParam const& p : params) {
        text += toOneField(p.name) + "\t" + std::to_string(p.valueCount) + "\t";
        for (HVariant const& v : p.values) {
            bool ok = false;
            // These type codes are the ones toVariantType assigns by name when the file is read
            // back.
            switch (v.getType()) {
            case 0:
                text += std::to_string(v.toInt32(&ok)) + "\t";
                break;
            case 1:
                text += std::to_string(v.toUInt32(&ok)) + "\t";
                break;
            case 2:
                text += toOneField(v.toStdString(&ok)) + "\t";
                break;
            default:
                break;
            }
        }
        text += "\n";
    }
    return writeTextFile(path, text);
}

uint32 toVariantType(std::string const& name) {
    if (name == "Gain") {
        return 0;
    }
    if (name == "Type") {
        return 2;
    }
    return 1;
}

uint32 toData(uint32 /*line*/, uint32 column, std::string const& field, PEQParam& param) {
    // The name has to be stored first, because it selects how the columns from 2 on are parsed.
    if (column == 0) {
        param.name = field;
        return 0;
    }
    int64_t v = 0;
    if (column == 1) {
        if (!parseInteger(field, 0, UINT32_MAX, v)) {
            return kFail;
        }
        param.valueCount = static_cast<uint32>(v);
        return 0;
    }
    switch (toVariantType(param.name)) {
    case 0:
        if (!parseInteger(field, INT32_MIN, INT32_MAX, v)) {
            return kFail;
        }
        param.values.emplace_back(static_cast<int>(v));
        return 0;
    case 2:
        param.values.emplace_back(field.c_str(), kTextLimit);
        return 0;
    default:
        // A negative number keeps its 32-bit pattern.
        if (!parseInteger(field, INT32_MIN, UINT32_MAX, v)) {
            return kFail;
        }
        // For example, "-1" is stored as 4294967295.
        param.values.emplace_back(static_cast<unsigned int>(static_cast<uint32>(v)));
        return 0;
    }
}

uint32 fromFile(char const* path, PEQParams& params) {
    if (path == nullptr) {
        return kFail;
    }
    std::string text;
    if (HLIB_FAILED(readTextFile(path, kMaxTextFileBytes, text))) {
        return kFail;
    }
    // Records are collected apart and swapped in at the end, so a failure halfway leaves the
    // caller's params as they were.
    PEQParams read;
    uint32 line = 0;
    for (std::string const& l : splitLines(text)) {
        uint32 const number = line++;
        if (number == 0) {
            // Just the first seven characters are compared; the version text after them is not
            // examined.
            if (l.compare(0, std::strlen(Header), Header) != 0) {
                return kFail;
            }
            continue;
        }
        if (number == 1) {
            continue;
        }
        std::vector<std::string> const fields = split(l, '\t');
        if (fields.empty()) {
            continue;
        }
        PEQParam p;
        for (uint32 column = 0; column < fields.size(); ++column) {
            if (HLIB_FAILED(toData(number, column, fields[column], p))) {
                return kFail;
            }
        }
        // A "Freq" record that states 8 but carries seven values fails here, before it can join
        // the set.
        if (p.values.size() != p.valueCount) {
            return kFail;
        }
        read.push_back(std::move(p));
    }
    // Without any line the loop never ran, so the heading was never checked.
    if (line == 0) {
        return kFail;
    }
    params.swap(read);
    return 0;
}

std::string getAddressTemplate(std::string const& name, PEQParams const& table) {
    for (PEQParam const& p : table) {
        if (p.name == name) {
            return p.addressTemplate;
        }
    }
    return std::string();
}

// Fills in the address templates, which the file does not carry; a name missing from the
// descriptors gets an empty one. Must run before createPEQAddress.
uint32 updateParamNames(PEQParams& params) {
    for (PEQParam& p : params) {
        p.addressTemplate = getAddressTemplate(p.name, gl_descriptors);
    }
    return 0;
}

uint32 PresetPEQ::copyTo(uint32 componentId, char const* presetType, uint32 channel, PEQClipboard& clipboard) {
    if (getPresetType(presetType) == PRESET_TYPE_UNKNOWN) {
        return kFail;
    }
    uint32 peq = 0;
    if (HLIB_FAILED(getPEQSelect(componentId, presetType, channel, peq))) {
        return kFail;
    }
    PEQParams params = gl_descriptors;
    (void)createPEQAddress(presetType, peq, params);
    (void)getPEQParams(componentId, channel, params);
    // The clipboard is replaced after the checks above, so a refused copy keeps its earlier
    // content.
    clipboard.data = std::move(params);
    clipboard.hasData = true;
    return 0;
}

uint32 PresetPEQ::pasteFrom(uint32 componentId, char const* presetType, uint32 channel,
                            PEQClipboard const& clipboard) {
    if (!clipboard.hasData || getPresetType(presetType) == PRESET_TYPE_UNKNOWN) {
        return kFail;
    }
    uint32 peq = 0;
    if (HLIB_FAILED(getPEQSelect(componentId, presetType, channel, peq))) {
        return kFail;
    }
    // Works on a copy because the addresses still point at the source; they are rebuilt for the
    // target, which may have another preset type or PEQ number.
    PEQParams params = clipboard.data;
    (void)createPEQAddress(presetType, peq, params);
    uint32 const rc = setPEQParams(componentId, channel, params);
    return HLIB_FAILED(rc) ? rc : 0;
}

uint32 PresetPEQ::copy(uint32 componentId, char const* presetType, uint32 channel) {
    uint32 const rc = copyTo(componentId, presetType, channel, m_clipboard);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    // The clipboard is already filled at this point and stays so even if this status write fails.
    uint32 const status = updateCanPaste(componentId, m_clipboard.hasData);
    return HLIB_FAILED(status) ? status : 0;
}

uint32 PresetPEQ::paste(uint32 componentId, char const* presetType, uint32 channel) {
    return pasteFrom(componentId, presetType, channel, m_clipboard);
}

uint32 PresetPEQ::clear(uint32 componentId) {
    // The old values remain in data, but pasteFrom refuses them while hasData is false.
    m_clipboard.hasData = false;
    return updateCanPaste(componentId, false);
}

uint32 PresetPEQ::save(uint32 componentId, char const* presetType, uint32 channel, char const* path) {
    if (presetType == nullptr || path == nullptr) {
        return kFail;
    }
    PEQClipboard local;
    uint32 const rc = copyTo(componentId, presetType, channel, local);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    return toFile(path, local.data);
}

uint32 PresetPEQ::load(uint32 componentId, char const* presetType, uint32 channel, char const* path) {
    if (presetType == nullptr || path == nullptr) {
        return kFail;
    }
    PEQParams params;
    // The whole file is parsed and checked before the first database write, so a malformed one
    // changes no parameter.
    uint32 const rc = fromFile(path, params);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    (void)updateParamNames(params);
    PEQClipboard local;
    local.data = std::move(params);
    // pasteFrom rejects a clipboard without this flag.
    local.hasData = true;
    return pasteFrom(componentId, presetType, channel, local);
}

}  // namespace OAK
