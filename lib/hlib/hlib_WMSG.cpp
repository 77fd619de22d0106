#include "hlib_WMSG.h"

#include <atomic>

// This process has no display: every request is accepted and, unless a sink listens, dropped.
namespace WMSG {

namespace {

std::atomic<RequestSink> gSink{nullptr};

uint32 pass(char const* id, bool on) {
    RequestSink sink = gSink.load(std::memory_order_acquire);
    if (sink != nullptr) sink(id, on);
    return HLIB_OK;
}

}  // namespace

void setRequestSink(RequestSink sink) { gSink.store(sink, std::memory_order_release); }

uint32 requestWarningMessage(char const* id) { return pass(id, true); }
uint32 requestWarningMessage(char const* id, HVariant const&) { return pass(id, true); }
uint32 requestWarningMessage(char const* id, HVariant const&, HVariant const&) { return pass(id, true); }
uint32 requestWarningMessage(char const* id, HVariant const&, HVariant const&, HVariant const&) {
    return pass(id, true);
}
uint32 requestWarningMessage(char const* id, HVariant const&, HVariant const&, HVariant const&, HVariant const&) {
    return pass(id, true);
}

uint32 requestWarningMessageOff(char const* id) { return pass(id, false); }
uint32 requestWarningMessageOff(char const* id, HVariant const&) { return pass(id, false); }
uint32 requestWarningMessageOff(char const* id, HVariant const&, HVariant const&) { return pass(id, false); }
uint32 requestWarningMessageOff(char const* id, HVariant const&, HVariant const&, HVariant const&) {
    return pass(id, false);
}
uint32 requestWarningMessageOff(char const* id, HVariant const&, HVariant const&, HVariant const&, HVariant const&) {
    return pass(id, false);
}

uint32 requestWarningString(char const* id, char const*) { return pass(id, true); }
uint32 requestWarningStringOff(char const* id, char const*) { return pass(id, false); }

}  // namespace WMSG
