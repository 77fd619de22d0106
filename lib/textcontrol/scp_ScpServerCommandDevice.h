// The device and session commands of the text control protocol: event, devstatus, devinfo,
// devmode, scpmode, listitemnum, listitem, applyupdate, identify, initialize, reboot and
// timesync, each with its factory.
#ifndef SCP_SCPSERVERCOMMANDDEVICE_H
#define SCP_SCPSERVERCOMMANDDEVICE_H

#include "scp_ScpElementAlNum.h"
#include "scp_ScpElementArray.h"
#include "scp_ScpElementInteger.h"
#include "scp_ScpElementParameter.h"
#include "scp_ScpElementString.h"
#include "scp_ScpServerCommand.h"

namespace SCP {

// An event named by an alphanumeric id, with its data held as an array of strings. Because that
// data may be absent in both directions, isOK is overridden along with run; the other commands
// here leave isOK to the base class.
class ScpServerCommandEVENT : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandEVENT";
    static constexpr unsigned int kMaxData = 8;
    static constexpr unsigned int kDataChars = 64;
    static const char* getCommandName() { return "event"; }
    ScpServerCommandEVENT();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;
    // The data may be missing, in the request and in the reply.
    bool isOK(unsigned char mask) const override;

private:
    ScpElementAlNum m_eventid;
    ScpElementArray<ScpElementString> m_data;
};

// A tag answered with one text of the device controller.
class ScpServerCommandDeviceText : public ScpServerCommand {
public:
    using ScpServerCommand::run;
    // Takes tag and data as arguments. Declaring this overload hides the inherited two-argument
    // run, hence the using line above it; the subclasses need one too, since their own override
    // would hide this overload in turn.
    uint32 run(unsigned char session, ScpInfoAccessor& info, const char* tag, const char* data);

protected:
    ScpServerCommandDeviceText(const char* word, unsigned int dataChars);
    // The step in which the subclasses differ: data is the output, tag the input, and the result a
    // status code. Being pure virtual, it keeps this class from being created on its own.
    virtual uint32 ask(const ScpDeviceController& device, UnicodeString& data, const UnicodeString& tag) const = 0;
    // Not virtual: the subclasses' run overrides do nothing but forward to it. A further command
    // of this kind needs a word, a dataChars value, an ask and that one-line run.
    uint32 runText(unsigned char session, ScpInfoAccessor& info);

    ScpElementAlNum m_tag;
    ScpElementString m_text;
    unsigned int m_dataChars;
};

class ScpServerCommandDEVSTATUS : public ScpServerCommandDeviceText {
public:
    static constexpr const char* kClassName = "ScpServerCommandDEVSTATUS";
    static const char* getCommandName() { return "devstatus"; }
    ScpServerCommandDEVSTATUS();
    using ScpServerCommandDeviceText::run;
    uint32 run(unsigned char session, ScpInfoAccessor& info) override { return runText(session, info); }

protected:
    uint32 ask(const ScpDeviceController& device, UnicodeString& data, const UnicodeString& tag) const override {
        return device.getDeviceStatus(data, tag);
    }
};

// Built like DEVSTATUS, with getDeviceInfo as the source of the text. A change meant for both
// belongs in ScpServerCommandDeviceText, not in either subclass.
class ScpServerCommandDEVINFO : public ScpServerCommandDeviceText {
public:
    static constexpr const char* kClassName = "ScpServerCommandDEVINFO";
    static const char* getCommandName() { return "devinfo"; }
    ScpServerCommandDEVINFO();
    using ScpServerCommandDeviceText::run;
    uint32 run(unsigned char session, ScpInfoAccessor& info) override { return runText(session, info); }

protected:
    uint32 ask(const ScpDeviceController& device, UnicodeString& data, const UnicodeString& tag) const override {
        return device.getDeviceInfo(data, tag);
    }
};

class ScpServerCommandDEVMODE : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandDEVMODE";
    static const char* getCommandName() { return "devmode"; }
    ScpServerCommandDEVMODE();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

private:
    ScpElementAlNum m_mode;
};

// A tag with a number that travels as text: readNumber parses m_data and setNumber writes it back
// as decimal digits. The limit of 14 characters leaves room for the whole int32 range, as
// -2147483648 takes 11. The status is returned and the number comes through the reference, since
// any int32 is a possible value and none is free to mean failure.
class ScpServerCommandSCPMODE : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandSCPMODE";
    static const char* getCommandName() { return "scpmode"; }
    ScpServerCommandSCPMODE();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;
    uint32 run(unsigned char session, ScpInfoAccessor& info, const char* tag, const char* data);

private:
    // The data as a signed decimal, at most 14 characters; 0x80000000 when longer.
    uint32 readNumber(int32& value) const;
    // The reply's data: the number in decimal.
    void setNumber(int32 value);

    ScpElementAlNum m_tag;
    ScpElementAlNum m_data;
};

class ScpServerCommandLISTITEMNUM : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandLISTITEMNUM";
    static const char* getCommandName() { return "listitemnum"; }
    ScpServerCommandLISTITEMNUM();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

private:
    ScpElementAlNum m_category;
    ScpElementInteger m_number;
    ScpElementInteger m_head;
    ScpElementInteger m_tail;
};

class ScpServerCommandLISTITEM : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandLISTITEM";
    static const char* getCommandName() { return "listitem"; }
    ScpServerCommandLISTITEM();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

