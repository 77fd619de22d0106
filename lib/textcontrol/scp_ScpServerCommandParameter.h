// The parameter commands of the text control protocol: set, setn, setr, sett, get, getn, gett,
// prminfo and prmnum, each with its factory.
#ifndef SCP_SCPSERVERCOMMANDPARAMETER_H
#define SCP_SCPSERVERCOMMANDPARAMETER_H

#include "scp_ScpAttrib.h"
#include "scp_ScpElementAlNum.h"
#include "scp_ScpElementArray.h"
#include "scp_ScpElementInteger.h"
#include "scp_ScpElementParameter.h"
#include "scp_ScpElementString.h"
#include "scp_ScpServerCommand.h"

namespace SCP {

// Texts the models fill: an address holds at most 200 characters, a value text 64.
const unsigned int kScpAddressChars = 200;
// Sizes both m_readText and the cell buffer of gett, so a text replied after a change and one read
// by gett have the same limit.
const unsigned int kScpValueTextChars = 64;

// Address, x and y of the single-value commands, checked in that order before any change.
class ScpServerCommandSingleValue : public ScpServerCommand {
protected:
    // Protected, as the class is only a base: a derived command hands its own word through and
    // then adds its further elements.
    explicit ScpServerCommandSingleValue(const char* word);
    // The address's index, UnknownAddress, or InvalidArgument for a negative x or y.
    uint32 resolve(ScpParameter& parameter, unsigned int& index) const;
    // The canonical address, the value and its text after a change.
    void readBack(ScpParameter& parameter, unsigned char session, unsigned int index, ScpElementParameter* value);
    // The request elements of the programmatic forms; 0x80000003 when one could not be taken.
    uint32 setTarget(const char* address, int x, int y);

    // Serves the request and the reply: readBack writes the model's address over the one the
    // client sent.
    ScpElementAlNum m_address;
    // Plain integers, unlike the sub-address elements of the block commands: a write has exactly
    // one cell as its target, so there is no "all" here.
    ScpElementInteger m_x;
    ScpElementInteger m_y;
    // Kept in the base because readBack fills it for all four commands, although each of them
    // registers it on its own.
    ScpElementString m_text;
    // Reused by every run, so a run allocates nothing.
    UnicodeString m_readAddress;
    // Scratch space of the object and not of a run, so one command object must not execute two
    // runs at the same time.
    UnicodeString m_readText;
};

// Writes a cell by its value, where setn uses a ratio, setr a step and sett a text. All four share
// the same path: resolve, change, readBack.
class ScpServerCommandSET : public ScpServerCommandSingleValue {
public:
    static constexpr const char* kClassName = "ScpServerCommandSET";
    // Static because the constructor passes it to the base class before any member of the object
    // exists; it must not depend on object state.
    static const char* getCommandName() { return "set"; }
    ScpServerCommandSET();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;
    // Both forms of run are declared here, since an overload alone would hide the inherited one
    // for callers that use this class directly.
    uint32 run(unsigned char session, ScpInfoAccessor& info, const char* address, int x, int y, int value);

private:
    ScpElementParameter m_param;
};

// Works on the session's scale of 0 to resolution - 1, so the same number can mean different
// values in two sessions whose resolutions differ.
class ScpServerCommandSETN : public ScpServerCommandSingleValue {
public:
    static constexpr const char* kClassName = "ScpServerCommandSETN";
    static const char* getCommandName() { return "setn"; }
    ScpServerCommandSETN();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;
    uint32 run(unsigned char session, ScpInfoAccessor& info, const char* address, int x, int y, int ratio);

private:
    ScpElementInteger m_nparam;
};

// Its outcome depends on the value already stored: sending the same request twice applies the step
// twice, while repeating a set asks for the same value again.
class ScpServerCommandSETR : public ScpServerCommandSingleValue {
public:
    static constexpr const char* kClassName = "ScpServerCommandSETR";
    static const char* getCommandName() { return "setr"; }
    ScpServerCommandSETR();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;
    uint32 run(unsigned char session, ScpInfoAccessor& info, const char* address, int x, int y, int relative);

private:
    ScpElementInteger m_relative;
    ScpElementParameter m_param;
};

// Takes its input from the text element of the base, so the only element it adds of its own is the
// value for the reply.
class ScpServerCommandSETT : public ScpServerCommandSingleValue {
public:
    static constexpr const char* kClassName = "ScpServerCommandSETT";
    static const char* getCommandName() { return "sett"; }
    ScpServerCommandSETT();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;
    uint32 run(unsigned char session, ScpInfoAccessor& info, const char* address, int x, int y, const char* text);

private:
    ScpElementParameter m_param;
};

// A block of cells of one address, row by row; "all" spans a sub-address.
class ScpServerCommandBlock : public ScpServerCommand {
public:
    // Used in two places by each derived command, as the size of its array and as the limit
    // readCell tests. The two must agree, or readCell would try to append to a full array.
    static constexpr unsigned int kMaxValues = 200;

protected:
    explicit ScpServerCommandBlock(const char* word);
    // Resolves, checks and walks the cells, handing each to readCell.
    uint32 runBlock(unsigned char session, ScpInfoAccessor& info);
    // Reads one cell and returns the model's code for it. An implementation appends at most one
    // value and appends nothing on an error; runBlock looks only at the code.
    virtual uint32 readCell(ScpInfoAccessor& info, unsigned char session, unsigned int index, unsigned int x,
                            unsigned int y) = 0;
    // Must empty the same array that readCell appends to. It is called before the first cell of a
    // block and also from setTarget.
    virtual void clearValues() = 0;
    uint32 setTarget(const char* address, int x, int y);

