/*
 * Finds the product's firmware files in a folder by the start and end of their names, and computes
 * the MD5 digest of a file. The finders take a prefix, built from the product name or fixed, and
 * pass it with an extension to one shared search, which returns the bare name of the first match.
 * The digest function works on its own and shares no state with the finders.
 */
#include "common_KRVFirmwareFunc.h"

#include "fsw.h"
#include "hlib_cfg.h"
#include "hlib_md5.h"
#include "hlib_string.h"
#include "info_BasaltProductInfo.h"

#include <cstring>
#include <vector>

namespace KRV {

namespace {

constexpr uint32 E_FAIL = 0x80000000u;
constexpr const char* kSourceFile = "main/app/common/common_KRVFirmwareFunc.cpp";

std::string productName() {
    const char* name = BASALT::BasaltProductInfo::getInstance().productName();
    // A std::string must not be built from a null pointer, so a missing name becomes an empty
    // text.
    return name ? name : "";
}

bool isDotName(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

}  // namespace

std::string getFirmwareMbdfFilePrefix() { return productName() + "_updater_"; }

std::string findFirmwareMbdfFileName(const std::string& directory) {
    const std::string prefix = getFirmwareMbdfFilePrefix();
    // 5 is the four characters of ".bin" and the terminating zero, which ties the match to the end
    // of the name.
    return findFirmwareFileName(directory, prefix.c_str(), static_cast<unsigned>(prefix.size()), ".bin", 5);
}

std::string findFirmwareImageFileName(const std::string& directory) {
    const std::string prefix = productName() + "_MAIN_";
    return findFirmwareFileName(directory, prefix.c_str(), static_cast<unsigned>(prefix.size()), ".img.gz", 8);
}

std::string findDanteFirmwareFileName(const std::string& directory) {
    return findDanteFirmwareFileName(directory, productName().c_str());
}

std::string findDanteFirmwareFileName(const std::string& directory, const char* product) {
    const char* name = product ? product : "";
    // A null product is compared as an empty text and takes the last search, as does any name but
    // these two.
    if (std::strcmp(name, "KRVf") == 0 || std::strcmp(name, "KRVe") == 0) {
        hlib_cfg_devicelog_head(kSourceFile, __LINE__);
        hlib_cfg_devicelog_msg("[i] findDanteFirmwareFileName() for [%s] dir:[%s].\n", name, directory.c_str());
        return findFirmwareFileName(directory, "RUQ_firmware", 8, ".sh", 4);
    }
    return findFirmwareFileName(directory, "PEX_firmware", 8, ".bin", 5);
}

std::string findFirmwareFileName(const std::string& directory, const char* prefix, unsigned int prefixLength,
                                 const char* extension, unsigned int extensionLength) {
    std::string result;
    if (prefix == nullptr || extension == nullptr) return result;
    FSW_DIR dir = nullptr;
    if (fsw_openDir(&dir, directory.c_str()) != FSW_OK) return result;
    uint32 size = 0;
    std::vector<char> name;
    // The length counts a terminating zero that is not compared: 8 with "PEX_firmware" compares
    // the 7 characters "PEX_fir". A length of 0 or 1 accepts any beginning.
    const uint32 compared = prefixLength > 0 ? prefixLength - 1 : 0;
    // The size of the next entry is asked first, so that the buffer can grow to fit before the
    // name is read.
    while (fsw_readDirSize(&dir, &size) == FSW_OK) {
        if (size > name.size()) name.resize(size);
        if (name.empty() || fsw_readDir(&dir, name.data(), static_cast<uint32>(name.size())) != FSW_OK) break;
        const char* entry = name.data();
        if (isDotName(entry)) continue;
        uint32 attribute = 0;
        if (fsw_getAttribute(&attribute, (directory + "/" + entry).c_str()) != FSW_OK) continue;
        if ((attribute & FSW_ATTR_DIR) != 0) continue;
        if (compared > 0 && hlib_strncmp(entry, prefix, compared) != 0) continue;
        // Both counted with their terminating zero: an exact match of the name's end.
        const size_t length = std::strlen(entry) + 1;
        // Keeps the pointer below from falling in front of a name shorter than the extension.
        if (length < extensionLength) continue;
        if (std::memcmp(entry + length - extensionLength, extension, extensionLength) != 0) continue;
        result = entry;
        break;
    }
    (void)fsw_closeDir(&dir);
    return result;
}

uint32 calcMD5FromFile(const char* path, unsigned char* buffer, unsigned int size) {
    if (path == nullptr || buffer == nullptr || size < 16) return E_FAIL;
    // Zeroed before the file is opened, so that a later failure leaves no old digest behind.
    std::memset(buffer, 0, size);
    FSW_HANDLE file = FSW_INVALID_HANDLE;
    if (HLIB_FAILED(fsw_open(&file, path, FSW_READ | FSW_EXISTING))) return E_FAIL;
    T_MD5_CTX context;
    hlib_MD5Init(&context);
    uint8 piece[64];
    uint32 r = FSW_OK;
    for (;;) {
        uint32 got = 0;
        r = fsw_read(piece, &got, sizeof piece, &file);
        if (HLIB_FAILED(r)) break;
        hlib_MD5Update(&context, piece, got);
        // A short piece ends the file: 130 bytes come as 64, 64 and 2. An empty file gives the
        // digest of no data.
        if (r == FSW_S_EOF || got < sizeof piece) break;
    }
    (void)fsw_close(&file);
    uint8 digest[16];
    hlib_MD5Final(digest, &context);
    // A file read only in part has no digest to give.
    if (HLIB_FAILED(r)) return E_FAIL;
    std::memcpy(buffer, digest, sizeof digest);
    return HLIB_OK;
}

}  // namespace KRV