private:
    ScpElementAlNum m_category;
    // Integer elements give back signed values, so a negative index must be caught before any cast
    // to unsigned, where -1 would become 4294967295.
    ScpElementInteger m_index;
    ScpElementParameter m_data;
};

// A mode and a delay handed to the device controller.
class ScpServerCommandModeDelay : public ScpServerCommand {
public:
    using ScpServerCommand::run;
    // Takes mode and delay as arguments. APPLYUPDATE and INITIALIZE share it through their using
    // lines; without those, their own two-argument run would hide it from callers that hold the
    // subclass type.
    uint32 run(unsigned char session, ScpInfoAccessor& info, const char* mode, unsigned int delay);

protected:
    explicit ScpServerCommandModeDelay(const char* word);

    ScpElementAlNum m_mode;
    ScpElementInteger m_delay;
};

// Adds its word and its own two-argument run to the shared elements. There is no hook like ask in
// the device text commands, so a change to that run does not reach INITIALIZE.
class ScpServerCommandAPPLYUPDATE : public ScpServerCommandModeDelay {
public:
    static constexpr const char* kClassName = "ScpServerCommandAPPLYUPDATE";
    static const char* getCommandName() { return "applyupdate"; }
    // getCommandName is static, so it may be called here before the base class is constructed;
    // calling a non-static member at this point would be undefined behaviour.
    ScpServerCommandAPPLYUPDATE() : ScpServerCommandModeDelay(getCommandName()) {}
    using ScpServerCommandModeDelay::run;
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;
};

class ScpServerCommandINITIALIZE : public ScpServerCommandModeDelay {
public:
    static constexpr const char* kClassName = "ScpServerCommandINITIALIZE";
    static const char* getCommandName() { return "initialize"; }
    ScpServerCommandINITIALIZE() : ScpServerCommandModeDelay(getCommandName()) {}
    using ScpServerCommandModeDelay::run;
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;
};

class ScpServerCommandIDENTIFY : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandIDENTIFY";
    static const char* getCommandName() { return "identify"; }
    ScpServerCommandIDENTIFY();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;
    // The duration arrives unsigned, while the element for it gives back signed values, so numbers
    // above 2147483647 have no direct counterpart there.
    uint32 run(unsigned char session, ScpInfoAccessor& info, unsigned int duration);

private:
    ScpElementInteger m_duration;
};

// The delay stands alone, without a mode, so this class derives straight from ScpServerCommand and
// not from ScpServerCommandModeDelay.
class ScpServerCommandREBOOT : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandREBOOT";
    static const char* getCommandName() { return "reboot"; }
    ScpServerCommandREBOOT();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;
    uint32 run(unsigned char session, ScpInfoAccessor& info, unsigned int delay);

private:
    ScpElementInteger m_delay;
};

class ScpServerCommandTIMESYNC : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandTIMESYNC";
    static const char* getCommandName() { return "timesync"; }
    ScpServerCommandTIMESYNC();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;
    uint32 run(unsigned char session, ScpInfoAccessor& info, unsigned int year, unsigned int month,
               unsigned int day, unsigned int hour, unsigned int minute, unsigned int second);

private:
    // Six elements, as many as the parts from year to second that the long run takes; the array
    // size and that parameter list have to change together.
    ScpElementInteger m_values[6];
};

// The factories add no code of their own: each gives one concrete command a named type over the
// shared template, so a change to how commands are made belongs in ScpServerCommandFactoryOf. The
// two shared bases have no factory, as their constructors are protected.
class ScpServerCommandFactoryEVENT final : public ScpServerCommandFactoryOf<ScpServerCommandEVENT> {};
class ScpServerCommandFactoryDEVSTATUS final : public ScpServerCommandFactoryOf<ScpServerCommandDEVSTATUS> {};
class ScpServerCommandFactoryDEVINFO final : public ScpServerCommandFactoryOf<ScpServerCommandDEVINFO> {};
class ScpServerCommandFactoryDEVMODE final : public ScpServerCommandFactoryOf<ScpServerCommandDEVMODE> {};
class ScpServerCommandFactorySCPMODE final : public ScpServerCommandFactoryOf<ScpServerCommandSCPMODE> {};
class ScpServerCommandFactoryLISTITEMNUM final : public ScpServerCommandFactoryOf<ScpServerCommandLISTITEMNUM> {};
class ScpServerCommandFactoryLISTITEM final : public ScpServerCommandFactoryOf<ScpServerCommandLISTITEM> {};
class ScpServerCommandFactoryAPPLYUPDATE final : public ScpServerCommandFactoryOf<ScpServerCommandAPPLYUPDATE> {};
class ScpServerCommandFactoryIDENTIFY final : public ScpServerCommandFactoryOf<ScpServerCommandIDENTIFY> {};
class ScpServerCommandFactoryINITIALIZE final : public ScpServerCommandFactoryOf<ScpServerCommandINITIALIZE> {};
class ScpServerCommandFactoryREBOOT final : public ScpServerCommandFactoryOf<ScpServerCommandREBOOT> {};
class ScpServerCommandFactoryTIMESYNC final : public ScpServerCommandFactoryOf<ScpServerCommandTIMESYNC> {};

}  // namespace SCP

#endif  // SCP_SCPSERVERCOMMANDDEVICE_H
