/*
 * Describes one parameter of one or more channels and moves its values between variants and raw
 * pool bytes. The object holds no current values: the layout calls first assign its offsets in the
 * data, dirty, serial, tag and scalar areas, and reads and writes then apply those offsets to
 * pools the caller passes in. A numeric write runs through limits, step rounding, an optional
 * checker and the store, and marks the dirty index, factor and notification only when stored bytes
 * changed. Imports compare raw data when element sizes agree and convert value by value when they
 * differ.
 */
#include "mms_Parameter.h"

#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"
#include "mms_CollectionTagInfo.h"
#include "mms_DirtyFlagHolder.h"
#include "mms_ExportFormat.h"
#include "mms_Function.h"
#include "mms_HVariantWrapper.h"
#include "mms_Result.h"
#include "mms_SetOrderNotifyWrapper.h"
#include "mms_StringConverter.h"
#include "mms_Utility.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <typeinfo>

namespace MMS {

namespace {

// A cell keeps a float as its 32-bit pattern; memcpy moves it across without breaking the aliasing
// rules.
float cellFloat(Parameter::PrmPrivate c) {
    float f;
    std::memcpy(&f, &c.bits, sizeof f);
    return f;
}

Parameter::PrmPrivate floatCell(float f) {
    Parameter::PrmPrivate c;
    std::memcpy(&c.bits, &f, sizeof f);
    return c;
}

// Integer definitions take only these two kinds, so a float given as the limit of an integer type
// is refused, not truncated.
bool isIntegerVariant(HVariant const& v) {
    return v.getType() == HVariant::SINT || v.getType() == HVariant::UINT;
}

// The value an integer variant means, sign included.
int64_t wideValue(HVariant const& v) {
    // Signed -1 and unsigned 4294967295 share one bit pattern but widen to different numbers,
    // which lets the range test tell them apart.
    return v.getType() == HVariant::SINT ? int64_t(v.toInt32()) : int64_t(v.toUInt32());
}

// Strnlen without relying on a terminator inside the bound.
uint32 boundedLength(char const* text, uint32 bound) {
    uint32 n = 0;
    while (n < bound && text[n] != '\0') {
        ++n;
    }
    // Equals bound when no terminator was met, so a text that fills its element completely has a
    // well-defined length.
    return n;
}

// A one-level address of one channel.
struct Addr {
    // The address points at this object's own index and channel, so a copy would still refer to
    // the original; that is why copying is deleted. The this-> matters: the plain name is the
    // constructor's argument, which is gone once the constructor returns.
    explicit Addr(uint32 channel) : channel(channel) { fast = {&index, &this->channel, 1}; }
    Addr(Addr const&) = delete;
    Addr& operator=(Addr const&) = delete;
    uint32 index = 0;
    uint32 channel;
    T_FAST_ADDRESS fast{};
};

// Bits count from the least significant end of each byte: bit 10 is byte 1, mask 0x04.
bool dataBit(uint8 const* base, uint64_t bit) {
    return ((base[bit >> 3] >> (bit & 7u)) & 1u) != 0;
}

} // namespace

// Builds the description from a definition. A constructor cannot return a code, so result is
// preset to MMS_E_MISSING, which each early return leaves standing, and turns to MMS_OK only at
// the end. A refused minimum, default, step or nominal, or a refused numeric maximum, does not
// fail construction; that item just stays unset.
Parameter::Parameter(uint32* result, char const* name, uint32 count, uint32 type, HVariant const* min,
                     HVariant const* max, HVariant const* def, HVariant const* step, HVariant const* nominal,
                     uint32 unitOffset, uint32 unitSize, uint32 scaling, uint32 kind, uint32 nameFormatOffset,
                     uint32 nameFormatSize) {
    // Zeroed attributes mean that no limit, default, step or nominal counts as set until its
    // setter has accepted a value.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    uint32 ignored = 0;
    uint32* rc = result != nullptr ? result : &ignored;
    *rc = MMS_E_MISSING;
    if (name == nullptr || mmsFailed(StringConverter::nodeNameCopy(m_name, name))) {
        return;
    }
    // The import tag carries the count in 16 bits, so 65535 channels is the most it can describe.
    if (count < 1 || count > 0xFFFFu) {
        return;
    }
    // Stored ahead of everything below, because typeClass() reads it and the setters branch on it.
    m_type = type;
    if (typeClass() == Class::Bad) {
        return;
    }
    m_count = count;
    m_unitOffset = unitOffset;
    m_unitSize = unitSize;
    // A scaling of 0 is replaced, so a successfully built parameter reports at least 1.
    m_scaling = scaling == 0 ? 1 : scaling;
    m_kind = kind;
    m_nameFormatOffset = nameFormatOffset;
    m_nameFormatSize = nameFormatSize;
    (void)setPrmMin(min);
    // The order minimum, maximum, default matters, as each setter compares with what was accepted
    // before it: after a minimum of 10, a maximum of 5 is refused and stays unset.
    if (typeClass() == Class::Text) {
        // A capacity the export tag cannot describe would make every export misplace later values.
        if (mmsFailed(setPrmMax(max))) {
            return;
        }
    } else {
        (void)setPrmMax(max);
    }
    (void)setPrmDef(def);
    (void)setPrmStep(step);
    (void)setPrmNominal(nominal);
    *rc = MMS_OK;
}

// Constexpr so that the typed templates can derive the class from a type constant. A bit counts as
// Unsigned and shares the integer checks, but it takes its own branch wherever its position is
// computed.
constexpr Parameter::Class Parameter::classOf(uint32 type) {
    switch (type) {
    case MMS_TYPE_S8:
    case MMS_TYPE_S16:
    case MMS_TYPE_S32:
        return Class::Signed;
    case MMS_TYPE_BIT:
    case MMS_TYPE_U8:
    case MMS_TYPE_U16:
    case MMS_TYPE_U32:
        return Class::Unsigned;
    case MMS_TYPE_STRING:
        return Class::Text;
    case MMS_TYPE_FLOAT:
        return Class::Float;
    default:
        return Class::Bad;
    }
}

inline Parameter::Class Parameter::typeClass() const {
    return classOf(m_type);
}

// Bytes per element. Bits answer 0 because they are packed and located through m_startBit; a text
// answers its capacity, kept in the maximum cell; numbers carry their width in the low byte of the
// type.
uint32 Parameter::elementSize() const {
    if (m_type == MMS_TYPE_BIT) {
        return 0;
    }
    if (m_type == MMS_TYPE_STRING) {
        return isSet(kMaxSet) ? m_max.bits : 0;
    }
    return m_type & 0xFFu;
}

// Turns a definition value into a cell after checking that it fits the type; the parameter's own
// limits are the setters' business. The cell is written only for a number that passes. Text
// succeeds without one, since the setters deal with text before they come here.
uint32 Parameter::dataRangeCheck(PrmPrivate* out, HVariant const& value) const {
    switch (typeClass()) {
    case Class::Signed:
    case Class::Unsigned: {
        if (!isIntegerVariant(value)) {
            return MMS_E_BADARG;
        }
        int64_t const v = wideValue(value);
        // The widest bounds stand unless the type narrows them. For S8 an unsigned 200 is refused,
        // although it would fit in one byte.
        int64_t lo = INT64_MIN;
        int64_t hi = INT64_MAX;
        switch (m_type) {
        case MMS_TYPE_S8: lo = -128; hi = 127; break;
        case MMS_TYPE_S16: lo = -32768; hi = 32767; break;
        case MMS_TYPE_BIT: lo = 0; hi = 1; break;
        case MMS_TYPE_U8: lo = 0; hi = 255; break;
        case MMS_TYPE_U16: lo = 0; hi = 65535; break;
        default: break;  // 32-bit types take any integer as its bit pattern
        }
        if (v < lo || v > hi) {
            return MMS_E_BADARG;
        }
        // Negative numbers keep their two's complement bits: -1 is held as 0xFFFFFFFF and read
        // back through int32.
        out->bits = value.toUInt32();
        return MMS_OK;
    }
    case Class::Float: {
        bool ok = false;
        float const f = value.toFloat(&ok);
        // Written so that NaN fails as well as the infinities.
        if (!ok || !(f >= -FLT_MAX && f <= FLT_MAX)) {
            return MMS_E_BADARG;
        }
        *out = floatCell(f);
        return MMS_OK;
    }
    case Class::Text:
        return MMS_OK;
    default:
        return MMS_E_BADARG;
    }
}

// Orders two cells by the meaning the type gives their bits: 0xFFFFFFFF lies below 1 for a signed
// type and above it for an unsigned one. Text and unknown types compare as equal.
int Parameter::dataTypeCompare(PrmPrivate a, PrmPrivate b) const {
    switch (typeClass()) {
    case Class::Signed: {
        int32 const x = int32(a.bits);
        int32 const y = int32(b.bits);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case Class::Unsigned:
        return a.bits < b.bits ? -1 : (a.bits > b.bits ? 1 : 0);
    case Class::Float: {
        float const x = cellFloat(a);
        float const y = cellFloat(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    default:
        return 0;
    }
}

// A missing value, or any value for a text, counts as success and sets nothing. A minimum above
// the accepted maximum or default is refused, and the earlier minimum stays.
uint32 Parameter::setPrmMin(HVariant const* value) {
    if (value == nullptr || typeClass() == Class::Text) {
        return MMS_OK;
    }
    PrmPrivate c{};
    uint32 const rc = dataRangeCheck(&c, *value);
    if (mmsFailed(rc)) {
        return rc;
    }
    if ((isSet(kMaxSet) && dataTypeCompare(c, m_max) > 0) || (isSet(kDefSet) && dataTypeCompare(c, m_def) > 0)) {
        return MMS_E_BADARG;
    }
    m_min = c;
    m_attributes |= kMinSet;
    return MMS_OK;
}

// For a text the maximum is the capacity of one element in bytes. An omitted capacity is stored as
// 0 and still counts as set, so getPrmMax then answers 0 and not MMS_E_NODEFAULT. For numbers an
// omitted maximum means no upper limit.
uint32 Parameter::setPrmMax(HVariant const* value) {
    if (typeClass() == Class::Text) {
        if (value == nullptr) {
            m_max.bits = 0;
            m_attributes |= kMaxSet;
            return MMS_OK;
        }
        bool ok = false;
        uint32 const capacity = value->toUInt32(&ok);
        // A negative signed capacity is refused by its sign, so that its bit pattern is not taken
        // for a large unsigned size.
        if (!ok || (value->getType() == HVariant::SINT && value->toInt32() < 0) || capacity > kMaxStringCapacity) {
            return MMS_E_BADARG;
        }
        m_max.bits = capacity;
        m_attributes |= kMaxSet;
        return MMS_OK;
    }
    if (value == nullptr) {
        return MMS_OK;
    }
    PrmPrivate c{};
    uint32 const rc = dataRangeCheck(&c, *value);
    if (mmsFailed(rc)) {
        return rc;
    }
    // Equality is allowed on both tests, so a maximum may coincide with the minimum or with the
    // default.
    if ((isSet(kMinSet) && dataTypeCompare(c, m_min) < 0) || (isSet(kDefSet) && dataTypeCompare(c, m_def) < 0)) {
        return MMS_E_BADARG;
    }
    m_max = c;
    m_attributes |= kMaxSet;
    return MMS_OK;
}

// For a text the variant holds an offset into the string pool, not characters; readPoolText
// resolves it when the default is read. A number must lie within the limits accepted so far.
uint32 Parameter::setPrmDef(HVariant const* value) {
    if (value == nullptr) {
        return MMS_OK;
    }
    if (typeClass() == Class::Text) {
        bool ok = false;
        uint32 const offset = value->toUInt32(&ok);
        if (!ok) {
            return MMS_E_BADARG;
        }
        m_def.bits = offset;
        m_attributes |= kDefSet;
        return MMS_OK;
    }
    PrmPrivate c{};
    uint32 const rc = dataRangeCheck(&c, *value);
    if (mmsFailed(rc)) {
        return rc;
    }
    // The limits are inclusive: with 0 and 100 set, a default of 100 is accepted and 101 is
    // refused.
    if ((isSet(kMinSet) && dataTypeCompare(c, m_min) < 0) || (isSet(kMaxSet) && dataTypeCompare(c, m_max) > 0)) {
        return MMS_E_BADARG;
    }
    m_def = c;
    m_attributes |= kDefSet;
    return MMS_OK;
}

// The step must be positive because roundNumAs takes a remainder by it; an integer step of 0 would
// be a division by zero.
uint32 Parameter::setPrmStep(HVariant const* value) {
    if (value == nullptr || typeClass() == Class::Text) {
        return MMS_OK;
    }
    PrmPrivate c{};
    uint32 const rc = dataRangeCheck(&c, *value);
    if (mmsFailed(rc)) {
        return rc;
    }
    if (typeClass() == Class::Float) {
        if (!(cellFloat(c) > 0.0f)) {
            return MMS_E_BADARG;
        }
    } else if (c.bits == 0 || (value->getType() == HVariant::SINT && value->toInt32() < 0)) {
        return MMS_E_BADARG;
    }
    m_step = c;
    m_attributes |= kStepSet;
    return MMS_OK;
}

// The nominal is checked against the type but not against the limits. It serves as the origin of
// the step grid in roundNumAs, and as the value getPrmValue falls back to when no default is set.
// For a text it is a string pool offset, like the default.
uint32 Parameter::setPrmNominal(HVariant const* value) {
    if (value == nullptr) {
        return MMS_OK;
    }
    if (typeClass() == Class::Text) {
        bool ok = false;
        uint32 const offset = value->toUInt32(&ok);
        if (!ok) {
            return MMS_E_BADARG;
        }
        m_nominal.bits = offset;
        m_attributes |= kNominalSet;
        return MMS_OK;
    }
    PrmPrivate c{};
    uint32 const rc = dataRangeCheck(&c, *value);
    if (mmsFailed(rc)) {
        return rc;
    }
    m_nominal = c;
    m_attributes |= kNominalSet;
    return MMS_OK;
}

// The default branch serves unsigned numbers and texts alike, which is how a text's capacity comes
// out of getPrmMax as an unsigned number.
void Parameter::cellToVariant(HVariant* out, PrmPrivate cell) const {
    switch (typeClass()) {
    case Class::Signed:
        *out = int(int32(cell.bits));
        break;
    case Class::Float:
        *out = cellFloat(cell);
        break;
    default:
        *out = static_cast<unsigned int>(cell.bits);
        break;
    }
}

// Resolves a text default or nominal. The length is bounded by the capacity first and by the
// variant's text limit second, so with a capacity of 8 a pool text of ten characters yields its
// first eight. A capacity of 0 answers MMS_E_NODEFAULT before the pool is looked at.
uint32 Parameter::readPoolText(HVariant* out, uint32 offset, char const* stringPool) const {
    uint32 const capacity = elementSize();
    if (capacity == 0) {
        return MMS_E_NODEFAULT;
    }
    if (stringPool == nullptr) {
        return MMS_E_MISSING;
    }
    char const* text = stringPool + offset;
    uint32 const n = std::min<uint32>(boundedLength(text, capacity), HVariant::kTextLimit);
    return out->setString(text, n);
}

uint32 Parameter::getPrmType(uint32* out) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    *out = m_type;
    return MMS_OK;
}

// Asking a text for a minimum is a bad argument, whereas a number without one answers
// MMS_E_NODEFAULT, so the two cases can be told apart.
uint32 Parameter::getPrmMin(HVariant* out) const {
    if (out == nullptr || typeClass() == Class::Text) {
        return MMS_E_BADARG;
    }
    if (!isSet(kMinSet)) {
        return MMS_E_NODEFAULT;
    }
    cellToVariant(out, m_min);
    return MMS_OK;
}

// Unlike the minimum this is answered for texts as well, with the capacity in place of a limit.
uint32 Parameter::getPrmMax(HVariant* out) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    if (!isSet(kMaxSet)) {
        return MMS_E_NODEFAULT;
    }
    cellToVariant(out, m_max);
    return MMS_OK;
}

// The pool is needed only for texts, whose cell holds an offset; numbers ignore it and may be
// asked with a null pool.
uint32 Parameter::getPrmDef(HVariant* out, char const* stringPool) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    if (!isSet(kDefSet)) {
        return MMS_E_NODEFAULT;
    }
    if (typeClass() == Class::Text) {
        return readPoolText(out, m_def.bits, stringPool);
    }
    cellToVariant(out, m_def);
    return MMS_OK;
}

uint32 Parameter::getPrmStep(HVariant* out) const {
    if (out == nullptr || typeClass() == Class::Text) {
        return MMS_E_BADARG;
    }
    if (!isSet(kStepSet)) {
        return MMS_E_NODEFAULT;
    }
    cellToVariant(out, m_step);
    return MMS_OK;
}

uint32 Parameter::getPrmNominal(HVariant* out, char const* stringPool) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    if (!isSet(kNominalSet)) {
        return MMS_E_NODEFAULT;
    }
    if (typeClass() == Class::Text) {
        return readPoolText(out, m_nominal.bits, stringPool);
    }
    cellToVariant(out, m_nominal);
    return MMS_OK;
}

