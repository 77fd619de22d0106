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
constexpr int PREFIX_MILLI = 7;
constexpr int PREFIX_KILO = 9;
// From this index on the magnitude prints as the infinity sign.
constexpr int PREFIX_INFINITE = 17;

// Scales the magnitude a (> 0) by powers of 1000 towards [1, 999.5) and sets index to its prefix.
// The index never rises above PREFIX_INFINITE (so an infinite value ends there) and stops at -1
// on the way down (every index below 0 prints as zero). With singleDownStep a magnitude below 1
// is scaled up once only (to milli), so small times keep the "m" prefix.
double selectPrefix(double a, int& index, bool singleDownStep = false);

// Copies the n bytes of text and a NUL when they fit the capacity: the length with NUL; otherwise 0,
// with the buffer emptied when it has room for that.
uint32 putText(char* buffer, uint32 capacity, char const* text, size_t n);

// Collects one display text before it is copied out whole or not at all.
class TextBuilder {
public:
    TextBuilder() { m_text[0] = '\0'; }

    TextBuilder& add(char const* text);
    TextBuilder& add(char c);
    // One printf conversion of a double.
    TextBuilder& number(char const* format, double value);
    TextBuilder& infinity() { return add(Infty); }
    // The prefix letter, nothing for PREFIX_NONE.
    TextBuilder& prefix(int index);

    size_t size() const { return m_n; }
    char const* text() const { return m_text; }

    // Puts the text into the buffer: 0 with length = bytes with NUL when it fits; otherwise
    // EXPR_E_BUFFER (0x80000006), length 0 and an empty buffer when it has any room.
    uint32 put(char* buffer, uint32 capacity, uint32& length) const;

private:
    char m_text[96];
    size_t m_n = 0;
    bool m_overflow = false;
};

// The answer of a rule to a capacity below the one its texts need: nothing written but an empty
// text, length 0, success.
inline uint32 answerSmallCapacity(char* buffer, uint32 capacity, uint32& length) {
    length = 0;
    if (buffer != nullptr && capacity > 0) buffer[0] = '\0';
    return 0;
}

// y rounded half away from zero has a last digit other than 0.
bool hasDigit(double y);

}  // namespace Expression

#endif  // EXPR_PREFIX_H
