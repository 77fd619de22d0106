// Recording fake models of the text control commands and a small dispatcher that runs one
// request line through a tokenizer, the command's receive and the reply or error line.
#ifndef SCP_COMMANDTESTSUPPORT_H
#define SCP_COMMANDTESTSUPPORT_H

#include "scp_ScpDecoderJSON.h"
#include "scp_ScpDecoderRAW.h"
#include "scp_ScpServer.h"
#include "scp_ScpServerCommand.h"
#include "scp_ScpServerCommandDevice.h"
#include "scp_ScpServerCommandParameter.h"
#include "scp_TestSupport.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scp_test {

inline std::string narrow(const SCP::UnicodeString& s) { return utf8(s); }

// Addresses "PRM:<name>" over grids of integers; every call is recorded.
class ArrayParameter : public SCP::ScpParameter {
public:
    // One parameter's grid, stored row by row: with xnum 2, the cell (1, 2) is values[2 * 2 + 1],
    // the sixth element.
    struct Entry {
        std::string address;
        uint32 xnum = 1;
        uint32 ynum = 1;
        std::vector<int> values;  // y * xnum + x
    };

    // A parameter's index is its position here, so add() hands out 0, 1, 2 and so on, and removing
    // or reordering entries would change what an index held by a test refers to.
    std::vector<Entry> entries;
    // Mutable because the const getters record themselves too. The order of the strings is the
    // order of the calls.
    mutable std::vector<std::string> calls;
    // Results the setters and getValue give instead of 0; the cell (x, y) getValue fails for.
    uint32 setResult = 0;
    // The defaults lie outside any grid a test would build, so getValue fails on purpose only once
    // both are set.
    uint32 failX = 0xFFFFFFFFu, failY = 0xFFFFFFFFu;
    uint32 failError = 0x80000009u;
    // getAttrib returns this after it has filled the attributes; an index out of range still gives
    // 0x80000005.
    uint32 attribResult = 0;

    // Adds a grid filled with consecutive numbers and returns its index. add("PRM:a", 2, 3, 10)
    // stores 10 to 15, so cell (1, 2) holds 15 and a test can tell from a value which cell was
    // read.
    uint32 add(const std::string& address, uint32 xnum, uint32 ynum, int first = 0) {
        Entry e;
        e.address = address;
        e.xnum = xnum;
        e.ynum = ynum;
        for (uint32 i = 0; i < xnum * ynum; ++i) e.values.push_back(first + static_cast<int>(i));
        entries.push_back(e);
        return static_cast<uint32>(entries.size() - 1);
    }

