/*
 * Builds a ComponentInfo from JSON text. parseComponentInfoJSON parses the text and passes the
 * document to from_json, which clears the target, initializes it from "component" and sends the
 * elements of "parameters" one by one to addAddress. That function gathers texts and numbers with
 * fallbacks, converts the texts to suit the type and calls the matching add function of
 * ComponentInfo. The conversion helpers report failure by their return value and leave their
 * output alone. Texts are pointers into the document, which has to outlive the reading.
 */
#include "pdb_ComponentInfoParserJSON.h"

#include "hlib_cfg.h"
#include "hlib_ctype.h"
#include "pdb_Defs.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace PDB {

using nlohmann::json;

namespace {

const char kSrc[] = "lib/PDB/pdb_ComponentInfoParserJSON";

// Allocated once and left allocated, so references to it stay valid even while static objects are
// being destroyed at exit.
json const& nullJson() {
    static json const* const instance = new json();
    return *instance;
}

// Gives a null pointer both when object is no JSON object and when it lacks the key. A key holding
// JSON null still gives a pointer.
json const* member(json const& object, char const* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto const found = object.find(key);
    return found != object.end() ? &*found : nullptr;
}

// The JSON library's conversion of a number or boolean to an unsigned integer, cut to 32 bits. A
// float no 64-bit integer holds (NaN included) has no defined conversion and counts as mistyped.
bool jsonToUInt32(json const& value, uint32& out) {
    switch (value.type()) {
        case json::value_t::boolean:
            out = value.get<bool>() ? 1u : 0u;
            return true;
        case json::value_t::number_unsigned:
            out = static_cast<uint32>(value.get<json::number_unsigned_t>());
            return true;
        case json::value_t::number_integer:
            // The low 32 bits are kept, so -1 reads as 4294967295.
            out = static_cast<uint32>(value.get<json::number_integer_t>());
            return true;
        case json::value_t::number_float: {
            double const d = value.get<json::number_float_t>();
            // Written as a negated range test because every comparison with NaN is false, which
            // makes NaN fail here too. Both bounds lie just inside the 64-bit range of about
            // 9.22e18.
            if (!(d > -9.2e18 && d < 9.2e18)) {
                return false;
            }
            // Goes through int64 since converting a negative double straight to an unsigned type
            // is undefined. -1.5 is cut to -1 and then wraps to 4294967295.
            out = static_cast<uint32>(static_cast<int64>(d));
            return true;
        }
        default:
            return false;
    }
}

// Absent or mistyped keys take the fallback. Texts point into the document.
char const* textOr(json const& object, char const* key, char const* fallback) {
    // A bare JSON number is mistyped here: "max": 10 gives the fallback, "max": "10" gives the
    // text. The returned pointer ends its life when the document is changed or destroyed.
    json const* const v = member(object, key);
    return v != nullptr && v->is_string() ? v->get_ref<std::string const&>().c_str() : fallback;
}

uint32 numberOr(json const& object, char const* key, uint32 fallback) {
    json const* const v = member(object, key);
    uint32 out = 0;
    return v != nullptr && jsonToUInt32(*v, out) ? out : fallback;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal texts as the C library reads them: blanks, a sign, digits, stopping at the first
// character that cannot continue the number. No digit, or a value beyond 64 bits, fails.
bool toUnsigned(char const* text, uint64& out) {
    char* end = nullptr;
    // strtoull sets errno only on failure, so an old ERANGE has to be cleared first. It also
    // accepts a minus sign and negates in 64 bits: "-1" gives 18446744073709551615, and "12abc"
    // gives 12.
    errno = 0;
    unsigned long long const v = std::strtoull(text, &end, 10);
    if (end == text || errno == ERANGE) {
        return false;
    }
    out = v;
    return true;
}

bool toSigned(char const* text, int64& out) {
    char* end = nullptr;
    errno = 0;
    long long const v = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE) {
        return false;
    }
    out = v;
    return true;
}

// Decimal only: the C library would also take hexadecimal, "inf" and "nan", which carry no digit
// here. A value beyond the float range fails; one too small for it becomes 0 or subnormal.
bool toFloat(char const* text, float& out) {
    // Marks out the longest decimal number by hand and gives only that part to strtof. ".5", "5."
    // and "-3e2" pass whole, while "0x10" is read as the "0" in front of the x.
    char const* p = text;
    while (hlib_isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    char const* const start = p;
    if (*p == '+' || *p == '-') {
        ++p;
    }
    bool digits = false;
    while (isDigit(*p)) {
        ++p;
        digits = true;
    }
    if (*p == '.') {
        ++p;
        while (isDigit(*p)) {
            ++p;
            digits = true;
        }
    }
    if (!digits) {
        return false;
    }
    if (*p == 'e' || *p == 'E') {
        // Looks ahead with q and moves p only when the exponent has a digit, so "2e+" is read as
        // 2.
        char const* q = p + 1;
        if (*q == '+' || *q == '-') {
            ++q;
        }
        if (isDigit(*q)) {
            while (isDigit(*q)) {
                ++q;
            }
            p = q;
        }
    }
    std::string const number(start, p);
    errno = 0;
    float const v = std::strtof(number.c_str(), nullptr);
    // ERANGE can mean overflow or underflow, and only overflow returns infinity. "1e40" fails,
    // while "1e-50" gives 0.
    if (errno == ERANGE && std::isinf(v)) {
        return false;
    }
    out = v;
    return true;
}

// The five value texts of a numeric address in the width of its member.
template <typename T>
struct Values {
    // T is uint32 for the unsigned types and int64 for the signed ones. The step has no member, as
    // the caller converts it separately.
    T min, max, def, nominal;
};

template <typename T>
bool unsignedValues(char const* min, char const* max, char const* def, char const* nominal, Values<T>& v) {
    // Converts in 64 bits and then cuts to T, so with uint32 the text "4294967296" becomes 0. v is
    // written only after all the texts have converted, and an empty nominal takes the default.
    uint64 a = 0, b = 0, c = 0, d = 0;
    if (!toUnsigned(min, a) || !toUnsigned(max, b) || !toUnsigned(def, c)) {
        return false;
    }
    if (*nominal == '\0') {
        d = c;
    } else if (!toUnsigned(nominal, d)) {
        return false;
    }
    v = {static_cast<T>(a), static_cast<T>(b), static_cast<T>(c), static_cast<T>(d)};
    return true;
}

template <typename T>
bool signedValues(char const* min, char const* max, char const* def, char const* nominal, Values<T>& v) {
    int64 a = 0, b = 0, c = 0, d = 0;
    if (!toSigned(min, a) || !toSigned(max, b) || !toSigned(def, c)) {
        return false;
    }
    if (*nominal == '\0') {
        d = c;
    } else if (!toSigned(nominal, d)) {
        return false;
    }
    v = {static_cast<T>(a), static_cast<T>(b), static_cast<T>(c), static_cast<T>(d)};
    return true;
}

uint8 typeCode(char const* name) {
    static struct {
        char const* name;
        uint8 code;
    } const kTypes[] = {
        {"UINT32", PDB_TYPE_UINT32}, {"UINT16", PDB_TYPE_UINT16}, {"UINT8", PDB_TYPE_UINT8},
        {"SINT32", PDB_TYPE_SINT32}, {"SINT16", PDB_TYPE_SINT16}, {"SINT8", PDB_TYPE_SINT8},
        {"FLOAT", PDB_TYPE_FLOAT},   {"BOOL", PDB_TYPE_BOOL},     {"STRING", PDB_TYPE_STRING},
        {"BINARY", PDB_TYPE_BINARY},
    };
    // The comparison is exact and case-sensitive. An unknown or empty name gives PDB_TYPE_NULL,
    // which addAddress leaves to its default branch.
    for (auto const& t : kTypes) {
        if (std::strcmp(name, t.name) == 0) {
            return t.code;
        }
    }
    return PDB_TYPE_NULL;
}

uint8 flagOr(json const& attr, char const* key, uint8 fallback) {
    // The number is cut to 8 bits before the caller tests it, so true and 1 both set a flag and
    // 256 reads as 0.
    return static_cast<uint8>(numberOr(attr, key, fallback));
}

ParamAttr readAttr(json const& element) {
    // Without an "attr" object the shared null value is used and each flag takes its fallback: the
    // first four are set, private, readonly and fading are clear.
    json const& attr = getJsonObject(element, "attr");
    uint32 flags = 0;
    flags |= flagOr(attr, "recallable", 1) != 0 ? ParamAttr::RECALLABLE : 0u;
    flags |= flagOr(attr, "nonvolatile", 1) != 0 ? ParamAttr::NON_VOLATILE : 0u;
    flags |= flagOr(attr, "syncable", 1) != 0 ? ParamAttr::SYNCABLE : 0u;
    flags |= flagOr(attr, "noeditflag", 1) != 0 ? ParamAttr::NO_EDIT_MFLAG : 0u;
    flags |= flagOr(attr, "private", 0) != 0 ? ParamAttr::PRIVATE : 0u;
    flags |= flagOr(attr, "readonly", 0) != 0 ? ParamAttr::READ_ONLY : 0u;
    flags |= flagOr(attr, "fading", 0) != 0 ? ParamAttr::FADING_TARGET : 0u;
    return ParamAttr(flags, 0);
}

// Adds one element of "parameters" and leaves the family's result (or PDB_E_TYPE) in result. false
// when a number text cannot be converted: the reading ends there.
bool addAddress(ComponentInfo& info, json const& element, uint32& result) {
    char const* const name = textOr(element, "strAddress", "");
    char const* const type = textOr(element, "type", "");
    char const* const commentX = textOr(element, "commentX", "");
    char const* const commentY = textOr(element, "commentY", "");
    // The value fields are JSON strings, converted later to suit the type. An empty nominal marks
    // it as not given, and each type decides what stands in for it.
    char const* const min = textOr(element, "min", "0");
    char const* const max = textOr(element, "max", "0");
    char const* const def = textOr(element, "def", "0");
    char const* const nominal = textOr(element, "nominal", "");
    char const* const step = textOr(element, "step", "1");
    // Unlike the value texts, scaling has to be a JSON number or boolean; a string gives 1.
    uint32 const scaling = numberOr(element, "scaling", 1);
    ParamAttr const attr = readAttr(element);
    char const* const unit = textOr(element, "unit", "");
    char const* const kind = textOr(element, "kind", "");
    char const* const defUI = textOr(element, "defUI", "");

    uint32 const patternX = getNumPattern(textOr(element, "patternX", "1"));
    uint32 const patternY = getNumPattern(textOr(element, "patternY", "1"));
    // 0 is getNumPattern's failure answer. The test comes before the type is looked at, so a bad
    // pattern ends the reading even for an unknown type.
    if (patternX == 0 || patternY == 0) {
        return false;
    }

    switch (uint8 const code = typeCode(type)) {
        case PDB_TYPE_UINT32:
        case PDB_TYPE_UINT16:
        case PDB_TYPE_UINT8: {
            // All three unsigned types share one 32-bit conversion, and the narrower ones are cut
            // at the call: a UINT8 max of "300" becomes 44.
            Values<uint32> v;
            uint64 s = 0;
            if (!unsignedValues(min, max, def, nominal, v) || !toUnsigned(step, s)) {
                return false;
            }
            uint32 const st = static_cast<uint32>(s);
            if (code == PDB_TYPE_UINT32) {
                result = info.addAddressUINT32(name, patternX, patternY, commentX, commentY, v.min, v.max, v.def,
                                               v.nominal, st, scaling, attr, unit, kind, defUI);
            } else if (code == PDB_TYPE_UINT16) {
                result = info.addAddressUINT16(name, patternX, patternY, commentX, commentY, uint16(v.min),
                                               uint16(v.max), uint16(v.def), uint16(v.nominal), st, scaling,
                                               attr, unit, kind, defUI);
            } else {
                result = info.addAddressUINT8(name, patternX, patternY, commentX, commentY, uint8(v.min),
                                              uint8(v.max), uint8(v.def), uint8(v.nominal), st, scaling, attr,
                                              unit, kind, defUI);
            }
            return true;
        }
        case PDB_TYPE_SINT32:
        case PDB_TYPE_SINT16:
        case PDB_TYPE_SINT8: {
            // Converted in 64 bits and cut at the call, so a SINT16 max of "40000" becomes -25536.
            // The step goes on as unsigned: "-1" becomes 0xFFFFFFFF.
            Values<int64> v;
            int64 s = 0;
            if (!signedValues(min, max, def, nominal, v) || !toSigned(step, s)) {
                return false;
            }
            uint32 const st = static_cast<uint32>(s);
            if (code == PDB_TYPE_SINT32) {
                result = info.addAddressSINT32(name, patternX, patternY, commentX, commentY, int32(v.min),
                                               int32(v.max), int32(v.def), int32(v.nominal), st, scaling, attr,
                                               unit, kind, defUI);
            } else if (code == PDB_TYPE_SINT16) {
                result = info.addAddressSINT16(name, patternX, patternY, commentX, commentY, int16(v.min),
                                               int16(v.max), int16(v.def), int16(v.nominal), st, scaling, attr,
                                               unit, kind, defUI);
            } else {
                result = info.addAddressSINT8(name, patternX, patternY, commentX, commentY, int8(v.min),
                                              int8(v.max), int8(v.def), int8(v.nominal), st, scaling, attr, unit,
                                              kind, defUI);
            }
            return true;
        }
        case PDB_TYPE_FLOAT: {
            float fmin = 0, fmax = 0, fdef = 0, fstep = 0;
            if (!toFloat(min, fmin) || !toFloat(max, fmax) || !toFloat(def, fdef)) {
                return false;
            }
            // An absent nominal sits at the bottom of the range here, not at the default.
            float fnominal = fmin;
            if ((*nominal != '\0' && !toFloat(nominal, fnominal)) || !toFloat(step, fstep)) {
                return false;
            }
            result = info.addAddressFLOAT(name, patternX, patternY, commentX, commentY, fmin, fmax, fdef, fnominal,
                                          fstep, scaling, attr, unit, kind, defUI);
            return true;
        }
        case PDB_TYPE_BOOL: {
            // The three texts must be numbers, so a def of "true" ends the reading. Nominal, step
            // and scaling have no effect on this type.
            uint64 a = 0, b = 0, c = 0;
            if (!toUnsigned(min, a) || !toUnsigned(max, b) || !toUnsigned(def, c)) {
                return false;
            }
            result = info.addAddressBOOL(name, patternX, patternY, commentX, commentY, uint32(a), uint32(b),
                                         uint32(c), attr, unit, kind, defUI);
            return true;
        }
        case PDB_TYPE_STRING: {
            // max carries the size, and def is handed on as text without conversion. The other
            // value texts are not looked at.
            uint64 size = 0;
            if (!toUnsigned(max, size)) {
                return false;
            }
            result = info.addAddressSTRING(name, patternX, patternY, commentX, commentY, uint32(size), def, attr,
                                           unit, kind, defUI);
            return true;
        }
        case PDB_TYPE_BINARY: {
            uint64 size = 0;
            if (!toUnsigned(max, size)) {
                return false;
            }
            result = info.addAddressBINARY(name, patternX, patternY, commentX, commentY, uint32(size), attr, unit,
                                           kind, defUI);
            return true;
        }
        default:
            // Returning true lets from_json go on with the next element, since an unknown type
            // spoils only its own address.
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            result = PDB_E_TYPE;
            return true;
    }
}

}  // namespace

json const& getJsonObject(json const& value, char const* key) {
    json const* const found = key != nullptr ? member(value, key) : nullptr;
    return found != nullptr ? *found : nullJson();
}

uint32 getNumPattern(char const* text) {
    if (text == nullptr || *text == '\0') {
        return 1;
    }
    // The prefix picks the mode bits and the rest must start with a number: "*3" gives
    // PATTERN_MULTIPLE | 3, a lone "*" gives 0.
    uint32 mode = ParameterInfo::PATTERN_FIXED;
    if (*text == '/') {
        mode = ParameterInfo::PATTERN_DIVIDED;
        ++text;
    } else if (*text == '*') {
        mode = ParameterInfo::PATTERN_MULTIPLE;
        ++text;
    }
    uint64 n = 0;
    if (!toUnsigned(text, n)) {
        return 0;
    }
    uint32 const count = static_cast<uint32>(n);
    // Raising a zero count to 1 keeps the result different from 0, so 0 can stand for failure
    // alone.
    return mode | (count != 0 ? count : 1u);
}

void from_json(json const& document, ComponentInfo& info) {
    (void)info.clear();
    json const& component = getJsonObject(document, "component");
    if (component.is_null()) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] JSON: 'component' tag not found.\n");
        return;
    }
    // Declared outside the try block so that the handler can name the component in its log line.
    char const* name = "";
    try {
        name = textOr(component, "name", "");
        uint32 const version = numberOr(component, "majorVer", 0);
        uint32 const minX = numberOr(component, "minX", 1);
        uint32 const minY = numberOr(component, "minY", 1);
        uint32 const maxX = numberOr(component, "maxX", 1);
        uint32 const maxY = numberOr(component, "maxY", 1);
        char const* const commentX = textOr(component, "commentX", "");
        char const* const commentY = textOr(component, "commentY", "");
        if (info.initialize(name, version, minX, minY, maxX, maxY, commentX, commentY, nullptr) != PDB_OK) {
            hlib_cfg_devicelog_head(kSrc, __LINE__);
            hlib_cfg_devicelog_msg("[E] JSON: 'componentInfo' decode error.\n");
            return;
        }

        json const& parameters = getJsonObject(component, "parameters");
        if (parameters.is_null()) {
            hlib_cfg_devicelog_head(kSrc, __LINE__);
            hlib_cfg_devicelog_msg("[E] JSON: 'parameters' tag not found.\n");
            return;
        }
        // Members of an object, or a lone value, count as elements but read as null ones.
        size_t const count = parameters.size();
        for (size_t i = 0; i < count; ++i) {
            // A null element has no keys, so addAddress sees an empty type and answers PDB_E_TYPE.
            // An object with three members thus gives three refusals.
            json const& element = parameters.is_array() ? parameters[i] : nullJson();
            uint32 result = PDB_OK;
            if (!addAddress(info, element, result)) {
                hlib_cfg_devicelog_head(kSrc, __LINE__);
                hlib_cfg_devicelog_msg("[E] JSON: [%s]: unknown exception occurred.\n", name);
                hlib_cfg_dbgbrk(kSrc, __LINE__);
                return;
            }
            // The top bit marks an error code. The refusal is only logged and the loop goes on
            // with the next element.
            if ((result & 0x80000000u) != 0) {
                hlib_cfg_devicelog_head(kSrc, __LINE__);
                hlib_cfg_devicelog_msg("[E] JSON: [%s]: couldn't add the address [%s]. err=%08x\n", name,
                                       textOr(element, "strAddress", ""), result);
            }
        }
    } catch (...) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] JSON: [%s]: unknown exception occurred.\n", name);
        hlib_cfg_dbgbrk(kSrc, __LINE__);
    }
}

ComponentInfo parseComponentInfoJSON(char const* text) {
    ComponentInfo info;
    if (text == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return info;
    }
    try {
        // document lives until from_json has returned, as the texts read from it require.
        json const document = json::parse(text);
        from_json(document, info);
    } catch (json::exception const& e) {
        std::printf("message: %s\nexception id: %d\n", e.what(), e.id);
        std::fflush(stdout);
        (void)info.clear();
    } catch (...) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] JSON: unknown exception occurred.\n");
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        (void)info.clear();
    }
    return info;
}

}  // namespace PDB
