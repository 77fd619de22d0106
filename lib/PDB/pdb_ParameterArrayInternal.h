// Copy steps shared by the live and the detached parameter arrays.
#ifndef PDB_PARAMETERARRAYINTERNAL_H
#define PDB_PARAMETERARRAYINTERNAL_H

#include "hlib_defs.h"
#include "pdb_Attributes.h"
#include "pdb_FlagArray.h"
#include "pdb_IParameterArray.h"
#include "pdb_ParameterInfo.h"
#include "pdb_RawArray.h"

namespace PDB {
namespace detail {

// One address of a live component as its image sees it: kept by the component in one table,
// filled by the address's array whenever its storage, factors or description change, so that
// the image is written and read without visiting each array.
struct ImageSlot {
    enum Copy : uint8 {
        kCopyNone,   // the array reads images itself
        kCopyBytes,  // the image's data is the storage's memory
        kCopyBits,   // as kCopyBytes, the unused bits of the last byte excepted
    };

    uint8* data = nullptr;  // null when the array holds no storage
    uint8* factors = nullptr;
    uint32 bytes = 0;  // of storage; the image pads them to a multiple of 4
    uint32 count = 0;
    uint32 hash = 0;
    uint32 itemSize = 0;
    uint32 xSize = 0;
    uint32 ySize = 0;
    ParamAttr attr;
    uint8 type = 0;
    Copy copy = kCopyNone;
    // Kept by the component: any import-safe flag of the address is set.
    bool safe = false;
};

// False when the import attribute leaves a parameter of these attributes out.
bool admitsParameter(ImportAttr const& attr, ParamAttr const& param);

// An image description that can be read: a known type, the item size of its kind, both sizes at
// least 1 and its whole data within size bytes.
bool isImageDescriptionSound(ParameterInfo const& srcInfo, uint32 size);

// The raw copy of src's overlapping block into dst (x outer, y inner), skipping flagged elements;
// factors, when given, are set for what was copied.
uint32 rawCopy(IRawArray& dst, ParameterInfo const& dstInfo, IParameterArray const& src, IFlagArray const& skip,
               uint8* factors, uint8 factor);

// The raw copy of an image described by srcInfo; factors as for rawCopy.
uint32 rawImport(IRawArray& dst, ParameterInfo const& dstInfo, ParameterInfo const& srcInfo, void const* data,
                 uint32 size, IFlagArray const& skip, uint8* factors, uint8 factor);

// Writes src's overlapping block into dst through dst's setVariant, y outer and x inner; the
// results of the writes whose read succeeded, or-ed.
uint32 writeOverlap(IParameterArray& dst, IParameterArray const& src, uint8 factor);

// The array image of a storage: its memory, then zeros up to the next multiple of 4.
uint32 exportImage(IRawArray const& storage, void* buf, uint32 size, uint32& written, char const* source);

// The coordinates of a position in an array of the description's sizes.
uint32 positionToXY(ParameterInfo const& info, uint32 count, uint32& x, uint32& y, uint32 pos);

}  // namespace detail
}  // namespace PDB

#endif  // PDB_PARAMETERARRAYINTERNAL_H