uint32 Parameter::getPrmUnitSize(uint32* out) const {
    if (out == nullptr || typeClass() == Class::Text) {
        return MMS_E_BADARG;
    }
    *out = m_unitSize;
    return MMS_OK;
}

// The buffer must hold the size from getPrmUnitSize plus one byte, because a unit that fills its
// whole size still gets a terminator.
uint32 Parameter::getPrmUnit(char* out, char const* stringPool) const {
    if (out == nullptr || typeClass() == Class::Text) {
        return MMS_E_BADARG;
    }
    // A parameter without a unit succeeds and leaves the buffer untouched.
    if (m_unitSize == 0) {
        return MMS_OK;
    }
    if (stringPool == nullptr) {
        return MMS_E_NODEFAULT;
    }
    uint32 const n = boundedLength(stringPool + m_unitOffset, m_unitSize);
    std::memcpy(out, stringPool + m_unitOffset, n);
    out[n] = '\0';
    return MMS_OK;
}

uint32 Parameter::getPrmScaling(uint32* out) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    *out = m_scaling;
    return MMS_OK;
}

uint32 Parameter::getPrmKind(uint32* out) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    *out = m_kind;
    return MMS_OK;
}

uint32 Parameter::getPrmNameFormatSize(uint32* out) const {
    if (out == nullptr || typeClass() == Class::Text) {
        return MMS_E_BADARG;
    }
    *out = m_nameFormatSize;
    return MMS_OK;
}

// The buffer needs the format size plus one byte. It is emptied before the checks, so it holds a
// valid string even when the answer is MMS_E_NODEFAULT.
uint32 Parameter::getPrmNameFormat(char* out, char const* stringPool) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    out[0] = '\0';
    if (m_nameFormatSize == 0 || stringPool == nullptr) {
        return MMS_E_NODEFAULT;
    }
    uint32 const n = boundedLength(stringPool + m_nameFormatOffset, m_nameFormatSize);
    std::memcpy(out, stringPool + m_nameFormatOffset, n);
    out[n] = '\0';
    return MMS_OK;
}

// Copies the whole fixed-size name field, so the buffer must have room for all of it however short
// the name is.
uint32 Parameter::getNodeName(char* out) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    std::memcpy(out, m_name, sizeof m_name);
    return MMS_OK;
}

// Stamps out the getters that differ only in the value they report; the macro is dropped again
// after its last use.
#define MMS_PARAMETER_REPORT(fn, value)  \
    uint32 Parameter::fn(uint32* out) const { \
        if (out == nullptr) {             \
            return MMS_E_BADARG;          \
        }                                 \
        *out = (value);                   \
        return MMS_OK;                    \
    }
