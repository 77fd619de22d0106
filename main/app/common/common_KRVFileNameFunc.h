// File-name correction before a file is written into a folder: keep, number, or stamp with the
// date and time and then number.
#ifndef COMMON_KRVFILENAMEFUNC_H
#define COMMON_KRVFILENAMEFUNC_H

#include "hlib_defs.h"

#include <cstddef>
#include <string>

namespace KRV {

class KRVFileNameFunc {
public:
    enum E_FILENAME_CORRECT_ALGORITHM : uint32 {
        E_KEEP = 0,
        E_NUMBER = 1,
        E_LOCAL_DATETIME = 2,
        E_UTC_DATETIME = 3,
    };

    // Year, month, day, weekday (null), hour, minute, second; 0 on success.
    using DateTimeFunc = uint32 (*)(unsigned int*, unsigned int*, unsigned int*, unsigned int*, unsigned int*,
                                    unsigned int*, unsigned int*);

    // What to do with a stem's " (n)" suffix.
    class IFileNameNumberStrategy {
    public:
        virtual ~IFileNameNumberStrategy() = default;
        virtual uint32 unfoundProcess(std::string* stem) = 0;
        // blank: position of the blank before "("; close: position of the closing ")".
        virtual uint32 foundProcess(std::string* stem, size_t blank, size_t close) = 0;
    };

    // Any algorithm value above 3 keeps the name.
    [[nodiscard]] static std::string correctFileName(const std::string& directory, const std::string& name,
                                                     bool withDirectory, uint32 algorithm);
    [[nodiscard]] static std::string getFileNameString(const std::string& directory, const std::string& name,
                                                       bool withDirectory);
    // The first of name, "stem (2).ext", "stem (3).ext", ... that is not present in the folder. A
    // name that cannot be examined counts as free.
    [[nodiscard]] static std::string incrementFileNameNumber(const std::string& directory, const std::string& name);
    [[nodiscard]] static std::string editFileNameNumber(const std::string& stem, IFileNameNumberStrategy& strategy);
    [[nodiscard]] static std::string incrementStemNumber(const std::string& stem);
    [[nodiscard]] static std::string eliminateFileNameNumber(const std::string& stem);
    // Appends "_YYYYMMDDhhmmss" from the clock; negative, appending nothing, when the clock or the
    // formatting fails.
    static int32 appendDateTimeCore(std::string* stem, DateTimeFunc clock);

    // The clocks algorithms 2 and 3 read; tests put fixed clocks in. Null restores the host's.
    static void setClocks(DateTimeFunc local, DateTimeFunc utc);
};

} // namespace KRV

#endif // COMMON_KRVFILENAMEFUNC_H
