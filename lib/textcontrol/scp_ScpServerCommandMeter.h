// The meter commands of the text control protocol: counting and describing meters, and a
// session's subscriptions whose values the server's timer pass sends.
#ifndef SCP_SCPSERVERCOMMANDMETER_H
#define SCP_SCPSERVERCOMMANDMETER_H

#include "hlib_defs.h"
#include "scp_ScpElementAlNum.h"
#include "scp_ScpElementInteger.h"
#include "scp_ScpElementString.h"
#include "scp_ScpServerCommand.h"

namespace SCP {

// Holds what a subscription request needs as elements, the address and the interval. The session
// is an argument of run and not a field, so nothing in the object ties it to one session.
class ScpServerCommandMTRSTART : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandMTRSTART";
    // Static, so the word can be had without an object, for instance as an argument to the base
    // class constructor.
    static const char* getCommandName() { return "mtrstart"; }
    ScpServerCommandMTRSTART();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

private:
    ScpElementAlNum m_address;
    ScpElementInteger m_interval;
    // A plain string and not a protocol element; it lives as long as the command, not just for one
    // run.
    UnicodeString m_readAddress;
};

// Has no interval element: the session and the address are what a stop has to go by.
class ScpServerCommandMTRSTOP : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandMTRSTOP";
    static const char* getCommandName() { return "mtrstop"; }
    ScpServerCommandMTRSTOP();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

private:
    ScpElementAlNum m_address;
    UnicodeString m_readAddress;
};

// Holds an index beside the address, and keeps the address as an ScpElementString where mtrstart
// and mtrstop use ScpElementAlNum.
class ScpServerCommandMTRINFO : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandMTRINFO";
    static const char* getCommandName() { return "mtrinfo"; }
    ScpServerCommandMTRINFO();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

private:
    ScpElementInteger m_index;
    ScpElementString m_address;
    ScpElementInteger m_num;
    ScpElementAlNum m_type;
};

// A single integer element carries the count.
class ScpServerCommandMTRNUM : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandMTRNUM";
    static const char* getCommandName() { return "mtrnum"; }
    ScpServerCommandMTRNUM();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

private:
    ScpElementInteger m_number;
};

// The template argument alone binds a factory to its command; the class body stays empty.
class ScpServerCommandFactoryMTRSTART final : public ScpServerCommandFactoryOf<ScpServerCommandMTRSTART> {};
class ScpServerCommandFactoryMTRSTOP final : public ScpServerCommandFactoryOf<ScpServerCommandMTRSTOP> {};
class ScpServerCommandFactoryMTRINFO final : public ScpServerCommandFactoryOf<ScpServerCommandMTRINFO> {};
class ScpServerCommandFactoryMTRNUM final : public ScpServerCommandFactoryOf<ScpServerCommandMTRNUM> {};

}  // namespace SCP

#endif  // SCP_SCPSERVERCOMMANDMETER_H
