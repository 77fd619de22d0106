#include "common_KRVCompilerMbdfFunc.h"

#include "fcache_MBDF.h"
#include "fcache_MBDFFileBlock.h"
#include "fsw.h"
#include "fsw_atomic.h"
#include "hlib_cfg.h"
#include "info_BasaltProductInfo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace KRVCompilerMbdfFunc {

namespace {

const char kSource[] = "main/app/common/common_KRVCompilerMbdfFunc";
constexpr uint32 kFail = 0x80000000u;
constexpr FILECACHE::MBDFAbstractBlock::CompressionLevel kLevel = 6;

// A staging file beside the target under a name no reader takes for the document: listings skip
// "*.tmp~*". Empty when it cannot be created.
std::string writeStagingFile(const std::string& target, const std::vector<uint8>& bytes) {
    std::string path = FSW::atomicTempPattern(target);
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return std::string();
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    if (done != bytes.size() || !closed) {
        (void)::unlink(path.c_str());
        return std::string();
    }
    return path;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

JsonCompressionHandler::JsonCompressionHandler(const std::string& json)
    : m_text(json.c_str()), m_size(json.size() + 1), m_position(0) {}

unsigned JsonCompressionHandler::getUncompressedDataSize() const {
    return static_cast<unsigned>(m_size);
}

uint32 JsonCompressionHandler::readUncompressedData(void* buffer, unsigned count, unsigned* read) {
    if (m_size - m_position < count)
        return kFail;
    std::memcpy(buffer, m_text + m_position, count);
    m_position += count;
    if (read != nullptr)
        *read = count;
    return 0;
}

uint32 JsonCompressionHandler::writeCompressedData(const void* data, unsigned count, unsigned* written) {
    const uint8* p = static_cast<const uint8*>(data);
    m_output.insert(m_output.end(), p, p + count);
    if (written != nullptr)
        *written = count;
    return 0;
}

bool JsonCompressionHandler::isCompressionStopped() const {
    return false;
}

uint8 maskOf(const uint8* hash, uint32 hashLength) {
    if (hash == nullptr || hashLength == 0)
        return kDefaultMask;
    uint8 mask = 0;
    for (uint32 i = 0; i < hashLength; ++i)
        mask ^= hash[i];
    return mask != 0 ? mask : kDefaultMask;
}

uint32 createScrambledMbdfFile(const char* dir, const char* name, const std::string& json, const uint8* hash,
                               uint32 hashLength) {
    const std::string folder = dir != nullptr ? dir : "";
    const std::string fileName = name != nullptr ? name : "";
    const size_t dot = fileName.rfind('.');
    // Checked before anything is written: a name the block cannot hold, or one whose container
    // would take the document's own name, is refused.
    if (fileName.empty() || fileName.size() > kMaxNameLength || dot == std::string::npos) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return kFail;
    }
    const std::string documentPath = folder + "/" + fileName;
    const std::string containerPath = folder + "/" + fileName.substr(0, dot) + ".bin";

    BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
    FILECACHE::MBDF container;
    // Without a digest the top block answers a bad argument but stands, with a zero UUID; a
    // container that is not whole is refused when it is written.
    (void)container.initialize("Config", info.productName(),
                               info.version(BASALT::BasaltVersionInfo::VERSION_MAIN), hash, hashLength);
    const uint8 mask = maskOf(hash, hashLength);
    JsonCompressionHandler handler(json);
    if (HLIB_FAILED(FILECACHE::MBDFAbstractBlock::compressData(handler, kLevel, mask))) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return kFail;
    }

    // The compressed bytes never sit under the document's name, which the next start may read.
    const std::string staging = writeStagingFile(documentPath, handler.output());
    if (staging.empty()) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return kFail;
    }
    (void)FILECACHE::MBDFFileBlock::useThisBlock();
    FILECACHE::MBDFFileBlock block;
    uint32 r =
        block.initialize("Config", false, folder.c_str(), baseName(staging).c_str(), true, 0, 0, nullptr);
    if (HLIB_SUCCEEDED(r)) {
        const size_t n = fileName.size();
        std::vector<uint8> option(FILECACHE::MBDFFileBlock::FIXED_OPTION_SIZE + n + 1, 0);
        option[0] = static_cast<uint8>(n >> 8);
        option[1] = static_cast<uint8>(n);
        option[3] = mask;
        option[7] = FILECACHE::MBDFFileBlock::ATTR_COMPRESSED;
        for (size_t i = 0; i < n; ++i)
            option[8 + i] = static_cast<uint8>(fileName[i]) ^ mask;
        r = block.setOption(option.data(), static_cast<unsigned>(option.size()));
    }
    if (HLIB_SUCCEEDED(r))
        r = container.addBlock(FILECACHE::MBDF::BLOCKINDEX_TAIL, block);
    if (HLIB_SUCCEEDED(r))
        r = container.writeAll(containerPath.c_str(), nullptr, nullptr, false);
    (void)fsw_removeFile(staging.c_str());
    if (HLIB_FAILED(r)) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        (void)fsw_sync();
        return kFail;
    }
    // Only once the container stands: the document under the given name goes.
    (void)fsw_removeFile(documentPath.c_str());
    (void)fsw_sync();
    return 0;
}

} // namespace KRVCompilerMbdfFunc
