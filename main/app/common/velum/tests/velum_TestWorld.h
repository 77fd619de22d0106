// The world of the object-audio tests, built once per binary: "Component" (10) and
// "ComponentFT" (11) with the real libVelum_1 type registered by the component-library loader, the object component U = 1000 (128 x 64),
// one synthetic internal type at every offset U+3 ... U+345, and a subscriber that records what
// each write changed.
#ifndef VELUM_TESTWORLD_H
#define VELUM_TESTWORLD_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_IParameterDB.h"
#include "pdb_ParameterDBCallback.h"
#include "velum_InternalType.h"

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace velum_test {

constexpr uint32 U = 1000;
constexpr uint32 kFirstInternal = 3;
constexpr uint32 kLastInternal = 345;
// The internal parameters' default, which no link ever writes.
constexpr int32 kUntouched = 0x07654321;
constexpr uint32 kSubscriber = 7;

// (component uniqID, address, x, y) of one changed element.
using Written = std::tuple<uint32, std::string, uint32, uint32>;

PDB::IParameterDB& component();
PDB::IParameterDB& componentFT();

// Every element changed since the last call, in database order.
std::vector<Written> written();
// Forgets what is recorded so far.
void forget();
// These internal parameters (offset from U, address) back to their default; forgets what is
// recorded so far.
void resetTargets(std::vector<std::pair<uint32, std::string>> const& targets);
// U and every internal component back to their defaults, with no links running; forgets what
// is recorded so far.
void resetComponents();
// One address in a range of offsets.
std::vector<std::pair<uint32, std::string>> targets(uint32 first, uint32 last, char const* address);
// Sets the application type of the product settings ("", "FIRMWARE", "EDITOR", ...).
void applicationType(char const* type);

uint32 addressIndex(uint32 uid, char const* address);
HVariant read(uint32 uid, char const* address, uint32 x, uint32 y);
// A checked write by address at set-source 255.
uint32 write(uint32 uid, char const* address, uint32 x, uint32 y, HVariant const& value);
uint32 writeU(uint32 uid, char const* address, uint32 x, uint32 y, uint32 value);
uint32 writeS(uint32 uid, char const* address, uint32 x, uint32 y, int32 value);
uint32 writeText(uint32 uid, char const* address, uint32 x, uint32 y, char const* text);

HVariant u32(uint32 v);
HVariant s32(int32 v);
HVariant text(char const* t);

} // namespace velum_test

#endif // VELUM_TESTWORLD_H
