// Loading shared libraries and binding their exported functions.
#ifndef OSSUPPORT_DLL_H
#define OSSUPPORT_DLL_H

#include "hlib_defs.h"

#define OSSUP_E_FAIL ((uint32)0x80000000u)
#define OSSUP_E_ARG ((uint32)0x80000001u)
#define OSSUP_E_DLL ((uint32)0x80000002u)  // the library or symbol could not be found

HLIB_EXTERN_C_BEGIN

// Opens with lazy binding and private symbols; a path without "/" names a file of the working
// folder. On failure the handle is null and error (errorSize bytes, always terminated) holds the
// loader's message.
HLIB_NODISCARD uint32 ossup_DLLOpen(void** handle, char* error, unsigned int errorSize, char const* path);
HLIB_NODISCARD uint32 ossup_GetDLLFunction(void** function, void* handle, char const* symbol);
uint32 ossup_DLLClose(void* handle);

HLIB_EXTERN_C_END

#endif  // OSSUPPORT_DLL_H
