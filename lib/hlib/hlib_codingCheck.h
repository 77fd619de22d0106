// Typed constants in the form of function calls: each returns its argument unchanged.
#ifndef HLIB_CODINGCHECK_H
#define HLIB_CODINGCHECK_H

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

uint32 H_CONSTANT_UINT(uint32 v);
int32 H_CONSTANT_SINT(int32 v);
float H_CONSTANT_FLOAT(float v);
double H_CONSTANT_DOUBLE(double v);
const char* H_CONSTANT_STRING(const char* v);

HLIB_EXTERN_C_END

#endif  // HLIB_CODINGCHECK_H
