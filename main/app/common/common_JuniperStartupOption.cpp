/*
 * Splits the program's arguments into key=value options, held in one shared instance, and lets
 * later code read them back as variants or as a component id.
 */
#include "common_JuniperStartupOption.h"

#include "info_BasaltProductInfo.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace JUNIPER {

JuniperStartupOption& JuniperStartupOption::getInstance() {
    static JuniperStartupOption option;
    return option;
}

uint32 JuniperStartupOption::set(int argc, const char** argv) {
    if (!argv) {
        std::puts("error");
        return E_OPTION;
    }
    if (argc >= 1) {
        std::vector<std::string> pieces;
        (void)split(pieces, argv[0] ? argv[0] : "", "\\", true);
        // The last piece is the program's own name; a path without backslashes is a single piece,
        // so nothing is left of it.
        if (!pieces.empty()) pieces.pop_back();
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i) m_processPath += "/";
            m_processPath += pieces[i];
        }
    }
    for (int i = 1; i < argc; ++i) {
        std::vector<std::string> pieces;
        (void)split(pieces, argv[i] ? argv[i] : "", "=", true);
        // Empty pieces are dropped, so "uid=" yields one piece and is refused like a bare word.
        if (pieces.size() < 2) return E_OPTION;
        std::string value = pieces[1];
        // Puts back the "=" signs inside the value: "a=b=c" stores "b=c" under "a".
        for (size_t k = 2; k < pieces.size(); ++k) value += "=" + pieces[k];
        m_options.emplace(pieces[0], HVariant(value));
    }
    return HLIB_OK;
}

HVariant JuniperStartupOption::argumentValue(const std::string& key) const {
    auto it = m_options.find(key);
    return it == m_options.end() ? HVariant() : it->second;
}

uint32 JuniperStartupOption::getComponentId() const {
    auto it = m_options.find("uid");
    if (it == m_options.end() || !it->second.toString()) return 0;
    const char* text = it->second.toString();
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    // Needs both range tests: ERANGE covers numbers beyond 64 bits, the limits those beyond 32.
    if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return 0;
    return (uint32)(int32)value;
}

int split(std::vector<std::string>& out, const std::string& text, const std::string& delimiter, bool skipEmpty) {
    (void)BASALT::splitString(out, text, delimiter, skipEmpty);
    return 0;
}

}  // namespace JUNIPER
