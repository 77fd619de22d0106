/*
 * Turns one array element into text: it checks the array id and the position against the decoded
 * sizes, then reads the element with the type its description names.
 */
#include "common_KRVArrayElementText.h"

#include "hlib_cfg.h"

namespace BASALT {

namespace {

// A size of 0 stands for an axis the array lacks and counts as 1, so position 0 passes and 1 does
// not.
bool inside(unsigned int position, unsigned int size) { return position < (size == 0 ? 1u : size); }

}  // namespace

bool arrayElementText(const PARRAY::ArrayAccessorForServer& arrays, const PARRAY::ArrayInfo& description,
                      unsigned int numX, unsigned int numY, unsigned int id, unsigned int x, unsigned int y,
                      unsigned int z, const char* sourceFile, std::string& text) {
    if (id >= arrays.arrayIDNum()) return false;
    // The record must belong to array id, as its type and sizes steer the read below.
    const unsigned int type = description.type;
    const unsigned int sizeX = PARRAY::_decodeArraySize(description.x, numX, numY);
    const unsigned int sizeY = PARRAY::_decodeArraySize(description.y, numX, numY);
    const unsigned int sizeZ = PARRAY::_decodeArraySize(description.z, numX, numY);
    // The accessor reads unchecked: a position outside the shape would read past the array.
    if (!inside(x, sizeX) || !inside(y, sizeY) || !inside(z, sizeZ)) return false;
    switch (type) {
        case PARRAY::kTypeUINT32:
            text = std::to_string(arrays.getParam<uint32>(id, x, y, z));
            break;
        case PARRAY::kTypeSINT32:
            text = std::to_string(arrays.getParam<int32>(id, x, y, z));
            break;
        case PARRAY::kTypeFLOAT:
            text = std::to_string(arrays.getParam<float>(id, x, y, z));
            break;
        case PARRAY::kTypeDOUBLE:
            text = std::to_string(static_cast<float>(arrays.getParam<double>(id, x, y, z)));
            (void)hlib_cfg_dbgbrk(sourceFile, __LINE__);
            break;
        default:
            // Drops the caller's earlier text; the result is still true, because the position
            // itself was valid.
            text.clear();
            (void)hlib_cfg_dbgbrk(sourceFile, __LINE__);
            break;
    }
    return true;
}

}  // namespace BASALT
