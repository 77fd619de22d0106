// Block of a container file: 36-byte header, option and data; block factories; result codes.
#ifndef FCACHE_MBDFABSTRACTBLOCK_H
#define FCACHE_MBDFABSTRACTBLOCK_H

#include "fcache_FileAccessor.h"
#include "hlib_defs.h"

#include <new>
#include <string>

namespace FILECACHE {

// Result codes of the containers and their blocks; a set top bit is a failure.
enum : uint32 {
    MBDF_OK = 0x00000000u,
    MBDF_E_FAIL = 0x80000000u,
    MBDF_E_ARG = 0x80000001u,
    MBDF_E_NOTREADY = 0x80000002u,
    MBDF_E_FORMAT = 0x80000003u,
    MBDF_E_ACCESS = 0x80000004u,
    MBDF_E_NOMEM = 0x80000005u,
    MBDF_E_NOTCACHED = 0x80000006u,
    MBDF_E_DIRECTORY = 0x80000007u,
    MBDF_E_STORAGEFULL = 0x80000009u,
    MBDF_E_STOPPED = 0x8000000Au,
};

// Low bits of a container code for a failure of the file-system layer: 9 for its disk-quota
// code, else 4. Callers set the top bit.
unsigned fromFswError(unsigned code);
// The container code of a failed file-system call.
inline uint32 fswFailure(uint32 code) { return 0x80000000u | fromFswError(code); }
// Writes all n bytes through f: MBDF_OK, the fswFailure of a failed write, MBDF_E_ACCESS when short.
HLIB_NODISCARD uint32 writeAllTo(const FileAccessor& f, const void* p, unsigned n);

class MBDFAbstractBlock {
public:
    static constexpr unsigned HEADER_SIZE = 36;
    static constexpr unsigned TAG_AREA_SIZE = 24;
    // What one block read may put in memory: option plus loaded data.
    static constexpr unsigned MAX_READ_SIZE = 0xA00000;

    // The 36 header bytes exactly as stored: tag area, option size, data size, reserved (big-endian).
    struct FixedHeader {
        unsigned char bytes[HEADER_SIZE];
        FixedHeader() { clear(); }
        void clear();
        unsigned optionSize() const;
        unsigned dataSize() const;
        void setOptionSize(unsigned n);
        void setDataSize(unsigned n);
    };

    // 0 stores without compression; 1 to 10 are deflate levels (10 the strongest).
    typedef uint32 CompressionLevel;
    static constexpr CompressionLevel MAX_COMPRESSION_LEVEL = 10;

    class ICompressionDataHandler {
    public:
        virtual unsigned getUncompressedDataSize() const = 0;
        virtual uint32 readUncompressedData(void* buf, unsigned n, unsigned* got) = 0;
        virtual uint32 writeCompressedData(const void* buf, unsigned n, unsigned* written) = 0;
        virtual bool isCompressionStopped() const = 0;

    protected:
        ~ICompressionDataHandler() = default;
    };

    class IUncompressionDataHandler {
    public:
        virtual unsigned getCompressedDataSize() const = 0;
        virtual uint32 readCompressedData(void* buf, unsigned n, unsigned* got) = 0;
        virtual uint32 writeUncompressedData(const void* buf, unsigned n, unsigned* written) = 0;
        virtual bool isUncompressionStopped() const = 0;

    protected:
        ~IUncompressionDataHandler() = default;
    };

    MBDFAbstractBlock() = default;
    MBDFAbstractBlock(const MBDFAbstractBlock& src);
    MBDFAbstractBlock& operator=(const MBDFAbstractBlock& src);
    // Takes src's header and buffers over; src is left cleared.
    MBDFAbstractBlock(MBDFAbstractBlock&& src) noexcept;
    MBDFAbstractBlock& operator=(MBDFAbstractBlock&& src) noexcept;
    virtual ~MBDFAbstractBlock();

