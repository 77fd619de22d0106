// Deflate and inflate of block contents in fixed 1024-byte pieces, with the block's byte mask.
#include "fcache_BinaryAccessor.h"
#include "fcache_MBDFAbstractBlock.h"
#include "hlib_HBuffer.h"

#include <zlib.h>

namespace FILECACHE {

namespace {

constexpr unsigned kPiece = 1024;
constexpr unsigned kInflateWindow = 16 * kPiece;

// Two 1024-byte pieces from the process heap, released on every way out.
struct PieceBuffers {
    HLIB::HBuffer<unsigned char> inBuf{0, "MBDF compression", kPiece};
    HLIB::HBuffer<unsigned char> outBuf{0, "MBDF compression", kPiece};
    unsigned char* in = inBuf.data();
    unsigned char* out = outBuf.data();
    bool ok() const { return in != nullptr && out != nullptr; }
};

// The strongest level of the container format is deflate's 9.
int zlibLevel(MBDFAbstractBlock::CompressionLevel level) {
    return level > 9 ? 9 : static_cast<int>(level);
}

// One deflate and one inflate state per thread, reset between blocks. Setting a state up and
// freeing it again for every block costs more than deflating a small file: the freed quarter
// megabyte is handed back to the system and faulted in again for the next block.
struct DeflateState {
    z_stream zs{};
    int level = -1;
    DeflateState() = default;
    DeflateState(const DeflateState&) = delete;
    DeflateState& operator=(const DeflateState&) = delete;
    ~DeflateState() { release(); }
    void release() {
        if (level >= 0) {
            (void)deflateEnd(&zs);
            level = -1;
        }
    }
    // A state as deflateInit leaves it, or null.
    z_stream* acquire(int wanted) {
        if (level == wanted && deflateReset(&zs) == Z_OK) {
            return &zs;
        }
        release();
        zs = z_stream{};
        if (deflateInit(&zs, wanted) != Z_OK) {
            return nullptr;
        }
        level = wanted;
        return &zs;
    }
};

struct InflateState {
    z_stream zs{};
    bool ready = false;
    InflateState() = default;
    InflateState(const InflateState&) = delete;
    InflateState& operator=(const InflateState&) = delete;
    ~InflateState() { release(); }
    void release() {
        if (ready) {
            (void)inflateEnd(&zs);
            ready = false;
        }
    }
    z_stream* acquire() {
        if (ready && inflateReset(&zs) == Z_OK) {
            return &zs;
        }
        release();
        zs = z_stream{};
        if (inflateInit(&zs) != Z_OK) {
            return nullptr;
        }
        ready = true;
        return &zs;
    }
};

thread_local DeflateState t_deflate;
thread_local InflateState t_inflate;

}  // namespace

uint32 MBDFAbstractBlock::compressData(ICompressionDataHandler& h, CompressionLevel level, unsigned char mask) {
    if (level > MAX_COMPRESSION_LEVEL) {
        return MBDF_E_ARG;
    }
    PieceBuffers buf;
    if (!buf.ok()) {
        return MBDF_E_NOMEM;
    }
    z_stream* state = t_deflate.acquire(zlibLevel(level));
    if (state == nullptr) {
        return MBDF_E_FORMAT;
    }
    z_stream& zs = *state;
    zs.next_out = buf.out;
    zs.avail_out = kPiece;
    unsigned remaining = h.getUncompressedDataSize();
    uint32 result = MBDF_OK;
    for (;;) {
        if (zs.avail_in == 0) {
            const unsigned want = remaining < kPiece ? remaining : kPiece;
            unsigned got = 0;
            if (want > 0 && (HLIB_FAILED(h.readUncompressedData(buf.in, want, &got)) || got > want)) {
                result = MBDF_E_ACCESS;
                break;
            }
            if (got > 0) {
                (void)BinaryAccessor::scrambleData(buf.in, got, mask);
            }
            zs.next_in = buf.in;
            zs.avail_in = got;
            remaining -= got;
        }
        if (h.isCompressionStopped()) {
            result = MBDF_E_STOPPED;
            break;
        }
        const int status = deflate(&zs, remaining == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (status != Z_STREAM_END && zs.avail_out > 0) {
            if (status == Z_OK) {
                continue;
            }
            result = MBDF_E_FORMAT;
            break;
        }
        if (status != Z_STREAM_END && status != Z_OK && status != Z_BUF_ERROR) {
            result = MBDF_E_FORMAT;
            break;
        }
        const unsigned produced = kPiece - zs.avail_out;
        unsigned written = 0;
        if (HLIB_FAILED(h.writeCompressedData(buf.out, produced, &written)) || written < produced) {
            result = MBDF_E_ACCESS;
            break;
        }
        zs.next_out = buf.out;
        zs.avail_out = kPiece;
        if (status == Z_STREAM_END) {
            break;
        }
    }
    // The state is kept for the thread's next block; one left mid-stream is reset then.
    zs.next_in = nullptr;
    zs.avail_in = 0;
    return result;
}

uint32 MBDFAbstractBlock::uncompressData(IUncompressionDataHandler& h, unsigned char mask) {
    // Inflating into a window of several pieces keeps zlib on its fast path; the sink still gets
    // pieces of at most 1024 bytes.
    HLIB::HBuffer<unsigned char> inBuf(0, "MBDF compression", kPiece);
    HLIB::HBuffer<unsigned char> window(0, "MBDF compression", kInflateWindow);
    if (inBuf.data() == nullptr || window.data() == nullptr) {
        return MBDF_E_NOMEM;
    }
    z_stream* state = t_inflate.acquire();
    if (state == nullptr) {
        return MBDF_E_FORMAT;
    }
    z_stream& zs = *state;
    zs.next_out = window.data();
    zs.avail_out = kInflateWindow;
    // Only the bytes the block declares are offered; a stream that needs more fails below.
    unsigned remaining = h.getCompressedDataSize();
    uint32 result = MBDF_OK;
    for (;;) {
        if (zs.avail_in == 0) {
            const unsigned want = remaining < kPiece ? remaining : kPiece;
            unsigned got = 0;
            if (want > 0 && (HLIB_FAILED(h.readCompressedData(inBuf.data(), want, &got)) || got > want)) {
                result = MBDF_E_ACCESS;
                break;
            }
            zs.next_in = inBuf.data();
            zs.avail_in = got;
            remaining -= got;
        }
        if (h.isUncompressionStopped()) {
            result = MBDF_E_STOPPED;
            break;
        }
        const int status = inflate(&zs, Z_SYNC_FLUSH);
        if (status != Z_STREAM_END && zs.avail_out > 0) {
            if (status == Z_OK) {
                continue;
            }
            result = MBDF_E_FORMAT;
            break;
        }
        if (status != Z_STREAM_END && status != Z_OK) {
            result = MBDF_E_FORMAT;
            break;
        }
        const unsigned produced = kInflateWindow - zs.avail_out;
        if (produced > 0) {
            (void)BinaryAccessor::scrambleData(window.data(), produced, mask);
        }
        for (unsigned off = 0; off < produced && result == MBDF_OK; off += kPiece) {
            const unsigned n = produced - off < kPiece ? produced - off : kPiece;
            unsigned written = 0;
            if (HLIB_FAILED(h.writeUncompressedData(window.data() + off, n, &written)) || written < n) {
                result = MBDF_E_ACCESS;
            }
        }
        if (result != MBDF_OK) {
            break;
        }
        zs.next_out = window.data();
        zs.avail_out = kInflateWindow;
        if (status == Z_STREAM_END) {
            break;
        }
    }
    zs.next_in = nullptr;
    zs.avail_in = 0;
    return result;
}

}  // namespace FILECACHE
