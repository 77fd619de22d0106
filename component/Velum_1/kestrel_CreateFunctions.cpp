// The plug-in's only dynamic symbols: the loader binds these three names and nothing else.
#include "kestrel_LogicControlFunction.h"
#include "kestrel_ParamInfoFunction.h"
#include "kestrel_SignalFlowFunction.h"

#define VELUM_EXPORT __attribute__((visibility("default")))

extern "C" {

VELUM_EXPORT KESTREL::IParamInfoFunction_V1* createParamInfoFunction() {
    return KESTREL::Velum_1::createParamInfoFunction();
}

VELUM_EXPORT KESTREL::ILogicControlFunction_V1* createLogicControlFunction() {
    return KESTREL::Velum_1::createLogicControlFunction();
}

VELUM_EXPORT KESTREL::ISignalFlowFunction_V1* createSignalFlowFunction() {
    return KESTREL::Velum_1::createSignalFlowFunction();
}

} // extern "C"
