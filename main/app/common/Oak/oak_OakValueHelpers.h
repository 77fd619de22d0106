// Value helpers of the object layer: bulk writes (one value on every channel, the solo clear),
// scaled conversions, zero-padded names, text splitting and look-up, and HVariant arithmetic and
// comparison.
#ifndef OAK_OAKVALUEHELPERS_H
#define OAK_OAKVALUEHELPERS_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <string>
#include <vector>

namespace OAK {

// value on every channel (y 0) of the parameter through the plain atomic setter, no link set;
// 0x80000000 and no write for a name or component that does not resolve; 0 for X size 0.
HLIB_NODISCARD uint32 setParamAll(uint32 componentId, char const* name, HVariant const& value, uint8 factor);
// Every solo switch of objects, speakers and subwoofers off and its internal partner on, under
// the component database's write lock.
HLIB_NODISCARD uint32 soloClear(uint32 componentId);

// scale * v in single precision, truncated toward zero; saturates to the signed 32-bit range, NaN 0.
HLIB_NODISCARD int toInt(float v, uint32 scale);
// scale * v truncated to a signed 64-bit integer (saturating, NaN 0), of which the low 32 bits.
HLIB_NODISCARD uint32 toUInt(float v, uint32 scale);
// v / scale; 0.0 for scale 0.
HLIB_NODISCARD float toFloat(int v, uint32 scale);
HLIB_NODISCARD uint32 toUint(bool b);
HLIB_NODISCARD bool toBool(uint32 v);
// Only a signed or unsigned integer can be true.
HLIB_NODISCARD bool toBoolFromVariant(HVariant const& v);
// The text of a text value, else the empty text.
HLIB_NODISCARD std::string toStr(HVariant const& v);
HLIB_NODISCARD bool isInt(HVariant const& v);
// 0x80000000 for 0 (out kept), else out = n - 1.
HLIB_NODISCARD uint32 to0base(uint32 n, uint32& out);
// Exactly width digits: zero-padded, or the lowest width digits of a longer number.
HLIB_NODISCARD std::string toStrWithZero(uint32 n, uint32 width);
// base + toStrWithZero(ch + 1, width), as a text value.
HLIB_NODISCARD HVariant makeChName(std::string const& base, uint32 ch, uint32 width);

// Fields between delimiters; a trailing delimiter adds no empty field, the empty text gives none.
HLIB_NODISCARD std::vector<std::string> split(std::string const& s, char delimiter);
// Index of the entry equal to the value's text, ignoring ASCII case; 0 when none or no table.
HLIB_NODISCARD uint32 toValue(char const** table, uint64 count, HVariant const& value);

extern char const* gl_RoomIDTable[6];
// 3D-reverb room index 0 to 5 of a room name in any letter case; 0 for an unknown name.
HLIB_NODISCARD uint32 toRoomID(HVariant const& value);

// A float a matches b (converted to float) when they differ by less than tolerance; values of
// different types match only through the integer rules of HVariant equality.
bool isSame(HVariant const& a, HVariant const& b, float tolerance);
// a + b and a - b in the type of a (integers wrap in 32 bits); invalid for a text, binary or
// invalid a.
HLIB_NODISCARD HVariant addHVariant(HVariant const& a, HVariant const& b);
HLIB_NODISCARD HVariant subHVariant(HVariant const& a, HVariant const& b);
// By the type of a; false whenever b cannot be read in that form. Texts and binaries compare
// lengths: true when b is the shorter.
HLIB_NODISCARD bool lessHVariant(HVariant const& a, HVariant const& b);

} // namespace OAK

#endif // OAK_OAKVALUEHELPERS_H
