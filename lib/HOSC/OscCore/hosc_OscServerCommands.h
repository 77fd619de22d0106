// The 33 request commands of the OSC server and their table, built before main runs. A command
// checks its arguments before it touches a model or the session.
#ifndef HOSC_OSCSERVERCOMMANDS_H
#define HOSC_OSCSERVERCOMMANDS_H

#include "hosc_OscServerCommand.h"

namespace HOSC {

// Reads one parameter value at the command's address and coordinates and ignores any arguments.
// The answer is the whole result of a query, hence the true shouldReply.
class OscServerCommandGET : public OscServerCommand {
public:
    const char* getCommandName() const override { return "get"; }
    bool shouldReply() const override { return true; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Reads the value as a ratio against the session's resolution, so it needs a session as well as
// the parameter model.
class OscServerCommandGETN : public OscServerCommand {
public:
    const char* getCommandName() const override { return "getn"; }
    bool shouldReply() const override { return true; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Reads the same target as GET, but through the model's getText; no session is needed.
class OscServerCommandGETT : public OscServerCommand {
public:
    const char* getCommandName() const override { return "gett"; }
    bool shouldReply() const override { return true; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Keeps the base's false shouldReply: a client without keep-alive is not sent the successful
// answer, although run still appends the value and its text.
class OscServerCommandSET : public OscServerCommand {
public:
    const char* getCommandName() const override { return "set"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Takes integer ratios from 0 to the session's resolution minus 1. Values outside that range are
// clamped rather than refused, and the result is then 1.
class OscServerCommandSETN : public OscServerCommand {
public:
    const char* getCommandName() const override { return "setn"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Changes the parameter through the model's incDec. The value and text are read back afterwards,
// so the answer shows where the step ended.
class OscServerCommandSETR : public OscServerCommand {
public:
    const char* getCommandName() const override { return "setr"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Writes through the model's setText; the answer is the text alone, without the value that SET and
// SETR add.
class OscServerCommandSETT : public OscServerCommand {
public:
    const char* getCommandName() const override { return "sett"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Finds its parameter by the index in the first argument, not by the command's address. Twelve
// values are appended for each attribute record the model returns.
class OscServerCommandPRMINFO : public OscServerCommand {
public:
    const char* getCommandName() const override { return "prminfo"; }
    bool shouldReply() const override { return true; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Uses neither address nor arguments; the answer is the one number from getAddressNum.
class OscServerCommandPRMNUM : public OscServerCommand {
public:
    const char* getCommandName() const override { return "prmnum"; }
    bool shouldReply() const override { return true; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// One address may stand for several parameters, and their indexes go to the session in a single
// call. Nothing is ever appended to reply.
class OscServerCommandSUBSCRIBE : public OscServerCommand {
public:
    const char* getCommandName() const override { return "subscribe"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Resolves its address exactly as SUBSCRIBE does, so both commands must keep using the same lookup
// to act on the same parameters.
class OscServerCommandUNSUBSCRIBE : public OscServerCommand {
public:
    const char* getCommandName() const override { return "unsubscribe"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Needs an integer index as its first argument. The answer is that index, then the meter's name,
// num and type text.
class OscServerCommandMTRINFO : public OscServerCommand {
public:
    const char* getCommandName() const override { return "mtrinfo"; }
    bool shouldReply() const override { return true; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// The meter counterpart of PRMNUM: one number, with no address or argument needed.
class OscServerCommandMTRNUM : public OscServerCommand {
public:
    const char* getCommandName() const override { return "mtrnum"; }
    bool shouldReply() const override { return true; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Takes the meter from the command's address and one required integer argument, which is handed to
// the session's setMeterStart.
class OscServerCommandMTRSTART : public OscServerCommand {
public:
    const char* getCommandName() const override { return "mtrstart"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Needs only the address; arguments are ignored, and like MTRSTART it appends nothing to reply.
class OscServerCommandMTRSTOP : public OscServerCommand {
public:
    const char* getCommandName() const override { return "mtrstop"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Needs a text argument. The answer is that text, the current snapshot's index and the word
// "modified" or "unmodified".
class OscServerCommandSSCURRENT_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "sscurrent_ex"; }
    bool shouldReply() const override { return true; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Differs from SSCURRENT_EX only in the second answer value, which is the snapshot's number text
// instead of an integer index.
class OscServerCommandSSCURRENTT_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "sscurrentt_ex"; }
    bool shouldReply() const override { return true; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Needs a text and an integer index. Six values are answered: the two that select the snapshot,
// then its number text, title, comment and attribute text.
class OscServerCommandSSINFO_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "ssinfo_ex"; }
    bool shouldReply() const override { return true; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Selects the snapshot by a second text instead of an index; the last four answer values are the
// same as for SSINFO_EX.
class OscServerCommandSSINFOT_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "ssinfot_ex"; }
    bool shouldReply() const override { return true; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Answers with its text argument and the number of snapshots the model gives for it.
class OscServerCommandSSNUM_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "ssnum_ex"; }
    bool shouldReply() const override { return true; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Needs a text and an integer index, and echoes both in the answer. The client id goes to the
// model with the recall.
class OscServerCommandSSRECALL_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "ssrecall_ex"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// As SSRECALL_EX, but the second argument must be a text; an integer there is refused with
// OSC_E_INVALID_ARGUMENT.
class OscServerCommandSSRECALLT_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "ssrecallt_ex"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Takes and echoes the same arguments as SSRECALL_EX, but calls the model's updateSnapshot.
class OscServerCommandSSUPDATE_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "ssupdate_ex"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// The form of SSUPDATE_EX that selects the snapshot by text.
class OscServerCommandSSUPDATET_EX : public OscServerCommand {
public:
    const char* getCommandName() const override { return "ssupdatet_ex"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Asks the device controller for the item its text argument names, and answers with that text and
// the value found.
class OscServerCommandDEVINFO : public OscServerCommand {
public:
    const char* getCommandName() const override { return "devinfo"; }
    bool shouldReply() const override { return true; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Passes its text argument to changeDeviceMode and echoes it; having changed something rather than
// queried it, it keeps the false shouldReply.
class OscServerCommandDEVMODE : public OscServerCommand {
public:
    const char* getCommandName() const override { return "devmode"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Works like DEVINFO, with the value taken from getDeviceStatus.
class OscServerCommandDEVSTATUS : public OscServerCommand {
public:
    const char* getCommandName() const override { return "devstatus"; }
    bool shouldReply() const override { return true; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Needs the event's name as a text; further arguments of any type are passed on. Both a device and
// a session must be present.
class OscServerCommandEVENT : public OscServerCommand {
public:
    const char* getCommandName() const override { return "event"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Sets one session option named by the first argument: "valuetype", "sstype", "resolution" or
// "maxmsg". Any other word is refused.
class OscServerCommandSCPMODE : public OscServerCommand {
public:
    const char* getCommandName() const override { return "scpmode"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Needs a text and an index. The answer is both of them and the item, and the result can be 1 when
// the device raises its flag.
class OscServerCommandLISTITEM : public OscServerCommand {
public:
    const char* getCommandName() const override { return "listitem"; }
    bool shouldReply() const override { return true; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Answers with its text argument followed by three numbers from the device: count, head and tail.
class OscServerCommandLISTITEMNUM : public OscServerCommand {
public:
    const char* getCommandName() const override { return "listitemnum"; }
    bool shouldReply() const override { return true; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Takes a number of seconds, limited to 60; the answer carries the number actually used.
class OscServerCommandIDENTIFY : public OscServerCommand {
public:
    const char* getCommandName() const override { return "identify"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// Takes an interval and optionally a port. It answers with the session's interval, port and number
// as they stand afterwards.
class OscServerCommandKEEPALIVE : public OscServerCommand {
public:
    const char* getCommandName() const override { return "keepalive"; }
    uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args, OscInfoAccessor& info,
               std::vector<HVariant>* reply) override;
};

// A new command needs its class here, an object and a table entry in the source, and this count
// raised, all in one change.
const uint32 kServerCommandCount = 33;

// One instance of each command, in the server's order.
extern OscServerCommand* const sServerCommmandTable[kServerCommandCount];

}  // namespace HOSC

#endif  // HOSC_OSCSERVERCOMMANDS_H
