// Warning-message requests: alerts named by "ALRT_..." ids shown and withdrawn on a display; a
// process without a display accepts and ignores them.
#ifndef HLIB_WMSG_H
#define HLIB_WMSG_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

namespace WMSG {

uint32 requestWarningMessage(char const* id);
uint32 requestWarningMessage(char const* id, HVariant const& a1);
uint32 requestWarningMessage(char const* id, HVariant const& a1, HVariant const& a2);
uint32 requestWarningMessage(char const* id, HVariant const& a1, HVariant const& a2, HVariant const& a3);
uint32 requestWarningMessage(char const* id, HVariant const& a1, HVariant const& a2, HVariant const& a3,
                             HVariant const& a4);

uint32 requestWarningMessageOff(char const* id);
uint32 requestWarningMessageOff(char const* id, HVariant const& a1);
uint32 requestWarningMessageOff(char const* id, HVariant const& a1, HVariant const& a2);
uint32 requestWarningMessageOff(char const* id, HVariant const& a1, HVariant const& a2, HVariant const& a3);
uint32 requestWarningMessageOff(char const* id, HVariant const& a1, HVariant const& a2, HVariant const& a3,
                                HVariant const& a4);

uint32 requestWarningString(char const* id, char const* text);
uint32 requestWarningStringOff(char const* id, char const* text);

// Sees the id of every request (on: shown, else withdrawn), on the requesting thread; for tests.
using RequestObserver = void (*)(char const* id, bool on);
void setRequestObserver(RequestObserver observer);

}  // namespace WMSG

#endif  // HLIB_WMSG_H
