/*
 * Turns the start, text and end events of an XML parser into build calls on an IField, steered by
 * the state machine in m_state. A function element creates the root, collection elements extend
 * the index path held in m_fast and m_depth, and an accepted parameter is gathered in m_prm until
 * its end tag, when it goes to the field in one call. An element that is refused or out of place
 * switches to kSkipping, which counts tags until that element closes and then restores the earlier
 * state. Events have to arrive in document order after startDocument, and endDocument comes last
 * to close the build if the option asks for it.
 */
#include "mms_ParseHandler.h"

#include "hlib_ctype.h"
#include "mms_Base.h"
#include "mms_Function.h"
#include "mms_IField.h"
#include "mms_ParserFunction.h"
#include "mms_Result.h"
#include "mms_Utility.h"

#include <cstring>

namespace MMS::Parser {

namespace {

// These limits count characters without the terminating zero. The arrays in T_PRM_INFO are one
// byte longer (24, 256, 24 and 65), so raising a limit means enlarging its array too.
constexpr uint32 kNameLimit = 23;
constexpr uint32 kTextLimit = 255;
constexpr uint32 kUnitLimit = 23;
constexpr uint32 kNameFormatLimit = 64;

bool same(char const* a, char const* b) {
    return std::strcmp(a, b) == 0;
}

// Expects expat's layout: name and value pointers in turn, ended by a null pointer. The result
// points into that array's strings, so callers copy or convert it before the callback returns.
char const* attribute(char const** attributes, char const* name) {
    if (attributes == nullptr) {
        return nullptr;
    }
    for (uint32 i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
        if (same(attributes[i], name)) {
            return attributes[i + 1];
        }
    }
    return nullptr;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Attribute texts can be of any length; sizes beyond 32 bits are cut, which refuses them as names.
uint32 boundedLength(char const* text) {
    size_t const n = std::strlen(text);
    return n > 0xFFFFFFFEu ? 0xFFFFFFFEu : uint32(n);
}

// The node name of an attribute, trimmed of blanks and tabs, into out (24 bytes); false when it
// is missing, empty, longer than 23 characters or illegal.
bool nodeName(char* out, char const* text) {
    if (text == nullptr) {
        return false;
    }
    while (isBlank(*text)) {
        ++text;
    }
    // Trailing blanks are cut by shortening the length, as the text itself is const: "  ab "
    // starts at 'a' with length 3 and ends with 2. A text of blanks alone gives 0 and is refused.
    uint32 length = boundedLength(text);
    while (length > 0 && isBlank(text[length - 1])) {
        --length;
    }
    if (length == 0 || length > kNameLimit || isIllegalName(text, length) != MMS_OK) {
        return false;
    }
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

// "DD.DD.DD", or that, a blank and a letter, after leading blanks and tabs.
bool takeVersion(char* out, char const* text) {
    out[0] = '\0';
    if (text == nullptr) {
        return false;
    }
    while (isBlank(*text)) {
        ++text;
    }
    // The bound of 11 is one more than the longest valid form, so an overlong text is refused
    // instead of being cut to a valid one. "01.02.03" gives 8 and "01.02.03 A" gives 10, while a
    // single trailing blank gives 9 and is refused.
    uint32 const length = mmsStrnlen(text, 11);
    if (length != 8 && length != 10) {
        return false;
    }
    for (uint32 i = 0; i < 8; ++i) {
        // Positions 2 and 5 hold the dots and the other six hold digits. The cast keeps characters
        // above 127 from turning negative where char is signed.
        bool const ok = (i == 2 || i == 5) ? text[i] == '.' : hlib_isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (!ok) {
            return false;
        }
    }
    if (length == 10 && (text[8] != ' ' || hlib_isalpha(static_cast<unsigned char>(text[9])) == 0)) {
        return false;
    }
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

struct TypeWord {
    char const* word;
    uint32 type;
};

constexpr TypeWord kTypeWords[] = {
    {"uint8_t", MMS_TYPE_U8},  {"uint16_t", MMS_TYPE_U16}, {"uint32_t", MMS_TYPE_U32},
    {"int8_t", MMS_TYPE_S8},   {"int16_t", MMS_TYPE_S16},  {"int32_t", MMS_TYPE_S32},
    {"string", MMS_TYPE_STRING}, {"float", MMS_TYPE_FLOAT}, {"double", MMS_TYPE_FLOAT},
    {"bit", MMS_TYPE_BIT},
};

// Returns 0 for a missing or unknown word, which startParameter takes as a reason to skip the
// element. The match is exact, case included, and "double" yields the same type as "float".
uint32 typeOfWord(char const* word) {
    if (word == nullptr) {
        return 0;
    }
    for (TypeWord const& t : kTypeWords) {
        if (same(word, t.word)) {
            return t.type;
        }
    }
    return 0;
}

bool isUnsignedType(uint32 type) {
    return type == MMS_TYPE_BIT || type == MMS_TYPE_U8 || type == MMS_TYPE_U16 || type == MMS_TYPE_U32;
}

bool isSignedType(uint32 type) {
    return type == MMS_TYPE_S8 || type == MMS_TYPE_S16 || type == MMS_TYPE_S32;
}

void copyName(char* out, char const* name, uint32 length) {
    // Reads no more than length bytes, so the name needs no terminating zero if length is right.
    uint32 const n = name == nullptr ? 0 : mmsStrnlen(name, length < kNameLimit ? length : kNameLimit);
    // memcpy must not be given a null pointer even for zero bytes, and a null name arrives here
    // with n at 0.
    if (n != 0) {
        std::memcpy(out, name, n);
    }
    out[n] = '\0';
}

} // namespace

ParseHandler::ParseHandler(IField* field, char const* descName, uint32 descNameLength, char const* rootName,
                           uint32 rootNameLength, BUILD_OPTION option, T_MMS_SCRIPT_MACRO const* macros,
                           uint32 macroCount)
    : m_field(field), m_option(option), m_macros(macros), m_macroCount(macroCount) {
    copyName(m_descName, descName, descNameLength);
    copyName(m_rootName, rootName, rootNameLength);
    startDocument();
}

// Resets the parse state for a new document, and the constructor relies on it to initialise these
// members. A held exception is not cleared, so a handler that holds one goes on ignoring elements
// and text.
void ParseHandler::startDocument() {
    std::memset(m_fast, 0, sizeof m_fast);
    m_depth = 0;
    m_state = kBefore;
    m_returnState = kBefore;
    m_skipDepth = 0;
    m_error = 0;
    initPrmInfo(&m_prm);
}

// Acts only for the link and finish options. A field with status 0 or MMS_FIELD_READY has no open
// build, which counts as success; a status other than these and MMS_FIELD_BUILDING is an error. An
// error recorded during the parse is not consulted here, so it has to be read through getError.
uint32 ParseHandler::endDocument() {
    if (m_option == MMS_BUILD_NONE || m_option == MMS_BUILD_START || m_field == nullptr) {
        return MMS_OK;
    }
    uint8 status = 0;
    if (mmsFailed(m_field->getStatus(&status))) {
        return MMSP_E_FIELD;
    }
    if (status == 0 || status == MMS_FIELD_READY) {
        return MMS_OK;
    }
    if (status != MMS_FIELD_BUILDING) {
        return MMSP_E_FIELD;
    }
    uint32 const rc = m_option == MMS_BUILD_LINK ? m_field->linkBuild(1) : m_field->finishBuild(1);
    // MMS_E_NODEFAULT is tolerated: the parse still counts as successful when the build ends with
    // it.
    if (!mmsFailed(rc) || rc == MMS_E_NODEFAULT) {
        return MMS_OK;
    }
    return toParserFieldError(rc);
}

void ParseHandler::setImportantError(uint32 code) {
    if (m_error == 0) {
        m_error = code;
    }
}

// Must be called before m_state is changed for the new element, because the current state is the
// one restored later. The count starts at 1 for the element just opened.
void ParseHandler::enterIgnoringState() {
    m_returnState = m_state;
    m_skipDepth = 1;
    m_state = kSkipping;
}

void ParseHandler::exitIgnoringState() {
    m_skipDepth = 0;
    m_state = m_returnState;
}

void ParseHandler::initPrmInfo(T_PRM_INFO* info) {
    if (info == nullptr) {
        return;
    }
    // These are the values a parameter gets for elements it leaves out: an array size and a
    // scaling of 1, a kind of 0 and empty texts. With taken at 0, the zeros in the five variants
    // count as not given.
    info->target = PRM_ATTRIB_MINIMUM;
    info->taken = 0;
    info->text[0] = '\0';
    info->name[0] = '\0';
    info->type = 0;
    info->arraySize = 1;
    info->minimum = 0;
    info->maximum = 0;
    info->defaultValue = 0;
    info->step = 0;
    info->nominal = 0;
    info->unit[0] = '\0';
    info->scaling = 1;
    info->kind = 0;
    info->nameFormat[0] = '\0';
}

uint32 ParseHandler::getTargetFromElmName(CATEGORY_PRM_ATTRIB* out, char const* elementName) {
    // The order must match CATEGORY_PRM_ATTRIB, since the position found is cast to it: "step" is
    // at index 3, which is PRM_ATTRIB_STEP. On failure the output is left unwritten.
    static constexpr char const* kNames[] = {"minimum", "maximum", "default", "step",      "nominal",
                                             "unit",    "scaling", "kind",    "nameformat"};
    if (out == nullptr || elementName == nullptr) {
        return MMS_E_FAIL;
    }
    for (uint32 i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
        if (same(elementName, kNames[i])) {
            *out = static_cast<CATEGORY_PRM_ATTRIB>(i);
            return MMS_OK;
        }
    }
    return MMS_E_FAIL;
}

// Keeps the first exception only. The error code is set as well, so getError is nonzero even for a
// caller that does not ask for the exception.
void ParseHandler::holdException(std::exception_ptr e) {
    if (!m_exception) {
        m_exception = e;
    }
    setImportantError(MMSP_E_FIELD);
}

// ---- elements -----------------------------------------------------------------------------------

void ParseHandler::startElement(char const* name, char const** attributes) {
    if (m_exception) {
        return;
    }
    switch (m_state) {
    case kBefore:
        if (same(name, "function")) {
            startFunction(attributes);
        } else {
            enterIgnoringState();
        }
        break;
    case kFunction:
        if (same(name, "collections")) {
            m_state = kTree;
        } else {
            enterIgnoringState();
        }
        break;
    case kTree:
        if (same(name, "collection")) {
            startCollection(attributes);
        } else if (same(name, "parameter")) {
            startParameter(attributes);
        } else {
            enterIgnoringState();
        }
        break;
    case kParameter: {
        CATEGORY_PRM_ATTRIB target = PRM_ATTRIB_MINIMUM;
        if (getTargetFromElmName(&target, name) == MMS_OK) {
            m_prm.target = target;
            // Cleared here because characters() appends to whatever the buffer holds.
            m_prm.text[0] = '\0';
            m_state = kValue;
        } else {
            enterIgnoringState();
        }
        break;
    }
    case kValue:
        // A value holds text only. The nested element is skipped and collecting then resumes, so
        // "1<x>9</x>2" is read as "12".
        enterIgnoringState();
        break;
    case kSkipping:
        ++m_skipDepth;
        break;
    }
}

void ParseHandler::endElement(char const* name) {
    if (m_exception) {
        return;
    }
    switch (m_state) {
    case kSkipping:
        // Nested tags raise and lower the count: a refused element with one child runs 1, 2, 1, 0,
        // and the 0 ends the skipping. The end tag of a refused collection is used up here and so
        // never lowers m_depth.
        if (--m_skipDepth == 0) {
            exitIgnoringState();
        }
        break;
    case kValue:
        endValue();
        m_state = kParameter;
        break;
    // The name needs no check: children that are not value elements are in kSkipping until they
    // close, so in well-formed XML this end tag belongs to the parameter.
    case kParameter:
        endParameter();
        break;
    case kTree:
        if (same(name, "collection")) {
            if (m_depth > 0) {
                --m_depth;
            }
        } else if (same(name, "collections") && m_depth == 0) {
            // Back in kBefore, whatever follows inside the function element is skipped, unless it
            // is itself named "function".
            m_state = kBefore;
        }
        break;
    default:
        break;
    }
}

// The parser may deliver one text in several pieces, without a terminating zero, so each piece is
// appended by its length. Text beyond 255 characters is dropped silently: with 250 held and 10
// arriving, only 5 are added.
void ParseHandler::characters(char const* text, int length) {
    if (m_exception || m_state != kValue || text == nullptr || length <= 0) {
        return;
    }
    uint32 const have = mmsStrnlen(m_prm.text, kTextLimit);
    uint32 const room = kTextLimit - have;
    uint32 const n = uint32(length) < room ? uint32(length) : room;
    std::memcpy(m_prm.text + have, text, n);
    m_prm.text[have + n] = '\0';
}

// A missing attribute, a text that does not convert and a number of any kind but unsigned all give
// 0, so the caller cannot tell them from a written 0.
uint32 ParseHandler::unsignedAttribute(char const** attributes, char const* name) const {
    char const* text = attribute(attributes, name);
    if (text == nullptr) {
        return 0;
    }
    HVariant value(0);
    uint32 kind = MMS_NUM_SIGNED;
    if (mmsFailed(cnvScriptToNum(text, boundedLength(text), &value, &kind, m_macros, m_macroCount)) ||
        kind != MMS_NUM_UNSIGNED) {
        return 0;
    }
    return value.toUInt32(nullptr);
}

uint32 ParseHandler::arraySizeAttribute(char const** attributes) const {
    uint32 const size = unsignedAttribute(attributes, "arraysize");
    return size == 0 ? 1 : size;
}

// The only place where a refused element records an error; refused collections and parameters are
// skipped without one. A version that does not fit the pattern is no error either, it is just not
// set.
void ParseHandler::startFunction(char const** attributes) {
    char const* nameText = attribute(attributes, "name");
    if (nameText == nullptr) {
        setImportantError(MMSP_E_ARG);
        enterIgnoringState();
        return;
    }
    char functionName[kNameLimit + 1];
    if (!nodeName(functionName, nameText)) {
        setImportantError(MMSP_E_NAME);
        enterIgnoringState();
        return;
    }
    uint32 const collections = unsignedAttribute(attributes, "collections");
    uint32 const parameters = unsignedAttribute(attributes, "parameters");
    uint32 const stringSize = unsignedAttribute(attributes, "stringsize");
    char version[12];
    bool const haveVersion = takeVersion(version, attribute(attributes, "version"));
    // Each call runs only if those before it succeeded, so rc carries the first failure to the
    // translation below. Without a field the parse goes on, but nothing is built.
    if (m_field != nullptr) {
        uint32 rc = m_option == MMS_BUILD_NONE ? MMS_OK : m_field->startBuild();
        if (!mmsFailed(rc)) {
            rc = m_field->createRoot(m_rootName, functionName, collections, parameters, stringSize);
        }
        if (!mmsFailed(rc)) {
            rc = m_field->setDescName(m_rootName, m_descName);
        }
        if (!mmsFailed(rc) && haveVersion) {
            rc = m_field->setDescVersion(m_rootName, version);
        }
        if (mmsFailed(rc)) {
            setImportantError(toParserFieldError(rc));
            enterIgnoringState();
            return;
        }
    }
    m_state = kFunction;
}

void ParseHandler::startCollection(char const** attributes) {
    char name[kNameLimit + 1];
    // The depth stops one short of kMaxAddressLevels because endParameter writes m_fast[m_depth],
    // which needs a free slot below the deepest collection.
    if (m_field == nullptr || m_depth >= kMaxAddressLevels - 1 || !nodeName(name, attribute(attributes, "name"))) {
        enterIgnoringState();
        return;
    }
    uint32 index = 0;
    uint32 const rc =
        m_field->addCollectionFast(&index, m_rootName, m_fast, m_depth, name, arraySizeAttribute(attributes));
    if (mmsFailed(rc)) {
        enterIgnoringState();
        return;
    }
    // The path grows only after the field has accepted the collection. Inside a collection with
    // index 2 and its child with index 0, m_fast starts with 2, 0 and m_depth is 2.
    m_fast[m_depth] = index;
    ++m_depth;
}

void ParseHandler::startParameter(char const** attributes) {
    initPrmInfo(&m_prm);
    uint32 const type = typeOfWord(attribute(attributes, "type"));
    if (type == 0 || !nodeName(m_prm.name, attribute(attributes, "name"))) {
        // The name may be filled in already when the type is the one refused, or the other way
        // round, so the record is cleared before the element is skipped.
        initPrmInfo(&m_prm);
        enterIgnoringState();
        return;
    }
    m_prm.type = type;
    m_prm.arraySize = arraySizeAttribute(attributes);
    m_state = kParameter;
}

void ParseHandler::endValue() {
    // Target 3, the step, gives bit 8. The bit is set only when a value is accepted, so the first
    // accepted element wins, and one with unusable text leaves room for a later one of the same
    // name.
    uint32 const bit = 1u << m_prm.target;
    if ((m_prm.taken & bit) != 0) {
        return;
    }
    char const* text = m_prm.text;
    uint32 const length = mmsStrnlen(text, kTextLimit);
    uint32 const type = m_prm.type;
    CATEGORY_PRM_ATTRIB const target = m_prm.target;
    switch (target) {
    case PRM_ATTRIB_UNIT:
        mmsSetTextField(m_prm.unit, kUnitLimit + 1, text);
        m_prm.taken |= bit;
        return;
    case PRM_ATTRIB_NAMEFORMAT:
        mmsSetTextField(m_prm.nameFormat, kNameFormatLimit + 1, text);
        m_prm.taken |= bit;
        return;
    case PRM_ATTRIB_SCALING:
    case PRM_ATTRIB_KIND: {
        HVariant value(0);
        uint32 kind = MMS_NUM_SIGNED;
        if (!mmsFailed(cnvScriptToNum(text, length, &value, &kind, m_macros, m_macroCount)) &&
            kind == MMS_NUM_UNSIGNED) {
            (target == PRM_ATTRIB_SCALING ? m_prm.scaling : m_prm.kind) = value.toUInt32(nullptr);
            m_prm.taken |= bit;
        }
        return;
    }
    default:
        break;
    }
    HVariant* slot = target == PRM_ATTRIB_MINIMUM   ? &m_prm.minimum
                     : target == PRM_ATTRIB_MAXIMUM ? &m_prm.maximum
                     : target == PRM_ATTRIB_DEFAULT ? &m_prm.defaultValue
                     : target == PRM_ATTRIB_STEP    ? &m_prm.step
                                                    : &m_prm.nominal;
    // For strings, minimum and step are dropped, and default and nominal are kept as text. Maximum
    // falls through to the conversion below and has to be an unsigned number.
    if (type == MMS_TYPE_STRING) {
        if (target == PRM_ATTRIB_MINIMUM || target == PRM_ATTRIB_STEP) {
            return;
        }
        if (target == PRM_ATTRIB_DEFAULT || target == PRM_ATTRIB_NOMINAL) {
            if (!mmsFailed(slot->setString(text, length))) {
                m_prm.taken |= bit;
            }
            return;
        }
    }
    HVariant value(0);
    // Starts as a kind that none of the tests below accepts, so only a kind reported by the
    // conversion can lead to a value being taken.
    uint32 kind = MMS_NUM_FLOAT;
    if (mmsFailed(cnvScriptToNum(text, length, &value, &kind, m_macros, m_macroCount))) {
        return;
    }
    bool taken = false;
    // A step has to be unsigned even for signed types: for int8_t a minimum of -5 can be taken, a
    // step of -5 cannot. For MMS_TYPE_FLOAT no branch sets taken, so its numeric limits, default,
    // step and nominal are not passed on.
    if (target == PRM_ATTRIB_STEP) {
        taken = (isUnsignedType(type) || isSignedType(type)) && kind == MMS_NUM_UNSIGNED;
    } else if (isUnsignedType(type) || type == MMS_TYPE_STRING) {
        taken = kind == MMS_NUM_UNSIGNED;
    } else if (isSignedType(type)) {
        taken = kind == MMS_NUM_UNSIGNED || kind == MMS_NUM_SIGNED;
    }
    if (taken) {
        *slot = value;
        m_prm.taken |= bit;
    }
}

void ParseHandler::endParameter() {
    if (m_field != nullptr) {
        // Passes null for a value that was not taken, so the field can tell an absent minimum from
        // one of 0.
        auto given = [this](CATEGORY_PRM_ATTRIB target, HVariant const& value) -> HVariant const* {
            return (m_prm.taken & (1u << target)) != 0 ? &value : nullptr;
        };
        // The lengths handed over include the terminating zero: a unit "mm" is passed with 3, an
        // empty one as null with 0.
        uint32 const unitLength = mmsStrnlen(m_prm.unit, kUnitLimit);
        uint32 const formatLength = mmsStrnlen(m_prm.nameFormat, kNameFormatLimit);
        uint32 index = 0;
        uint32 const rc = m_field->addPrmFast(
            &index, m_rootName, m_fast, m_depth, m_prm.name, m_prm.arraySize, m_prm.type,
            given(PRM_ATTRIB_MINIMUM, m_prm.minimum), given(PRM_ATTRIB_MAXIMUM, m_prm.maximum),
            given(PRM_ATTRIB_DEFAULT, m_prm.defaultValue), given(PRM_ATTRIB_STEP, m_prm.step),
            given(PRM_ATTRIB_NOMINAL, m_prm.nominal), unitLength == 0 ? nullptr : m_prm.unit,
            unitLength == 0 ? 0 : unitLength + 1, m_prm.scaling, m_prm.kind,
            formatLength == 0 ? nullptr : m_prm.nameFormat, formatLength == 0 ? 0 : formatLength + 1);
        if (!mmsFailed(rc)) {
            // m_depth is not raised, since a parameter has no children in the tree; the next
            // sibling overwrites this slot. If the field refuses the parameter, it is dropped and
            // the parse goes on.
            m_fast[m_depth] = index;
        }
    }
    initPrmInfo(&m_prm);
    m_state = kTree;
}

} // namespace MMS::Parser
