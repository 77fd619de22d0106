/*
 * Turns definition texts into numbers and checks node names. cnvStrToNum wraps the number parser
 * of hlib and translates its results into the parsers' own codes. cnvScriptToNum tries that route
 * first and falls back to the generated scanner and grammar, which evaluate an expression over
 * macros.
 */
#include "mms_ParserFunction.h"

#include "hlib_HVariant.h"
#include "hlib_str2HVariant.h"
#include "mms_Result.h"

namespace MMS {

namespace {

uint32 kindOf(CATEGORY_HLIB_TYPE category) {
    switch (category) {
    case CATEGORY_HLIB_SINT:
        return MMS_NUM_SIGNED;
    case CATEGORY_HLIB_FLOAT:
        return MMS_NUM_FLOAT;
    default:
        return MMS_NUM_UNSIGNED;
    }
}

} // namespace

uint32 cnvStrToNum(char const* text, uint32 length, HVariant* value, uint32* kind) {
    if (kind == nullptr) {
        return MMSP_E_ARG;
    }
    CATEGORY_HLIB_TYPE category = CATEGORY_HLIB_UINT;
    uint32 const rc = hlib_str2HVariant(value, &category, text, length);
    if (mmsFailed(rc)) {
        // The number parser's own codes are replaced here. The early return leaves *kind as the
        // caller set it.
        switch (rc) {
        case 0x80000001u:
            return MMSP_E_ARG;
        case 0x80000002u:
            return MMSP_E_NAME;
        default:
            return MMS_E_FAIL;
        }
    }
    *kind = kindOf(category);
    return rc;
}

uint32 cnvScriptToNum(char const* text, uint32 length, HVariant* value, uint32* kind,
                      T_MMS_SCRIPT_MACRO const* macros, uint32 macroCount) {
    // The first attempt fills a local, so a text that is no plain number leaves *value alone until
    // the expression result is ready.
    HVariant number(0);
    if (kind != nullptr) {
        uint32 const rc = cnvStrToNum(text, length, &number, kind);
        if (!mmsFailed(rc)) {
            if (value != nullptr) {
                *value = number;
            }
            return rc;
        }
    }
    void* scanner = nullptr;
    if (mms_yylex_init(&scanner) != 0) {
        return MMSP_E_NOMEM;
    }
    (void)mms_setScriptMacros(macros, macroCount, scanner);
    (void)mms_initializeLexicalAnalyzer(text, length, scanner);
    (void)mms_yyparse(scanner);
    // The result lives in the scanner's state and must be read before mms_yylex_destroy.
    int const result = mms_getScriptParseResult(scanner);
    (void)mms_yylex_destroy(scanner);
    if (value != nullptr) {
        (void)value->setInt32(result);
    }
    if (kind != nullptr) {
        *kind = result >= 1 ? MMS_NUM_UNSIGNED : MMS_NUM_SIGNED;
    }
    return MMS_OK;
}

uint32 isIllegalName(char const* name, uint32 length) {
    if (name == nullptr || length == 0) {
        return MMSP_E_ARG;
    }
    if (name[0] == '\0') {
        return MMSP_E_NAME;
    }
    // Characters behind a zero byte are not looked at: "ab" with length 8 passes after two steps.
    for (uint32 i = 0; i < length && name[i] != '\0'; ++i) {
        if (name[i] == ' ' || name[i] == '\t' || name[i] == '/') {
            return MMSP_E_NAME;
        }
    }
    return MMS_OK;
}

} // namespace MMS
