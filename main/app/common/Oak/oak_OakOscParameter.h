// The object component's parameters by memory index: the parameter item table (names, text
// rules, notification) and the memory item table (elements, post-fix, pair flag, OSC protection).
#ifndef OAK_OAKOSCPARAMETER_H
#define OAK_OAKOSCPARAMETER_H

#include "hlib_defs.h"
#include "oak_OakExpression.h"

#include <string>
#include <string_view>

namespace OAK {

// Row number of both tables, 0 to 208.
enum MemoryIndex : uint32 {};

constexpr uint32 kMemoryIndexCount = 209;

struct ParameterItem {
    // OSC parameter name and base address in the component database. Empty only for the unused
    // row 190.
    char const* name;
    MemoryIndex index;
    IExpression const* expression;
    // 0: changes reach OSC clients only while every change is to be notified.
    uint8 visible;
};

struct MemoryItem {
    uint32 index;
    uint32 elements;
    // 1: writes carry one value more than elements, the pair flag.
    uint32 hasPairFlag;
    // "" for a scalar, else one character per element ("xy", "xyz", "LMH").
    char const* postFix;
    uint8 oscReadOnly;
    uint8 testSampleText;
};

extern ParameterItem const sParameterItemTable[kMemoryIndexCount];
// One further all-zero row ends it.
extern MemoryItem const sMemoryItemTable[kMemoryIndexCount + 1];

// Empty above 208.
std::string getParameterName(MemoryIndex i);
// The name of the first row whose index is i; empty when none is.
std::string getParameterNameByMemoryIndex(MemoryIndex i);
// Null above 208 and for rows without a rule.
IExpression const* getExpression(MemoryIndex i);
// The database address is the name itself; elements of a vector add their part to it.
std::string getPdbAddressFromMemoryIndex(MemoryIndex i);

// The row of a name, by exact case-sensitive match in constant time; false for an unknown or
// empty name (out untouched).
bool findMemoryIndexByName(std::string_view name, MemoryIndex& out);

} // namespace OAK

#endif // OAK_OAKOSCPARAMETER_H
