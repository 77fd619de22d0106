#include "oak_OakOscServerThread.h"

namespace OAK {

OakOscServerThread::OakOscServerThread() : BASALT::BasaltAppThread(1) {}

OakOscServerThread::~OakOscServerThread() {}

}  // namespace OAK
