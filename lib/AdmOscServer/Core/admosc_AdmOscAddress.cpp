/*
 * Splits an address into category, object number and name without copying: the name is a view into
 * the caller's text and is valid only as long as that text. The result is filled in only after the
 * last check, so a failed parse leaves it untouched.
 */
#include "admosc_AdmOscAddress.h"

namespace ADMOSC {

namespace {

constexpr std::string_view kObj = "/adm/obj/";
constexpr std::string_view kEnv = "/adm/env/";
constexpr std::string_view kLis = "/adm/lis/";

bool isLineTerminator(char c) {
    return c == '\n' || c == '\r';
}

bool restIsName(std::string_view rest) {
    for (char c : rest) {
        if (isLineTerminator(c))
            return false;
    }
    return true;
}

} // namespace

uint32 parseAdmOscAddress(std::string_view address, AdmOscAddress& out) {
    if (address.starts_with(kObj)) {
        std::string_view rest = address.substr(kObj.size());
        size_t digits = 0;
        uint64 number = 0;
        bool tooLarge = false;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
            // Past the limit the digits are only counted, so the 64-bit sum cannot wrap however
            // long the number is.
            if (!tooLarge) {
                number = number * 10 + static_cast<uint64>(rest[digits] - '0');
                if (number > 2147483647u)
                    tooLarge = true;
            }
            ++digits;
        }
        if (digits == 0 || digits >= rest.size() || rest[digits] != '/')
            return HLIB_E_FAIL;
        const std::string_view name = rest.substr(digits + 1);
        if (!restIsName(name))
            return HLIB_E_FAIL;
        // Tested after the slash and the name, so a malformed address with a huge number is a
        // plain failure.
        if (tooLarge)
            return kAdmOscNumberTooLarge;
        out.category = 0;
        out.number = static_cast<uint32>(number);
        out.name = name;
        return HLIB_OK;
    }
    const uint32 category = address.starts_with(kEnv) ? 1u : address.starts_with(kLis) ? 2u : 0u;
    if (category == 0)
        return HLIB_E_FAIL;
    // Both prefixes are nine characters long, so one length cuts either.
    const std::string_view name = address.substr(kEnv.size());
    if (!restIsName(name))
        return HLIB_E_FAIL;
    out.category = category;
    out.number = 0;
    out.name = name;
    return HLIB_OK;
}

} // namespace ADMOSC
