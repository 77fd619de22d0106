// One element of a coefficient or meter array as the debug console prints it.
#ifndef COMMON_KRVARRAYELEMENTTEXT_H
#define COMMON_KRVARRAYELEMENTTEXT_H

#include "parray_ArrayAccessorForServer.h"
#include "parray_ArrayFactory.h"

#include <string>

namespace BASALT {

// The element at (x, y, z) of array id, whose description record is given: unsigned and signed
// 32-bit values in decimal, floats with six decimals, doubles narrowed to float (with a debug
// break); other types give an empty text and a debug break, both in sourceFile's name. False,
// nothing read, for a position outside the sizes the record gives for numX and numY (an axis the
// array lacks takes only 0).
[[nodiscard]] bool arrayElementText(const PARRAY::ArrayAccessorForServer& arrays, const PARRAY::ArrayInfo& description,
                                    unsigned int numX, unsigned int numY, unsigned int id, unsigned int x,
                                    unsigned int y, unsigned int z, const char* sourceFile, std::string& text);

}  // namespace BASALT

#endif  // COMMON_KRVARRAYELEMENTTEXT_H
