// The pre-compile configuration as a container file: the document compressed and masked in one
// file block, the container's UUID its digest.
#ifndef COMMON_KRVCOMPILERMBDFFUNC_H
#define COMMON_KRVCOMPILERMBDFFUNC_H

#include "fcache_MBDFAbstractBlock.h"
#include "hlib_defs.h"

#include <string>
#include <vector>

namespace KRVCompilerMbdfFunc {

// The longest file name the container's block takes.
constexpr size_t kMaxNameLength = 24;
// The mask used without a digest, and where the digest's bytes cancel out.
constexpr uint8 kDefaultMask = 0xA5;

// Source of the text (with its terminating zero) and sink of the compressed bytes.
class JsonCompressionHandler : public FILECACHE::MBDFAbstractBlock::ICompressionDataHandler {
public:
    explicit JsonCompressionHandler(const std::string& json);
    virtual ~JsonCompressionHandler() = default;

    unsigned getUncompressedDataSize() const override;
    uint32 readUncompressedData(void* buffer, unsigned count, unsigned* read) override;
    uint32 writeCompressedData(const void* data, unsigned count, unsigned* written) override;
    bool isCompressionStopped() const override;

    const std::vector<uint8>& output() const { return m_output; }

private:
    const char* m_text;
    size_t m_size;
    size_t m_position;
    std::vector<uint8> m_output;
};

// XOR of the digest's bytes; kDefaultMask when that is 0 or there is no digest.
uint8 maskOf(const uint8* hash, uint32 hashLength);

// Writes dir/<name with ".bin" for its extension>: a "Config" container holding json as the file
// name. The file under name itself is removed. 0, or 0x80000000 for a name of more than 24
// characters or without ".", or when a file cannot be written; nothing is replaced then.
uint32 createScrambledMbdfFile(const char* dir, const char* name, const std::string& json, const uint8* hash,
                               uint32 hashLength);

} // namespace KRVCompilerMbdfFunc

#endif // COMMON_KRVCOMPILERMBDFFUNC_H
