/*
 * Forwards the line number a graph template reports to the debug-break hook.
 */
#include "cncgraph_Algorhythm.h"

#include "hlib_cfg.h"

namespace ComponentAndConnectionGraph {

void reportInconsistency(unsigned line) { (void)hlib_cfg_dbgbrk("lib/cncgraph/cncgraph_Algorhythm", line); }

}  // namespace ComponentAndConnectionGraph
