// The logic library's own example node: a three-input logical AND over normalised values.
#ifndef LOGIC_ANDCOMPONENT_H
#define LOGIC_ANDCOMPONENT_H

#include "hlib_defs.h"
#include "logic_AbstractLogicComponent.h"

namespace LogicCtrl {

class AndComponent : public AbstractLogicComponent {
public:
    // Value of an input at or above which it counts as on.
    static constexpr uint32 kThreshold = 500000;

    AndComponent() = default;

    // Inputs "in1" to "in3" and output "out", all normalised; never runs periodically. The last
    // two arguments are not used.
    uint32 initialize(uint32 id, uint32 unused1, uint32 unused2);
    // The output is full scale when every input is on (also with no inputs), else 0.
    uint32 processLogic(uint32 nowMs, RunState state) override;
};

}  // namespace LogicCtrl

#endif  // LOGIC_ANDCOMPONENT_H
