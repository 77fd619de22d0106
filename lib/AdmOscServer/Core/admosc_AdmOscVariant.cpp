/*
 * Converts between the application's parameter values and ADM-OSC argument values, with a double
 * as the middle form for numbers. One direction casts to the type a command declares, the other to
 * the type of the value being replaced. Integer targets go through the two rounding functions,
 * which fail on NaN before the output is written; float and double targets let NaN pass. A text
 * asked for as a number counts as 0, while a number asked for as a text gives an invalid value
 * with result 0.
 */
#include "admosc_AdmOscVariant.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>

namespace ADMOSC {

AdmOscVariant::AdmOscVariant(char const* text) : m_type(DT_INVALID), m_size(0) {
    m_value.d = 0;
    if (text == nullptr)
        return;
    m_text = text;
    m_type = DT_STRING;
    // The size includes the closing zero: "abc" counts 4.
    m_size = m_text.size() + 1;
}

// m_size is declared before m_text and so is initialised first, which reads the length before the
// move empties text. Swapping the two fields would break this.
AdmOscVariant::AdmOscVariant(std::string text)
    : m_type(DT_STRING), m_size(text.size() + 1), m_text(std::move(text)) {
    m_value.d = 0;
}

// A char is not counted here, although getDouble() gives it a number.
bool AdmOscVariant::isNumeric() const {
    return m_type == DT_BOOL || m_type == DT_INT32 || m_type == DT_INT64 || m_type == DT_FLOAT ||
           m_type == DT_DOUBLE;
}

double AdmOscVariant::getDouble() const {
    switch (m_type) {
    case DT_CHAR:
        // The cast makes code 0xE9 read as -23 whether or not the platform's plain char is signed.
        return static_cast<signed char>(m_value.c);
    case DT_BOOL:
        return m_value.b ? 1.0 : 0.0;
    case DT_INT32:
        return m_value.i;
    case DT_INT64:
        // Beyond 2^53 the low digits are lost: 9007199254740993 becomes 9007199254740992.
        return static_cast<double>(m_value.h);
    case DT_FLOAT:
        return m_value.f;
    case DT_DOUBLE:
        return m_value.d;
    default:
        return 0.0;
    }
}

uint32 roundToInt32(double v, int32& out) {
    if (std::isnan(v))
        return HLIB_E_FAIL;
    const double r = std::round(v);
    // The range is checked before the cast, since casting an out-of-range double to an integer is
    // undefined. 2.5 gives 3, -2.5 gives -3, and 3e9 is held at 2147483647.
    if (r >= 2147483647.0) {
        out = INT32_MAX;
    } else if (r <= -2147483648.0) {
        out = INT32_MIN;
    } else {
        out = static_cast<int32>(r);
    }
    return HLIB_OK;
}

uint32 roundToInt64(double v, int64& out) {
    if (std::isnan(v))
        return HLIB_E_FAIL;
    const double r = std::round(v);
    // 2^63 is the first double above the range; -2^63 is exact.
    if (r >= 9223372036854775808.0) {
        out = INT64_MAX;
    } else if (r <= -9223372036854775808.0) {
        out = INT64_MIN;
    } else {
        out = static_cast<int64>(r);
    }
    return HLIB_OK;
}

uint32 HVariantToAdmOscVariant(HVariant const& in, DataType type, AdmOscVariant& out) {
    double number = 0.0;
    switch (in.getType()) {
    case HVariant::FLT:
        number = in.toFloat();
        break;
    case HVariant::UINT:
        number = in.toUInt32();
        break;
    case HVariant::SINT:
        number = in.toInt32();
        break;
    default:
        break;
    }
    switch (type) {
    case DT_CHAR: {
        int32 c = 0;
        if (HLIB_FAILED(roundToInt32(number, c)))
            return HLIB_E_FAIL;
        // Only printable ASCII becomes a char: 65 gives 'A', 10 gives an invalid value.
        out = c >= 0x20 && c <= 0x7E ? AdmOscVariant(static_cast<char>(c)) : AdmOscVariant();
        return HLIB_OK;
    }
    case DT_BOOL: {
        int32 b = 0;
        if (HLIB_FAILED(roundToInt32(number, b)))
            return HLIB_E_FAIL;
        // Rounding comes first, so 0.4 is false and 0.5 is true.
        out = AdmOscVariant(b != 0);
        return HLIB_OK;
    }
    case DT_STRING:
        out = in.getType() == HVariant::STR && in.toString() != nullptr ? AdmOscVariant(in.toString())
                                                                        : AdmOscVariant();
        return HLIB_OK;
    case DT_INT32: {
        int32 i = 0;
        if (HLIB_FAILED(roundToInt32(number, i)))
            return HLIB_E_FAIL;
        out = AdmOscVariant(i);
        return HLIB_OK;
    }
    case DT_INT64: {
        int64 h = 0;
        if (HLIB_FAILED(roundToInt64(number, h)))
            return HLIB_E_FAIL;
        out = AdmOscVariant(h);
        return HLIB_OK;
    }
    case DT_FLOAT:
        out = AdmOscVariant(toFloatSaturated(number));
        return HLIB_OK;
    case DT_DOUBLE:
        out = AdmOscVariant(number);
        return HLIB_OK;
    default:
        out = AdmOscVariant();
        return HLIB_OK;
    }
}

uint32 AdmOscVariantToHVariant(AdmOscVariant const& in, HVariant const& replaced, HVariant& out) {
    // The type is read before out is written, which is what lets both be the same object.
    switch (replaced.getType()) {
    case HVariant::SINT: {
        int32 i = 0;
        if (HLIB_FAILED(roundToInt32(in.getDouble(), i)))
            return HLIB_E_FAIL;
        out = HVariant(static_cast<int>(i));
        return HLIB_OK;
    }
    case HVariant::UINT: {
        int64 h = 0;
        if (HLIB_FAILED(roundToInt64(in.getDouble(), h)))
            return HLIB_E_FAIL;
        // Saturation is that of the 64-bit step, so the low word wraps: -1 gives 4294967295 and
        // 4294967296 gives 0.
        out = HVariant(static_cast<unsigned int>(static_cast<uint64>(h) & 0xFFFFFFFFu));
        return HLIB_OK;
    }
    case HVariant::STR:
        if (in.text() == nullptr) {
            out = HVariant();
        } else {
            out = HVariant(in.text(), kTextLimit);
        }
        return HLIB_OK;
    case HVariant::FLT:
        out = HVariant(toFloatSaturated(in.getDouble()));
        return HLIB_OK;
    default:
        out = HVariant();
        return HLIB_OK;
    }
}

} // namespace ADMOSC