    // Compares the whole address with regard to case. If two entries share an address the first
    // one wins, and on a miss index keeps the value the caller gave it.
    uint32 getIndexFromAddress(unsigned int& index, const SCP::UnicodeString& address) const override {
        calls.push_back("index " + narrow(address));
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].address == narrow(address)) {
                index = static_cast<unsigned int>(i);
                return 0;
            }
        }
        return 0x80000005u;
    }
    // Leaves no entry in calls, as do getAddressNum and getText, so a test can't count these
    // three.
    uint32 getAddress(SCP::UnicodeString& address, unsigned int index) const override {
        if (index >= entries.size()) return 0x80000005u;
        (void)address.fromAscii(entries[index].address.c_str(), 0xFFFFFFFFu);
        return 0;
    }
    uint32 getAddressNum() const override { return static_cast<uint32>(entries.size()); }
    // Both coordinates are checked on their own, not just the computed offset: with xnum 2, x = 2
    // and y = 0 would otherwise reach offset 2, which is cell (0, 1). A negative coordinate
    // arrives as a huge unsigned number and gives null as well.
    int* cell(unsigned int index, unsigned int x, unsigned int y) {
        if (index >= entries.size() || x >= entries[index].xnum || y >= entries[index].ynum) return nullptr;
        return &entries[index].values[y * entries[index].xnum + x];
    }
    // The cast lets both overloads share one bounds check. The other overload changes nothing
    // itself, and the pointer is const again on return.
    const int* cell(unsigned int index, unsigned int x, unsigned int y) const {
        return const_cast<ArrayParameter*>(this)->cell(index, x, y);
    }
    uint32 setValue(unsigned char s, unsigned int index, unsigned int x, unsigned int y, const HVariant& v) override {
        // Recorded before the cell is looked up, so attempts outside the grid appear in calls too.
        // The fields are session, index, x, y and the value as an integer.
        calls.push_back("setValue " + std::to_string(s) + " " + std::to_string(index) + " " + std::to_string(x) +
                        " " + std::to_string(y) + " " + std::to_string(v.toInt32()));
        int* c = cell(index, x, y);
        if (c == nullptr) return 0x80000004u;
        // The top bit marks an error. Results such as 1 or 2 are successes with a remark and still
        // store the value; with the bit set the cell keeps its old value.
        if ((setResult & 0x80000000u) == 0) *c = v.toInt32();
        return setResult;
    }
    uint32 setRatio(unsigned char, unsigned int index, unsigned int x, unsigned int y, unsigned int ratio,
                    unsigned int resolution) override {
        // Records the ratio and resolution but not the cell, so a test that cares where the ratio
        // went has to look at the grid.
        calls.push_back("setRatio " + std::to_string(ratio) + " " + std::to_string(resolution));
        int* c = cell(index, x, y);
        if (c == nullptr) return 0x80000004u;
        *c = static_cast<int>(ratio);
        // setResult affects just the return value here: the cell has already been written, even if
        // the result is an error. The same holds for incDec and setText.
        return setResult;
    }
    uint32 incDec(unsigned char, unsigned int index, unsigned int x, unsigned int y, int step, unsigned int a,
                  unsigned int b) override {
        // The step and both further arguments are recorded as received. The step is added as it
        // is; a and b have no influence on the stored number.
        calls.push_back("incDec " + std::to_string(step) + " " + std::to_string(a) + " " + std::to_string(b));
        int* c = cell(index, x, y);
        if (c == nullptr) return 0x80000004u;
        *c += step;
        return setResult;
    }
    uint32 setText(unsigned char, unsigned int index, unsigned int x, unsigned int y,
                   const SCP::UnicodeString& text) override {
        // The text is recorded unchanged, while the cell gets what atoi makes of it: "12.5" stores
        // 12, and a text that doesn't start with a number stores 0.
        calls.push_back("setText " + narrow(text));
        int* c = cell(index, x, y);
        if (c == nullptr) return 0x80000004u;
        *c = std::atoi(narrow(text).c_str());
        return setResult;
    }
    uint32 getValue(HVariant& v, unsigned char, unsigned int index, unsigned int x, unsigned int y) const override {
        calls.push_back("getValue " + std::to_string(x) + " " + std::to_string(y));
        // Checked after recording and before the bounds check. A test thus sees the failing read
        // in calls, can see which cells were read before it, and gets failError even for
        // coordinates outside the grid.
        if (x == failX && y == failY) return failError;
        const int* c = cell(index, x, y);
        if (c == nullptr) return 0x80000004u;
        v = HVariant(*c);
        return 0;
    }
    uint32 getRatio(unsigned int& ratio, unsigned int, unsigned char, unsigned int index, unsigned int x,
                    unsigned int y) const override {
        // The cell is returned unscaled, whatever resolution is asked for. A negative cell wraps:
        // -1 comes back as 4294967295.
        calls.push_back("getRatio " + std::to_string(x) + " " + std::to_string(y));
        const int* c = cell(index, x, y);
        if (c == nullptr) return 0x80000004u;
        ratio = static_cast<unsigned int>(*c);
        return 0;
    }
    uint32 getText(SCP::UnicodeString& text, unsigned char, unsigned int index, unsigned int x,
                   unsigned int y) const override {
        const int* c = cell(index, x, y);
        if (c == nullptr) return 0x80000004u;
        char b[32];
        // The two decimals set the text apart from the plain integer getValue gives: cell 7 reads
        // "7.00" here. The longest int takes 11 characters, so 32 bytes are ample.
        std::snprintf(b, sizeof b, "%d.00", *c);
        (void)text.fromAscii(b, 0xFFFFFFFFu);
        return 0;
    }
    // Apart from the address and grid size, all entries share the same fixed attributes, so a test
    // can expect the range -100 to 100, unit dB and scaling 100 for any parameter.
    uint32 getAttrib(SCP::ScpAddressAttrib& a, unsigned int index) const override {
        calls.push_back("getAttrib " + std::to_string(index));
        if (index >= entries.size()) return 0x80000005u;
        (void)a.address.fromAscii(entries[index].address.c_str(), 0xFFFFFFFFu);
        a.xnum = entries[index].xnum;
        a.ynum = entries[index].ynum;
        a.min = -100;
        a.max = 100;
        a.defaultValue = HVariant(0);
        a.unit = "dB";
        a.type = SCP::ScpAddressAttrib::TYPE_INTEGER;
        a.uiType = SCP::ScpAddressAttrib::UI_FADER;
        a.access = SCP::ScpAddressAttrib::ACCESS_RW;
        a.scaling = 100;
        return attribResult;
    }

    // Counts recorded calls by how they begin. "set" counts setValue, setRatio and setText
    // together, "setValue 0 1" narrows it to one session and the indexes beginning with 1, and an
    // empty prefix counts everything.
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& c : calls) n += c.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return n;
    }
};

