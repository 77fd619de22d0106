#include "common_KRVArrayElementText.h"

#include "hlib_cfg.h"

namespace BASALT {

namespace {

bool inside(unsigned int position, unsigned int size) { return position < (size == 0 ? 1u : size); }

}  // namespace

bool arrayElementText(const PARRAY::ArrayAccessorForServer& arrays, unsigned int id, unsigned int x, unsigned int y,
                      unsigned int z, const char* sourceFile, std::string& text) {
    unsigned int type = 0, sizeX = 0, sizeY = 0, sizeZ = 0;
    if (!arrays.getArrayShape(id, type, sizeX, sizeY, sizeZ)) return false;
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
            text.clear();
            (void)hlib_cfg_dbgbrk(sourceFile, __LINE__);
            break;
    }
    return true;
}

}  // namespace BASALT
