/*
 * Keeps two small per-unit files, one for a pair of MAC addresses and one for a serial number, at
 * paths built anew on every call from the product information. The writers check their whole input
 * first and hand finished content to storeFile last, so a refused call touches no file. The
 * readers check the stored bytes again instead of relying on the writers, and copy out a text only
 * when it is complete. Nothing is remembered between calls.
 */
#include "macbar_Identity.h"

#include "fsw.h"
#include "fsw_atomic.h"
#include "hlib_ctype.h"
#include "hlib_snprintf.h"
#include "info_BasaltProductInfo.h"

#include <cstring>

namespace MACBAR {

namespace {

constexpr uint32 kFail = 0x80000000u;
constexpr unsigned int kSerialMax = 32;
// Bounds the search for the terminator. It has to exceed kSerialMax, or a text that is too long
// would be measured as a full one and accepted.
constexpr unsigned int kSerialScan = 52;
constexpr unsigned int kAddressCount = 2;
constexpr unsigned int kAddressDigits = 12;
constexpr unsigned int kAddressScan = 32;
// Enough for both lines as written: 10 characters of key, 17 of address and a line feed make 28,
// so the file has 56 bytes.
constexpr unsigned int kAddressFileRead = 60;
constexpr char kFirstKey[] = "vmacaddr0=";
constexpr char kSecondKey[] = "vmacaddr1=";
// The first value that no longer fits into twelve hexadecimal digits.
constexpr unsigned long long kAddressLimit = 1ull << 48;

bool isSerialCharacter(unsigned char c) {
    // The range leaves out the space (0x20) and 0x7F. The unsigned parameter keeps bytes from 0x80
    // up from comparing as negative.
    return c >= 0x21 && c <= 0x7E;
}

// Lower-case letters give -1 as well, so callers convert to upper case first.
int hexValue(char upper) {
    if (upper >= '0' && upper <= '9')
        return upper - '0';
    if (upper >= 'A' && upper <= 'F')
        return upper - 'A' + 10;
    return -1;
}

// "vmacaddr?=" and the twelve digits as six colon-separated pairs, then LF.
void appendAddressLine(std::string& out, const char* key, const char* digits) {
    out += key;
    for (unsigned int i = 0; i < kAddressDigits; i += 2) {
        if (i > 0)
            out += ':';
        out.append(digits + i, 2);
    }
    out += '\n';
}

// The identity files are the unit's only record of its MAC addresses and serial number: a crash
// mid-write must leave the previous file, so they are replaced through a temporary file.
uint32 storeFile(uint32 kind, const std::string& content) {
    const std::string path = getFilePath(kind);
    const uint32 r = fsw_atomicWriteFile(path.c_str(), content.data(), content.size());
    (void)fsw_sync();
    // Whatever code the write failed with becomes kFail, so callers of the writers see one failure
    // value. The sync above runs in either case and does not affect the result.
    return HLIB_FAILED(r) ? kFail : HLIB_OK;
}

} // namespace

std::string getFilePath(uint32 kind) {
    const char* extension = nullptr;
    switch (kind) {
    case FILE_MAC_ADDRESS:
        extension = ".env";
        break;
    case FILE_SERIAL_NO:
        extension = ".serialno";
        break;
    default:
        return std::string();
    }
    const BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
    const char* model = info.productName(BASALT::PRODUCT_CURRENT);
    // Without a model name the file is named by its extension alone, such as "/.env" after the
    // folder.
    return info.staticDataPath() + "/" + (model != nullptr ? model : "") + extension;
}

const char* macbar_GetProductName() {
    return BASALT::BasaltProductInfo::getInstance().productName(BASALT::PRODUCT_CURRENT);
}

uint32 macbar_WriteMACAddress(unsigned int count, const char* text) {
    if (text == nullptr || count != kAddressCount)
        return kFail;
    if (strnlen(text, kAddressScan) != kAddressDigits)
        return kFail;
    char first[kAddressDigits + 1] = {};
    // Twelve digits fill at most 48 bits, so the sum cannot overflow 64.
    unsigned long long value = 0;
    for (unsigned int i = 0; i < kAddressDigits; ++i) {
        first[i] = static_cast<char>(hlib_toupper(static_cast<unsigned char>(text[i])));
        const int digit = hexValue(first[i]);
        if (digit < 0)
            return kFail;
        value = value * 16 + static_cast<unsigned long long>(digit);
    }
    const unsigned long long next = value + 1;
    // FFFFFFFFFFFF is refused here: it is a valid address, but the one after it would need a
    // thirteenth digit.
    if (next >= kAddressLimit)
        return kFail;
    // Printed as two 24-bit halves, each of which fits an unsigned int. After 0000FFFFFFFF comes
    // 000100000000, printed as 000100 and 000000; the zero padding keeps the length at twelve.
    char second[kAddressDigits + 1] = {};
    (void)hlib_snprintf(second, sizeof second, nullptr, "%06X%06X", static_cast<unsigned int>(next >> 24),
                        static_cast<unsigned int>(next & 0xFFFFFFu));
    std::string content;
    appendAddressLine(content, kFirstKey, first);
    appendAddressLine(content, kSecondKey, second);
    return storeFile(FILE_MAC_ADDRESS, content);
}

uint32 macbar_GetMACAddress(char* buffer, unsigned int size) {
    if (buffer == nullptr || size < kAddressDigits + 1)
        return kFail;
    const std::string path = getFilePath(FILE_MAC_ADDRESS);
    FSW_HANDLE file = FSW_INVALID_HANDLE;
    if (HLIB_FAILED(fsw_open(&file, path.c_str(), FSW_READ | FSW_EXISTING))) {
        buffer[0] = '\0';
        return kFail;
    }
    char data[kAddressFileRead + 1] = {};
    uint32 got = 0;
    const uint32 r = fsw_read(data, &got, kAddressFileRead, &file);
    (void)fsw_close(&file);
    buffer[0] = '\0';
    const size_t keyLength = sizeof kFirstKey - 1;
    // The read result is judged only now, after the close, so that no path leaves the file open.
    // The length test comes before the comparison, so a file shorter than the key fails.
    if (HLIB_FAILED(r) || got < keyLength || std::memcmp(data, kFirstKey, keyLength) != 0)
        return kFail;
    unsigned int digits = 0;
    uint32 at = keyLength;
    // Colons are skipped wherever they stand, so only the digits count: "00a0:de12:3456" reads as
    // 00A0DE123456. The first other character ends the scan.
    for (; at < got; ++at) {
        const char c = data[at];
        if (c == ':')
            continue;
        const char upper = static_cast<char>(hlib_toupper(static_cast<unsigned char>(c)));
        if (hexValue(upper) < 0)
            break;
        // Keeps one byte for the terminator. With a size of 13, a thirteenth digit arrives when
        // digits is 12, and 12 + 1 >= 13 fails the call.
        if (digits + 1 >= size) {
            buffer[0] = '\0';
            return kFail;
        }
        buffer[digits++] = upper;
    }
    // The digits must run up to the end of the data or to one of these three bytes; "…56 x" fails
    // although twelve digits were found.
    const bool endedWell = at == got || data[at] == '\n' || data[at] == '\r' || data[at] == 0x1A;
    if (digits != kAddressDigits || !endedWell) {
        buffer[0] = '\0';
        return kFail;
    }
    buffer[digits] = '\0';
    return HLIB_OK;
}

uint32 macbar_ClearMACAddress(unsigned int count) {
    if (count != kAddressCount)
        return kFail;
    (void)fsw_removeFile(getFilePath(FILE_MAC_ADDRESS).c_str());
    // The result of the removal is not looked at, so clearing twice succeeds both times.
    return HLIB_OK;
}

uint32 macbar_WriteSerialNo(const char* text) {
    if (text == nullptr)
        return kFail;
    const size_t length = strnlen(text, kSerialScan);
    if (length < 1 || length > kSerialMax)
        return kFail;
    for (size_t i = 0; i < length; ++i) {
        if (!isSerialCharacter(static_cast<unsigned char>(text[i])))
            return kFail;
    }
    return storeFile(FILE_SERIAL_NO, std::string(text, length));
}

uint32 macbar_ClearSerialNo() {
    (void)fsw_removeFile(getFilePath(FILE_SERIAL_NO).c_str());
    return HLIB_OK;
}

uint32 macbar_GetSerialNo(char* buffer, unsigned int size) {
    if (buffer == nullptr || size < kSerialMax + 1)
        return kFail;
    // Clearing the whole buffer also supplies the terminator for the copy at the end, which adds
    // none: at most 32 characters go into at least 33 bytes.
    std::memset(buffer, 0, size);
    const std::string path = getFilePath(FILE_SERIAL_NO);
    FSW_HANDLE file = FSW_INVALID_HANDLE;
    if (HLIB_FAILED(fsw_open(&file, path.c_str(), FSW_READ | FSW_EXISTING)))
        return kFail;
    // One byte more than a serial number may hold: a longer file is told apart from a full one.
    unsigned char data[kSerialMax + 1] = {};
    uint32 got = 0;
    const uint32 r = fsw_read(data, &got, sizeof data, &file);
    bool ok = !HLIB_FAILED(r) && got >= 1 && got <= kSerialMax;
    for (uint32 i = 0; ok && i < got; ++i)
        ok = isSerialCharacter(data[i]);
    (void)fsw_close(&file);
    if (!ok) {
        std::memset(buffer, 0, size);
        return kFail;
    }
    std::memcpy(buffer, data, got);
    // The read's own success code is passed on and may be other than 0, so callers have to test
    // with HLIB_FAILED and not compare with HLIB_OK.
    return r;
}

} // namespace MACBAR
