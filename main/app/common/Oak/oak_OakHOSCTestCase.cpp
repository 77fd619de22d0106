/*
 * Generates text files of OSC request lines from the parameter table, one file per test category.
 * createHOSCTestCase walks the categories, and buildTestCase collects the whole text of one in
 * memory before it is written out. For each suitable parameter it picks positions from the
 * component's dimensions, then integerLines or textLines chooses the values and the toStream
 * functions format the lines. The parameter map and the memory attributes are only read, so they
 * must be filled before a run.
 */
#include "oak_OakHOSCTestCase.h"

#include "hlib_HVariant.h"
#include "hlib_cfg.h"
#include "oak_OakOscAddress.h"
#include "oak_OakOscParameter.h"
#include "oak_OakXwProtoMemory.h"

#include <fstream>
#include <iomanip>
#include <sstream>
#include <utility>
#include <vector>

namespace OAK {

namespace {

constexpr char const* kFile = "main/app/common/Oak/OakHOSCTestCase";
constexpr unsigned kLineNotOpened = 190;
constexpr char const* kQuotedA = "\"StrA\"";
constexpr char const* kQuotedB = "\"StrB\"";

// Indexed by the category value, so the order must follow the enumeration. A new category needs
// its name here, since a missing entry would be a null pointer.
char const* const kFileNames[TestCaseCount] = {
    "testCase_01_SetOK.txt",         "testCase_02_SetOKm.txt",          "testCase_03_SetXYRangeOver.txt",
    "testCase_04_SetForReadOnly.txt", "testCase_05_GetOK.txt",          "testCase_06_GetXYRangeOver.txt",
    "testCase_09_WithPair.txt",       "testCase_10_WithNoPair.txt",
};

bool isRangeOver(CategoryOfTestCase c) {
    return c == TestCaseSetXYRangeOver || c == TestCaseGetXYRangeOver;
}

bool isGet(CategoryOfTestCase c) {
    return c == TestCaseGetOK || c == TestCaseGetXYRangeOver;
}

// Chooses the values for one position. With a range of 0 to 127, TestCaseSetOKm writes -1 and 128,
// one step outside each end; the default branch writes the two ends 0 and 127. The range-over set
// uses the legal minimum, so that only the position is out of range.
void integerLines(std::ostream& out, CategoryOfTestCase c, IExpression const* e, std::string const& command,
                  uint32 x, uint32 y, MemoryAttribute const& a, int count, bool pair) {
    // Unsigned arithmetic keeps min - 1 and max + 1 defined even at the 32-bit limits; toStream
    // casts the result back to signed.
    uint32 const min = static_cast<uint32>(a.min);
    uint32 const max = static_cast<uint32>(a.max);
    switch (c) {
    case TestCaseSetOKm:
        toStream(out, e, command, x, y, min - 1, count, pair);
        toStream(out, e, command, x, y, max + 1, count, pair);
        break;
    case TestCaseSetXYRangeOver:
        toStream(out, e, command, x, y, min, count, pair);
        break;
    case TestCaseGetOK:
    case TestCaseGetXYRangeOver:
        toStreamForGet(out, command, x, y);
        break;
    default:
        toStream(out, e, command, x, y, min, count, pair);
        toStream(out, e, command, x, y, max, count, pair);
        break;
    }
}

// Text counterpart of integerLines. The pair categories fall to the default branch and get no
// lines for text parameters.
void textLines(std::ostream& out, CategoryOfTestCase c, std::string const& command, uint32 x, uint32 y,
               bool sampleText) {
    switch (c) {
    case TestCaseSetOK:
    case TestCaseSetForReadOnly:
        if (sampleText) {
            toStreamStr(out, command, x, y, kQuotedA);
            toStreamStr(out, command, x, y, kQuotedB);
        } else {
            toStreamStr(out, command, x, y, "");
        }
        break;
    case TestCaseSetOKm:
        toStreamStr(out, command, x, y, sampleText ? "\"" + createString(257) + "\"" : std::string());
        break;
    case TestCaseSetXYRangeOver:
        toStreamStr(out, command, x, y, kQuotedA);
        break;
    case TestCaseGetOK:
    case TestCaseGetXYRangeOver:
        toStreamForGet(out, command, x, y);
        break;
    default:
        break;
    }
}

}  // namespace

std::string getTestCaseFilename(CategoryOfTestCase category) {
    return category < TestCaseCount ? kFileNames[category] : std::string();
}

std::string getCommandName(CategoryOfTestCase category) {
    if (category >= TestCaseCount) {
        return std::string();
    }
    return isGet(category) ? "get" : "set";
}

bool isPairRelatedTestCase(CategoryOfTestCase category) {
    return category == TestCaseWithPair || category == TestCaseWithNoPair;
}

// Digits count up from 1 and wrap after 9 to 0, so 12 characters read "123456789012" and the last
// digit shows the length modulo 10.
std::string createString(uint32 length) {
    std::string s;
    s.reserve(length);
    for (uint32 i = 1; i <= length; ++i) {
        s.push_back(static_cast<char>('0' + i % 10));
    }
    return s;
}

void toStream(std::ostream& out, IExpression const* expression, std::string const& command, uint32 x, uint32 y,
              uint32 value, int count, bool pair) {
    std::string text = std::to_string(static_cast<int32>(value));
    if (expression != nullptr) {
        std::vector<HVariant> values{HVariant(static_cast<int32>(value))};
        // Only a result of 1 means that the value was converted. A centimetre value of 150 is then
        // written as 1.50, while a rule returning 0, or no rule at all, keeps the plain integer.
        if (expression->toFloat(values) == 1) {
            std::ostringstream f;
            f << std::fixed << std::setprecision(2) << values[0].toFloat();
            text = f.str();
        }
    }
    out << command << '/' << x << '/' << y;
    // The same value is repeated once per element of the parameter, so a count of 3 gives three
    // equal arguments.
    for (int i = 0; i < count; ++i) {
        out << ' ' << text;
    }
    if (pair) {
        out << " Pair";
    }
    out << '\n';
}

void toStreamStr(std::ostream& out, std::string const& command, uint32 x, uint32 y, std::string const& text) {
    out << command << '/' << x << '/' << y << ' ' << text << '\n';
}

void toStreamForGet(std::ostream& out, std::string const& command, uint32 x, uint32 y) {
    out << command << '/' << x << '/' << y << '\n';
}

std::string buildTestCase(CategoryOfTestCase category, uint32 componentId) {
    std::ostringstream out;
    std::string const id = std::to_string(componentId);
    out << "/hosc:req/keepalive 100000 12345\n\n";
    bool const pairRelated = isPairRelatedTestCase(category);
    // Both pair categories first link objects 1 and 128 with each other, in both directions. They
    // differ later, where only TestCaseWithPair ends its integer lines with the word "Pair".
    if (pairRelated) {
        out << "/hosc:req/set/PROC:Component/" << id << "/OBA/Object/Pair/1 128\n";
        out << "/hosc:req/set/PROC:Component/" << id << "/OBA/Object/Pair/128 1\n\n";
    }
    OakXwProtoMemory const& memory = *OakXwProtoMemory::getInstance();
    for (auto const& [index, item] : g_MemoryItemMap) {
        if (item == nullptr) {
            continue;
        }
        if (pairRelated && item->hasPairFlag != 1) {
            continue;
        }
        bool const pair = category == TestCaseWithPair;
        std::string const command = "/hosc:req/" + getCommandName(category) + "/" +
                                    pdbToOsc(getParameterName(index), componentId);
        MemoryAttribute const a = memory.getMemoryAttribute(index, componentId, 0);
        bool const readOnly = item->oscReadOnly != 0;
        // Read-only parameters are left out of the categories up to TestCaseSetXYRangeOver, and
        // TestCaseSetForReadOnly takes nothing else. The comparison depends on the order of the
        // enumeration, so a category inserted there changes what is skipped.
        if ((readOnly && category <= TestCaseSetXYRangeOver) || (!readOnly && category == TestCaseSetForReadOnly)) {
            continue;
        }
        std::vector<std::pair<uint32, uint32>> positions;
        if (isRangeOver(category)) {
            // Positions count from 1. For a size of 128 by 1 these are 129/1, 1/2 and 129/2: X too
            // large, Y too large, then both.
            positions = {{a.numX + 1, 1}, {1, a.numY + 1}, {a.numX + 1, a.numY + 1}};
        } else if (a.numX == 1 && a.numY == 1) {
            positions = {{1, 1}};
        } else {
            positions = {{1, 1}, {a.numX, a.numY}};
        }
        for (auto const& [x, y] : positions) {
            // A parameter with any other value type adds no lines.
            if (a.valueType == kValueInteger) {
                integerLines(out, category, getExpression(index), command, x, y, a,
                             static_cast<int>(item->elements), pair);
            } else if (a.valueType == kValueText) {
                textLines(out, category, command, x, y, item->testSampleText == 1);
            }
        }
    }
    return out.str();
}

uint32 createTestCaseInternal(CategoryOfTestCase category, uint32 componentId) {
    std::string const text = buildTestCase(category, componentId);
    std::string const name = getTestCaseFilename(category);
    // The name has no directory, so the file lands in the current working directory and replaces
    // one from an earlier run. Binary mode keeps line ends as a bare newline on every platform.
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    if (!file) {
        (void)hlib_cfg_devicelog_head(kFile, kLineNotOpened);
        (void)hlib_cfg_devicelog_msg("[W] createTestCaseInternal - %s cannot be written.\n", name.c_str());
        // The result is 0 here as well; a file that cannot be opened shows only in the device log.
        return 0;
    }
    file << text;
    return 0;
}

uint32 createHOSCTestCase(uint32 componentId) {
    // Results are ignored, so one file that cannot be opened does not stop the remaining
    // categories.
    for (uint32 c = 0; c < TestCaseCount; ++c) {
        (void)createTestCaseInternal(static_cast<CategoryOfTestCase>(c), componentId);
    }
    return 0;
}

} // namespace OAK
