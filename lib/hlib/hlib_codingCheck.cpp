/*
 * Hands values straight back without state or checks; the string version returns the caller's own
 * pointer.
 */
#include "hlib_codingCheck.h"

extern "C" uint32 H_CONSTANT_UINT(uint32 v) { return v; }
extern "C" int32 H_CONSTANT_SINT(int32 v) { return v; }
extern "C" float H_CONSTANT_FLOAT(float v) { return v; }
extern "C" double H_CONSTANT_DOUBLE(double v) { return v; }
extern "C" const char* H_CONSTANT_STRING(const char* v) { return v; }
