/*
 * Holds one object of each command class and the table that hands them out as OscServerCommand
 * pointers. The objects are private to this source, so the table is the way to reach them. No
 * command class has data members: all that differs between requests comes in through the
 * parameters of run, which is why one object of each serves every client.
 */
#include "hosc_OscServerCommands.h"

namespace HOSC {

namespace {

// The table below takes the addresses of these objects, so they must be declared before it; being
// static, they outlive every use of the table after start-up.
OscServerCommandGET sCommandGET;
OscServerCommandGETN sCommandGETN;
OscServerCommandGETT sCommandGETT;
OscServerCommandSET sCommandSET;
OscServerCommandSETN sCommandSETN;
OscServerCommandSETR sCommandSETR;
OscServerCommandSETT sCommandSETT;
OscServerCommandPRMINFO sCommandPRMINFO;
OscServerCommandPRMNUM sCommandPRMNUM;
OscServerCommandSUBSCRIBE sCommandSUBSCRIBE;
OscServerCommandUNSUBSCRIBE sCommandUNSUBSCRIBE;
OscServerCommandMTRINFO sCommandMTRINFO;
OscServerCommandMTRNUM sCommandMTRNUM;
OscServerCommandMTRSTART sCommandMTRSTART;
OscServerCommandMTRSTOP sCommandMTRSTOP;
OscServerCommandSSCURRENT_EX sCommandSSCURRENT_EX;
OscServerCommandSSCURRENTT_EX sCommandSSCURRENTT_EX;
OscServerCommandSSINFO_EX sCommandSSINFO_EX;
OscServerCommandSSINFOT_EX sCommandSSINFOT_EX;
OscServerCommandSSNUM_EX sCommandSSNUM_EX;
OscServerCommandSSRECALL_EX sCommandSSRECALL_EX;
OscServerCommandSSRECALLT_EX sCommandSSRECALLT_EX;
OscServerCommandSSUPDATE_EX sCommandSSUPDATE_EX;
OscServerCommandSSUPDATET_EX sCommandSSUPDATET_EX;
OscServerCommandDEVINFO sCommandDEVINFO;
OscServerCommandDEVMODE sCommandDEVMODE;
OscServerCommandDEVSTATUS sCommandDEVSTATUS;
OscServerCommandEVENT sCommandEVENT;
OscServerCommandSCPMODE sCommandSCPMODE;
OscServerCommandLISTITEM sCommandLISTITEM;
OscServerCommandLISTITEMNUM sCommandLISTITEMNUM;
OscServerCommandIDENTIFY sCommandIDENTIFY;
OscServerCommandKEEPALIVE sCommandKEEPALIVE;

}  // namespace

// The size is fixed by kServerCommandCount: an entry too many does not compile, but one too few
// leaves a null pointer at the end.
OscServerCommand* const sServerCommmandTable[kServerCommandCount] = {
    &sCommandGET,
    &sCommandGETN,
    &sCommandGETT,
    &sCommandSET,
    &sCommandSETN,
    &sCommandSETR,
    &sCommandSETT,
    &sCommandPRMINFO,
    &sCommandPRMNUM,
    &sCommandSUBSCRIBE,
    &sCommandUNSUBSCRIBE,
    &sCommandMTRINFO,
    &sCommandMTRNUM,
    &sCommandMTRSTART,
    &sCommandMTRSTOP,
    &sCommandSSCURRENT_EX,
    &sCommandSSCURRENTT_EX,
    &sCommandSSINFO_EX,
    &sCommandSSINFOT_EX,
    &sCommandSSNUM_EX,
    &sCommandSSRECALL_EX,
    &sCommandSSRECALLT_EX,
    &sCommandSSUPDATE_EX,
    &sCommandSSUPDATET_EX,
    &sCommandDEVINFO,
    &sCommandDEVMODE,
    &sCommandDEVSTATUS,
    &sCommandEVENT,
    &sCommandSCPMODE,
    &sCommandLISTITEM,
    &sCommandLISTITEMNUM,
    &sCommandIDENTIFY,
    &sCommandKEEPALIVE,
};

}  // namespace HOSC
