/*
 * Turns a wished file name into the one to write in a folder. Names are split into stem and
 * extension, so that numbers and date stamps go in front of the extension. Number edits share one
 * path: the " (n)" suffix is looked for, and a strategy object then raises, adds or cuts it.
 * Numbering asks the file system about each candidate until one is not found. Stamping first
 * strips an old number and stamp, adds the new stamp and then goes through the same numbering. The
 * shared state is the pair of clock pointers, held in atomics.
 */
#include "common_KRVFileNameFunc.h"

#include "fsw.h"
#include "hlib_snprintf.h"
#include "hlib_strntol.h"
#include "ossupport_DateTime.h"

#include <atomic>

namespace KRV {

namespace {

std::atomic<KRVFileNameFunc::DateTimeFunc> gLocalClock{&OSSUPPORT::GetLocalDateTime};
std::atomic<KRVFileNameFunc::DateTimeFunc> gUTCClock{&OSSUPPORT::GetUTCDateTime};

// Four digits of year and two each of month, day, hour, minute and second: 4 + 5 * 2 = 14.
constexpr size_t kDateTimeDigits = 14;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The last "." splits when it exists and is not the last character.
void splitExtension(const std::string& name, std::string* stem, std::string* extension, bool* hasExtension) {
    // "a.tar.gz" gives the stem "a.tar" and the extension "gz", ".profile" an empty stem and the
    // extension "profile", and "name." keeps its dot in the stem.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) {
        *stem = name;
        extension->clear();
        *hasExtension = false;
        return;
    }
    *stem = name.substr(0, dot);
    *extension = name.substr(dot + 1);
    *hasExtension = true;
}

std::string joinExtension(const std::string& stem, const std::string& extension, bool hasExtension) {
    return hasExtension ? stem + "." + extension : stem;
}

// Finds a trailing " (digits)"; false when the stem does not end in one.
bool findNumberSuffix(const std::string& stem, size_t* blank, size_t* close) {
    if (stem.empty() || stem.back() != ')') {
        return false;
    }
    // For "a (12)" closing is 5 and open is 1, the position of the blank; the digits lie from open
    // + 2 up to closing. The last " (" counts, so "a (2) (3)" yields the 3.
    const size_t closing = stem.size() - 1;
    const size_t open = stem.rfind(" (", closing);
    if (open == std::string::npos || open + 1 >= closing) {
        return false;
    }
    // An empty pair of brackets passes this loop: "a ()" counts as a suffix without digits.
    for (size_t i = open + 2; i < closing; ++i) {
        if (!isDigit(stem[i])) {
            return false;
        }
    }
    *blank = open;
    *close = closing;
    return true;
}

class IncrementStrategy : public KRVFileNameFunc::IFileNameNumberStrategy {
public:
    uint32 unfoundProcess(std::string* stem) override {
        stem->append(" (2)");
        return 0;
    }
    uint32 foundProcess(std::string* stem, size_t blank, size_t close) override {
        // For "a (2)" blank is 1 and first is 3: the digits are read as 2, the stem is cut to "a
        // (" and "3)" is added. Without digits n stays 0, so "a ()" becomes "a (1)".
        const size_t first = blank + 2;
        uint32 n = 0;
        if (close > first) {
            // Saturates at 4294967295; n + 1 then wraps to 0, which still changes the name.
            (void)hlib_strntoul(&n, stem->c_str() + first, nullptr, 10, static_cast<uint32>(close - first));
        }
        // Eleven characters for the longest int32 text, "-2147483648", and one for the terminating
        // zero.
        char text[12];
        if (hlib_snprintf(text, sizeof(text), nullptr, "%d", static_cast<int32>(n + 1u)) != 0) {
            return HLIB_E_FAIL;
        }
        stem->resize(first);
        stem->append(text);
        stem->push_back(')');
        return 0;
    }
};

class EliminateStrategy : public KRVFileNameFunc::IFileNameNumberStrategy {
public:
    uint32 unfoundProcess(std::string*) override { return 0; }
    uint32 foundProcess(std::string* stem, size_t blank, size_t) override {
        stem->resize(blank);
        return 0;
    }
};

// Cuts a trailing "_" and exactly 14 digits.
void removeDateTimeSuffix(std::string* stem) {
    // The underscore and the digits take 15 characters; the check also keeps the subtraction below
    // from wrapping round.
    if (stem->size() < kDateTimeDigits + 1) {
        return;
    }
    const size_t underscore = stem->size() - kDateTimeDigits - 1;
    if ((*stem)[underscore] != '_') {
        return;
    }
    for (size_t i = underscore + 1; i < stem->size(); ++i) {
        if (!isDigit((*stem)[i])) {
            return;
        }
    }
    stem->resize(underscore);
}

std::string withDirectoryIf(const std::string& directory, const std::string& name, bool withDirectory) {
    return withDirectory ? directory + "/" + name : name;
}

} // namespace

