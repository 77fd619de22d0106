/*
 * Copies one message into the caller's objects, marks the head's coordinates as not received, and
 * skips copying args onto itself.
 */
#include "hosc_OscServerNotification.h"

namespace HOSC {

uint32 OscServerNotification::makeNotification(OscCommandData* head, std::vector<HVariant>* out) const {
    if (head != nullptr) {
        head->kind = kind;
        head->command = command;
        head->address = address;
        head->x = x;
        head->y = y;
        head->xyAsReceived = false;
    }
    if (out != nullptr && out != &args) *out = args;
    return HLIB_OK;
}

}  // namespace HOSC
