/*
 * Parses a number text with hlib_str2value and stores the resulting 32 bits in a variant under the
 * type that the category names.
 */
#include "hlib_str2HVariant.h"

#include <cstring>

#include "hlib_codingCheck.h"

extern "C" uint32 hlib_str2HVariant(HVariant* v, CATEGORY_HLIB_TYPE* category, const char* text, size_t n) {
    // A null text or zero n is left for hlib_str2value to reject.
    if (v == nullptr || category == nullptr) {
        return HLIB_STR2VALUE_E_ARG;
    }
    uint32 bits = 0;
    CATEGORY_HLIB_TYPE cat = CATEGORY_HLIB_UINT;
    const uint32 r = hlib_str2value(&bits, &cat, text, n);
    if (HLIB_FAILED(r)) {
        return r;
    }
    switch (cat) {
    case CATEGORY_HLIB_UINT:
        (void)v->setUInt32(bits);
        break;
    case CATEGORY_HLIB_SINT:
        (void)v->setInt32(static_cast<int32>(bits));
        break;
    case CATEGORY_HLIB_FLOAT: {
        float f;
        // The bits already hold a float, so they are copied, not converted.
        std::memcpy(&f, &bits, sizeof f);
        (void)v->setFloat(f);
        break;
    }
    default:
        return H_CONSTANT_UINT(HLIB_STR2VALUE_E_SYNTAX);
    }
    *category = cat;
    return r;
}
