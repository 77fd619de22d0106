// The process-wide flag recording that the device's settings were edited.
#ifndef COMMON_KRVEDITFLAGFUNC_H
#define COMMON_KRVEDITFLAGFUNC_H

#include "hlib_defs.h"

#include <atomic>

namespace KRV {

class KRVEditFlagFunc {
public:
    // Only kind 0 exists; any other kind does nothing and answers false.
    using EditFlagType = uint32;

    // Each is atomic and may be called from any thread.
    // Sets the flag; true when it was set before.
    static bool setEditFlag(EditFlagType type);
    // Clears the flag; true when it was set before.
    static bool resetEditFlag(EditFlagType type);
    [[nodiscard]] static bool getEditFlag(EditFlagType type);

private:
    static std::atomic<uint32> sEditFlags;
};

} // namespace KRV

#endif // COMMON_KRVEDITFLAGFUNC_H
