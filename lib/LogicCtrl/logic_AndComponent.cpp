/*
 * A three-input AND: initialize gives the base class a fixed set of ports, and processLogic reads
 * the base's input values and sets the one output, which the base delivers afterwards.
 */
#include "logic_AndComponent.h"

namespace LogicCtrl {

uint32 AndComponent::initialize(uint32 id, uint32, uint32) {
    const std::vector<LogicPortInfo> inputs = {LogicPortInfo("in1", LOGIC_DATA_NORMALIZED, nullptr),
                                               LogicPortInfo("in2", LOGIC_DATA_NORMALIZED, nullptr),
                                               LogicPortInfo("in3", LOGIC_DATA_NORMALIZED, nullptr)};
    const std::vector<LogicPortInfo> outputs = {LogicPortInfo("out", LOGIC_DATA_NORMALIZED, nullptr)};
    return AbstractLogicComponent::initialize(id, inputs, outputs, 0);
}

uint32 AndComponent::processLogic(uint32, RunState) {
    bool all = true;
    // An input of 499999 counts as off and one of 500000 as on.
    for (uint32 i = 0; i < logicInputPortNum(); ++i)
        if (getLogicInValue(i).getNormValue() < kThreshold) all = false;
    (void)setLogicOutNormValue(0, all ? kLogicNormFullScale : 0);
    return HLIB_OK;
}

}  // namespace LogicCtrl
