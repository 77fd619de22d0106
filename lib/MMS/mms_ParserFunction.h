// Helpers of the definition parsers: number texts and macro expressions to values, the node-name
// check, and the parsers' own result codes.
#ifndef MMS_PARSERFUNCTION_H
#define MMS_PARSERFUNCTION_H

#include "hlib_defs.h"
#include "mms_ScriptParser.h"

class HVariant;

namespace MMS {

// Results of the definition parsers.
inline constexpr uint32 MMSP_E_ARG = 0x80010000u;     // a required argument or attribute is missing
inline constexpr uint32 MMSP_E_PARSE = 0x80010010u;   // the document or a value text was refused
inline constexpr uint32 MMSP_E_FIELD = 0x80010011u;   // a field operation failed
inline constexpr uint32 MMSP_E_NAME = 0x80010012u;    // an illegal name or a refused value
inline constexpr uint32 MMSP_E_OPEN = 0x80010020u;    // the definition file cannot be opened
inline constexpr uint32 MMSP_E_NOMEM = 0x80010080u;

// Number kinds the conversions report.
inline constexpr uint32 MMS_NUM_SIGNED = 0;
inline constexpr uint32 MMS_NUM_UNSIGNED = 1;
inline constexpr uint32 MMS_NUM_FLOAT = 3;

// A plain number: hexadecimal after "0x", octal after a leading zero, decimal with an optional
// sign, fraction and exponent (floats). Reads at most length characters, up to a zero byte.
// MMSP_E_ARG for a null kind, value or text or a length of 0, MMSP_E_NAME for a text that is not
// a number; on success the number parser's own (non-failing) result.
[[nodiscard]] uint32 cnvStrToNum(char const* text, uint32 length, HVariant* value, uint32* kind);

// With a kind, the whole text is first tried as a plain number (as cnvStrToNum). Otherwise, or
// when it is none, it is evaluated as an expression over the macros: the value is the result as a
// signed integer, the kind unsigned when it is at least 1, else signed; the result code is 0,
// also for a malformed expression (its value is 0). MMSP_E_NOMEM when no scanner can be made.
[[nodiscard]] uint32 cnvScriptToNum(char const* text, uint32 length, HVariant* value, uint32* kind,
                                    T_MMS_SCRIPT_MACRO const* macros, uint32 macroCount);

// 0 for a usable node name (the characters up to length or a zero byte): MMSP_E_ARG for a null
// name or length 0, MMSP_E_NAME for an empty name or one holding a blank, a tab or "/".
[[nodiscard]] uint32 isIllegalName(char const* name, uint32 length);

// How the parsers report a failing field operation, by its lowest byte.
[[nodiscard]] inline constexpr uint32 toParserFieldError(uint32 rc) {
    switch (rc & 0xFFu) {
    case 2:
        return MMSP_E_ARG;
    case 3:
        return MMSP_E_NOMEM;
    default:
        return MMSP_E_FIELD;
    }
}

} // namespace MMS

#endif // MMS_PARSERFUNCTION_H
