// Bounded reading of typed texts and range-safe conversion of parsed numbers, shared by the parsers.
#ifndef EXPR_PARSE_H
#define EXPR_PARSE_H

#include "hlib_defs.h"

#include <string>

namespace Expression {

// The text up to its first NUL or its length, whichever comes first; empty for a null text.
std::string boundedText(char const* text, uint32 length);

// Parses a number with an optional SI prefix letter from at most length characters: 0, or
// EXPR_E_ARG (0x80000003) for a null text, a text that does not parse, or NaN.
uint32 parseNumber(char const* text, uint32 length, double& number);

// The same for the first n kept characters of a terminated text (blanks do not use n up, as the
// number parser counts), so the text's own end bounds the reading.
uint32 parseKeptCharacters(char const* terminated, uint32 n, double& number);

// Whether number x factor is no value at all: an infinity typed for a rule whose scaling is 0. An
// infinity times any other factor stays one and lands on a bound.
bool scalesToNaN(double number, double factor);

// x rounded half away from zero, then clamped to the target type in double, so infinities and huge
// numbers land on the type's ends; NaN gives 0 (callers refuse it before).
int32 roundToInt32(double x);
uint32 roundToUInt32(double x);
// Clamped only (whole part toward zero); NaN gives 0.
uint32 truncToUInt32(double x);

}  // namespace Expression

#endif  // EXPR_PARSE_H