// Each override records its name and arguments, fills its outputs and then returns result. The
// outputs are filled even when result is an error, so a test can check that a command doesn't pass
// them on in that case.
class RecordingDevice : public SCP::ScpDeviceController {
public:
    mutable std::vector<std::string> calls;
    uint32 result = 0;
    // Handed out by getListItem next to result, so that tests can combine the flag with success
    // and error codes freely.
    bool listFlag = false;
    std::string text = "answer";
    // runEvent appends this value to the data array when set.
    std::string eventAppend;

    uint32 getDeviceInfo(SCP::UnicodeString& data, const SCP::UnicodeString& tag) const override {
        calls.push_back("info " + narrow(tag));
        (void)data.fromAscii(text.c_str(), 0xFFFFFFFFu);
        return result;
    }
    uint32 getDeviceStatus(SCP::UnicodeString& data, const SCP::UnicodeString& tag) const override {
        calls.push_back("status " + narrow(tag));
        (void)data.fromAscii(text.c_str(), 0xFFFFFFFFu);
        return result;
    }
    uint32 changeDeviceMode(const SCP::UnicodeString& mode) override {
        calls.push_back("mode " + narrow(mode));
        return result;
    }
    uint32 runEvent(const SCP::UnicodeString& eventid, const SCP::ScpUnicodeStringTable& keys, SCP::ScpSessionParam&,
                    SCP::ScpElementArray<SCP::ScpElementString>& data, unsigned char session) override {
        // Builds for example "event e1 s0 [a,b c,3]". Keys are joined by bare commas, so a key
        // that itself holds a comma can't be told from two keys.
        std::string c = "event " + narrow(eventid) + " s" + std::to_string(session) + " [";
        for (unsigned int i = 0; i < keys.size(); ++i) c += (i ? "," : "") + narrow(*keys.at(i));
        calls.push_back(c + "]");
        // Happens after recording, so the call string shows the keys as the command passed them,
        // without the appended value.
        if (!eventAppend.empty()) (void)data.append(SCP::ScpElementString(nullptr, ustr(eventAppend)));
        return result;
    }
    uint32 getListItemNum(const SCP::UnicodeString& category, unsigned int& number, unsigned int& head,
                          unsigned int& tail) override {
        calls.push_back("listitemnum " + narrow(category));
        number = 3;
        head = 1;
        tail = 3;
        return result;
    }
    uint32 getListItem(const SCP::UnicodeString& category, unsigned int index, HVariant& data, bool& flag) override {
        calls.push_back("listitem " + narrow(category) + " " + std::to_string(index));
        data = HVariant(7);
        flag = listFlag;
        return result;
    }
    uint32 runTimeSync(unsigned int y, unsigned int mo, unsigned int d, unsigned int h, unsigned int mi,
                       unsigned int s) override {
        calls.push_back("timesync " + std::to_string(y) + " " + std::to_string(mo) + " " + std::to_string(d) + " " +
                        std::to_string(h) + " " + std::to_string(mi) + " " + std::to_string(s));
        return result;
    }
    uint32 runReboot(unsigned int delay) override {
        calls.push_back("reboot " + std::to_string(delay));
        return result;
    }
    uint32 runInitialize(const SCP::UnicodeString& mode, unsigned int delay) override {
        calls.push_back("initialize " + narrow(mode) + " " + std::to_string(delay));
        return result;
    }
    uint32 runIdentify(unsigned int duration) override {
        calls.push_back("identify " + std::to_string(duration));
        return result;
    }
    uint32 runApplyUpdate(const SCP::UnicodeString& mode, unsigned int delay) override {
        calls.push_back("applyupdate " + narrow(mode) + " " + std::to_string(delay));
        return result;
    }
};

