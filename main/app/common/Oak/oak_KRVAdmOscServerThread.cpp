#include "oak_KRVAdmOscServerThread.h"

namespace BASALT {

KRVAdmOscServerThread::KRVAdmOscServerThread() : BasaltAppThread(3) {}

KRVAdmOscServerThread::~KRVAdmOscServerThread() {}

}  // namespace BASALT
