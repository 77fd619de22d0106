// SI prefix selection and bounded text output shared by the rules that print numbers.
#ifndef EXPR_PREFIX_H
#define EXPR_PREFIX_H

#include "hlib_defs.h"

#include <stddef.h>

namespace Expression {

// Prefix letters for 10^-24 .. 10^24 in steps of 1000; index 8 is a blank (no prefix).
inline constexpr char unit[] = "yzafpnum kMGTPEZY";
// UTF-8 infinity sign.
inline constexpr char Infty[] = "\xE2\x88\x9E";

constexpr int PREFIX_NONE = 8;
// From this index on the magnitude prints as the infinity sign.
constexpr int PREFIX_INFINITE = 17;

// Scales the magnitude a (> 0) by powers of 1000 towards [1, 999.5) and sets index to its prefix.
// The index never rises above PREFIX_INFINITE (so an infinite value ends there) and stops at -1
// on the way down (every index below 0 prints as zero).
double selectPrefix(double a, int& index);

// Copies the n bytes of text and a NUL when they fit the capacity: the length with NUL; otherwise 0,
// with the buffer emptied when it has room for that.
uint32 putText(char* buffer, uint32 capacity, char const* text, size_t n);

}  // namespace Expression

#endif  // EXPR_PREFIX_H