// The 21 command factories of this library, in a table like the server's.
inline const std::vector<const SCP::IScpServerCommandFactory*>& commandFactories() {
    // The table holds plain pointers, so the factories are static like the table itself. They are
    // declared before it and built on the first call, which makes the result independent of the
    // order in which other static objects are set up.
    static const SCP::ScpServerCommandFactorySET set;
    static const SCP::ScpServerCommandFactorySETN setn;
    static const SCP::ScpServerCommandFactorySETR setr;
    static const SCP::ScpServerCommandFactorySETT sett;
    static const SCP::ScpServerCommandFactoryGET get;
    static const SCP::ScpServerCommandFactoryGETN getn;
    static const SCP::ScpServerCommandFactoryGETT gett;
    static const SCP::ScpServerCommandFactoryPRMINFO prminfo;
    static const SCP::ScpServerCommandFactoryPRMNUM prmnum;
    static const SCP::ScpServerCommandFactoryEVENT event;
    static const SCP::ScpServerCommandFactoryDEVSTATUS devstatus;
    static const SCP::ScpServerCommandFactoryDEVINFO devinfo;
    static const SCP::ScpServerCommandFactoryDEVMODE devmode;
    static const SCP::ScpServerCommandFactorySCPMODE scpmode;
    static const SCP::ScpServerCommandFactoryLISTITEMNUM listitemnum;
    static const SCP::ScpServerCommandFactoryLISTITEM listitem;
    static const SCP::ScpServerCommandFactoryAPPLYUPDATE applyupdate;
    static const SCP::ScpServerCommandFactoryIDENTIFY identify;
    static const SCP::ScpServerCommandFactoryINITIALIZE initialize;
    static const SCP::ScpServerCommandFactoryREBOOT reboot;
    static const SCP::ScpServerCommandFactoryTIMESYNC timesync;
    static const std::vector<const SCP::IScpServerCommandFactory*> table = {
        &set,     &setn,      &setr,        &sett,     &get,         &getn,       &gett,
        &prminfo, &prmnum,    &event,       &devstatus, &devinfo,    &devmode,    &scpmode,
        &listitemnum, &listitem, &applyupdate, &identify, &initialize, &reboot, &timesync};
    return table;
}

// The server's factory whose word equals the token (quotes removed) without regard to case;
// null if none.
inline const SCP::IScpServerCommandFactory* findFactory(const std::string& token) {
    std::string w = token;
    // A JSON value arrives with its quotes, a RAW word usually without. The size check leaves a
    // token that is one lone quote as it is, since that character is both front and back.
    if (w.size() >= 2 && w.front() == '"' && w.back() == '"') w = w.substr(1, w.size() - 2);
    // Walks the server's own table up to its null end mark, not commandFactories(), so a command
    // has to be registered there for exec to find it.
    for (const SCP::IScpServerCommandFactory* const* f = SCP::pCommandFactoryTable; *f != nullptr; ++f) {
        const std::string name = (*f)->getCommandName();
        if (name.size() != w.size()) continue;
        bool same = true;
        // Just the token is lowered, so a factory matches only if its name is in lower case. Sizes
        // were compared first, which keeps "rebootnow" from matching "reboot" and w[i] and name[i]
        // in range.
        for (size_t i = 0; i < w.size() && same; ++i) same = std::tolower(static_cast<unsigned char>(w[i])) == name[i];
        if (same) return *f;
    }
    return nullptr;
}

