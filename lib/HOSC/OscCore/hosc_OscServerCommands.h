// The 33 request commands of the OSC server and their table, built before main runs.
#ifndef HOSC_OSCSERVERCOMMANDS_H
#define HOSC_OSCSERVERCOMMANDS_H

#include "hosc_OscServerCommand.h"

namespace HOSC {

class OscServerCommandGET : public OscServerCommand {
public:
    const char* getCommandName() const override { return "get"; }
    bool shouldReply() const override { return true; }
};

class OscServerCommandGETN : public OscServerCommand {
public:
    const char* getCommandName() const override { return "getn"; }
    bool shouldReply() const override { return true; }
};

class OscServerCommandGETT : public OscServerCommand {
public:
    const char* getCommandName() const override { return "gett"; }
    bool shouldReply() const override { return true; }
};

class OscServerCommandSET : public OscServerCommand {
public:
    const char* getCommandName() const override { return "set"; }
};

class OscServerCommandSETN : public OscServerCommand {
public:
    const char* getCommandName() const override { return "setn"; }
};

class OscServerCommandSETR : public OscServerCommand {
public:
    const char* getCommandName() const override { return "setr"; }
};

class OscServerCommandSETT : public OscServerCommand {
public:
    const char* getCommandName() const override { return "sett"; }
};

class OscServerCommandPRMINFO : public OscServerCommand {
public:
    const char* getCommandName() const override { return "prminfo"; }
    bool shouldReply() const override { return true; }
};

class OscServerCommandPRMNUM : public OscServerCommand {
public:
    const char* getCommandName() const override { return "prmnum"; }
    bool shouldReply() const override { return true; }
};

class OscServerCommandSUBSCRIBE : public OscServerCommand {
public:
    const char* getCommandName() const override { return "subscribe"; }
};

class OscServerCommandUNSUBSCRIBE : public OscServerCommand {
public:
    const char* getCommandName() const override { return "unsubscribe"; }
};

class OscServerCommandMTRINFO : public OscServerCommand {
public:
    const char* getCommandName() const override { return "mtrinfo"; }
    bool shouldReply() const override { return true; }
};

class OscServerCommandMTRNUM : public OscServerCommand {
public:
    const char* getCommandName() const override { return "mtrnum"; }
    bool shouldReply() const override { return true; }
};

class OscServerCommandMTRSTART : public OscServerCommand {
public:
    const char* getCommandName() const override { return "mtrstart"; }
};

class OscServerCommandMTRSTOP : public OscServerCommand {
public:
    const char* getCommandName() const override { return "mtrstop"; }
};

class OscServerCommandSSCURRENT_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "sscurrent_ex"; }
    bool shouldReply() const override { return true; }
};

class OscServerCommandSSCURRENTT_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "sscurrentt_ex"; }
    bool shouldReply() const override { return true; }
};

class OscServerCommandSSINFO_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "ssinfo_ex"; }
    bool shouldReply() const override { return true; }
};

class OscServerCommandSSINFOT_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "ssinfot_ex"; }
    bool shouldReply() const override { return true; }
};

class OscServerCommandSSNUM_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "ssnum_ex"; }
    bool shouldReply() const override { return true; }
};

class OscServerCommandSSRECALL_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "ssrecall_ex"; }
};

class OscServerCommandSSRECALLT_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "ssrecallt_ex"; }
};

class OscServerCommandSSUPDATE_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "ssupdate_ex"; }
};

class OscServerCommandSSUPDATET_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "ssupdatet_ex"; }
};

class OscServerCommandDEVINFO : public OscServerCommand {
public:
    const char* getCommandName() const override { return "devinfo"; }
    bool shouldReply() const override { return true; }
};

class OscServerCommandDEVMODE : public OscServerCommand {
public:
    const char* getCommandName() const override { return "devmode"; }
};

class OscServerCommandDEVSTATUS : public OscServerCommand {
public:
    const char* getCommandName() const override { return "devstatus"; }
    bool shouldReply() const override { return true; }
};

class OscServerCommandEVENT : public OscServerCommand {
public:
    const char* getCommandName() const override { return "event"; }
};

class OscServerCommandSCPMODE : public OscServerCommand {
public:
    const char* getCommandName() const override { return "scpmode"; }
};

class OscServerCommandLISTITEM : public OscServerCommand {
public:
    const char* getCommandName() const override { return "listitem"; }
    bool shouldReply() const override { return true; }
};

class OscServerCommandLISTITEMNUM : public OscServerCommand {
public:
    const char* getCommandName() const override { return "listitemnum"; }
    bool shouldReply() const override { return true; }
};

class OscServerCommandIDENTIFY : public OscServerCommand {
public:
    const char* getCommandName() const override { return "identify"; }
};

class OscServerCommandKEEPALIVE : public OscServerCommand {
public:
    const char* getCommandName() const override { return "keepalive"; }
};

const uint32 kServerCommandCount = 33;

// One instance of each command, in the server's order.
extern OscServerCommand* const sServerCommmandTable[kServerCommandCount];

}  // namespace HOSC

#endif  // HOSC_OSCSERVERCOMMANDS_H
