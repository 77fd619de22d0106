// Array-table access for code that holds a table built elsewhere, known only by its address.
#ifndef PARRAY_ARRAYACCESSORFORCLIENT_H
#define PARRAY_ARRAYACCESSORFORCLIENT_H

#include "hlib_defs.h"

namespace PARRAY {

// Copies size bytes into array id at byte offset; refused when they would pass the array's end.
HLIB_NODISCARD unsigned int importArrayTable(void* table, unsigned int id, unsigned int offset,
                                             const void* data, unsigned int size);
// Array by array raw copy; both tables must come from the same descriptor list.
HLIB_NODISCARD unsigned int copyArrayTable(void* destination, const void* source);
HLIB_NODISCARD unsigned int getArrayPointer(const void*& data, unsigned int& size, const void* table,
                                            unsigned int id);

} // namespace PARRAY

#endif // PARRAY_ARRAYACCESSORFORCLIENT_H
