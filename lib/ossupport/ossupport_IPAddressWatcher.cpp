/*
 * Keeps the shared watcher as a function-local static, which the language builds once even under
 * concurrent first calls.
 */
#include "ossupport_IPAddressWatcher.h"

namespace OSSUPPORT {

IPAddressWatcher& IPAddressWatcher::getInstance() {
    static IPAddressWatcher instance;
    return instance;
}

}  // namespace OSSUPPORT
