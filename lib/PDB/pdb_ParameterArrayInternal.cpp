/*
 * Moves blocks of values between parameter storages and images. Elements lie x outer and y inner,
 * so (x, y) is at x * ySize + y, and source and destination positions are each worked out with
 * their own ySize. Equal layouts are copied in one call, unequal ones row by row over the smaller
 * sizes, and copies with skip flags element by element. isImageDescriptionSound belongs before
 * rawImport, whose 32-bit element count it bounds.
 */
#include "pdb_ParameterArrayInternal.h"

#include "hlib_cfg.h"
#include "pdb_Defs.h"

#include <cstring>
#include <memory>

namespace PDB {
namespace detail {

namespace {

uint32 minOf(uint32 a, uint32 b) { return a < b ? a : b; }

void setRowFactors(uint8* factors, uint32 start, uint32 n, uint8 factor) {
    // Null factors mean there is nothing to record; a factor is one byte, so n counts elements and
    // bytes alike.
    if (factors != nullptr && n != 0) {
        std::memset(factors + start, factor, n);
    }
}

}  // namespace

bool admitsParameter(ImportAttr const& attr, ParamAttr const& param) {
    // An attribute of 0 admits everything. NON_VOLATILE_ONLY is tested before NON_RECALLABLE, so
    // with both set isNonVolatile alone decides.
    if (attr.value() == 0) {
        return true;
    }
    if (attr.has(ImportAttr::NON_VOLATILE_ONLY)) {
        return param.isNonVolatile();
    }
    if (!attr.has(ImportAttr::NON_RECALLABLE)) {
        return param.isRecallable();
    }
    return true;
}

bool isImageDescriptionSound(ParameterInfo const& srcInfo, uint32 size) {
    uint8 const type = srcInfo.type();
    if (!isKnownType(type)) {
        return false;
    }
    // The low four bits of the type give the item width; 0 marks the types whose width the
    // description chooses, from 1 to 65536.
    uint32 const width = type & 0x0Fu;
    if (width != 0 ? srcInfo.itemSize() != width : (srcInfo.itemSize() < 1 || srcInfo.itemSize() > 65536)) {
        return false;
    }
    if (srcInfo.xSize() < 1 || srcInfo.ySize() < 1) {
        return false;
    }
    // Counted in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the size test.
    uint64 const count = uint64(srcInfo.xSize()) * srcInfo.ySize();
    if (count > 0xFFFFFFFFu) {
        return false;
    }
    return calcTotalSize64(type, srcInfo.itemSize(), count) <= size;
}

uint32 rawCopy(IRawArray& dst, ParameterInfo const& dstInfo, IParameterArray const& src, IFlagArray const& skip,
               uint8* factors, uint8 factor) {
    uint32 const X = dstInfo.xSize();
    uint32 const Y = dstInfo.ySize();
    uint32 const srcX = src.paramInfo().xSize();
    uint32 const srcY = src.paramInfo().ySize();
    uint32 const nx = minOf(srcX, X);
    uint32 const ny = minOf(srcY, Y);
    if (skip.hasFlag()) {
        HVariant v;
        for (uint32 x = 0; x < nx; ++x) {
            for (uint32 y = 0; y < ny; ++y) {
                // Flags and factors go by the destination's position: with Y = 4, element (1, 2)
                // is 6.
                uint32 const pos = x * Y + y;
                if (skip.getFlag(pos) || HLIB_FAILED(src.getVariant(v, x, y, nullptr, 0))) {
                    continue;
                }
                (void)dst.setVariant(pos, v);
                setRowFactors(factors, pos, 1, factor);
            }
        }
        return PDB_OK;
    }
    if (srcX == X && srcY == Y) {
        uint32 const r = dst.recall(src.params());
        if (!HLIB_FAILED(r)) {
            setRowFactors(factors, 0, dst.totalNum(), factor);
        }
        return r;
    }
    // With srcY = 3 and Y = 4, row 1 goes from position 3 to position 4 for three elements. A
    // failed row keeps its old factors and the other rows are still copied.
    uint32 result = PDB_OK;
    for (uint32 x = 0; x < nx; ++x) {
        uint32 const r = dst.recall(src.params(), x * Y, x * srcY, ny);
        if (!HLIB_FAILED(r)) {
            setRowFactors(factors, x * Y, ny, factor);
        }
        result |= r;
    }
    return result;
}

uint32 rawImport(IRawArray& dst, ParameterInfo const& dstInfo, ParameterInfo const& srcInfo, void const* data,
                 uint32 size, IFlagArray const& skip, uint8* factors, uint8 factor) {
    uint32 const X = dstInfo.xSize();
    uint32 const Y = dstInfo.ySize();
    uint32 const srcX = srcInfo.xSize();
    uint32 const srcY = srcInfo.ySize();
    if (!skip.hasFlag() && srcX == X && srcY == Y) {
        uint32 const r = dst.recall(data, size, srcInfo.type(), srcInfo.itemSize());
        if (!HLIB_FAILED(r)) {
            setRowFactors(factors, 0, dst.totalNum(), factor);
        }
        return r;
    }
    // Other layouts go through a storage of the image's own layout.
    IRawArray* temp = nullptr;
    // The product fits in 32 bits only for a description isImageDescriptionSound accepts; owned
    // frees the storage on every return below.
    uint32 const created = createRawArray(temp, srcInfo.type(), srcInfo.itemSize(), srcX * srcY, data, size, 0);
    std::unique_ptr<IRawArray> owned(temp);
    if (HLIB_FAILED(created)) {
        return created;
    }
    uint32 const nx = minOf(srcX, X);
    uint32 const ny = minOf(srcY, Y);
    if (skip.hasFlag()) {
        HVariant v;
        for (uint32 x = 0; x < nx; ++x) {
            for (uint32 y = 0; y < ny; ++y) {
                uint32 const pos = x * Y + y;
                // Read by the image's ySize, written by the destination's.
                if (skip.getFlag(pos) || HLIB_FAILED(temp->getVariant(v, x * srcY + y))) {
                    continue;
                }
                (void)dst.setVariant(pos, v);
                setRowFactors(factors, pos, 1, factor);
            }
        }
        return PDB_OK;
    }
    uint32 result = PDB_OK;
    for (uint32 x = 0; x < nx; ++x) {
        uint32 const r = dst.recall(*temp, x * Y, x * srcY, ny);
        if (!HLIB_FAILED(r)) {
            setRowFactors(factors, x * Y, ny, factor);
        }
        result |= r;
    }
    return result;
}

uint32 writeOverlap(IParameterArray& dst, IParameterArray const& src, uint8 factor) {
    uint32 const nx = minOf(src.paramInfo().xSize(), dst.paramInfo().xSize());
    uint32 const ny = minOf(src.paramInfo().ySize(), dst.paramInfo().ySize());
    uint32 result = PDB_OK;
    HVariant v;
    for (uint32 y = 0; y < ny; ++y) {
        for (uint32 x = 0; x < nx; ++x) {
            // A source element that cannot be read leaves the destination's as it was.
            if (!HLIB_FAILED(src.getVariant(v, x, y, nullptr, 0))) {
                result |= dst.setVariant(x, y, v, factor);
            }
        }
    }
    return result;
}

uint32 exportImage(IRawArray const& storage, void* buf, uint32 size, uint32& written, char const* source) {
    written = 0;
    if (buf == nullptr || !storage.isValid()) {
        return PDB_E_ARG;
    }
    uint32 const bytes = storage.totalSize();
    // 6 bytes of storage make an image of 8, the last two zero.
    uint32 const total = roundUp4(bytes);
    if (size < total) {
        hlib_cfg_dbgbrk(source, __LINE__);
        return PDB_E_ARG;
    }
    std::memcpy(buf, storage.dataPtr(0), bytes);
    std::memset(static_cast<uint8*>(buf) + bytes, 0, total - bytes);
    written = total;
    return PDB_OK;
}

uint32 positionToXY(ParameterInfo const& info, uint32 count, uint32& x, uint32& y, uint32 pos) {
    uint32 const Y = info.ySize();
    // Inverse of x * Y + y: with Y = 4, position 6 is (1, 2). Testing Y keeps the division below
    // from dividing by zero.
    if (pos >= count || Y == 0) {
        x = 0;
        y = 0;
        return PDB_E_ARG;
    }
    x = pos / Y;
    y = pos % Y;
    return PDB_OK;
}

}  // namespace detail
}  // namespace PDB
