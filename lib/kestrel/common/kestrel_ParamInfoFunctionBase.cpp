/*
 * Answers resource-usage questions from an optional table file before falling back on the
 * component info. setCustomCalcResourceUsage, which needs the accessor that initialize stores,
 * reads the file whole, splits it into lines and has parseLine turn the kept ones into records in
 * m_customResources. calcResourceUsage then scans the records in file order, and the first match
 * answers. While the table is empty, the component info answers alone.
 */
#include "kestrel_ParamInfoFunctionBase.h"

#include "hlib_cfg.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace KESTREL {

namespace {

constexpr const char* kResourceFile = "/custom_resource_data.csv";
constexpr uint32 kOpenReadExisting = kFileRead | kFileExisting;

// One line of the file; a line with fewer than 10 fields gives a record that never answers.
CALCRESOURCEUSAGE parseLine(const std::string& line) {
    std::vector<std::string> fields;
    // Quotes do not protect a comma, and fields are not trimmed: " value" is not "value".
    splitString(fields, line, ",");
    if (fields.size() < 10) {
        (void)hlib_cfg_dbgbrk(ParamInfoFunctionBase::kSource, __LINE__);
        return {};
    }
    CALCRESOURCEUSAGE r;
    r.dspName = fields[0];
    r.resourceKey = fields[1];
    r.fsHz = readResourceInteger(fields[2]);
    r.numSamplePerFrame = readResourceInteger(fields[3]);
    r.minX = readResourceInteger(fields[4]);
    r.maxX = readResourceInteger(fields[5]);
    r.minY = readResourceInteger(fields[6]);
    r.maxY = readResourceInteger(fields[7]);
    r.valueKind = fields[8];
    r.valueText = fields[9];
    // For other kinds the text itself may hold commas, so the split is undone: a line ending in
    // "f,a,b,c" from field 8 on gives the text "a,b,c".
    if (r.valueKind != "value") {
        for (size_t i = 10; i < fields.size(); ++i)
            r.valueText += "," + fields[i];
    }
    return r;
}

// Negative bounds turn into large unsigned ones: a low of -1 shuts out sizes below 4294967295, a
// high of -1 sets no upper limit.
bool between(int32 low, uint32 value, int32 high) {
    return static_cast<uint32>(low) <= value && value <= static_cast<uint32>(high);
}

} // namespace

void splitString(std::vector<std::string>& list, const std::string& text, const std::string& delimiter) {
    // An empty delimiter is found at `from` without advancing, so the loop below would append
    // empty pieces forever.
    if (delimiter.empty()) {
        list.push_back(text);
        return;
    }
    size_t from = 0;
    for (;;) {
        size_t const at = text.find(delimiter, from);
        if (at == std::string::npos)
            break;
        list.push_back(text.substr(from, at - from));
        from = at + delimiter.size();
    }
    // The rest after the last delimiter, possibly empty: "a,,b" gives "a", "", "b", and "a," gives
    // "a", "".
    list.push_back(text.substr(from));
}

int32 readResourceInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Negated in 64 bits, since 2147483648 does not fit int32. "3000000000" ends at 2147483647,
    // "-3000000000" at -2147483648.
    int64 const limit = negative ? -static_cast<int64>(std::numeric_limits<int32>::min())
                                 : static_cast<int64>(std::numeric_limits<int32>::max());
    int64 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > limit)
            value = limit; // saturates; stays far from int64's end
    }
    return static_cast<int32>(negative ? -value : value);
}

uint32 ParamInfoFunctionBase::initialize(IManagerAccessor_V1& accessor) {
    // Stored before the hook, so an onInitialize override can already call
    // setCustomCalcResourceUsage.
    m_accessor = &accessor;
    return onInitialize();
}

uint32 ParamInfoFunctionBase::finalize() {
    return onFinalize();
}

uint32 ParamInfoFunctionBase::setCustomCalcResourceUsage() {
    if (m_accessor == nullptr)
        return HLIB_OK;
    std::string const name = std::string(getComponentName()) + kResourceFile;
    uint32 size = 0;
    if (HLIB_FAILED(m_accessor->componentFileGetSize(&size, name.c_str())))
        return HLIB_OK;
    void* handle = nullptr;
    if (HLIB_FAILED(m_accessor->componentFileOpen(&handle, name.c_str(), kOpenReadExisting)))
        return HLIB_OK;
    // size + 1 in 64 bits: a size of 0xFFFFFFFF must not wrap to an empty buffer. A size that cannot
    // be allocated is an unreadable file. The text is what the read delivered, up to its first NUL.
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(static_cast<uint64>(size) + 1)));
    if (text != nullptr) {
        uint32 count = 0;
        if (HLIB_SUCCEEDED(m_accessor->componentFileRead(text, &count, size, &handle))) {
            // The clamp keeps the terminator inside the size + 1 bytes even if the reported count
            // exceeds size.
            text[count < size ? count : size] = '\0';
            std::vector<std::string> lines;
            splitString(lines, std::string(text), "\n");
            for (std::string& line : lines) {
                // Lines starting with '@' are skipped like blank ones. No empty line passes, so
                // back() below has a character to read.
                if (line.empty() || line[0] == '@' || line[0] == '\r')
                    continue;
                // With CRLF line ends the CR would otherwise stay in the last field.
                if (line.back() == '\r')
                    line.pop_back();
                m_customResources.push_back(parseLine(line));
            }
        }
        std::free(text);
    }
    (void)m_accessor->componentFileClose(&handle);
    return HLIB_OK;
}

uint32 ParamInfoFunctionBase::calcResourceUsage(uint32 uniqID, uint32 numX, uint32 numY, const char* dspName,
                                                uint32 fsHz, uint32 numSamplePerFrame,
                                                const char* key) const {
    // Comparing a std::string with a null pointer is undefined, so a null name or key goes
    // straight to the component info.
    if (dspName != nullptr && key != nullptr) {
        for (const CALCRESOURCEUSAGE& r : m_customResources) {
            // uniqID takes no part in the match. A row "D,k,48000,64,1,8,1,1,value,120" answers
            // 120 for D, k, 48000, 64, numX 4 and numY 1; with numX 9 the search moves on to the
            // next row.
            if (r.dspName == dspName && static_cast<uint32>(r.fsHz) == fsHz &&
                static_cast<uint32>(r.numSamplePerFrame) == numSamplePerFrame && r.resourceKey == key &&
                between(r.minX, numX, r.maxX) && between(r.minY, numY, r.maxY) && r.valueKind == "value")
                return static_cast<uint32>(readResourceInteger(r.valueText));
        }
    }
    return info()->calcResourceUsage(uniqID, numX, numY, dspName, fsHz, numSamplePerFrame, key);
}

} // namespace KESTREL
