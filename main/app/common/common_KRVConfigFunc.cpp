#include "common_KRVConfigFunc.h"

namespace KRVConfigFunc {

uint32 addEverlastingComponent() { return 0; }

}  // namespace KRVConfigFunc