// The serial and dirty entries report the size per channel: 0 until the layout calls have run, and
// 1 afterwards.
MMS_PARAMETER_REPORT(getNodeArraySize, m_count)
MMS_PARAMETER_REPORT(getNodeCategory, 1u)
MMS_PARAMETER_REPORT(getNodePrmNum, m_serial.size)
MMS_PARAMETER_REPORT(getNodeDirtyBitNum, m_dirty.size)
MMS_PARAMETER_REPORT(getNodeDataSize, elementSize())
MMS_PARAMETER_REPORT(getNumOfChildNodes, 0u)
#undef MMS_PARAMETER_REPORT

uint32 Parameter::getChildNodeName(char*, uint32) const {
    // A parameter is a leaf, so no child index is valid.
    return MMS_E_BADARG;
}

// Reserves count units of the given width at the counter and moves the counter past them: from 12,
// three elements of 4 give offset 12 and leave the counter at 24. The end is computed in 64 bits,
// and a refusal changes neither info nor the counter.
uint32 Parameter::setAddrInfo(T_ADDR_INFO& info, uint32* counter, uint32 width, uint32 count) {
    if (counter == nullptr) {
        return MMS_E_BADARG;
    }
    uint64_t const end = uint64_t(*counter) + uint64_t(width) * count;
    if (end > 0xFFFFFFFFu) {
        return MMS_E_BADARG;
    }
    info.offset = *counter;
    info.size = width;
    *counter = uint32(end);
    return MMS_OK;
}

// Gives the elements their place in the data pool. The two counters together name the next free
// bit: consecutive bit parameters share bytes, and anything else starts on a whole byte. Both
// counters stay as they were when the call fails.
uint32 Parameter::setParamMemAddr(uint32* dataByte, uint32* dataBit) {
    if (dataByte == nullptr || dataBit == nullptr) {
        return MMS_E_BADARG;
    }
    if (m_type != MMS_TYPE_BIT) {
        uint32 byte = *dataByte;
        // A partly used byte is left behind: at byte 5, bit 3, the next element that is not a bit
        // starts at byte 6.
        if (*dataBit != 0) {
            if (byte == 0xFFFFFFFFu) {
                return MMS_E_BADARG;
            }
            ++byte;
        }
        uint32 const rc = setAddrInfo(m_data, &byte, elementSize(), m_count);
        if (mmsFailed(rc)) {
            return rc;
        }
        *dataByte = byte;
        *dataBit = 0;
        return MMS_OK;
    }
    // Whole bytes are carried over and the rest stays in the bit counter. At byte 5, bit 6, five
    // channels make 6 + 5 = 11 bits, so the counters move on to byte 6, bit 3.
    uint64_t const bits = uint64_t(*dataBit) + m_count;
    uint64_t const end = uint64_t(*dataByte) + (bits >> 3);
    if (end > 0xFFFFFFFFu) {
        return MMS_E_BADARG;
    }
    m_data.offset = *dataByte;
    m_data.size = 0;
    m_startBit = *dataBit;
    *dataByte = uint32(end);
    *dataBit = uint32(bits & 7u);
    return MMS_OK;
}

// Reserves one index per channel. The same index, plus the caller's base, selects both the dirty
// bit and the entry in the factor table.
uint32 Parameter::setDirtyFlagMemAddr(uint32* counter) {
    return setAddrInfo(m_dirty, counter, 1, m_count);
}

// Reserves one serial number per channel, in channel order; cnvPrmIndexToFastAddr relies on that
// order to get back to the channel.
uint32 Parameter::setParamSerNumMemAddr(uint32* counter) {
    return setAddrInfo(m_serial, counter, 1, m_count);
}

// One tag describes the whole parameter however many channels it has, so the counter advances by a
// single record, in bytes.
uint32 Parameter::setTagInfoMemAddr(uint32* counter) {
    return setAddrInfo(m_tag, counter, sizeof(T_PARAMETER_TAG), 1);
}

// One scalar address covers the whole parameter, which means a scalar address cannot tell channels
// apart.
uint32 Parameter::setScalarInfoMemAddr(uint32* counter) {
    return setAddrInfo(m_scalar, counter, 1, 1);
}

// Runs all five layout steps even after one has failed, and reports any failure as MMS_E_BADARG.
// Steps that succeeded have already advanced their counters by then, so the counters cannot be
// reused as they stand after an error.
uint32 Parameter::setMemAddrInfo(uint32* dataByte, uint32* dirtyCounter, uint32* serialCounter,
                                 uint32* tagCounter, uint32* scalarCounter, uint32* dataBit) {
    uint32 rc = setParamMemAddr(dataByte, dataBit);
    rc |= setDirtyFlagMemAddr(dirtyCounter);
    rc |= setParamSerNumMemAddr(serialCounter);
    rc |= setTagInfoMemAddr(tagCounter);
    rc |= setScalarInfoMemAddr(scalarCounter);
    return mmsFailed(rc) ? MMS_E_BADARG : MMS_OK;
}

// Writes this parameter's tag at the offset assigned by setTagInfoMemAddr, so the layout must have
// run first.
uint32 Parameter::setImportTags(void* tagTable, uint32 tableSize) const {
    if (tagTable == nullptr) {
        return MMS_E_MISSING;
    }
    // Added in 64 bits, so an offset near the 32-bit end cannot wrap around and pass the size
    // test.
    if (uint64_t(m_tag.offset) + sizeof(T_PARAMETER_TAG) > tableSize) {
        return MMS_E_BADARG;
    }
    return CollectionTagInfo::appendParameterTag(static_cast<uint8*>(tagTable) + m_tag.offset, m_name,
                                                 uint16(elementSize()), uint16(m_count), m_type);
}

uint32 Parameter::isChannelSize(uint32 channel) const {
    return channel < m_count ? MMS_OK : MMS_E_BADARG;
}

// A parameter is the last level of an address, so its channel is the entry at depth - 1. A wrong
// number of levels answers MMS_E_NOTFOUND, while a channel outside the count answers MMS_E_BADARG.
// The channel is written only on success.
uint32 Parameter::checkAddress(T_FAST_ADDRESS const* address, uint32 depth, uint32* channel) const {
    if (address == nullptr || depth == 0 || address->levels != depth) {
        return MMS_E_NOTFOUND;
    }
    if (address->channels == nullptr || address->channels[depth - 1] >= m_count) {
        return MMS_E_BADARG;
    }
    *channel = address->channels[depth - 1];
    return MMS_OK;
}

// A numeric candidate without the variant's allocation and dispatch.
struct Parameter::Num {
    int kind;  // HVariant::SINT, UINT, FLT, or INVALID for a value that does not convert
    uint32 bits;
};

