// Description of one parameter address: name, type, attributes, dimensions and their size
// patterns, range and display texts; and the text helpers of its debug output.
#ifndef PDB_PARAMETERINFO_H
#define PDB_PARAMETERINFO_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_Attributes.h"

#include <string>

namespace PDB {

class ParameterInfo {
public:
    // Size pattern modes (high 16 bits); the low 16 bits are the count n.
    enum : uint32 {
        PATTERN_FIXED = 0x00000000u,
        PATTERN_MULTIPLE = 0x10000000u,  // n per element of the component's dimension
        PATTERN_DIVIDED = 0x20000000u,   // one per n elements of the component's dimension
    };

    // The shared empty description handed out where none exists.
    static ParameterInfo const& getEmptyObject();

    ParameterInfo();
    ParameterInfo(ParameterInfo const& other) = default;
    ParameterInfo& operator=(ParameterInfo const& other) = default;
    ~ParameterInfo() = default;

    uint32 clear();

    // Type in 0x10..0x6F, item size that of the type (non-zero for text and binary), both sizes
    // non-zero and their product within 32 bits.
    bool isValid() const;
    // X size × Y size; 0 when the product does not fit 32 bits.
    uint32 totalNum() const;
    // Bytes of the whole array's image; 0 when it does not fit 32 bits.
    uint32 dataSize() const;
    // Sizes from the patterns and the component's dimensions; PDB_E_ARG (sizes 0) for a zero count.
    uint32 refreshXY(uint32 numX, uint32 numY);
    std::string debugOutput() const;

    std::string const& name() const { return m_name; }
    // Also sets the address hash.
    void setName(std::string const& name);
    uint32 addressHash() const { return m_addressHash; }
    uint8 type() const { return m_type; }
    void setType(uint8 type) { m_type = type; }
    ParamAttr const& attr() const { return m_attr; }
    void setAttr(ParamAttr const& attr) { m_attr = attr; }
    uint32 itemSize() const { return m_itemSize; }
    void setItemSize(uint32 itemSize) { m_itemSize = itemSize; }
    uint32 patternX() const { return m_patternX; }
    uint32 patternY() const { return m_patternY; }
    void setPatterns(uint32 patternX, uint32 patternY) {
        m_patternX = patternX;
        m_patternY = patternY;
    }
    std::string const& commentX() const { return m_commentX; }
    std::string const& commentY() const { return m_commentY; }
    void setComments(std::string const& commentX, std::string const& commentY) {
        m_commentX = commentX;
        m_commentY = commentY;
    }
    uint32 xSize() const { return m_xSize; }
    uint32 ySize() const { return m_ySize; }
    // Sizes as an image record states them, without patterns.
    void setSize(uint32 xSize, uint32 ySize) {
        m_xSize = xSize;
        m_ySize = ySize;
    }
    HVariant const& minValue() const { return m_min; }
    HVariant const& maxValue() const { return m_max; }
    HVariant const& defaultValue() const { return m_default; }
    HVariant const& nominalValue() const { return m_nominal; }
    HVariant const& stepValue() const { return m_step; }
    void setMinValue(HVariant const& v) { m_min = v; }
    void setMaxValue(HVariant const& v) { m_max = v; }
    void setDefaultValue(HVariant const& v) { m_default = v; }
    void setNominalValue(HVariant const& v) { m_nominal = v; }
    void setStepValue(HVariant const& v) { m_step = v; }
    uint32 scaling() const { return m_scaling; }
    void setScaling(uint32 scaling) { m_scaling = scaling; }
    std::string const& unit() const { return m_unit; }
    void setUnit(std::string const& unit) { m_unit = unit; }
    std::string const& paramKind() const { return m_paramKind; }
    void setParamKind(std::string const& kind) { m_paramKind = kind; }
    std::string const& defaultUI() const { return m_defaultUI; }
    void setDefaultUI(std::string const& ui) { m_defaultUI = ui; }

private:
    std::string m_name;
    uint32 m_addressHash;
    uint8 m_type;
    ParamAttr m_attr;
    uint32 m_itemSize;
    uint32 m_patternX;
    uint32 m_patternY;
    std::string m_commentX;
    std::string m_commentY;
    uint32 m_xSize;
    uint32 m_ySize;
    HVariant m_min;
    HVariant m_max;
    HVariant m_default;
    HVariant m_nominal;
    HVariant m_step;
    uint32 m_scaling;
    std::string m_unit;
    std::string m_paramKind;
    std::string m_defaultUI;
};

// CRC-32 of the name's bytes (the value zlib's crc32 gives); 0 for the empty name.
uint32 calcAddressHash(std::string const& name);
uint32 calcAddressHash(char const* name);
// SINT and UINT in decimal, text as it is, floats with six decimals, bytes as "%02X "; an
// invalid value gives the empty text.
std::string convHVariantToString(HVariant const& value);
// The system's own formatter into 256 bytes: longer output is cut to 255 characters.
std::string printfToStdString(char const* format, ...) HLIB_PRINTF(1, 2);

}  // namespace PDB

#endif  // PDB_PARAMETERINFO_H
