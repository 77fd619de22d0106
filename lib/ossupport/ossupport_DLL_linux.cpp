#include <dlfcn.h>

#include "hlib_string.h"
#include "ossupport_DLL.h"

#include <cstring>
#include <string>

extern "C" uint32 ossup_DLLOpen(void** handle, char* error, unsigned int errorSize, char const* path) {
    if (handle == nullptr || path == nullptr) return OSSUP_E_ARG;
    // A bare name is a file of the working folder: the system's library path is never searched.
    std::string const file = std::strchr(path, '/') != nullptr ? std::string(path) : "./" + std::string(path);
    // Local symbols: a loaded library must not interpose on the program's own copies.
    *handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (*handle != nullptr) return HLIB_OK;
    char const* text = dlerror();
    if (error != nullptr && errorSize != 0) (void)hlib_strcpy(error, errorSize, text != nullptr ? text : "");
    return OSSUP_E_DLL;
}

extern "C" uint32 ossup_GetDLLFunction(void** function, void* handle, char const* symbol) {
    if (function == nullptr || handle == nullptr || symbol == nullptr) return OSSUP_E_ARG;
    *function = dlsym(handle, symbol);
    return *function != nullptr ? HLIB_OK : OSSUP_E_DLL;
}

extern "C" uint32 ossup_DLLClose(void* handle) {
    if (handle == nullptr) return OSSUP_E_ARG;
    return dlclose(handle) == 0 ? HLIB_OK : OSSUP_E_FAIL;
}