namespace {

using Num = Parameter::Num;

// The kind travels with the bits so that later steps know whether 0xFFFFFFFF means -1 or
// 4294967295. Anything that is not a number becomes INVALID, which the limit and rounding steps
// let through and setNumValueAs refuses.
Num toNum(HVariant const& v) {
    switch (v.getType()) {
    case HVariant::SINT:
    case HVariant::UINT:
        return {v.getType(), v.toUInt32()};
    case HVariant::FLT: {
        float const f = v.toFloat();
        uint32 bits;
        std::memcpy(&bits, &f, 4);
        return {HVariant::FLT, bits};
    }
    default:
        return {HVariant::INVALID, 0};
    }
}

// Integers beyond 2^24 may lose their last digits here: 16777217 becomes 16777216.
float numFloat(Num n) {
    switch (n.kind) {
    case HVariant::SINT:
        return float(int32(n.bits));
    case HVariant::UINT:
        return float(n.bits);
    default: {
        float f;
        std::memcpy(&f, &n.bits, 4);
        return f;
    }
    }
}

// A float passes with its exact bits, while an integer is converted first, so 1 becomes 0x3F800000
// and not the pattern 0x00000001.
uint32 numFloatBits(Num n) {
    if (n.kind == HVariant::FLT) {
        return n.bits;
    }
    float const f = numFloat(n);
    uint32 bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Goes through memcpy because pool elements need not be aligned. Floats arrive as bit patterns, so
// -0.0 over 0.0 counts as a change, while rewriting the same NaN does not.
template <typename T>
uint32 storeIfChanged(uint8* element, T value) {
    T stored;
    std::memcpy(&stored, element, sizeof(T));
    if (stored == value) {
        return MMS_OK;
    }
    std::memcpy(element, &value, sizeof(T));
    return MMS_S_CHANGED;
}

void fromNum(HVariant& v, Num n) {
    switch (n.kind) {
    case HVariant::SINT:
        v = int(int32(n.bits));
        break;
    case HVariant::UINT:
        v = static_cast<unsigned int>(n.bits);
        break;
    case HVariant::FLT:
        v = numFloat(n);
        break;
    default:
        break;
    }
}

} // namespace

// The numeric checks and the store take the type's class as a constant: setPrm dispatches once,
// and each class's path is then straight-line code. Left to itself the compiler kept the checks
// out of line beside the type switch: two calls per write, a fifth of its time.
template <Parameter::Class C>
[[gnu::always_inline]] inline uint32 Parameter::limitNumAs(Num& value, bool* atLimit,
                                                           uint16 checkMode) const {
    // Brings the candidate inside the limits, or refuses it when checkMode forbids clamping: value
    // 1 guards the upper side and 2 the lower, while roundNumAs uses 4 for the step. atLimit is
    // only ever set here, never reset, so callers start it at false and skip rounding once it is
    // true.
    static_assert(C == Class::Signed || C == Class::Unsigned || C == Class::Float);
    uint32 rc = MMS_OK;
    // A float offered to an integer type passes through untouched; refusing it is left to
    // setNumValueAs.
    if (value.kind == HVariant::INVALID || (C != Class::Float && value.kind == HVariant::FLT)) {
        return MMS_OK;
    }
    if constexpr (C == Class::Signed) {
        // From 0x80000000 up the bits would read as negative in the signed compare below, so
        // 3000000000 would look smaller than any positive maximum. It is cut to 0x7FFFFFFF first
        // and then still has to pass the parameter's own maximum.
        if (value.kind == HVariant::UINT && value.bits >= 0x80000000u) {
            if ((checkMode & 1u) != 0) {
                return MMS_E_REFUSED;
            }
            value = {HVariant::SINT, 0x7FFFFFFFu};
            rc = MMS_S_CLAMPED;
            *atLimit = true;
        }
    }
    if constexpr (C == Class::Unsigned) {
        // The mirror case: -5 would read as 4294967291 in the unsigned compare, so it becomes 0
        // before the limits are tested.
        if (value.kind == HVariant::SINT && int32(value.bits) < 0) {
            if ((checkMode & 2u) != 0) {
                return MMS_E_REFUSED;
            }
            value = {HVariant::UINT, 0};
            rc = MMS_S_CLAMPED;
            *atLimit = true;
        }
    }
    // <0, 0, >0 as the candidate compares with a cell.
    auto compare = [&](PrmPrivate cell) {
        if constexpr (C == Class::Signed) {
            int32 const x = int32(value.bits), y = int32(cell.bits);
            return x < y ? -1 : (x > y ? 1 : 0);
        } else if constexpr (C == Class::Unsigned) {
            return value.bits < cell.bits ? -1 : (value.bits > cell.bits ? 1 : 0);
        } else {
            float const x = numFloat(value), y = cellFloat(cell);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    };
    // A clamped candidate takes its bits from a limit cell, so its kind has to change to the one
    // in which the cell is stored.
    constexpr int cellKind = C == Class::Signed ? HVariant::SINT : (C == Class::Float ? HVariant::FLT : HVariant::UINT);
    // With a maximum of 100, a candidate of 150 becomes 100 and answers MMS_S_CLAMPED; a candidate
    // of exactly 100 stays MMS_OK but sets atLimit as well.
    if (isSet(kMaxSet)) {
        int const c = compare(m_max);
        if (c > 0) {
            if ((checkMode & 1u) != 0) {
                return MMS_E_REFUSED;
            }
            value = {cellKind, m_max.bits};
            rc = MMS_S_CLAMPED;
            *atLimit = true;
        } else if (c == 0) {
            *atLimit = true;
        }
    }
    // Tested on the value as the maximum left it. The setters keep the minimum at or below the
    // maximum, so a value just cut to the maximum cannot fall below the minimum here.
    if (isSet(kMinSet)) {
        int const c = compare(m_min);
        if (c < 0) {
            if ((checkMode & 2u) != 0) {
                return MMS_E_REFUSED;
            }
            value = {cellKind, m_min.bits};
            rc = MMS_S_CLAMPED;
            *atLimit = true;
        } else if (c == 0) {
            *atLimit = true;
        }
    }
    return rc;
}

template <Parameter::Class C>
[[gnu::always_inline]] inline uint32 Parameter::roundNumAs(Num& value, uint16 checkMode) const {
    // Moves the candidate down onto the grid of steps that runs through the nominal or, without
    // one, through the default. Without an origin or a step the value passes as it is.
    // MMS_S_CLAMPED here means the value was moved.
    static_assert(C == Class::Signed || C == Class::Unsigned || C == Class::Float);
    PrmPrivate origin{};
    if (isSet(kNominalSet)) {
        origin = m_nominal;
    } else if (isSet(kDefSet)) {
        origin = m_def;
    } else {
        return MMS_OK;
    }
    if (!isSet(kStepSet) || value.kind == HVariant::INVALID) {
        return MMS_OK;
    }
    if constexpr (C == Class::Signed || C == Class::Unsigned) {
        if (value.kind == HVariant::FLT) {
            return MMS_OK;
        }
        // Wrapping unsigned arithmetic: the differences of extreme signed values stay defined.
        uint32 const v = value.bits;
        uint32 const o = origin.bits;
        uint32 const step = m_step.bits;
        // The side of the origin has to be decided with the type's own sign; the unsigned
        // subtraction that follows then always takes the smaller from the larger.
        bool const above = C == Class::Signed ? int32(v) > int32(o) : v > o;
        uint32 r = 0;
        if (above) {
            r = (v - o) % step;
        } else {
            // Below the origin the remainder is the distance up to the next grid point, so it is
            // turned into the distance down. With origin 10, step 4 and value 3: (10 - 3) % 4 = 3,
            // r = 4 - 3 = 1, and the result is 2, two steps below 10.
            r = (o - v) % step;
            if (r != 0) {
                r = step - r;
            }
        }
        if (r == 0) {
            return MMS_OK;
        }
        // In this mode a value off the grid is an error, and the candidate is left as it came.
        if ((checkMode & 4u) != 0) {
            return MMS_E_REFUSED;
        }
        // The kind becomes UINT even for a signed type. The store is unaffected, as setNumValueAs
        // writes integers by the type's width and does not look at their sign.
        value = {HVariant::UINT, v - r};
        return MMS_S_CLAMPED;
    } else {
        // The same downward move in float: with origin 0, step 0.5 and value 1.25 the remainder is
        // 0.25 and the result 1.0. An integer candidate turns into a float only if it has to move.
        float const v = numFloat(value);
        float const o = cellFloat(origin);
        float const step = cellFloat(m_step);
        float r = 0.0f;
        if (v > o) {
            r = mmsFmod(v - o, step);
        } else {
            r = mmsFmod(o - v, step);
            if (r != 0.0f) {
                r = step - r;
            }
        }
        if (r == 0.0f) {
            return MMS_OK;
        }
        if ((checkMode & 4u) != 0) {
            return MMS_E_REFUSED;
        }
        float const rounded = v - r;
        value.kind = HVariant::FLT;
        std::memcpy(&value.bits, &rounded, 4);
        return MMS_S_CLAMPED;
    }
}

// Writes one number in the stored form of its type and answers MMS_S_CHANGED only when the bytes
// differ. Neither the pool nor the channel is checked here; setPrm and setPrmValue do that before.
template <uint32 Type>
inline uint32 Parameter::setNumValueAs(uint8* dataPool, Num const& value, uint32 channel) const {
    constexpr Class C = classOf(Type);
    static_assert(C == Class::Signed || C == Class::Unsigned || C == Class::Float);
    if (value.kind == HVariant::INVALID) {
        return MMS_E_BADARG;
    }
    if (C != Class::Float && value.kind == HVariant::FLT) {
        return MMS_E_BADARG;
    }
    if constexpr (Type == MMS_TYPE_BIT) {
        // The channel counts on from the start bit: with start bit 6, channel 3 is bit 9, which is
        // mask 0x02 in the second byte.
        uint64_t const bit = uint64_t(m_startBit) + channel;
        uint8& byte = dataPool[uint64_t(m_data.offset) + (bit >> 3)];
        uint8 const mask = uint8(1u << (bit & 7u));
        // Any non-zero number sets the bit, and the other seven bits are carried over, as they can
        // belong to other channels or parameters.
        uint8 const next = value.bits != 0 ? uint8(byte | mask) : uint8(byte & ~mask);
        if (next == byte) {
            return MMS_OK;
        }
        byte = next;
        return MMS_S_CHANGED;
    } else {
        // Fixed-size copies per width: elements are unaligned and the compare stays inline. Past
        // the bit type, a number's low type byte is its element size.
        uint8* element = dataPool + CommonFunction::offsetCalculation(m_data, channel);
        if constexpr (C == Class::Float) {
            return storeIfChanged(element, numFloatBits(value));
        } else if constexpr ((Type & 0xFFu) == 1) {
            // Narrow types keep the low bits: -2 is 0xFFFFFFFE as a candidate and is stored as
            // 0xFE, which getPrmValue reads back as -2.
            return storeIfChanged(element, uint8(value.bits));
        } else if constexpr ((Type & 0xFFu) == 2) {
            return storeIfChanged(element, uint16(value.bits));
        } else {
            return storeIfChanged(element, value.bits);
        }
    }
}

// Picks the class at run time for limitChecker, which has no type constant to offer. A text has
// nothing to limit here, since its capacity is enforced by setPrmValue.
inline uint32 Parameter::limitNum(Class cls, Num& value, bool* atLimit, uint16 checkMode) const {
    switch (cls) {
    case Class::Signed:
        return limitNumAs<Class::Signed>(value, atLimit, checkMode);
    case Class::Unsigned:
        return limitNumAs<Class::Unsigned>(value, atLimit, checkMode);
    case Class::Float:
        return limitNumAs<Class::Float>(value, atLimit, checkMode);
    case Class::Text:
        return MMS_OK;
    default:
        return MMS_E_BADARG;
    }
}

inline uint32 Parameter::roundNum(Class cls, Num& value, uint16 checkMode) const {
    switch (cls) {
    case Class::Signed:
        return roundNumAs<Class::Signed>(value, checkMode);
    case Class::Unsigned:
        return roundNumAs<Class::Unsigned>(value, checkMode);
    case Class::Float:
        return roundNumAs<Class::Float>(value, checkMode);
    default:
        return MMS_OK;
    }
}

// The variant form of the limit check. The variant is rewritten only after a clamp, so an accepted
// or refused value keeps its type and content.
uint32 Parameter::limitChecker(HVariant& value, bool* atLimit, uint16 checkMode) const {
    Num n = toNum(value);
    uint32 const rc = limitNum(typeClass(), n, atLimit, checkMode);
    if (rc == MMS_S_CLAMPED) {
        fromNum(value, n);
    }
    return rc;
}

uint32 Parameter::roundChecker(HVariant& value, uint16 checkMode) const {
    Num n = toNum(value);
    uint32 const rc = roundNum(typeClass(), n, checkMode);
    if (rc == MMS_S_CLAMPED) {
        fromNum(value, n);
    }
    return rc;
}

// The run-time way into the typed store, used by setPrmValue. Text and unknown types are refused
// because they have no numeric form.
inline uint32 Parameter::setNumValue(uint8* dataPool, Num const& value, uint32 channel) const {
    switch (m_type) {
    case MMS_TYPE_S8:
        return setNumValueAs<MMS_TYPE_S8>(dataPool, value, channel);
    case MMS_TYPE_S16:
        return setNumValueAs<MMS_TYPE_S16>(dataPool, value, channel);
    case MMS_TYPE_S32:
        return setNumValueAs<MMS_TYPE_S32>(dataPool, value, channel);
    case MMS_TYPE_BIT:
        return setNumValueAs<MMS_TYPE_BIT>(dataPool, value, channel);
    case MMS_TYPE_U8:
        return setNumValueAs<MMS_TYPE_U8>(dataPool, value, channel);
    case MMS_TYPE_U16:
        return setNumValueAs<MMS_TYPE_U16>(dataPool, value, channel);
    case MMS_TYPE_U32:
        return setNumValueAs<MMS_TYPE_U32>(dataPool, value, channel);
    case MMS_TYPE_FLOAT:
        return setNumValueAs<MMS_TYPE_FLOAT>(dataPool, value, channel);
    default:
        return MMS_E_BADARG;
    }
}

// Stores a value with no limit check, no rounding and no dirty mark; callers such as
// setDefaultPrms and sizeDiffCopyData add what they need. The answer MMS_S_CHANGED tells them
// whether a mark is due.
uint32 Parameter::setPrmValue(uint8* dataPool, HVariant const& value, uint32 channel) const {
    if (dataPool == nullptr) {
        return MMS_E_MISSING;
    }
    if (channel >= m_count) {
        return MMS_E_BADARG;
    }
    Class const cls = typeClass();
    if (cls == Class::Bad) {
        return MMS_E_BADARG;
    }
    if (cls != Class::Text) {
        return setNumValue(dataPool, toNum(value), channel);
    }
    uint32 const size = elementSize();
    uint8* element = dataPool + CommonFunction::offsetCalculation(m_data, channel);
    bool ok = false;
    uint32 const withTerminator = value.getStringLength(&ok, true);
    if (!ok || withTerminator < 1) {
        return MMS_E_BADARG;
    }
    uint32 const length = value.getStringLength();
    // A text may fill the element completely and then has no terminator in the pool; one character
    // more is refused, not cut.
    if (length > size) {
        return MMS_E_BADARG;
    }
    char const* text = value.toString();
    // Compares only up to the end of the stored text, so whatever lies behind its terminator does
    // not count as a change.
    if (boundedLength(reinterpret_cast<char const*>(element), size) == length &&
        (length == 0 || std::memcmp(element, text, length) == 0)) {
        return MMS_OK;
    }
    // Cleared in full first, so nothing of a longer old text remains: AB over WXYZ leaves A, B and
    // two zero bytes.
    std::memset(element, 0, size);
    if (length != 0) {
        std::memcpy(element, text, length);
    }
    return MMS_S_CHANGED;
}

// Reads one element in the width and sign of its type, using memcpy since pool elements need not
// be aligned. What it answers can differ from the stored bytes, because the value still passes the
// limit check at the end.
uint32 Parameter::getPrmValue(HVariantWrapper* out, uint8 const* dataPool, uint32 channel) const {
    if (out == nullptr || dataPool == nullptr) {
        return MMS_E_MISSING;
    }
    if (channel >= m_count) {
        return MMS_E_BADARG;
    }
    HVariant v;
    uint8 const* element = dataPool + CommonFunction::offsetCalculation(m_data, channel);
    switch (m_type) {
    case MMS_TYPE_S8: {
        int8_t x;
        std::memcpy(&x, element, 1);
        v = static_cast<signed char>(x);
        break;
    }
    case MMS_TYPE_S16: {
        int16_t x;
        std::memcpy(&x, element, 2);
        v = short(x);
        break;
    }
    case MMS_TYPE_S32: {
        int32_t x;
        std::memcpy(&x, element, 4);
        v = int(x);
        break;
    }
    case MMS_TYPE_BIT: {
        uint64_t const bit = uint64_t(m_startBit) + channel;
        v = static_cast<unsigned char>(dataBit(dataPool + m_data.offset, bit) ? 1 : 0);
        break;
    }
    case MMS_TYPE_U8:
        v = static_cast<unsigned char>(element[0]);
        break;
    case MMS_TYPE_U16: {
        uint16_t x;
        std::memcpy(&x, element, 2);
        v = static_cast<unsigned short>(x);
        break;
    }
    case MMS_TYPE_U32: {
        uint32_t x;
        std::memcpy(&x, element, 4);
        v = static_cast<unsigned int>(x);
        break;
    }
    case MMS_TYPE_FLOAT: {
        float x;
        std::memcpy(&x, element, 4);
        v = x;
        break;
    }
    case MMS_TYPE_STRING: {
        // A text that fills its element has no terminator, so the length comes from the capacity
        // and is then cut to what a variant can hold.
        uint32 const n = std::min<uint32>(boundedLength(reinterpret_cast<char const*>(element), elementSize()),
                                          HVariant::kTextLimit);
        if (mmsFailed(v.setString(reinterpret_cast<char const*>(element), n))) {
            return MMS_E_NOMEM;
        }
        break;
    }
    default:
        return MMS_E_BADARG;
    }
    bool atLimit = false;
    // Mode 0 clamps and does not refuse. With limits 0 to 100 and a default of 20, a stored 150
    // reads as 20; with neither default nor nominal it reads as the clamped 100. The pool itself
    // is not corrected.
    if (limitChecker(v, &atLimit, 0) == MMS_S_CLAMPED) {
        // A stored value outside the current limits reads as the default, else the nominal.
        if (isSet(kDefSet)) {
            cellToVariant(&v, m_def);
        } else if (isSet(kNominalSet)) {
            cellToVariant(&v, m_nominal);
        }
    }
    *out = v;
    return MMS_OK;
}

namespace {

// Marks dirty index index for every subscriber and records the factor of the change.
inline uint32 markIndex(uint32 index, uint8 factor, IDirtyFlagHolder* holder, uint8* factors) {
    // The holder comes first, so when it refuses the mark the factor table keeps its old entry.
    if (holder != nullptr) {
        // The root marks through a DirtyFlagHolder: its inline body saves the virtual call. The
        // type is told by the address of its type_info; should a copy elsewhere differ, the
        // virtual call does the same work.
        uint32 const rc = &typeid(*holder) == &typeid(DirtyFlagHolder)
                              ? static_cast<DirtyFlagHolder*>(holder)->DirtyFlagHolder::set(index)
                              : holder->set(index);
        if (mmsFailed(rc)) {
            return rc;
        }
    }
    if (factors != nullptr) {
        factors[index] = factor;
    }
    return MMS_OK;
}

} // namespace

// The index is the channel's place in the dirty layout plus the caller's base; the factor table
// has to be laid out by that same sum.
uint32 Parameter::markChanged(uint32 channel, uint8 factor, IDirtyFlagHolder* holder, uint32 dirtyBase,
                              uint8* factors) const {
    return markIndex(CommonFunction::offsetCalculation(m_dirty, channel) + dirtyBase, factor, holder, factors);
}

// The whole write in a fixed order: limit, round, read the old value, ask the checker, store,
// mark, notify. A number refused by the first two steps leaves oldValue, pool and marks untouched.
// The answer can carry MMS_S_CLAMPED and MMS_S_CHANGED together.
template <uint32 Type>
inline uint32 Parameter::setPrmAs(HVariant* oldValue, HVariant const& value, uint32 channel, uint8 factor,
                                  uint16 checkMode, ISetChecker const* checker, uint8* dataPool,
                                  IDirtyFlagHolder* holder, uint32 dirtyBase, uint8* factors,
                                  SetOrderNotifyWrapper* notify, uint32 serialBase) const {
    constexpr Class C = classOf(Type);
    constexpr bool text = C == Class::Text;
    // Numbers are checked and stored without a variant copy; texts keep the variant.
    Num num{HVariant::INVALID, 0};
    uint32 rc = MMS_OK;
    if constexpr (!text) {
        num = toNum(value);
        bool atLimit = false;
        rc = limitNumAs<C>(num, &atLimit, checkMode);
        // A value resting on a limit is not rounded, which keeps limits off the step grid
        // reachable: with maximum 100, origin 0 and step 30, writing 120 stores 100, where
        // rounding would have made it 90.
        if (!mmsFailed(rc) && !atLimit) {
            rc |= roundNumAs<C>(num, checkMode);
        }
        if (mmsFailed(rc)) {
            return rc;
        }
    }
    // This has to come before the store, which overwrites the element. The old value is read
    // through getPrmValue, so its replacement rule for values outside the limits applies here too.
    if (oldValue != nullptr) {
        HVariantWrapper old(oldValue, nullptr, 0);
        (void)getPrmValue(&old, dataPool, channel);
    }
    uint32 const dirtyIndex = CommonFunction::offsetCalculation(m_dirty, channel) + dirtyBase;
    // When check answers true the write is dropped: nothing is stored or marked, and the result is
    // still a success, without MMS_S_CHANGED. The checker sees the factor recorded so far, or 0
    // when there is no factor table.
    if (checker != nullptr && checker->check(factors != nullptr ? factors[dirtyIndex] : 0, factor, dirtyIndex)) {
        return rc;
    }
    uint32 stored = MMS_OK;
    if constexpr (text) {
        stored = setPrmValue(dataPool, value, channel);
    } else {
        stored = setNumValueAs<Type>(dataPool, num, channel);
    }
    if (mmsFailed(stored)) {
        return stored;
    }
    rc |= stored;
    // Writing the value that is already stored ends here: no dirty mark, no new factor and no
    // notification.
    if ((rc & MMS_S_CHANGED) != 0) {
        uint32 const marked = markIndex(dirtyIndex, factor, holder, factors);
        if (mmsFailed(marked)) {
            return marked;
        }
        if (notify != nullptr) {
            (void)notify->set(CommonFunction::offsetCalculation(m_serial, channel) + serialBase);
        }
    }
    return rc;
}

// The entry for a single write. The address and the pool are validated here because the numeric
// path behind the dispatch does not look at them again.
uint32 Parameter::setPrm(HVariant* oldValue, HVariant const& value, T_FAST_ADDRESS const* address, uint32 depth,
                         uint8 factor, uint16 checkMode, ISetChecker const* checker, uint8* dataPool,
                         IDirtyFlagHolder* holder, uint32 dirtyBase, uint8* factors, SetOrderNotifyWrapper* notify,
                         uint32 serialBase) const {
    uint32 channel = 0;
    uint32 const rc = checkAddress(address, depth, &channel);
    if (mmsFailed(rc)) {
        return rc;
    }
    if (dataPool == nullptr) {
        return MMS_E_MISSING;
    }
    // One dispatch on the type: past it, the class, the width and the bit layout are constants.
    switch (m_type) {
    case MMS_TYPE_S8:
        return setPrmAs<MMS_TYPE_S8>(oldValue, value, channel, factor, checkMode, checker, dataPool, holder,
                                         dirtyBase, factors, notify, serialBase);
    case MMS_TYPE_S16:
        return setPrmAs<MMS_TYPE_S16>(oldValue, value, channel, factor, checkMode, checker, dataPool, holder,
                                          dirtyBase, factors, notify, serialBase);
    case MMS_TYPE_S32:
        return setPrmAs<MMS_TYPE_S32>(oldValue, value, channel, factor, checkMode, checker, dataPool, holder,
                                          dirtyBase, factors, notify, serialBase);
    case MMS_TYPE_BIT:
        return setPrmAs<MMS_TYPE_BIT>(oldValue, value, channel, factor, checkMode, checker, dataPool, holder,
                                          dirtyBase, factors, notify, serialBase);
    case MMS_TYPE_U8:
        return setPrmAs<MMS_TYPE_U8>(oldValue, value, channel, factor, checkMode, checker, dataPool, holder,
                                         dirtyBase, factors, notify, serialBase);
    case MMS_TYPE_U16:
        return setPrmAs<MMS_TYPE_U16>(oldValue, value, channel, factor, checkMode, checker, dataPool, holder,
                                          dirtyBase, factors, notify, serialBase);
    case MMS_TYPE_U32:
        return setPrmAs<MMS_TYPE_U32>(oldValue, value, channel, factor, checkMode, checker, dataPool, holder,
                                          dirtyBase, factors, notify, serialBase);
    case MMS_TYPE_FLOAT:
        return setPrmAs<MMS_TYPE_FLOAT>(oldValue, value, channel, factor, checkMode, checker, dataPool, holder,
                                            dirtyBase, factors, notify, serialBase);
    case MMS_TYPE_STRING:
        return setPrmAs<MMS_TYPE_STRING>(oldValue, value, channel, factor, checkMode, checker, dataPool, holder,
                                             dirtyBase, factors, notify, serialBase);
    default:
        return MMS_E_BADARG;
    }
}

// A dry run: the outcome lands in a scratch variant, so neither value nor the pool changes. The
// answer tells whether the limits or the step would move or refuse the value.
uint32 Parameter::checkPrm(HVariant* value, T_FAST_ADDRESS const* address, uint32 depth, uint16 checkMode) const {
    uint32 channel = 0;
    uint32 const rc = checkAddress(address, depth, &channel);
    if (mmsFailed(rc)) {
        return rc;
    }
    if (value == nullptr) {
        return MMS_E_BADARG;
    }
    HVariant scratch;
    return setValueRangeCheck(&scratch, *value, checkMode);
}

// Leaves the clamped or rounded value in out, under the same rule as a write: a value at a limit
// is not rounded. After a refusal out holds an unaltered copy of the input.
uint32 Parameter::setValueRangeCheck(HVariant* out, HVariant const& value, uint16 checkMode) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    *out = value;
    bool atLimit = false;
    uint32 rc = limitChecker(*out, &atLimit, checkMode);
    if (!mmsFailed(rc) && !atLimit) {
        rc |= roundChecker(*out, checkMode);
    }
    return rc;
}

uint32 Parameter::getPrm(HVariantWrapper* out, uint8* factorOut, T_FAST_ADDRESS const* address, uint32 depth,
                         uint8 clearDirty, uint8 const* dataPool, uint8* dirtyArea, uint32 dirtyBase,
                         uint8 const* factors) const {
    uint32 channel = 0;
    uint32 const rc = checkAddress(address, depth, &channel);
    if (mmsFailed(rc)) {
        return rc;
    }
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 const read = getPrmValue(out, dataPool, channel);
    if (mmsFailed(read)) {
        return read;
    }
    // One index serves both the factor table and the dirty bits, so it is computed once, with the
    // base included.
    uint32 const dirtyIndex = CommonFunction::offsetCalculation(m_dirty, channel) + dirtyBase;
    if (factorOut != nullptr && factors != nullptr) {
        *factorOut = factors[dirtyIndex];
    }
    // Cleared only after the value has been read, so a failed read does not lose the pending
    // change.
    if (clearDirty != 0) {
        (void)CommonFunction::dirtyFlagController(dirtyArea, dirtyIndex, false);
    }
    return MMS_OK;
}

// Writes the default into each channel. Without a default, or when its text cannot be resolved,
// the pool is left alone and the reason is returned. A failure part-way stops the loop, and the
// channels before it keep their new value.
uint32 Parameter::setDefaultPrms(uint8* dataPool, char const* stringPool, uint8 factor, IDirtyFlagHolder* holder,
                                 uint32 dirtyBase, uint8* factors) const {
    HVariant def;
    uint32 rc = getPrmDef(&def, stringPool);
    if (mmsFailed(rc)) {
        return rc;
    }
    rc = MMS_OK;
    for (uint32 ch = 0; ch < m_count; ++ch) {
        uint32 const stored = setPrmValue(dataPool, def, ch);
        if (mmsFailed(stored)) {
            return stored;
        }
        rc |= stored;
        // Marking needs both the holder and the factor table; if either is missing the defaults
        // are stored without a mark.
        if ((stored & MMS_S_CHANGED) != 0 && holder != nullptr && factors != nullptr) {
            uint32 const marked = markChanged(ch, factor, holder, dirtyBase, factors);
            if (mmsFailed(marked)) {
                return marked;
            }
        }
    }
    return rc;
}

// Reports one channel's dirty bit and can clear it in the same call. The answer reflects the state
// before the clearing.
uint32 Parameter::isChanged(uint8* changed, T_FAST_ADDRESS const* address, uint32 depth, uint8 clear,
                            uint8* dirtyArea, uint32 dirtyBase) const {
    uint32 channel = 0;
    uint32 const rc = checkAddress(address, depth, &channel);
    if (mmsFailed(rc)) {
        return rc;
    }
    if (changed == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 const index = CommonFunction::offsetCalculation(m_dirty, channel) + dirtyBase;
    bool const set = CommonFunction::isDirty(dirtyArea, index);
    *changed = set ? 1 : 0;
    if (set && clear != 0) {
        (void)CommonFunction::dirtyFlagController(dirtyArea, index, false);
    }
    return MMS_OK;
}

// Tests the half-open range from..to and answers 1 or 0, not a result code. The end is cut to the
// count, so a caller may pass a larger one to mean all the rest.
uint32 Parameter::getChangedPrm(uint8 const* dirtyArea, uint32 dirtyBase, uint32 from, uint32 to) const {
    to = std::min(to, m_count);
    for (uint32 ch = from; ch < to; ++ch) {
        if (CommonFunction::isDirty(dirtyArea, CommonFunction::offsetCalculation(m_dirty, ch) + dirtyBase)) {
            return 1;
        }
    }
    return 0;
}

// Marks the element that contains a given byte and tells the caller how far to jump to reach the
// next one. With 4-byte elements, byte 6 lies in element 1 and skip becomes 2 * 4 - 6 = 2. Bits
// have no byte size and are refused, which also keeps the division below defined.
uint32 Parameter::setDiffPrmDirty(uint32* skip, uint32 byteIndex, uint8 factor, IDirtyFlagHolder* holder,
                                  uint32 dirtyBase, uint8* factors) const {
    uint32 const size = elementSize();
    if (skip == nullptr || size == 0) {
        return MMS_E_BADARG;
    }
    uint32 const element = byteIndex / size;
    if (element >= m_count) {
        return MMS_E_BADARG;
    }
    uint32 const rc = markChanged(element, factor, holder, dirtyBase, factors);
    if (mmsFailed(rc)) {
        return rc;
    }
    *skip = (element + 1) * size - byteIndex;
    return MMS_OK;
}

// Compares n source elements with the pool, copies those that differ and marks each one. The mark
// comes before the copy, so when marking fails the element still holds its old value, while
// earlier elements stay updated.
uint32 Parameter::searchedChangePrm(uint8 factor, uint8 const* source, uint32 n, uint8* dataPool,
                                    uint8 const* mask, IDirtyFlagHolder* holder, uint32 dirtyBase,
                                    uint8* factors) const {
    uint32 const size = elementSize();
    uint8* stored = dataPool + m_data.offset;
    uint64_t const bytes = uint64_t(n) * size;
    // Without a place to record changes this only compares: equal data succeeds, and the first
    // unmasked difference answers MMS_E_BADARG with nothing written.
    bool const compareOnly = holder == nullptr || factors == nullptr;
    uint32 rc = MMS_OK;
    for (uint64_t b = 0; b < bytes;) {
        if (mask == nullptr) {
            // Dense changes are found by the byte test, sparse ones by the word scan.
            b = source[b] != stored[b] ? b : CommonFunction::firstDifference(source, stored, b, bytes);
            if (b >= bytes) {
                break;
            }
        } else if (source[b] == stored[b] || mask[b] != 0) {
            // Equal bytes are stepped over one at a time, and so are differing bytes whose mask
            // byte is non-zero.
            ++b;
            continue;
        }
        uint64_t const element = b / size;
        if (element >= m_count) {
            return MMS_E_BADARG;
        }
        if (compareOnly) {
            return MMS_E_BADARG;
        }
        uint32 const marked = markChanged(uint32(element), factor, holder, dirtyBase, factors);
        if (mmsFailed(marked)) {
            return marked;
        }
        // Copying starts at the differing byte and runs to the end of its element, which gives one
        // mark per element. With 4-byte elements a difference at byte 6 copies bytes 6 and 7, and
        // the scan resumes at 8.
        uint64_t const end = (element + 1) * size;
        std::memcpy(stored + b, source + b, size_t(end - b));
        rc = MMS_S_CHANGED;
        b = end;
    }
    return rc;
}

// Imports one parameter from exported data as described by its tag. Missing input, an empty source
// and a different data type all answer MMS_OK and leave the values as they are, so such a
// parameter does not abort a larger import.
uint32 Parameter::importDataEx(uint8 factor, void const* tag, uint32 tagSize, uint8 const* source,
                               uint32 sourceSize, uint8* dataPool, uint8 const* filter, E_FILTER_STRUCTURE layout,
                               IDirtyFlagHolder* holder, uint32 dirtyBase, uint8* factors,
                               uint32 sourceStartBit) const {
    if (tag == nullptr || tagSize == 0 || source == nullptr || dataPool == nullptr) {
        return MMS_OK;
    }
    T_PARAMETER_TAG info{};
    uint32 rc = CollectionTagInfo::readPrmTagInfo(&info, tag, tagSize, false);
    if (mmsFailed(rc)) {
        return rc;
    }
    if (sourceSize == 0 && info.count != 0) {
        return MMS_OK;
    }
    if (!CollectionTagInfo::isSameImportDataType(&info, m_type)) {
        return MMS_OK;
    }
    // Only channels that exist on both sides are taken; further local channels keep their values.
    uint32 n = std::min<uint32>(info.count, m_count);
    uint32 const sourceElement = info.elementSize;
    // The source is the rest of a blob from outside: only the whole elements it holds are read.
    if (sourceElement == 0) {
        uint64_t const bits = uint64_t(sourceSize) * 8;
        // With 2 source bytes and start bit 13 there are 16 - 13 = 3 bits left, so at most three
        // channels are read.
        n = sourceStartBit >= bits ? 0 : uint32(std::min<uint64_t>(n, bits - sourceStartBit));
    } else {
        n = std::min<uint32>(n, sourceSize / sourceElement);
    }
    // Equal sizes can be compared byte by byte; different sizes have to be converted one value at
    // a time, which also applies the limits.
    if (sourceElement != elementSize()) {
        if (holder == nullptr || factors == nullptr) {
            return MMS_OK;
        }
        return sizeDiffCopyData(factor, sourceElement, source, n, dataPool, filter, layout, holder, dirtyBase,
                                factors, sourceStartBit);
    }
    uint8 const* mask = filter;
    // In these two layouts the filter is shifted by this parameter's data offset; in any other it
    // is used from its first byte.
    if (mask != nullptr && (layout == FILTER_STRUCTURE_LOCAL || layout == FILTER_STRUCTURE_SOURCE)) {
        mask += m_data.offset;
    }
    if (m_type != MMS_TYPE_BIT) {
        return searchedChangePrm(factor, source, n, dataPool, mask, holder, dirtyBase, factors);
    }
    return copyChangedBits(factor, source, sourceStartBit, n, dataPool, mask, holder, dirtyBase, factors);
}

// Imports without a tag, taking the source to have this parameter's own type, width and start bit.
// The source pointer must already stand at the parameter's first byte, since only the pool side
// gets the offset added.
uint32 Parameter::importSameLayout(uint8 factor, uint8 const* source, uint32 sourceSize, uint8* dataPool,
                                   IDirtyFlagHolder* holder, uint32 dirtyBase, uint8* factors) const {
    if (source == nullptr || dataPool == nullptr) {
        return MMS_OK;
    }
    if (m_type != MMS_TYPE_BIT) {
        uint32 const n = std::min<uint32>(m_count, sourceSize / elementSize());
        return searchedChangePrm(factor, source, n, dataPool, nullptr, holder, dirtyBase, factors);
    }
    uint64_t const bits = uint64_t(sourceSize) * 8;
    uint32 const n = m_startBit >= bits ? 0 : uint32(std::min<uint64_t>(m_count, bits - m_startBit));
    return copyChangedBits(factor, source, m_startBit, n, dataPool, nullptr, holder, dirtyBase, factors);
}

// Source and pool may hold the same channel at different places within a byte, so bits are moved
// one by one. The mask is read at the pool's bit position, not the source's.
uint32 Parameter::copyChangedBits(uint8 factor, uint8 const* source, uint32 sourceStartBit, uint32 n,
                                  uint8* dataPool, uint8 const* mask, IDirtyFlagHolder* holder, uint32 dirtyBase,
                                  uint8* factors) const {
    uint32 rc = MMS_OK;
    uint8* stored = dataPool + m_data.offset;
    for (uint32 i = 0; i < n; ++i) {
        uint64_t const from = uint64_t(sourceStartBit) + i;
        uint64_t const to = uint64_t(m_startBit) + i;
        bool const bit = dataBit(source, from);
        if (bit == dataBit(stored, to) || (mask != nullptr && dataBit(mask, to))) {
            continue;
        }
        // Reached only for a real difference, so identical bits succeed even without a holder or
        // factor table.
        if (holder == nullptr || factors == nullptr) {
            return MMS_E_BADARG;
        }
        uint8 const m = uint8(1u << (to & 7u));
        // Rewrites just this one bit, because the layout packs neighbouring bit parameters into
        // the same byte.
        stored[to >> 3] = bit ? uint8(stored[to >> 3] | m) : uint8(stored[to >> 3] & ~m);
        uint32 const marked = markChanged(i, factor, holder, dirtyBase, factors);
        if (mmsFailed(marked)) {
            return marked;
        }
        rc |= MMS_S_CHANGED;
    }
    return rc;
}

// Imports elements whose width differs from the local one by reading each into a variant and
// storing it again in the local width. Floats are not converted and answer MMS_OK unchanged. An
// element that cannot be converted or stored is skipped, and the rest go on.
uint32 Parameter::sizeDiffCopyData(uint8 factor, uint32 sourceSize, uint8 const* source, uint32 n,
                                   uint8* dataPool, uint8 const* filter, E_FILTER_STRUCTURE layout,
                                   IDirtyFlagHolder* holder, uint32 dirtyBase, uint8* factors,
                                   uint32 sourceStartBit) const {
    Class const cls = typeClass();
    if (cls == Class::Float) {
        return MMS_OK;
    }
    uint8 const* mask = filter;
    if (mask != nullptr && (layout == FILTER_STRUCTURE_LOCAL || layout == FILTER_STRUCTURE_SOURCE)) {
        mask += m_data.offset;
    }
    // Under any other layout the filter is not consulted here, and each element is taken.
    bool const useMask = mask != nullptr && (layout == FILTER_STRUCTURE_LOCAL || layout == FILTER_STRUCTURE_SOURCE);
    uint32 const size = elementSize();
    uint32 rc = MMS_OK;
    for (uint32 i = 0; i < n; ++i) {
        if (useMask) {
            bool masked = false;
            // The layout decides how the mask is stepped: by the pool's element size for LOCAL, by
            // the source's for SOURCE. In both, one non-zero byte within the element masks the
            // whole element.
            if (layout == FILTER_STRUCTURE_LOCAL) {
                if (m_type == MMS_TYPE_BIT) {
                    masked = dataBit(mask, uint64_t(m_startBit) + i);
                } else {
                    for (uint32 k = 0; k < size && !masked; ++k) {
                        masked = mask[uint64_t(i) * size + k] != 0;
                    }
                }
            } else if (sourceSize == 0) {
                masked = dataBit(mask, uint64_t(sourceStartBit) + i);
            } else {
                for (uint32 k = 0; k < sourceSize && !masked; ++k) {
                    masked = mask[uint64_t(i) * sourceSize + k] != 0;
                }
            }
            if (masked) {
                continue;
            }
        }
        // For a source of packed bits the size is 0, so this stays at the first byte and the bit
        // is found through sourceStartBit instead.
        uint8 const* at = source + uint64_t(i) * sourceSize;
        HVariant value;
        if (cls == Class::Text) {
            uint32 const bound = std::min(sourceSize, size);
            if (bound == 0) {
                continue;  // such a source holds no text
            }
            // One byte of the smaller capacity is kept back, so a text coming from 16-byte
            // elements into 8-byte ones keeps at most 7 characters.
            uint32 const length = boundedLength(reinterpret_cast<char const*>(at), bound - 1);
            if (mmsFailed(value.setString(reinterpret_cast<char const*>(at), length))) {
                continue;
            }
        } else if (cls == Class::Signed) {
            // Reading at the source's width extends the sign: a single byte 0xFE becomes -2 and
            // not 254.
            if (sourceSize == 1) {
                int8_t x;
                std::memcpy(&x, at, 1);
                value = int(x);
            } else if (sourceSize == 2) {
                int16_t x;
                std::memcpy(&x, at, 2);
                value = int(x);
            } else if (sourceSize == 4) {
                int32_t x;
                std::memcpy(&x, at, 4);
                value = int(x);
            } else {
                continue;
            }
        } else {
            if (sourceSize == 0) {
                value = static_cast<unsigned int>(dataBit(source, uint64_t(sourceStartBit) + i) ? 1u : 0u);
            } else if (sourceSize == 1) {
                value = static_cast<unsigned int>(at[0]);
            } else if (sourceSize == 2) {
                uint16_t x;
                std::memcpy(&x, at, 2);
                value = static_cast<unsigned int>(x);
            } else if (sourceSize == 4) {
                uint32_t x;
                std::memcpy(&x, at, 4);
                value = static_cast<unsigned int>(x);
            } else {
                continue;
            }
        }
        bool atLimit = false;
        (void)limitChecker(value, &atLimit, 0);
        // The value was clamped just before, so a 300 from a wider source is stored as 100 where
        // the maximum is 100. No step rounding takes place on this path.
        uint32 const stored = setPrmValue(dataPool, value, i);
        if (mmsFailed(stored)) {
            continue;
        }
        if ((stored & MMS_S_CHANGED) != 0) {
            uint32 const marked = markChanged(i, factor, holder, dirtyBase, factors);
            if (mmsFailed(marked)) {
                return marked;
            }
            rc |= MMS_S_CHANGED;
        }
    }
    return rc;
}


// Writes a run of channels from a run of values. valueIndex is a cursor owned by the caller: it
// advances for each value taken, so the caller can go on from there. The answer gathers the
// successful writes, and channels that were refused do not show up in it.
uint32 Parameter::setPrmArray(uint32* valueIndex, HVariantArray* oldValues, HVariantArray const& values,
                              T_FAST_ADDRESS const* first, uint32 const* lastChannels, uint32 depth,
                              uint8 const* factorArray, uint8 repeat, uint8 singleFactor, uint16 checkMode,
                              ISetChecker const* checker, uint8* dataPool, IDirtyFlagHolder* holder, uint32 dirtyBase,
                              uint8* factors, SetOrderNotifyWrapper* notify, uint32 serialBase) const {
    if (first == nullptr || depth == 0 || first->levels != depth || first->channels == nullptr ||
        lastChannels == nullptr) {
        return MMS_E_NOTFOUND;
    }
    if (valueIndex == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 const from = first->channels[depth - 1];
    // Channels beyond the count could never be set; the walk stops at the last element.
    uint64_t const to = std::min<uint64_t>(lastChannels[depth - 1], uint64_t(m_count) - 1);
    uint32 rc = MMS_OK;
    for (uint64_t ch = from; ch <= to; ++ch) {
        // With repeat the first value goes to each channel, but the cursor still advances, and it
        // still selects the factor unless singleFactor is set.
        uint32 const index = repeat != 0 ? 0 : *valueIndex;
        HVariant value;
        if (mmsFailed(values.getValue(&value, index))) {
            continue;
        }
        uint8 const factor = factorArray == nullptr ? 0 : factorArray[singleFactor != 0 ? 0 : *valueIndex];
        ++*valueIndex;
        // setPrm expects an address, so each channel gets a one-level one with depth 1, whatever
        // depth the caller's own address has.
        Addr one{uint32(ch)};
        HVariant old;
        uint32 const r = setPrm(oldValues != nullptr ? &old : nullptr, value, &one.fast, 1, factor, checkMode,
                                checker, dataPool, holder, dirtyBase, factors, notify, serialBase);
        // The cursor has already moved, so a refused channel uses up its value and the next
        // channel gets the next one.
        if (mmsFailed(r)) {
            continue;
        }
        if (oldValues != nullptr) {
            (void)oldValues->setValue(index, old);
        }
        rc |= r;
    }
    return rc;
}

// Reads a run of channels into consecutive array places, using the same kind of cursor as
// setPrmArray. The cursor moves only for channels that were read, so the results leave no gaps.
uint32 Parameter::getPrmArray(uint32* valueIndex, HVariantArray* out, uint8* factorsOut, uint8* dirtyCopyOut,
                              T_FAST_ADDRESS const* first, uint32 const* lastChannels, uint32 depth, uint8 clearDirty,
                              uint8 const* dataPool, uint8* dirtyArea, uint32 dirtyBase, uint8 const* factors) const {
    if (first == nullptr || depth == 0 || first->levels != depth || first->channels == nullptr ||
        lastChannels == nullptr) {
        return MMS_E_NOTFOUND;
    }
    if (valueIndex == nullptr || out == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 const from = first->channels[depth - 1];
    uint32 const last = lastChannels[depth - 1];
    // An empty range, or one that starts behind the last channel, succeeds with nothing read and
    // no dirty bit touched.
    if (from > last || from >= m_count) {
        return MMS_OK;
    }
    // Only this node's own dirty bits are copied or cleared.
    uint32 const n = uint32(std::min<uint64_t>(uint64_t(last) + 1, m_count) - from);
    uint32 const firstBit = CommonFunction::offsetCalculation(m_dirty, from) + dirtyBase;
    uint32 rc = MMS_OK;
    // The copy has to precede the clearing below, or it would only ever see cleared bits.
    if (dirtyCopyOut != nullptr) {
        (void)CommonFunction::dirtyFlagRangeCopy(dirtyCopyOut, *valueIndex, dirtyArea, firstBit, n * m_dirty.size);
    }
    if (clearDirty != 0) {
        rc = CommonFunction::dirtyFlagRengeController(dirtyArea, firstBit, n * m_dirty.size, false);
    }
    for (uint32 ch = from; ch < from + n; ++ch) {
        HVariantWrapper w(nullptr, out, *valueIndex);
        uint32 const r = getPrmValue(&w, dataPool, ch);
        if (mmsFailed(r)) {
            continue;
        }
        if (factorsOut != nullptr) {
            factorsOut[*valueIndex] =
                factors == nullptr ? 0 : factors[CommonFunction::offsetCalculation(m_dirty, ch) + dirtyBase];
        }
        ++*valueIndex;
        rc |= r;
    }
    return rc;
}

// Finds the next dirty channel behind a given address, so feeding the result back in walks through
// the changes one by one. A hit answers MMS_S_FOUND, and MMS_OK means there are no more in this
// parameter.
uint32 Parameter::getChangedPrmAddr(HVariant* value, uint8* factorOut, uint32* depthOut, uint32* channelsOut,
                                    uint32 capacity, T_FAST_ADDRESS const* from, uint32 depth, uint8 clear,
                                    uint8 const* dataPool, uint8* dirtyArea, uint32 dirtyBase,
                                    uint8 const* factors) const {
    if (depth == 0) {
        return MMS_E_MISSING;
    }
    uint64_t start = 0;
    // The search resumes one past the channel given. Without an address, or with one that has
    // fewer levels than depth, it starts at channel 0.
    if (from != nullptr && from->channels != nullptr && from->levels >= depth) {
        start = uint64_t(from->channels[depth - 1]) + 1;
    }
    for (uint64_t ch = start; ch < m_count; ++ch) {
        uint32 const bit = CommonFunction::offsetCalculation(m_dirty, uint32(ch)) + dirtyBase;
        if (!CommonFunction::isDirty(dirtyArea, bit)) {
            continue;
        }
        // Room for the result is demanded only once there is something to report; the dirty bit is
        // still set at this point, so the change is not lost.
        if (channelsOut == nullptr || capacity < depth) {
            return MMS_E_BADARG;
        }
        if (depthOut != nullptr) {
            *depthOut = depth;
        }
        // Only this level's entry is written; the entries of the levels above are the caller's to
        // fill.
        channelsOut[depth - 1] = uint32(ch);
        if (clear != 0) {
            (void)CommonFunction::dirtyFlagController(dirtyArea, bit, false);
        }
        if (value != nullptr) {
            if (dataPool == nullptr) {
                (void)value->clear();
            } else {
                HVariantWrapper w(value, nullptr, 0);
                (void)getPrmValue(&w, dataPool, uint32(ch));
            }
        }
        if (factorOut != nullptr && factors != nullptr) {
            *factorOut = factors[bit];
        }
        return MMS_S_FOUND;
    }
    return MMS_OK;
}

uint32 Parameter::cnvFastToStrAddr(char* buffer, uint32 size, bool leadingSlash) const {
    return StringConverter::appendStringAddress(buffer, size, m_name, leadingSlash);
}

uint32 Parameter::getStrAddrSize(uint32* inOut, bool leadingSlash) const {
    return StringConverter::getAddressSize(inOut, m_name, leadingSlash);
}

uint32 Parameter::cnvScalarToFastAddr(uint32 scalar) const {
    return isScalarRange(scalar) == 0 ? MMS_OK : MMS_E_NOMORE;
}

// Each channel leads to the same scalar address, because setScalarInfoMemAddr reserves just one.
uint32 Parameter::cnvFastToScalarAddr(uint32* scalar, uint32 base) const {
    if (scalar == nullptr) {
        return MMS_E_BADARG;
    }
    *scalar = base + m_scalar.offset;
    return MMS_OK;
}

// Answers a position, not a result code: 0 when the scalar is this parameter, 1 when it lies
// before it and 2 when it lies behind.
uint32 Parameter::isScalarRange(uint32 scalar) const {
    if (scalar < m_scalar.offset) {
        return 1;
    }
    return scalar == m_scalar.offset ? 0 : 2;
}

// Turns a serial number back into a channel. With a serial offset of 40, index 43 is channel 3.
// Only the entry at depth - 1 is written, and an index outside this parameter answers
// MMS_E_NOMORE.
uint32 Parameter::cnvPrmIndexToFastAddr(uint32* channelsOut, uint32 capacity, uint32 prmIndex, uint32 depth) const {
    if (channelsOut == nullptr || depth == 0 || capacity < depth) {
        return MMS_E_BADARG;
    }
    if (isPrmIndexRange(prmIndex) != 0) {
        return MMS_E_NOMORE;
    }
    channelsOut[depth - 1] = prmIndex - m_serial.offset;
    return MMS_OK;
}

// Uses the same three answers as isScalarRange, over a range of channels: with offset 40 and four
// channels, 39 gives 1, 40 to 43 give 0 and 44 gives 2. The end is computed in 64 bits so that it
// cannot wrap.
uint32 Parameter::isPrmIndexRange(uint32 prmIndex) const {
    if (prmIndex < m_serial.offset) {
        return 1;
    }
    return uint64_t(prmIndex) < uint64_t(m_serial.offset) + m_count ? 0 : 2;
}

uint32 Parameter::release(Parameter* node) {
    if (node == nullptr) {
        return MMS_E_MISSING;
    }
    // The destructor has to run while the memory is still held; after the free the pointer must
    // not be used again.
    node->~Parameter();
    return mmsFree(node);
}

} // namespace MMS
