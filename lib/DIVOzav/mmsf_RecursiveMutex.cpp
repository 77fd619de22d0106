/*
 * Binds the DIVOZAV lock to TMS::TMSMutex: the constructor hands the base a flavour carrying the
 * default name and two error codes, and begin and end forward to it.
 */
#include "mmsf_RecursiveMutex.h"

namespace DIVOZAV {

namespace {
constexpr TMS::TMSMutex::Flavour kFlavour = {"DIVOZAV", RecursiveMutex::E_NOT_OWNER,
                                             "lib/DIVOzav/mmsf_RecursiveMutex", RecursiveMutex::E_NO_SEMAPHORE};
}

RecursiveMutex::RecursiveMutex(const char* name) : TMS::TMSMutex(name, kFlavour) {}

RecursiveMutex::~RecursiveMutex() = default;

uint32 RecursiveMutex::begin() const { return TMS::TMSMutex::begin(); }

uint32 RecursiveMutex::end() const { return TMS::TMSMutex::end(); }

} // namespace DIVOZAV
