/*
 * Sets up the framework's lock by handing TMS::TMSMutex its name and one constant flavour.
 */
#include "kestrel_Mutex.h"

namespace KESTREL {

namespace {
constexpr TMS::TMSMutex::Flavour kFlavour = {"KESTREL", HLIB_E_FAIL, "lib/kestrel/manager/kestrel_Mutex"};
}

KESTRELMutex::KESTRELMutex(const char* name) : TMS::TMSMutex(name, kFlavour) {}

} // namespace KESTREL
