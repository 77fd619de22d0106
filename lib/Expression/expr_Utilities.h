// Shared number and text helpers of the rules: SI-prefixed numbers, fixed decimals, table search, grids.
#ifndef EXPR_UTILITIES_H
#define EXPR_UTILITIES_H

#include "hlib_defs.h"

namespace ParameterProc {

// Lengths returned by the text functions count the terminating NUL; 0 means nothing was written.
// Numbers are formatted and parsed in the C library's "C" locale (decimal point ".").
class Utilities {
public:
    static constexpr uint32 TEXT_E_PARSE = 0x80000000u;

    static char const Infty[];      // UTF-8 infinity sign
    static char const PlusMinus[];  // UTF-8 plus-minus sign
    static char const unit[];       // SI prefix letters for 10^-24 .. 10^24; index 8 is a blank (none)
    static constexpr uint32 unit_none = 8;

    static char const* getInftyCode() { return Infty; }
    static char const* getPlusMinusCode() { return PlusMinus; }

    // Case-insensitive: 0 equal, -1 when a sorts first, 1 otherwise; null texts and two empty texts give 1.
    static int _strcmpi(char const* a, char const* b);
    static int _strncmpi(char const* a, char const* b, uint32 n);
    // The first character that is not white space within length, or null (nothing there, or a NUL first).
    static char const* removeHeadSpace(char const* text, uint32 length);

    // The extreme values print as infinity signs.
    static uint32 sintToText(char* buffer, uint32 capacity, int value, uint32 decimals);
    static uint32 uintToText(char* buffer, uint32 capacity, unsigned value, uint32 decimals);
    static uint32 sint16ToText(char* buffer, uint32 capacity, short value, uint32 decimals);
    static uint32 uint16ToText(char* buffer, uint32 capacity, unsigned short value, uint32 decimals);
    static uint32 doubleToText(char* buffer, uint32 capacity, double value);
    // Parses a number with an optional SI prefix letter; length 0xFFFFFFFF takes the whole text. On
    // failure 0.0 and TEXT_E_PARSE in *error; on success *error is left as it was.
    static double textToDouble(char const* text, uint32 length, uint32* error);

    // Nearest entry of a table sorted in increasing order (a value half way takes the lower one).
    static uint32 indexOfUInt16(unsigned short const* table, uint32 count, unsigned short value);
    static uint32 indexOfSInt16(short const* table, uint32 count, short value);
    static uint32 indexOfUInt(unsigned const* table, uint32 count, unsigned value);
    static uint32 indexOfSInt(int const* table, uint32 count, int value);
    static uint32 indexOfFloat(float const* table, uint32 count, float value);
    // Fractional position of the value in the table.
    static double indexOfUInt16DP(unsigned short const* table, uint32 count, unsigned short value);
    static double indexOfSInt16DP(short const* table, uint32 count, short value);
    static double indexOfUIntDP(unsigned const* table, uint32 count, unsigned value);
    static double indexOfSIntDP(int const* table, uint32 count, int value);
    static double indexOfFloatDP(float const* table, uint32 count, float value);
    // The table entry nearest to the value; 0 for no table.
    static unsigned short roundUInt16(unsigned short const* table, uint32 count, unsigned short value);
    static short roundSInt16(short const* table, uint32 count, short value);
    static unsigned roundUInt(unsigned const* table, uint32 count, unsigned value);
    static int roundSInt(int const* table, uint32 count, int value);
    static float roundFloat(float const* table, uint32 count, float value);

    // The grid value nearest to the value inside [minimum, maximum]; a tie goes up.
    static unsigned short roundUInt16(unsigned short minimum, unsigned short maximum, unsigned short step,
                                      unsigned short value);
    static short roundSInt16(short minimum, short maximum, short step, short value);
    static unsigned roundUInt(unsigned minimum, unsigned maximum, unsigned step, unsigned value);
    static int roundSInt(int minimum, int maximum, int step, int value);
    static float roundFloat(float minimum, float maximum, float step, float value);
};

}  // namespace ParameterProc

#endif  // EXPR_UTILITIES_H
