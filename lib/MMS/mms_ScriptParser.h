// The macro-expression evaluator of the definition parsers: a scanner over one text and a
// precedence parser with its own growable stack, so no expression deepens the machine stack.
// Integer arithmetic in 32 bits: "+", "-", "*" wrap; "/" and "%" truncate toward zero, a divisor
// of 0 gives 0, and the smallest integer divided by -1 stays itself (remainder 0).
#ifndef MMS_SCRIPTPARSER_H
#define MMS_SCRIPTPARSER_H

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

// One macro: "$name" in an expression stands for value.
typedef struct T_MMS_SCRIPT_MACRO {
    char const* name;
    int value;
} T_MMS_SCRIPT_MACRO;

// Token codes of mms_yylex: the end of the input, a number, or the operator character itself.
#define MMS_YY_END 0
#define MMS_YY_NUMBER 258

// The parser's stack: one entry per pending operand, operator or open parenthesis, starting
// with this many entries and doubling up to the limit; an expression that needs more is refused.
#define MMS_YY_INITIAL_DEPTH 200u
#define MMS_YY_MAX_DEPTH 10000u

// A scanner context on heap 1: 0, 0x80000000 for a null target, 0x80000003 without memory.
HLIB_NODISCARD unsigned int mms_yylex_init(void** scanner);
// The table is the caller's and must outlive the evaluation. 0x80000000 for a null scanner.
unsigned int mms_setScriptMacros(T_MMS_SCRIPT_MACRO const* macros, unsigned int count, void* scanner);
// The text ends at length bytes or at its first zero byte. 0x80000000 for a null scanner.
unsigned int mms_initializeLexicalAnalyzer(char const* text, unsigned int length, void* scanner);
// 0 when the text was a well-formed expression, 1 when it was refused (the result is then 0).
HLIB_NODISCARD int mms_yyparse(void* scanner);
// The last parse's result; 0 for a null scanner.
HLIB_NODISCARD int mms_getScriptParseResult(void* scanner);
unsigned int mms_yylex_destroy(void* scanner);
// The next token; a number's value goes to *value (which may be null).
HLIB_NODISCARD int mms_yylex(int* value, void* scanner);
// The parser's error hook: clears the result.
void mms_yyerror(void* scanner, char const* message);
// Always 1: there is one input only.
int mms_yywrap(void* scanner);

HLIB_EXTERN_C_END

#endif // MMS_SCRIPTPARSER_H
