// The start-up options: the key=value arguments of the program, kept for every later reader.
#ifndef COMMON_JUNIPERSTARTUPOPTION_H
#define COMMON_JUNIPERSTARTUPOPTION_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <map>
#include <string>
#include <vector>

namespace JUNIPER {

class JuniperStartupOption {
public:
    static constexpr uint32 E_OPTION = 0x80000000u;

    static JuniperStartupOption& getInstance();

    // 0; E_OPTION for a null argv or at the first argument without a key and a value, which ends
    // the reading (the options before it stay). The first occurrence of a key wins.
    uint32 set(int argc, const char** argv);

    // The folder of argv[0] when it is written with backslashes ("C:\dir\prog" gives "C:/dir");
    // empty for every path with "/" separators.
    const std::string& processPath() const { return m_processPath; }
    // The text stored under key, or an invalid value when the key was not given.
    HVariant argumentValue(const std::string& key) const;
    HVariant deviceUID() const { return argumentValue("uid"); }
    HVariant workDirPath() const { return argumentValue("work"); }
    HVariant hoscPort() const { return argumentValue("hosc_port"); }
    // Present means on, whatever the value.
    bool createHoscTestCase() const { return m_options.count("createHoscTestCase") != 0; }
    bool showAllNics() const { return m_options.count("showAllNics") != 0; }
    // uid as a decimal number read as std::stoi reads it; 0 when absent, when no number leads the
    // text or when the number does not fit a signed 32-bit integer.
    uint32 getComponentId() const;

protected:
    // Only getInstance() makes the process's instance; tests may make their own.
    JuniperStartupOption() = default;

private:
    std::string m_processPath;
    std::map<std::string, HVariant> m_options;
};

// Appends the pieces of text between occurrences of delimiter (never empty) to out; skipEmpty
// leaves empty pieces out. Always 0.
int split(std::vector<std::string>& out, const std::string& text, const std::string& delimiter, bool skipEmpty);

}  // namespace JUNIPER

#endif  // COMMON_JUNIPERSTARTUPOPTION_H