    // A shallow import copies the buffers as well, so two blocks never share one.
    virtual uint32 importData(const MBDFAbstractBlock& src, bool deep);
    // Parses one block from memory; used = bytes consumed.
    HLIB_NODISCARD virtual uint32 importData(const void* buf, unsigned len, unsigned& used);
    HLIB_NODISCARD virtual uint32 setOption(const void* p, unsigned n);
    HLIB_NODISCARD virtual uint32 setData(const void* p, unsigned n);
    virtual uint32 clear();
    virtual bool isNull() const { return false; }
    virtual bool isValid() const;
    virtual unsigned blockTagLength() const { return TAG_AREA_SIZE; }
    virtual unsigned writtenOptionSize(bool aligned) const { return optionSize(aligned); }
    virtual unsigned writtenDataSize(bool aligned) const { return dataSize(aligned); }
    virtual uint32 uncache();
    // Reads one block at the file's position; the stop flag may be null.
    HLIB_NODISCARD virtual uint32 readFromFile(const FileAccessor& f, bool loadData, bool volatile* stop);
    // Writes one block at the file's position.
    HLIB_NODISCARD virtual uint32 writeToFile(const FileAccessor& f);

    std::string blockTag() const;
    std::string blockSubTag() const;
    HLIB_NODISCARD uint32 setBlockTag(const char* tag);
    HLIB_NODISCARD uint32 setBlockSubTag(const char* subTag);
    unsigned optionSize(bool aligned = false) const;
    unsigned dataSize(bool aligned = false) const;
    const unsigned char* option() const { return m_option; }
    const unsigned char* data() const { return m_data; }
    // Size in the file: header, padded option, padded data.
    uint64 size() const;
    const FixedHeader& fixedHeader() const { return m_header; }
    unsigned fixedHeaderSize(bool /*aligned*/ = false) const { return HEADER_SIZE; }
    bool isDataCached() const;

    // Zeroed buffers of n rounded up to 4 bytes, freed with delete[]; null when memory is short.
    static unsigned char* makeAlignedBuffer(unsigned n);
    // The same with only the padding zeroed, for a caller that writes all n bytes itself.
    static unsigned char* makeAlignedBufferForOverwrite(unsigned n);
    static unsigned char* makeAlignedBufferAndDeepCopy(const void* p, unsigned n);
    // Reads n bytes and skips their padding in the file; the padding bytes of buf are zeroed.
    HLIB_NODISCARD static uint32 readFileToAlignedBuffer(const FileAccessor& f, void* buf, unsigned n);

    // Masks and deflates what h supplies into one zlib stream handed back to h.
    HLIB_NODISCARD static uint32 compressData(ICompressionDataHandler& h, CompressionLevel level,
                                              unsigned char mask);
    // Inflates the zlib stream that h supplies, unmasks it and hands it to h.
    HLIB_NODISCARD static uint32 uncompressData(IUncompressionDataHandler& h, unsigned char mask);

protected:
    // Writes header, option and data buffers as they are; used by kinds that supply data themselves.
    HLIB_NODISCARD uint32 writeHeaderAndOption(const FileAccessor& f) const;
    void setDataSizeField(unsigned n) { m_header.setDataSize(n); }
    // Takes ownership of a buffer made by makeAlignedBuffer; the size field becomes n.
    void adoptOption(unsigned char* buf, unsigned n);
    void adoptData(unsigned char* buf, unsigned n);
    void freeData();

    FixedHeader m_header;
    unsigned char* m_option = nullptr;
    unsigned char* m_data = nullptr;

private:
    bool copyFrom(const MBDFAbstractBlock& src);
};

class IMBDFBlockFactory {
public:
    // A new, empty block of the factory's kind, or null when memory is short.
    virtual MBDFAbstractBlock* create() = 0;
    virtual ~IMBDFBlockFactory() = default;
};

template <class Kind>
class MBDFBlockFactory : public IMBDFBlockFactory {
public:
    MBDFAbstractBlock* create() override { return new (std::nothrow) Kind(); }
};

// Read helpers shared by the block kinds and the container; sizes and positions in 64 bits.
namespace MBDFFileIO {
// Bytes from the current position to the end of the open file; false when it cannot be told.
bool bytesLeft(const FileAccessor& f, uint64& left);
// Moves the position forward by n bytes (n may exceed a signed 32-bit seek).
HLIB_NODISCARD uint32 skipForward(const FileAccessor& f, uint64 n);
HLIB_NODISCARD uint32 seekTo(const FileAccessor& f, uint64 pos);
// Header, option and data with their padding, in 64 bits.
uint64 blockLength(unsigned optionSize, unsigned dataSize);
}  // namespace MBDFFileIO

}  // namespace FILECACHE

#endif  // FCACHE_MBDFABSTRACTBLOCK_H