std::string KRVFileNameFunc::getFileNameString(const std::string& directory, const std::string& name,
                                               bool withDirectory) {
    return withDirectoryIf(directory, name, withDirectory);
}

std::string KRVFileNameFunc::editFileNameNumber(const std::string& stem, IFileNameNumberStrategy& strategy) {
    // The strategy works on a copy, so a failure halfway still hands back the stem as it came.
    std::string edited = stem;
    size_t blank = 0;
    size_t close = 0;
    uint32 result = 0;
    if (findNumberSuffix(edited, &blank, &close)) {
        result = strategy.foundProcess(&edited, blank, close);
    } else {
        result = strategy.unfoundProcess(&edited);
    }
    return result == 0 ? edited : stem;
}

std::string KRVFileNameFunc::incrementStemNumber(const std::string& stem) {
    IncrementStrategy strategy;
    return editFileNameNumber(stem, strategy);
}

std::string KRVFileNameFunc::eliminateFileNameNumber(const std::string& stem) {
    EliminateStrategy strategy;
    return editFileNameNumber(stem, strategy);
}

std::string KRVFileNameFunc::incrementFileNameNumber(const std::string& directory, const std::string& name) {
    std::string candidate = name;
    for (;;) {
        uint32 attribute = 0;
        if (fsw_getAttribute(&attribute, (directory + "/" + candidate).c_str()) != 0) {
            return candidate;
        }
        std::string stem;
        std::string extension;
        bool hasExtension = false;
        splitExtension(candidate, &stem, &extension, &hasExtension);
        const std::string next = joinExtension(incrementStemNumber(stem), extension, hasExtension);
        if (next == candidate) {
            // The number could not be formatted: the name can go no further.
            return candidate;
        }
        candidate = next;
    }
}

int32 KRVFileNameFunc::appendDateTimeCore(std::string* stem, DateTimeFunc clock) {
    if (stem == nullptr || clock == nullptr) {
        return -1;
    }
    unsigned int year = 0;
    unsigned int month = 0;
    unsigned int day = 0;
    unsigned int hour = 0;
    unsigned int minute = 0;
    unsigned int second = 0;
    if (clock(&year, &month, &day, nullptr, &hour, &minute, &second) != 0) {
        return -1;
    }
    char text[32];
    // Zero padding gives the fixed width by which removeDateTimeSuffix finds the stamp again: 5
    // March 2024, 07:08:09 becomes "20240305070809".
    if (hlib_snprintf(text, sizeof(text), nullptr, "%04d%02d%02d%02d%02d%02d", static_cast<int32>(year),
                      static_cast<int32>(month), static_cast<int32>(day), static_cast<int32>(hour),
                      static_cast<int32>(minute), static_cast<int32>(second)) != 0) {
        return -2;
    }
    stem->push_back('_');
    stem->append(text);
    return 0;
}

std::string KRVFileNameFunc::correctFileName(const std::string& directory, const std::string& name,
                                             bool withDirectory, uint32 algorithm) {
    switch (algorithm) {
    case E_NUMBER:
        return withDirectoryIf(directory, incrementFileNameNumber(directory, name), withDirectory);
    case E_LOCAL_DATETIME:
    case E_UTC_DATETIME: {
        std::string stem;
        std::string extension;
        bool hasExtension = false;
        splitExtension(name, &stem, &extension, &hasExtension);
        // The number goes first because it stands behind the stamp: "log_20240101120000 (2)" loses
        // " (2)", then "_20240101120000", and leaves "log". In the other order the old stamp would
        // not be at the end and would stay.
        stem = eliminateFileNameNumber(stem);
        removeDateTimeSuffix(&stem);
        (void)appendDateTimeCore(&stem, algorithm == E_LOCAL_DATETIME ? gLocalClock.load() : gUTCClock.load());
        // When the clock fails, the stem is still without a stamp here and is numbered all the
        // same.
        const std::string stamped = joinExtension(stem, extension, hasExtension);
        return withDirectoryIf(directory, incrementFileNameNumber(directory, stamped), withDirectory);
    }
    default:
        return getFileNameString(directory, name, withDirectory);
    }
}

void KRVFileNameFunc::setClocks(DateTimeFunc local, DateTimeFunc utc) {
    gLocalClock.store(local != nullptr ? local : &OSSUPPORT::GetLocalDateTime);
    gUTCClock.store(utc != nullptr ? utc : &OSSUPPORT::GetUTCDateTime);
}

} // namespace KRV
