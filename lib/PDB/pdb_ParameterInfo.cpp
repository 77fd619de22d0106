/*
 * Describes one parameter: its name and hash, value type, item size and an X by Y array size. The
 * array size is not set directly but derived by refreshXY from two patterns and the size of the
 * component, and isValid, totalNum and dataSize depend on that result. The rest turns descriptions
 * and variant values into text, built from pieces that printfToStdString formats in a fixed
 * buffer.
 */
#include "pdb_ParameterInfo.h"

#include "hlib_cfg.h"
#include "hlib_crc32.h"
#include "hlib_snprintf.h"
#include "pdb_RawArray.h"

#include <cstdarg>
#include <cstdio>

namespace PDB {

namespace {

const char kSrc[] = "lib/PDB/pdb_ParameterInfo";

// The upper 16 bits choose the rule, the lower 16 hold n. For a component size of 10 and n = 4,
// the divided pattern gives 3 (10 / 4 rounded up), the multiple pattern 40, and another pattern 4
// whatever the component size. n must not be 0, which refreshXY checks.
uint32 sizeFromPattern(uint32 pattern, uint32 componentSize) {
    uint32 const n = pattern & 0xFFFFu;
    switch (pattern & 0xFFFF0000u) {
        case ParameterInfo::PATTERN_DIVIDED:
            return componentSize / n + (componentSize % n != 0 ? 1 : 0);
        case ParameterInfo::PATTERN_MULTIPLE:
            return n * componentSize;
        default:
            return n;
    }
}

char const* kindName(uint8 type) {
    static char const* const kNames[] = {"UINT", "SINT", "FLOAT", "BOOL", "STR", "BIN"};
    // The kind is the upper half of the type byte: 0x14 gives 1 and so "UINT". The table order
    // must follow these numbers.
    uint8 const kind = static_cast<uint8>(type >> 4);
    return kind >= 1 && kind <= 6 ? kNames[kind - 1] : "???";
}

}  // namespace

ParameterInfo const& ParameterInfo::getEmptyObject() {
    static ParameterInfo const* const instance = new ParameterInfo();
    return *instance;
}

// Type 0 and sizes of 0 make a new object invalid, while the patterns of 1 already let refreshXY
// succeed and give 1 by 1.
ParameterInfo::ParameterInfo()
    : m_addressHash(0), m_type(0), m_itemSize(0), m_patternX(1), m_patternY(1), m_xSize(0), m_ySize(0),
      m_scaling(1) {}

uint32 ParameterInfo::clear() {
    *this = ParameterInfo();
    return 0;
}

void ParameterInfo::setName(std::string const& name) {
    m_name = name;
    // Name and hash are changed together here, so the hash does not go stale.
    m_addressHash = calcAddressHash(name);
}

bool ParameterInfo::isValid() const {
    // Accepts kinds 1 to 6 with any lower half.
    if (m_type < 0x10 || m_type > 0x6F) {
        return false;
    }
    // A non-zero lower half fixes the item size: type 0x14 needs an item size of 4. With a lower
    // half of 0 the size is free but must not be 0.
    uint32 const width = m_type & 0x0Fu;
    if (width != 0 ? m_itemSize != width : m_itemSize == 0) {
        return false;
    }
    return m_xSize != 0 && m_ySize != 0 && uint64(m_xSize) * m_ySize <= 0xFFFFFFFFu;
}

uint32 ParameterInfo::totalNum() const {
    // Multiplied in 64 bits, so that 65536 by 65536 is seen as too large and gives 0 instead of
    // wrapping. A result of 0 therefore means either empty or too large.
    uint64 const n = uint64(m_xSize) * m_ySize;
    return n <= 0xFFFFFFFFu ? static_cast<uint32>(n) : 0;
}

uint32 ParameterInfo::dataSize() const {
    uint64 const n = uint64(m_xSize) * m_ySize;
    if (n > 0xFFFFFFFFu) {
        return 0;
    }
    return calcTotalSize(m_type, m_itemSize, static_cast<uint32>(n));
}

uint32 ParameterInfo::refreshXY(uint32 numX, uint32 numY) {
    // Both patterns are checked before either size is written, since a lower half of 0 would
    // divide by zero. On failure both sizes become 0, so isValid() rejects the description instead
    // of using old sizes.
    if ((m_patternX & 0xFFFFu) == 0 || (m_patternY & 0xFFFFu) == 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        m_xSize = 0;
        m_ySize = 0;
        return 0x80000001u;
    }
    m_xSize = sizeFromPattern(m_patternX, numX);
    m_ySize = sizeFromPattern(m_patternY, numY);
    return 0;
}

std::string ParameterInfo::debugOutput() const {
    std::string out = printfToStdString("[%s]\n", m_name.c_str());
    out += printfToStdString("\ttype:[%s] addrHash:[%08x] attrFlags:[%08x] userFlags:[%08x] itemSize:[%d]\n",
                             kindName(m_type), m_addressHash, m_attr.attrFlags(), m_attr.userFlags(),
                             static_cast<int>(m_itemSize));
    out += printfToStdString("\tX[%d]: pattern:[%08x]", static_cast<int>(m_xSize), m_patternX);
    if (!m_commentX.empty()) {
        out += printfToStdString(" comment:[%s]", m_commentX.c_str());
    }
    out += "\n";
    out += printfToStdString("\tY[%d]: pattern:[%08x]", static_cast<int>(m_ySize), m_patternY);
    if (!m_commentY.empty()) {
        out += printfToStdString(" comment:[%s]", m_commentY.c_str());
    }
    out += "\n";
    std::string const mn = convHVariantToString(m_min);
    std::string const mx = convHVariantToString(m_max);
    std::string const def = convHVariantToString(m_default);
    std::string const nom = convHVariantToString(m_nominal);
    // The line of limits appears only when at least one value has text; unset values convert to an
    // empty string and are left out one by one.
    if (!mn.empty() || !mx.empty() || !def.empty() || !nom.empty()) {
        out += "\t";
        if (!mn.empty()) {
            out += printfToStdString("min: [%s] ", mn.c_str());
        }
        if (!mx.empty()) {
            out += printfToStdString("max: [%s] ", mx.c_str());
        }
        if (!def.empty()) {
            out += printfToStdString("def: [%s] ", def.c_str());
        }
        if (!nom.empty()) {
            out += printfToStdString("nominal: [%s]", nom.c_str());
        }
        out += "\n";
    }
    out += printfToStdString("\tstep:[%d] scaling:[%d] unit:[%s] paramKind:[%s] defUI:[%s]\n\n",
                             static_cast<int>(m_step.toUInt32()), static_cast<int>(m_scaling), m_unit.c_str(),
                             m_paramKind.c_str(), m_defaultUI.c_str());
    return out;
}

uint32 calcAddressHash(std::string const& name) {
    // The CRC covers the bytes of the name without a terminator.
    return hlib_updateCRC32(0, reinterpret_cast<uint8 const*>(name.data()), static_cast<int32>(name.size()));
}

uint32 calcAddressHash(char const* name) {
    // A null name hashes to 0, the value a new ParameterInfo starts with.
    return name != nullptr ? calcAddressHash(std::string(name)) : 0;
}

std::string convHVariantToString(HVariant const& value) {
    switch (value.getType()) {
        case HVariant::SINT:
            return std::to_string(value.toInt32());
        case HVariant::UINT:
            return std::to_string(value.toUInt32());
        case HVariant::STR: {
            char const* text = value.toString();
            return text != nullptr ? std::string(text) : std::string();
        }
        case HVariant::FLT: {
            // The system's formatter has no %f: the standard library's fixed notation.
            char buf[64];
            std::snprintf(buf, sizeof buf, "%f", static_cast<double>(value.toFloat()));
            return buf;
        }
        case HVariant::BIN: {
            std::string out;
            unsigned char const* bytes = value.toBinary();
            uint32 const n = value.getBinaryLength();
            for (uint32 i = 0; bytes != nullptr && i < n; ++i) {
                // Each byte adds two digits and a space, so 0A FF ends with a trailing space.
                out += printfToStdString("%02X ", bytes[i]);
            }
            return out;
        }
        default:
            return std::string();
    }
}

std::string printfToStdString(char const* format, ...) {
    // One call yields at most 255 characters, so long output has to be put together from several
    // calls, as debugOutput does.
    char buf[256];
    // Makes the result an empty string if the formatter writes nothing.
    buf[0] = '\0';
    va_list args;
    va_start(args, format);
    (void)hlib_vsnprintf(buf, sizeof buf, nullptr, format, args);
    va_end(args);
    return buf;
}

}  // namespace PDB
