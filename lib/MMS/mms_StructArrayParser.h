// Builds a root of a field from static arrays of node records: collections directly below the top
// collection, each followed by its parameters, with their limits and defaults as texts.
#ifndef MMS_STRUCTARRAYPARSER_H
#define MMS_STRUCTARRAYPARSER_H

#include "hlib_defs.h"

class HVariant;

namespace MMS {

class IField;

inline constexpr uint32 MMS_NODE_COLLECTION = 0;
inline constexpr uint32 MMS_NODE_PARAMETER = 1;

// One record of a struct-array definition.
struct NodeStruct {
    char const* name;
    uint32 arraySize;  // channels of a collection, elements of a parameter; never 0
    uint32 category;   // MMS_NODE_COLLECTION or MMS_NODE_PARAMETER
    uint32 type;       // parameter type code
    // Texts; for a string parameter the maximum is its capacity and the default its default.
    char const* minimum;
    char const* maximum;
    char const* defaultValue;
    char const* step;
    char const* unit;  // at most 4 characters used; empty for none
};

class StructArrayParser {
public:
    virtual ~StructArrayParser() = default;

    // Starts a build, makes the root (its top collection named like it), adds the records and
    // finishes the build. 0, or the failure: MMSP_E_ARG for a missing argument, MMSP_E_FIELD when
    // the build cannot start, else as toMmspError translates it.
    [[nodiscard]] uint32 createMms(IField* field, char const* rootName, uint32 rootNameLength, NodeStruct const* nodes,
                                   uint32 count);
    // The same over two arrays, the second continuing the first.
    [[nodiscard]] uint32 createMms(IField* field, char const* rootName, uint32 rootNameLength, NodeStruct const* nodes,
                                   uint32 count, NodeStruct const* moreNodes, uint32 moreCount);
    // Collection and parameter records and the string pool they need; MMSP_E_ARG for a null
    // argument or a count of 0.
    [[nodiscard]] uint32 countParams(NodeStruct const* nodes, uint32 count, uint32* collections, uint32* parameters,
                                     uint32* stringSize);

    [[nodiscard]] uint32 createMmsCore(IField* field, char const* rootName, NodeStruct const* nodes, uint32 count);
    // A collection below the top collection; *index receives its child index.
    [[nodiscard]] uint32 appendCollection(IField* field, char const* rootName, NodeStruct const* node, uint32* index);
    [[nodiscard]] uint32 appendParameter(IField* field, char const* rootName, NodeStruct const* node,
                                         uint32 collectionIndex);
    [[nodiscard]] uint32 appendNumericParameter(IField* field, char const* rootName, NodeStruct const* node,
                                                uint32 collectionIndex);
    [[nodiscard]] uint32 appendStringParameter(IField* field, char const* rootName, NodeStruct const* node,
                                               uint32 collectionIndex);
    // A name, a non-zero array size and a known category.
    [[nodiscard]] bool validate(NodeStruct const* node);
    // Whether a converted value of the given number kind suits the integer type; positive asks
    // for an unsigned value other than 0.
    [[nodiscard]] bool validateNumericParameter(HVariant const* value, uint32 kind, uint32 type, bool positive);
    // Pool bytes of one record: its string default within its capacity and its unit, each with
    // a terminator.
    [[nodiscard]] uint32 countStringSize(NodeStruct const* node);
    // Field results as the parsers report them: lowest byte 1, 3, 4 → MMSP_E_FIELD; 2, 8, 9 →
    // MMSP_E_NAME; others unchanged.
    [[nodiscard]] uint32 toMmspError(uint32 code);
};

} // namespace MMS

#endif // MMS_STRUCTARRAYPARSER_H
