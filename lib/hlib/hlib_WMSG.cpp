#include "hlib_WMSG.h"

// This process has no display: every request is accepted and dropped.
namespace WMSG {

uint32 requestWarningMessage(char const*) { return HLIB_OK; }
uint32 requestWarningMessage(char const*, HVariant const&) { return HLIB_OK; }
uint32 requestWarningMessage(char const*, HVariant const&, HVariant const&) { return HLIB_OK; }
uint32 requestWarningMessage(char const*, HVariant const&, HVariant const&, HVariant const&) { return HLIB_OK; }
uint32 requestWarningMessage(char const*, HVariant const&, HVariant const&, HVariant const&, HVariant const&) {
    return HLIB_OK;
}

uint32 requestWarningMessageOff(char const*) { return HLIB_OK; }
uint32 requestWarningMessageOff(char const*, HVariant const&) { return HLIB_OK; }
uint32 requestWarningMessageOff(char const*, HVariant const&, HVariant const&) { return HLIB_OK; }
uint32 requestWarningMessageOff(char const*, HVariant const&, HVariant const&, HVariant const&) { return HLIB_OK; }
uint32 requestWarningMessageOff(char const*, HVariant const&, HVariant const&, HVariant const&, HVariant const&) {
    return HLIB_OK;
}

uint32 requestWarningString(char const*, char const*) { return HLIB_OK; }
uint32 requestWarningStringOff(char const*, char const*) { return HLIB_OK; }

}  // namespace WMSG
