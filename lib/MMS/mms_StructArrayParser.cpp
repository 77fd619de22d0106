/*
 * Turns arrays of node records into one root of a field. createMms opens the build, measures the
 * records, creates the root with those totals, lets createMmsCore add the records in order, and
 * closes the build again even when a step in between fails. Each parameter goes into the
 * collection added last, so the order of the records carries the structure. Limits, defaults and
 * steps arrive as texts and are converted and checked before the field sees them.
 */
#include "mms_StructArrayParser.h"

#include "hlib_HVariant.h"
#include "mms_Function.h"
#include "mms_IField.h"
#include "mms_Parameter.h"
#include "mms_ParserFunction.h"
#include "mms_Result.h"
#include "mms_Utility.h"

namespace MMS {

namespace {

// Value texts are read up to this many characters.
constexpr uint32 kValueText = 24;
// Used both for measuring the pool and for handing the unit to the field, so both work with the
// same limit.
constexpr uint32 kUnitText = 4;

bool isUnsignedType(uint32 type) {
    return type == MMS_TYPE_U8 || type == MMS_TYPE_U16 || type == MMS_TYPE_U32;
}

bool isSignedType(uint32 type) {
    return type == MMS_TYPE_S8 || type == MMS_TYPE_S16 || type == MMS_TYPE_S32;
}

bool hasUnit(NodeStruct const* node) {
    return node->unit != nullptr && node->unit[0] != '\0';
}

} // namespace

uint32 StructArrayParser::toMmspError(uint32 code) {
    // Success codes leave here first, so their low byte is not taken for an error number.
    if (!mmsFailed(code)) {
        return code;
    }
    switch (code & 0xFFu) {
    case 1:
    case 3:
    case 4:
        return MMSP_E_FIELD;
    case 2:
    case 8:
    case 9:
        return MMSP_E_NAME;
    default:
        return code;
    }
}

bool StructArrayParser::validate(NodeStruct const* node) {
    return node != nullptr && node->name != nullptr && node->arraySize != 0 &&
           (node->category == MMS_NODE_COLLECTION || node->category == MMS_NODE_PARAMETER);
}

bool StructArrayParser::validateNumericParameter(HVariant const* value, uint32 kind, uint32 type, bool positive) {
    if (value == nullptr || !(isUnsignedType(type) || isSignedType(type))) {
        return false;
    }
    if (kind != MMS_NUM_UNSIGNED && kind != MMS_NUM_SIGNED) {
        return false;
    }
    // The tests below take the value as 32 bits and read them as signed when kind says so:
    // 0xFFFFFFFF is -1 and fits S8 as a signed number, but as an unsigned one it exceeds 127 and
    // is refused.
    uint32 const bits = value->toUInt32(nullptr);
    if (positive && (kind != MMS_NUM_UNSIGNED || bits == 0)) {
        return false;
    }
    // Refused by kind before any range test, since the bits of a negative number would otherwise
    // pass as a large U32.
    if (kind == MMS_NUM_SIGNED && isUnsignedType(type)) {
        return false;
    }
    int32 const signedValue = static_cast<int32>(bits);
    switch (type) {
    case MMS_TYPE_U8:
        return bits < 0x100u;
    case MMS_TYPE_U16:
        return bits < 0x10000u;
    case MMS_TYPE_S8:
        return kind == MMS_NUM_SIGNED ? signedValue >= -128 && signedValue <= 127 : bits <= 127u;
    case MMS_TYPE_S16:
        return kind == MMS_NUM_SIGNED ? signedValue >= -32768 && signedValue <= 32767 : bits <= 32767u;
    default:
        return true;
    }
}

uint32 StructArrayParser::countStringSize(NodeStruct const* node) {
    if (node == nullptr) {
        return 0;
    }
    uint32 size = 0;
    if (node->type == MMS_TYPE_STRING && node->maximum != nullptr && node->defaultValue != nullptr) {
        HVariant maximum(0);
        uint32 kind = MMS_NUM_FLOAT;
        // A maximum that does not convert, or is a float, adds nothing here; appendStringParameter
        // reports it when the record is added.
        if (!mmsFailed(cnvStrToNum(node->maximum, kValueText, &maximum, &kind)) && kind != MMS_NUM_FLOAT) {
            uint32 const capacity = maximum.toUInt32(nullptr);
            // Default "abc" with maximum "16" needs 4 bytes and is raised to 16 below; with
            // maximum "3" it stays at 4, as the capacity is not larger.
            size = mmsStrnlen(node->defaultValue, capacity) + 1;
            // The root keeps a default in a slot of the whole capacity.
            if (kind == MMS_NUM_UNSIGNED && capacity <= kMaxStringCapacity && capacity > size) {
                size = capacity;
            }
        }
    }
    // Counted for numeric records too: "Hz" adds 3 bytes.
    if (hasUnit(node)) {
        size += mmsStrnlen(node->unit, kUnitText) + 1;
    }
    return size;
}

uint32 StructArrayParser::countParams(NodeStruct const* nodes, uint32 count, uint32* collections,
                                      uint32* parameters, uint32* stringSize) {
    if (nodes == nullptr || count == 0 || collections == nullptr || parameters == nullptr ||
        stringSize == nullptr) {
        return MMSP_E_ARG;
    }
    *collections = 0;
    *parameters = 0;
    *stringSize = 0;
    // Records are not validated here: anything that is not a collection counts as a parameter, and
    // createMmsCore later ends the build on an unknown category.
    for (uint32 i = 0; i < count; ++i) {
        if (nodes[i].category == MMS_NODE_COLLECTION) {
            ++*collections;
        } else {
            ++*parameters;
            *stringSize += countStringSize(&nodes[i]);
        }
    }
    return MMS_OK;
}

uint32 StructArrayParser::createMms(IField* field, char const* rootName, uint32 rootNameLength,
                                    NodeStruct const* nodes, uint32 count) {
    return createMms(field, rootName, rootNameLength, nodes, count, nullptr, 0);
}

uint32 StructArrayParser::createMms(IField* field, char const* rootName, uint32 rootNameLength,
                                    NodeStruct const* nodes, uint32 count, NodeStruct const* moreNodes,
                                    uint32 moreCount) {
    if (field == nullptr || rootName == nullptr || rootNameLength == 0 || nodes == nullptr || count == 0) {
        return MMSP_E_ARG;
    }
    // If either the pointer or the count of the second array is missing, that array is left out
    // without an error.
    bool const more = moreNodes != nullptr && moreCount != 0;
    char root[24];
    mmsSetTextField(root, sizeof root, rootName);
    // Cuts the copy at the given length: "motor/x" with length 5 becomes "motor". The limit of 23
    // keeps the terminator inside the 24 bytes.
    root[mmsStrnlen(rootName, rootNameLength < 23 ? rootNameLength : 23)] = '\0';
    // No build is open yet, so this is the one failure of the field that returns without
    // finishBuild.
    if (mmsFailed(field->startBuild())) {
        return MMSP_E_FIELD;
    }
    uint32 collections = 0;
    uint32 parameters = 0;
    uint32 stringSize = 0;
    (void)countParams(nodes, count, &collections, &parameters, &stringSize);
    if (more) {
        // countParams resets its outputs, so the second array needs its own counters before the
        // totals are added.
        uint32 c = 0, p = 0, s = 0;
        (void)countParams(moreNodes, moreCount, &c, &p, &s);
        collections += c;
        parameters += p;
        stringSize += s;
    }
    // The extra collection is the top one, which has no node record.
    uint32 rc = field->createRoot(root, root, collections + 1, parameters, stringSize);
    if (mmsFailed(rc)) {
        (void)field->finishBuild(1);
        return toMmspError(rc);
    }
    rc = createMmsCore(field, root, nodes, count);
    if (rc == MMS_OK && more) {
        // This call starts again with collection index 0, so parameters at the head of moreNodes
        // do not join the last collection of nodes.
        rc = createMmsCore(field, root, moreNodes, moreCount);
    }
    // The build is closed whether or not the records went in; an earlier failure takes precedence
    // over the result of closing.
    uint32 const finished = field->finishBuild(1);
    return toMmspError(rc != MMS_OK ? rc : finished);
}

uint32 StructArrayParser::createMmsCore(IField* field, char const* rootName, NodeStruct const* nodes,
                                        uint32 count) {
    if (field == nullptr || rootName == nullptr || nodes == nullptr || count == 0) {
        return MMSP_E_ARG;
    }
    // A collection needs at least one parameter. A trailing one is refused here before anything is
    // added, and two in a row are caught by afterCollection in the loop.
    if (nodes[count - 1].category == MMS_NODE_COLLECTION) {
        return MMSP_E_NAME;
    }
    // Carries the index written by appendCollection to the parameters that follow; parameters
    // ahead of any collection use index 0.
    uint32 current = 0;
    bool afterCollection = false;
    for (uint32 i = 0; i < count; ++i) {
        NodeStruct const* node = &nodes[i];
        if (!validate(node)) {
            return MMSP_E_NAME;
        }
        uint32 rc = MMS_OK;
        if (node->category == MMS_NODE_COLLECTION) {
            if (afterCollection) {
                return MMSP_E_NAME;
            }
            rc = appendCollection(field, rootName, node, &current);
            afterCollection = true;
        } else {
            rc = appendParameter(field, rootName, node, current);
            afterCollection = false;
        }
        if (rc != MMS_OK) {
            return rc;
        }
    }
    return MMS_OK;
}

uint32 StructArrayParser::appendCollection(IField* field, char const* rootName, NodeStruct const* node,
                                           uint32* index) {
    if (field == nullptr || node == nullptr || index == nullptr) {
        return MMSP_E_ARG;
    }
    return field->addCollectionFast(index, rootName, nullptr, 0, node->name, node->arraySize);
}

uint32 StructArrayParser::appendParameter(IField* field, char const* rootName, NodeStruct const* node,
                                          uint32 collectionIndex) {
    if (node == nullptr) {
        return MMSP_E_ARG;
    }
    return node->type == MMS_TYPE_STRING ? appendStringParameter(field, rootName, node, collectionIndex)
                                         : appendNumericParameter(field, rootName, node, collectionIndex);
}

uint32 StructArrayParser::appendNumericParameter(IField* field, char const* rootName, NodeStruct const* node,
                                                 uint32 collectionIndex) {
    if (field == nullptr || node == nullptr) {
        return MMSP_E_ARG;
    }
    char const* texts[4] = {node->minimum, node->maximum, node->defaultValue, node->step};
    HVariant values[4] = {HVariant(0), HVariant(0), HVariant(0), HVariant(0)};
    uint32 kinds[4] = {};
    // All four texts are converted before any is checked, so a text that cannot be read gives
    // MMSP_E_PARSE even when another value is out of range.
    for (uint32 i = 0; i < 4; ++i) {
        if (mmsFailed(cnvStrToNum(texts[i], kValueText, &values[i], &kinds[i]))) {
            return MMSP_E_PARSE;
        }
    }
    // Each value is tested against the type alone, not against the other values; only the step, at
    // index 3, must also be positive.
    for (uint32 i = 0; i < 4; ++i) {
        if (!validateNumericParameter(&values[i], kinds[i], node->type, i == 3)) {
            return MMSP_E_NAME;
        }
    }
    uint32 index = 0;
    bool const unit = hasUnit(node);
    // The path has a single index, which places the parameter in a collection directly below the
    // top one.
    return field->addPrmFast(&index, rootName, &collectionIndex, 1, node->name, node->arraySize, node->type,
                             &values[0], &values[1], &values[2], &values[3], nullptr, unit ? node->unit : nullptr,
                             unit ? kUnitText : 0, 1, 0, nullptr, 0);
}

uint32 StructArrayParser::appendStringParameter(IField* field, char const* rootName, NodeStruct const* node,
                                                uint32 collectionIndex) {
    if (field == nullptr || node == nullptr) {
        return MMSP_E_ARG;
    }
    HVariant maximum(0);
    uint32 kind = MMS_NUM_FLOAT;
    // The capacity must be an unsigned whole number; a negative or fractional one is reported as a
    // parse error.
    if (mmsFailed(cnvStrToNum(node->maximum, kValueText, &maximum, &kind)) || kind != MMS_NUM_UNSIGNED) {
        return MMSP_E_PARSE;
    }
    HVariant text(0);
    // Stays null without a default text, so the field can tell a missing default from an empty
    // one.
    HVariant const* def = nullptr;
    if (node->defaultValue != nullptr) {
        // With maximum "4", "abcd" passes and "abcde" is refused. At most 24 characters are read,
        // so with maximum "40" a default of 30 characters goes on as its first 24.
        uint32 const length = mmsStrnlen(node->defaultValue, kValueText);
        if (length > maximum.toUInt32(nullptr)) {
            return MMSP_E_NAME;
        }
        if (mmsFailed(text.setString(node->defaultValue, length))) {
            return MMSP_E_NOMEM;
        }
        // text is declared outside this block because def must still point to a live value in the
        // addPrmFast call.
        def = &text;
    }
    uint32 index = 0;
    bool const unit = hasUnit(node);
    return field->addPrmFast(&index, rootName, &collectionIndex, 1, node->name, node->arraySize, node->type,
                             nullptr, &maximum, def, nullptr, nullptr, unit ? node->unit : nullptr,
                             unit ? kUnitText : 0, 1, 0, nullptr, 0);
}

} // namespace MMS