// Models and one session, the way the server hands them to a command; P is the parameter model.
template <typename P = ArrayParameter> struct CommandBenchOf {
    // The models and the session are declared before info because members are built in this order
    // and info is made from them.
    P parameter;
    RecordingDevice device;
    SCP::ScpMeter meter;
    SCP::ScpFileController file;
    SCP::ScpSessionData session;
    SCP::ScpInfoAccessor info{device, parameter, meter, file, session};
    // The stream writes into this buffer through the pointer given in the constructor, so it must
    // not be resized afterwards. Its size also limits the length of a reply.
    std::vector<unsigned char> memory = std::vector<unsigned char>(1000);
    SCP::ScpOutputStream stream;
    uint32 lastResult = 0;

    CommandBenchOf() {
        stream.attach(memory.data(), static_cast<uint32>(memory.size()));
        (void)session.initialize(4);
        (void)session.start();
    }

    // The buffer isn't terminated, so the length comes from the stream's count.
    std::string out() const { return std::string(reinterpret_cast<const char*>(memory.data()), stream.count()); }

    // One request line in the session's format: decode, bind, run, reply or error line.
    std::string exec(const std::string& line) {
        // Kept for the whole run: a format change gives the session another decoder while the
        // tables of this one are still in use.
        SCP::ScpAbstractDecoder* d = session.decoderPtr();
        if (d == nullptr) return "<no decoder>";
        (void)d->clearAll();
        // The added line end completes a RAW command. A JSON object is already complete at its
        // closing brace.
        if (feed(*d, line + "\n") != SCP::ScpAbstractDecoder::kComplete) return "<incomplete>";
        const std::vector<std::string> tokens = tokensOf(*d);
        std::string word;
        // Keys exist only for JSON input, where "command" may stand anywhere in the object; in RAW
        // the first token is the command. If the key has no value, the bound check leaves word
        // empty, which ends as an unknown command.
        if (d->getKeyTable().size() != 0) {
            const uint32 pos = d->getKeyTable().findValueIndex("command");
            if (pos < tokens.size()) word = tokens[pos];
        } else if (!tokens.empty()) {
            word = tokens[0];
        }
        const SCP::IScpServerCommandFactory* f = findFactory(word);
        const SCP::ScpFormat format = static_cast<SCP::ScpFormat>(session.getScpFormat());
        if (f == nullptr) {
            // No command ran, so there is no name to pass and nothing to destroy or release.
            // lastResult takes what makeError returns, not the 0x80000001 passed to it.
            lastResult = SCP::ScpServerError::makeError(format, SCP::SCP_ENCODING_ASCII, stream, 0x80000001u, nullptr);
            return out();
        }
        SCP::ScpServerCommand* c = f->create();
        // The tables belong to d and are passed by the session's number 0, which is why recorded
        // calls show session 0.
        uint32 r = c->receive(0, d->getKeyTable(), d->getDataTable(), info);
        // The reply goes out in the format and encoding the command left.
        const SCP::ScpFormat replyFormat = static_cast<SCP::ScpFormat>(session.getScpFormat());
        const SCP::ScpEncoding encoding = static_cast<SCP::ScpEncoding>(session.getEncoding());
        if ((r & 0x80000000u) == 0) {
            // Results 1 and 2 reach makeReply as they are; any other success is passed as 0.
            const uint32 m = c->makeReply(replyFormat, encoding, stream, r == 1 || r == 2 ? r : 0);
            if (m != 0) r = m;
        }
        // Tested again instead of using an else, because a failing makeReply may just have turned
        // a success into an error.
        if ((r & 0x80000000u) != 0) (void)SCP::ScpServerError::makeError(replyFormat, encoding, stream, r, f->getCommandName());
        lastResult = r;
        (void)f->destroy(c);
        // Has to come last: after a format change this frees the decoder whose tables the command
        // was reading, and d must not be used from here on.
        session.releaseReplacedDecoder();
        return out();
    }
};

using CommandBench = CommandBenchOf<>;

}  // namespace scp_test

#endif  // SCP_COMMANDTESTSUPPORT_H
