#include "macbar_Identity.h"

#include "fsw.h"
#include "info_BasaltProductInfo.h"

#include <cstring>

namespace MACBAR {

namespace {

constexpr uint32 kFail = 0x80000000u;
constexpr unsigned int kSerialMax = 32;

bool isSerialCharacter(unsigned char c) {
    return c >= 0x21 && c <= 0x7E;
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
    return info.staticDataPath() + "/" + (model != nullptr ? model : "") + extension;
}

uint32 macbar_GetSerialNo(char* buffer, unsigned int size) {
    if (buffer == nullptr || size < kSerialMax + 1)
        return kFail;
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
    return r;
}

} // namespace MACBAR