    ScpElementAlNum m_address;
    // Holds a number or "all"; runBlock accepts "all" in x or in y, but not in both.
    ScpElementSubAddress m_x;
    ScpElementSubAddress m_y;
    UnicodeString m_readAddress;
    // Refilled by runBlock once the target has passed its checks; xnum and ynum set the end of an
    // "all" range.
    ScpAddressAttrib m_attrib;
};

// Replies with the values as the model holds them; getn gives the same cells as ratios and gett as
// texts.
class ScpServerCommandGET : public ScpServerCommandBlock {
public:
    static constexpr const char* kClassName = "ScpServerCommandGET";
    static const char* getCommandName() { return "get"; }
    ScpServerCommandGET();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;
    uint32 run(unsigned char session, ScpInfoAccessor& info, const char* address, int x, int y);

protected:
    uint32 readCell(ScpInfoAccessor& info, unsigned char session, unsigned int index, unsigned int x,
                    unsigned int y) override;
    void clearValues() override { (void)m_param.clear(); }

private:
    // The entries carry no position, so a client has to work out the cell from their order. In a
    // run without errors and with x "all" and y 2, entry 0 is cell (0,2) and entry 5 is cell
    // (5,2).
    ScpElementArray<ScpElementParameter> m_param;
};

// The reading counterpart of setn: the values depend on the resolution of the session that asks.
class ScpServerCommandGETN : public ScpServerCommandBlock {
public:
    static constexpr const char* kClassName = "ScpServerCommandGETN";
    static const char* getCommandName() { return "getn"; }
    ScpServerCommandGETN();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;
    uint32 run(unsigned char session, ScpInfoAccessor& info, const char* address, int x, int y);

protected:
    uint32 readCell(ScpInfoAccessor& info, unsigned char session, unsigned int index, unsigned int x,
                    unsigned int y) override;
    void clearValues() override { (void)m_nparam.clear(); }

private:
    ScpElementArray<ScpElementInteger> m_nparam;
};

class ScpServerCommandGETT : public ScpServerCommandBlock {
public:
    static constexpr const char* kClassName = "ScpServerCommandGETT";
    static const char* getCommandName() { return "gett"; }
    ScpServerCommandGETT();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;
    uint32 run(unsigned char session, ScpInfoAccessor& info, const char* address, int x, int y);

protected:
    uint32 readCell(ScpInfoAccessor& info, unsigned char session, unsigned int index, unsigned int x,
                    unsigned int y) override;
    void clearValues() override { (void)m_text.clear(); }

private:
    ScpElementArray<ScpElementString> m_text;
    // Separate from m_text because the model fills a UnicodeString, from which readCell then
    // builds the array's element.
    UnicodeString m_cellText;
};

// Goes by index where the set and get commands go by address, and its reply names the address that
// belongs to the index.
class ScpServerCommandPRMINFO : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandPRMINFO";
    static const char* getCommandName() { return "prminfo"; }
    ScpServerCommandPRMINFO();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

private:
    ScpElementInteger m_index;
    ScpElementString m_address;
    ScpElementInteger m_xnum;
    ScpElementInteger m_ynum;
    ScpElementInteger m_min;
    ScpElementInteger m_max;
    // An ScpElementParameter like the param of set, while min and max are plain integers.
    ScpElementParameter m_default;
    ScpElementString m_unit;
    // This and the next two go out as words made by the string functions of ScpAddressAttrib, not
    // as numbers.
    ScpElementAlNum m_type;
    ScpElementAlNum m_ui;
    ScpElementAlNum m_attrib;
    ScpElementInteger m_scaling;
};

// The count has no request element to narrow it, so it covers every address the model reports.
class ScpServerCommandPRMNUM : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandPRMNUM";
    static const char* getCommandName() { return "prmnum"; }
    ScpServerCommandPRMNUM();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

private:
    ScpElementInteger m_number;
};

// Each command class above is paired with one factory here; a new command needs its own line.
class ScpServerCommandFactorySET final : public ScpServerCommandFactoryOf<ScpServerCommandSET> {};
class ScpServerCommandFactorySETN final : public ScpServerCommandFactoryOf<ScpServerCommandSETN> {};
class ScpServerCommandFactorySETR final : public ScpServerCommandFactoryOf<ScpServerCommandSETR> {};
class ScpServerCommandFactorySETT final : public ScpServerCommandFactoryOf<ScpServerCommandSETT> {};
class ScpServerCommandFactoryGET final : public ScpServerCommandFactoryOf<ScpServerCommandGET> {};
class ScpServerCommandFactoryGETN final : public ScpServerCommandFactoryOf<ScpServerCommandGETN> {};
class ScpServerCommandFactoryGETT final : public ScpServerCommandFactoryOf<ScpServerCommandGETT> {};
class ScpServerCommandFactoryPRMINFO final : public ScpServerCommandFactoryOf<ScpServerCommandPRMINFO> {};
class ScpServerCommandFactoryPRMNUM final : public ScpServerCommandFactoryOf<ScpServerCommandPRMNUM> {};

}  // namespace SCP

#endif  // SCP_SCPSERVERCOMMANDPARAMETER_H
