/*
 * Answers every port number with null, so callers must test the result.
 */
#include "common_BasaltComPortFactory.h"

namespace BASALT {

COMPORT::IComPort* makeComPort(unsigned int) { return nullptr; }

}  // namespace BASALT
