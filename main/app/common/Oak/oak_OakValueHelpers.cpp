/*
 * Gives the object layer its helpers for writing parameters and for converting, naming, splitting
 * and comparing values. setParamAll resolves a parameter name and writes one value to each X
 * position, and soloClear runs it six times inside one database lock. Status codes are joined with
 * OR, so a failure stays visible after later successes. In the arithmetic and ordering of HVariant
 * values, the type of the first operand decides how the second is read.
 */
#include "oak_OakValueHelpers.h"

#include "oak_OakPDB.h"
#include "pdb_RawArrayInternal.h"

#include <cctype>
#include <cmath>

namespace OAK {

namespace {

constexpr uint32 kFail = 0x80000000u;

bool isInteger(HVariant const& v) {
    return v.getType() == HVariant::SINT || v.getType() == HVariant::UINT;
}

std::string lowerAscii(std::string s) {
    for (char& c : s) {
        // The detour through unsigned char is needed because tolower is undefined for negative
        // values, which a plain char above 127 can be.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Integers of either signedness as their raw 32 bits; anything else counts as 0.
uint32 bitsOf(HVariant const& v) { return isInteger(v) ? v.toUInt32() : 0u; }

}  // namespace

// The position is the room index that toRoomID returns, so "Cathedral" is 5; reordering the
// entries changes the ids.
char const* gl_RoomIDTable[6] = {"Recital Hall",       "Small Concert Hall",  "Small Symphony Hall",
                                 "Large Concert Hall", "Large Symphony Hall", "Cathedral"};

uint32 setParamAll(uint32 componentId, char const* name, HVariant const& value, uint8 factor) {
    if (name == nullptr) {
        return kFail;
    }
    PDB::IParameterDB& db = getOakPDB();
    PDB::AddressId const a = db.getAddressId(PDB::UniqId(componentId), name);
    // An unknown component or name would otherwise read X size 0 and pass for success.
    if (static_cast<int32>(a.componentIndex()) < 0 || static_cast<int32>(a.addressIndex()) < 0) {
        return kFail;
    }
    uint32 const xSize = db.paramInfo(a.componentIndex(), a.addressIndex()).xSize();
    uint32 r = 0;
    for (uint32 x = 0; x < xSize; ++x) {
        // A failed write does not stop the loop; the remaining channels are still written and the
        // error bits stay in r.
        r |= oakpdb_setVariantWithAtomic(a.componentIndex(), a.addressIndex(), x, 0, value, factor);
    }
    return r;
}

uint32 soloClear(uint32 componentId) {
    // Nothing returns between lock and unlock, so a name that fails to resolve neither skips the
    // unlock nor keeps the other groups from being written.
    uint32 r = pdb_lock();
    HVariant const off(0);
    HVariant const on(1);
    r |= setParamAll(componentId, "SubwooferOut/Solo/On", off, kInternalFactor);
    r |= setParamAll(componentId, "SubwooferOut/Solo/On_Internal", on, kInternalFactor);
    r |= setParamAll(componentId, "OBA/Solo/On", off, kInternalFactor);
    r |= setParamAll(componentId, "OBA/Solo/On_Internal", on, kInternalFactor);
    r |= setParamAll(componentId, "SpeakerOut/Solo/On", off, kInternalFactor);
    r |= setParamAll(componentId, "SpeakerOut/Solo/On_Internal", on, kInternalFactor);
    r |= pdb_unlock();
    return r;
}

// For example, -1.75 at scale 10 becomes -17.5 and then -17.
int toInt(float v, uint32 scale) { return PDB::detail::truncToInt32(static_cast<float>(scale) * v); }

uint32 toUInt(float v, uint32 scale) {
    // The signed 64-bit step gives negative products a defined result, where a direct cast from
    // float to unsigned would be undefined: -3.0 at scale 1 gives 4294967293.
    return static_cast<uint32>(static_cast<uint64>(PDB::detail::truncToInt64(static_cast<float>(scale) * v)));
}

float toFloat(int v, uint32 scale) {
    if (scale == 0) {
        return 0.0f;
    }
    return static_cast<float>(v) / static_cast<float>(scale);
}

uint32 toUint(bool b) { return b ? 1u : 0u; }

bool toBool(uint32 v) { return v != 0; }

bool toBoolFromVariant(HVariant const& v) { return v.toUInt32() != 0; }

std::string toStr(HVariant const& v) { return v.getType() == HVariant::STR ? v.toStdString() : std::string(); }

bool isInt(HVariant const& v) { return isInteger(v); }

uint32 to0base(uint32 n, uint32& out) {
    if (n == 0) {
        return kFail;
    }
    out = n - 1;
    return 0;
}

std::string toStrWithZero(uint32 n, uint32 width) {
    std::string digits(width, '0');
    // Fills from the right and stops once n is used up: 7 at width 3 gives "007", 1234 at width 3
    // gives "234".
    for (uint32 i = width; i > 0 && n != 0; --i) {
        digits[i - 1] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    return digits;
}

HVariant makeChName(std::string const& base, uint32 ch, uint32 width) {
    return HVariant(base + toStrWithZero(ch + 1, width));
}

std::vector<std::string> split(std::string const& s, char delimiter) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t const end = s.find(delimiter, start);
        if (end == std::string::npos) {
            break;
        }
        fields.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    // After a trailing delimiter start equals the size, so nothing is added: "a,,b," gives "a", an
    // empty field and "b".
    if (start < s.size()) {
        fields.push_back(s.substr(start));
    }
    return fields;
}

uint32 toValue(char const** table, uint64 count, HVariant const& value) {
    if (table == nullptr) {
        return 0;
    }
    std::string const wanted = lowerAscii(toStr(value));
    for (uint64 i = 0; i < count; ++i) {
        // Null entries are skipped because a std::string cannot be built from null. The result 0
        // can mean either the first entry or no match.
        if (table[i] != nullptr && lowerAscii(table[i]) == wanted) {
            return static_cast<uint32>(i);
        }
    }
    return 0;
}

uint32 toRoomID(HVariant const& value) { return toValue(gl_RoomIDTable, 6, value); }

bool isSame(HVariant const& a, HVariant const& b, float tolerance) {
    // Differing types are refused only when neither side is an integer. A float a with an integer
    // b goes on to the tolerance test, while an integer a with a float b goes to the equality
    // operator, so the argument order matters.
    if (a.getType() != b.getType() && !isInteger(a) && !isInteger(b)) {
        return false;
    }
    if (a.getType() == HVariant::FLT) {
        // The comparison is strict, so a tolerance of 0 matches nothing, not even equal floats.
        return std::fabs(a.toFloat() - b.toFloat()) < tolerance;
    }
    return a == b;
}

namespace {

HVariant combine(HVariant const& a, HVariant const& b, bool subtract) {
    switch (a.getType()) {
    case HVariant::SINT:
    case HVariant::UINT: {
        // Unsigned arithmetic wraps without overflow.
        uint32 const x = a.toUInt32();
        // A b that is no integer counts as 0, so integer 5 plus float 2.5 stays 5.
        uint32 const y = bitsOf(b);
        uint32 const sum = subtract ? x - y : x + y;
        if (a.getType() == HVariant::SINT) {
            // The wrapped bits are read as signed again: 2147483647 plus 1 gives -2147483648.
            return HVariant(static_cast<int>(static_cast<int32>(sum)));
        }
        return HVariant(static_cast<unsigned int>(sum));
    }
    case HVariant::FLT: {
        float const y = isInteger(b) || b.getType() == HVariant::FLT ? b.toFloat() : 0.0f;
        return HVariant(subtract ? a.toFloat() - y : a.toFloat() + y);
    }
    default:
        return HVariant();
    }
}

}  // namespace

HVariant addHVariant(HVariant const& a, HVariant const& b) { return combine(a, b, false); }

HVariant subHVariant(HVariant const& a, HVariant const& b) { return combine(a, b, true); }

bool lessHVariant(HVariant const& a, HVariant const& b) {
    switch (a.getType()) {
    case HVariant::SINT:
        return isInteger(b) && a.toInt32() < b.toInt32();
    case HVariant::UINT:
        return isInteger(b) && a.toUInt32() < b.toUInt32();
    case HVariant::FLT: {
        // ok reports whether b could be read as a float; without it an unreadable b would be
        // compared as if it were a number.
        bool ok = false;
        float const y = b.toFloat(&ok);
        return ok && a.toFloat() < y;
    }
    case HVariant::STR:
        // b shorter than a counts as less: the order the callers were written against.
        return b.getType() == HVariant::STR && b.getStringLength(nullptr, true) < a.getStringLength(nullptr, true);
    case HVariant::BIN:
        // Reversed like the texts: 8 bytes in a against 4 in b gives true, and equal lengths give
        // false.
        return b.getBinaryLength() < a.getBinaryLength();
    default:
        return false;
    }
}

}  // namespace OAK
