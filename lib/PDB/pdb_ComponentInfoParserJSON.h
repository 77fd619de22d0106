// Reads a component type from its component-information JSON text.
#ifndef PDB_COMPONENTINFOPARSERJSON_H
#define PDB_COMPONENTINFOPARSERJSON_H

#include "hlib_defs.h"
#include "pdb_ComponentInfo.h"

#include <nlohmann/json_fwd.hpp>

namespace PDB {

// Never throws. A text that is not JSON prints the parser's message and id on standard output and
// gives an empty type; everything else is logged and read as far as it goes: mistyped or absent
// keys take their defaults, refused addresses are skipped, an unconvertible number text ends the
// reading with the addresses read so far. The result carries no strategy. text must be
// NUL-terminated.
ComponentInfo parseComponentInfoJSON(char const* text);

// Fills info from a parsed document (the JSON library's conversion hook); info is cleared first.
void from_json(nlohmann::json const& document, ComponentInfo& info);

// The value of key in an object; a shared null value when key is absent or value is no object.
nlohmann::json const& getJsonObject(nlohmann::json const& value, char const* key);

// "n" is n, "*n" 0x10000000 | n, "/n" 0x20000000 | n, n taken as 32 bits and 0 counting as 1; a
// count above 65535 is not masked. The empty (or null) text gives 1; 0 means the count is no
// number.
uint32 getNumPattern(char const* text);

}  // namespace PDB

#endif  // PDB_COMPONENTINFOPARSERJSON_H
