/*
 * Carries out the requests. A run checks its arguments, turns the command's address into an index
 * where it uses one, calls the parameter model, meter model, device controller or session found in
 * info, and appends the answer to reply. Each of those pointers may be null and is tested before
 * use, giving OSC_E_INTERNAL_ERROR. The helpers in the unnamed namespace fix the order of these
 * checks, and with it which error a client sees when several apply. The commands hold no state:
 * whatever lasts beyond a request lives in the objects behind info.
 */
#include "hosc_OscServerCommands.h"

#include "hlib_strntol.h"
#include "hosc_OscDeviceController.h"
#include "hosc_OscErrorId.h"
#include "hosc_OscMeter.h"
#include "hosc_OscParameter.h"
#include "hosc_OscSessionData.h"

#include <cstring>
#include <string>

namespace HOSC {

namespace {

typedef std::vector<HVariant> Values;

bool isText(const HVariant& v) { return v.getType() == HVariant::STR; }
bool isInteger(const HVariant& v) { return v.getType() == HVariant::SINT || v.getType() == HVariant::UINT; }
// The 32 bits of an integer argument, 0 for any other type.
uint32 readUnsigned(const HVariant& v) { return isInteger(v) ? v.toUInt32() : 0u; }
// Any type other than an integer reads as 0, so a command that must tell a real 0 from a text has
// to check the type first.
int32 readSigned(const HVariant& v) { return isInteger(v) ? v.toInt32() : 0; }
// Building a std::string from a null pointer is undefined, so a null from toString becomes an
// empty text.
std::string textOf(const HVariant& v) {
    const char* s = v.toString();
    return s != nullptr ? s : "";
}

// The cast picks HVariant's int form, so counts and indexes go out signed: 5 stays 5, while
// 0xFFFFFFFF goes out as -1.
HVariant number(uint32 v) { return HVariant(static_cast<int>(v)); }
HVariant text(const std::string& s) { return HVariant(s); }
// A null text is sent as an empty one, so callers can pass optional attribute strings directly.
HVariant cutText(const char* s, unsigned int max) { return HVariant(s != nullptr ? s : "", max); }

// A coordinate that was left out counts as 0. "7" is answered directly as '7' - '0' = 7, while
// "12" takes the general parse.
uint32 readCoordinate(const std::string& t) {
    if (t.empty()) return 0;
    // Most coordinates are one digit.
    if (t.size() == 1 && t[0] >= '0' && t[0] <= '9') return static_cast<uint32>(t[0] - '0');
    // The parse status is dropped on purpose of the signature: there is no way to report an error
    // here, so v starts from 0.
    uint32 v = 0;
    (void)hlib_strntoul(&v, t.c_str(), nullptr, 10, 0xFFFFFFFFu);
    return v;
}

// Where a command's answer goes: the caller's list, or a scratch list that is dropped.
class Reply {
public:
    // With a null reply the getters still have a list to fill, so a command runs the same way and
    // returns the same status whether or not an answer is wanted.
    explicit Reply(Values* reply) : m_list(reply != nullptr ? *reply : m_scratch), m_given(reply != nullptr) {}
    Values& list() { return m_list; }
    bool given() const { return m_given; }
    // Takes v by value so that it can be moved into the list; without a caller's list it is
    // dropped at once.
    void add(HVariant v) {
        if (m_given) m_list.push_back(std::move(v));
    }

private:
    // Declared before m_list, which may refer to it. Pass a Reply by reference: a copy's m_list
    // would still refer to the first object's scratch list.
    Values m_scratch;
    Values& m_list;
    bool m_given;
};

// On success info.parameter is known to be non-null, and callers rely on that without testing
// again. The model's own failure code is replaced by OSC_E_UNKNOWN_ADDRESS.
uint32 resolveParameter(const OscInfoAccessor& info, const OscCommandData& command, uint32& index) {
    if (info.parameter == nullptr) return OSC_E_INTERNAL_ERROR;
    return HLIB_FAILED(info.parameter->getIndexFromAddress(index, command.address)) ? OSC_E_UNKNOWN_ADDRESS : HLIB_OK;
}

// Makes the same promise for info.meter as resolveParameter does for info.parameter.
uint32 resolveMeter(const OscInfoAccessor& info, const OscCommandData& command, uint32& index) {
    if (info.meter == nullptr) return OSC_E_INTERNAL_ERROR;
    return HLIB_FAILED(info.meter->getIndexFromAddress(index, command.address)) ? OSC_E_UNKNOWN_ADDRESS : HLIB_OK;
}

// Argument count and types of the commands whose arguments the table names: a text, then
// optionally an integer or a text.
enum Arg { ANY, TEXT, INTEGER };
// With (TEXT, INTEGER, 2) the arguments ("a", 3) pass, while ("a") is too short and ("a", "3") has
// the wrong type. Surplus arguments are accepted and not looked at. Callers read args[0], and
// args[1] when required is 2, on the strength of this check.
uint32 checkArgs(const Values& args, Arg first, Arg second = ANY, size_t required = 1) {
    if (args.size() < required) return OSC_E_INVALID_ARGUMENT;
    const Arg kinds[2] = {first, second};
    // Only required positions are tested, so args[i] exists; the bound of 2 is the size of kinds.
    for (size_t i = 0; i < required && i < 2; ++i) {
        if (kinds[i] == TEXT && !isText(args[i])) return OSC_E_INVALID_ARGUMENT;
        if (kinds[i] == INTEGER && !isInteger(args[i])) return OSC_E_INVALID_ARGUMENT;
    }
    return HLIB_OK;
}

// Resolve, then at least one argument: the order of the four writing commands. A request of
// which an argument was left out would write the others in the wrong places: it writes nothing.
uint32 writeTarget(const OscInfoAccessor& info, const OscCommandData& command, const Values& args, uint32& index,
                   uint32& x, uint32& y) {
    uint32 r = resolveParameter(info, command, index);
    if (HLIB_FAILED(r)) return r;
    if (args.empty()) return OSC_E_INVALID_ARGUMENT;
    if (info.leftOutArgs != 0) return OSC_E_WRONG_FORMAT;
    // Reached only on success. After a failure x and y, and possibly index, are unset, so callers
    // must return before they use them.
    x = readCoordinate(command.x);
    y = readCoordinate(command.y);
    return HLIB_OK;
}

// The reading counterpart of writeTarget: it looks at no arguments, so a query with surplus ones
// still succeeds.
uint32 readTarget(const OscInfoAccessor& info, const OscCommandData& command, uint32& index, uint32& x, uint32& y) {
    uint32 r = resolveParameter(info, command, index);
    if (HLIB_FAILED(r)) return r;
    x = readCoordinate(command.x);
    y = readCoordinate(command.y);
    return HLIB_OK;
}

// Tries the address as a single parameter first and asks for a list only if that fails, so an
// exact match gives just one index.
uint32 indexList(const OscInfoAccessor& info, const OscCommandData& command, std::vector<uint32>& list) {
    if (info.parameter == nullptr) return OSC_E_INTERNAL_ERROR;
    uint32 index = 0;
    if (HLIB_SUCCEEDED(info.parameter->getIndexFromAddress(index, command.address))) {
        list.assign(1, index);
        return HLIB_OK;
    }
    // The list is emptied first so that it holds only what the second lookup puts there.
    list.clear();
    return HLIB_FAILED(info.parameter->getIndexListFromAddress(list, command.address)) ? OSC_E_UNKNOWN_ADDRESS
                                                                                        : HLIB_OK;
}

const char* modifiedWord(bool modified) { return modified ? "modified" : "unmodified"; }

}  // namespace

uint32 OscServerCommandGET::run(uint8 client, const OscCommandData& c, const Values&, OscInfoAccessor& info,
                                Values* reply) {
    uint32 index, x, y;
    const uint32 r = readTarget(info, c, index, x, y);
    if (HLIB_FAILED(r)) return r;
    Reply out(reply);
    // readTarget has succeeded, so info.parameter is not null and index, x and y are set. The
    // model's status is returned unchanged.
    return info.parameter->getValue(out.list(), client, index, x, y);
}

uint32 OscServerCommandGETN::run(uint8 client, const OscCommandData& c, const Values&, OscInfoAccessor& info,
                                 Values* reply) {
    uint32 index, x, y;
    const uint32 r = readTarget(info, c, index, x, y);
    if (HLIB_FAILED(r)) return r;
    // Tested after the address, so an unknown address is reported as such even when there is no
    // session.
    if (info.session == nullptr) return OSC_E_INTERNAL_ERROR;
    Reply out(reply);
    return info.parameter->getRatio(out.list(), info.session->getResolution(), client, index, x, y);
}

uint32 OscServerCommandGETT::run(uint8 client, const OscCommandData& c, const Values&, OscInfoAccessor& info,
                                 Values* reply) {
    uint32 index, x, y;
    const uint32 r = readTarget(info, c, index, x, y);
    if (HLIB_FAILED(r)) return r;
    Reply out(reply);
    // The text goes straight into the caller's list, or into the scratch list when there is none.
    return info.parameter->getText(out.list(), client, index, x, y);
}

uint32 OscServerCommandSET::run(uint8 client, const OscCommandData& c, const Values& args, OscInfoAccessor& info,
                                Values* reply) {
    uint32 index, x, y;
    uint32 r = writeTarget(info, c, args, index, x, y);
    if (HLIB_FAILED(r)) return r;
    r = info.parameter->setValue(client, index, x, y, args);
    // The answer is read back from the model, value first and then text, so the client sees what
    // was stored rather than what it sent. A failed read-back does not change the result, because
    // the write itself is done.
    if (HLIB_SUCCEEDED(r) && reply != nullptr) {
        (void)info.parameter->getValue(*reply, client, index, x, y);
        (void)info.parameter->getText(*reply, client, index, x, y);
    }
    return r;
}

uint32 OscServerCommandSETN::run(uint8 client, const OscCommandData& c, const Values& args, OscInfoAccessor& info,
                                 Values* reply) {
    uint32 index, x, y;
    uint32 r = writeTarget(info, c, args, index, x, y);
    if (HLIB_FAILED(r)) return r;
    if (info.session == nullptr) return OSC_E_INTERNAL_ERROR;
    // Fetched once, so clamping, the write and the read-back all use the same scale.
    const uint32 resolution = info.session->getResolution();
    // A ratio is a whole number: anything else would be taken as 0, the minimum.
    for (const HVariant& a : args)
        if (!isInteger(a)) return OSC_E_WRONG_FORMAT;
    // With a resolution of 1000 the arguments -5, 1000 and 42 become 0, 999 and 42; clamped is
    // then true and the command returns 1.
    bool clamped = false;
    Values values;
    values.reserve(args.size());
    for (const HVariant& a : args) {
        // Every type was checked in the loop above, so the 0 that readSigned gives for other types
        // cannot slip in here.
        const int32 v = readSigned(a);
        uint32 u = static_cast<uint32>(v);
        // The sign is tested first: as an unsigned number -1 would be 4294967295 and be clamped to
        // the maximum instead of 0.
        if (v < 0) {
            u = 0;
            clamped = true;
        } else if (u >= resolution) {
            // Without the test for 0, resolution - 1 would wrap round to 4294967295.
            u = resolution == 0 ? 0 : resolution - 1;
            clamped = true;
        }
        values.emplace_back(u);
    }
    // The clamped copies are written, not args, together with the scale they were clamped to.
    r = info.parameter->setRatio(client, index, x, y, values, resolution);
    if (HLIB_FAILED(r)) return r;
    if (reply != nullptr) {
        (void)info.parameter->getRatio(*reply, resolution, client, index, x, y);
        (void)info.parameter->getText(*reply, client, index, x, y);
    }
    // Clamping takes precedence over the model's own success code: the result is 1 even if
    // setRatio returned 0 or 2.
    return clamped ? 1u : r;
}

uint32 OscServerCommandSETR::run(uint8 client, const OscCommandData& c, const Values& args, OscInfoAccessor& info,
                                 Values* reply) {
    uint32 index, x, y;
    uint32 r = writeTarget(info, c, args, index, x, y);
    if (HLIB_FAILED(r)) return r;
    // The arguments go to incDec as received; unlike SETN, nothing is checked or clamped here
    // beyond writeTarget.
    r = info.parameter->incDec(client, index, x, y, args, 0, 0);
    if (HLIB_SUCCEEDED(r) && reply != nullptr) {
        (void)info.parameter->getValue(*reply, client, index, x, y);
        (void)info.parameter->getText(*reply, client, index, x, y);
    }
    return r;
}

uint32 OscServerCommandSETT::run(uint8 client, const OscCommandData& c, const Values& args, OscInfoAccessor& info,
                                 Values* reply) {
    uint32 index, x, y;
    uint32 r = writeTarget(info, c, args, index, x, y);
    if (HLIB_FAILED(r)) return r;
    r = info.parameter->setText(client, index, x, y, args);
    // Reads the text back after the write, so any change the model made to it shows in the answer.
    if (HLIB_SUCCEEDED(r) && reply != nullptr) (void)info.parameter->getText(*reply, client, index, x, y);
    return r;
}

uint32 OscServerCommandPRMINFO::run(uint8, const OscCommandData&, const Values& args, OscInfoAccessor& info,
                                    Values* reply) {
    // Any type is accepted: an argument that is not an integer reads as index 0 below. MTRINFO is
    // stricter and refuses it.
    const uint32 check = checkArgs(args, ANY);
    if (HLIB_FAILED(check)) return check;
    if (info.parameter == nullptr) return OSC_E_INTERNAL_ERROR;
    const uint32 index = readUnsigned(args[0]);
    std::vector<OscAddressAttrib> attribs;
    const uint32 r = info.parameter->getAttrib(attribs, index);
    Reply out(reply);
    // One index can yield several records, and each repeats the index so that the client can split
    // the flat list: two records give 24 values. The order of the add calls is the layout the
    // client sees.
    for (const OscAddressAttrib& a : attribs) {
        out.add(number(index));
        out.add(text(a.name));
        out.add(number(a.xNum));
        out.add(number(a.yNum));
        out.add(HVariant(static_cast<int>(a.min)));
        out.add(HVariant(static_cast<int>(a.max)));
        out.add(a.defaultValue);
        out.add(cutText(a.unit, 32));
        out.add(cutText(a.typeToString(), 32));
        out.add(cutText(a.uiTypeToString(), 32));
        out.add(cutText(a.accessToString(), 32));
        out.add(HVariant(static_cast<int>(a.scaling)));
    }
    // Returned after the loop, so whatever records the model delivered are appended even when it
    // reports a failure.
    return r;
}

uint32 OscServerCommandPRMNUM::run(uint8, const OscCommandData&, const Values&, OscInfoAccessor& info,
                                   Values* reply) {
    if (info.parameter == nullptr) return OSC_E_INTERNAL_ERROR;
    // Tested directly, since one value needs no scratch list.
    if (reply != nullptr) reply->push_back(number(info.parameter->getAddressNum()));
    return HLIB_OK;
}

uint32 OscServerCommandSUBSCRIBE::run(uint8, const OscCommandData& c, const Values&, OscInfoAccessor& info, Values*) {
    std::vector<uint32> list;
    const uint32 r = indexList(info, c, list);
    if (HLIB_FAILED(r)) return r;
    if (info.session == nullptr) return OSC_E_INTERNAL_ERROR;
    // The session's status is the command's result, with the whole list passed at once.
    return info.session->subscribeAddress(list);
}

uint32 OscServerCommandUNSUBSCRIBE::run(uint8, const OscCommandData& c, const Values&, OscInfoAccessor& info,
                                        Values*) {
    std::vector<uint32> list;
    const uint32 r = indexList(info, c, list);
    if (HLIB_FAILED(r)) return r;
    if (info.session == nullptr) return OSC_E_INTERNAL_ERROR;
    return info.session->unsubscribeAddress(list);
}

uint32 OscServerCommandMTRINFO::run(uint8, const OscCommandData&, const Values& args, OscInfoAccessor& info,
                                    Values* reply) {
    const uint32 check = checkArgs(args, INTEGER);
    if (HLIB_FAILED(check)) return check;
    if (info.meter == nullptr) return OSC_E_INTERNAL_ERROR;
    OscMeterAttrib attrib;
    // The status is kept, not acted upon: the answer is filled in either way, from whatever attrib
    // then holds, and the caller decides by the returned r.
    const uint32 r = info.meter->getAttrib(attrib, readUnsigned(args[0]));
    Reply out(reply);
    out.add(args[0]);
    out.add(cutText(attrib.name.c_str(), 200));
    out.add(number(attrib.num));
    out.add(cutText(attrib.typeToString(), 20));
    return r;
}

uint32 OscServerCommandMTRNUM::run(uint8, const OscCommandData&, const Values&, OscInfoAccessor& info,
                                   Values* reply) {
    if (info.meter == nullptr) return OSC_E_INTERNAL_ERROR;
    if (reply != nullptr) reply->push_back(number(info.meter->getAddressNum()));
    return HLIB_OK;
}

uint32 OscServerCommandMTRSTART::run(uint8, const OscCommandData& c, const Values& args, OscInfoAccessor& info,
                                     Values*) {
    // The argument is checked ahead of the address, the reverse of the writing commands: with both
    // wrong, the client sees OSC_E_INVALID_ARGUMENT.
    const uint32 check = checkArgs(args, INTEGER);
    if (HLIB_FAILED(check)) return check;
    uint32 index = 0;
    const uint32 r = resolveMeter(info, c, index);
    if (HLIB_FAILED(r)) return r;
    if (info.session == nullptr) return OSC_E_INTERNAL_ERROR;
    return info.session->setMeterStart(index, readUnsigned(args[0]));
}

uint32 OscServerCommandMTRSTOP::run(uint8, const OscCommandData& c, const Values&, OscInfoAccessor& info, Values*) {
    uint32 index = 0;
    // With no argument to check, a missing meter model or an unknown address is the first error
    // possible.
    const uint32 r = resolveMeter(info, c, index);
    if (HLIB_FAILED(r)) return r;
    if (info.session == nullptr) return OSC_E_INTERNAL_ERROR;
    return info.session->setMeterStop(index);
}

uint32 OscServerCommandSSCURRENT_EX::run(uint8, const OscCommandData&, const Values& args, OscInfoAccessor& info,
                                         Values* reply) {
    const uint32 check = checkArgs(args, TEXT);
    if (HLIB_FAILED(check)) return check;
    if (info.parameter == nullptr) return OSC_E_INTERNAL_ERROR;
    uint32 index = 0;
    bool modified = false;
    // The type of the first parameter picks the overload: a uint32 asks for the index, while
    // SSCURRENTT_EX passes a std::string to get the text.
    const uint32 r = info.parameter->getCurrentSnapshot(index, modified, textOf(args[0]));
    Reply out(reply);
    out.add(args[0]);
    out.add(number(index));
    out.add(HVariant(std::string(modifiedWord(modified))));
    return r;
}

uint32 OscServerCommandSSCURRENTT_EX::run(uint8, const OscCommandData&, const Values& args, OscInfoAccessor& info,
                                          Values* reply) {
    const uint32 check = checkArgs(args, TEXT);
    if (HLIB_FAILED(check)) return check;
    if (info.parameter == nullptr) return OSC_E_INTERNAL_ERROR;
    // Must stay a std::string, because its type selects the text overload of getCurrentSnapshot.
    std::string numText;
    bool modified = false;
    const uint32 r = info.parameter->getCurrentSnapshot(numText, modified, textOf(args[0]));
    Reply out(reply);
    out.add(args[0]);
    out.add(text(numText));
    out.add(HVariant(std::string(modifiedWord(modified))));
    return r;
}

namespace {

// Shared by both info commands so that their answers end in the same four values in the same
// order.
void addSnapshotInfo(Reply& out, const OscSnapshotAttrib& attrib) {
    out.add(text(attrib.numText));
    out.add(text(attrib.title));
    out.add(text(attrib.comment));
    out.add(cutText(attrib.attribToString(), 64));
}

}  // namespace

uint32 OscServerCommandSSINFO_EX::run(uint8, const OscCommandData&, const Values& args, OscInfoAccessor& info,
                                      Values* reply) {
    const uint32 check = checkArgs(args, TEXT, INTEGER, 2);
    if (HLIB_FAILED(check)) return check;
    if (info.parameter == nullptr) return OSC_E_INTERNAL_ERROR;
    const uint32 index = readUnsigned(args[1]);
    OscSnapshotAttrib attrib;
    // An integer index selects this overload. The attributes are appended whatever the status, so
    // a failed lookup still yields an answer of six values.
    const uint32 r = info.parameter->getSnapshotAttrib(attrib, textOf(args[0]), index);
    Reply out(reply);
    out.add(args[0]);
    out.add(number(index));
    addSnapshotInfo(out, attrib);
    return r;
}

uint32 OscServerCommandSSINFOT_EX::run(uint8, const OscCommandData&, const Values& args, OscInfoAccessor& info,
                                       Values* reply) {
    const uint32 check = checkArgs(args, TEXT, TEXT, 2);
    if (HLIB_FAILED(check)) return check;
    if (info.parameter == nullptr) return OSC_E_INTERNAL_ERROR;
    OscSnapshotAttrib attrib;
    // Two texts select the overload that finds the snapshot by its text.
    const uint32 r = info.parameter->getSnapshotAttrib(attrib, textOf(args[0]), textOf(args[1]));
    Reply out(reply);
    out.add(args[0]);
    out.add(args[1]);
    addSnapshotInfo(out, attrib);
    return r;
}

uint32 OscServerCommandSSNUM_EX::run(uint8, const OscCommandData&, const Values& args, OscInfoAccessor& info,
                                     Values* reply) {
    const uint32 check = checkArgs(args, TEXT);
    if (HLIB_FAILED(check)) return check;
    if (info.parameter == nullptr) return OSC_E_INTERNAL_ERROR;
    Reply out(reply);
    out.add(args[0]);
    // The count comes without a status, so once the checks have passed the command succeeds
    // whatever the count is.
    out.add(number(info.parameter->getSnapshotNum(textOf(args[0]))));
    return HLIB_OK;
}

uint32 OscServerCommandSSRECALL_EX::run(uint8 client, const OscCommandData&, const Values& args,
                                        OscInfoAccessor& info, Values* reply) {
    const uint32 check = checkArgs(args, TEXT, INTEGER, 2);
    if (HLIB_FAILED(check)) return check;
    if (info.parameter == nullptr) return OSC_E_INTERNAL_ERROR;
    // The model's code is returned unchanged, so a 1 or 2 for a recall with a changed value
    // reaches the caller.
    const uint32 r = info.parameter->recallSnapshot(client, textOf(args[0]), readUnsigned(args[1]));
    Reply out(reply);
    out.add(args[0]);
    out.add(args[1]);
    return r;
}

uint32 OscServerCommandSSRECALLT_EX::run(uint8 client, const OscCommandData&, const Values& args,
                                         OscInfoAccessor& info, Values* reply) {
    const uint32 check = checkArgs(args, TEXT, TEXT, 2);
    if (HLIB_FAILED(check)) return check;
    if (info.parameter == nullptr) return OSC_E_INTERNAL_ERROR;
    // textOf gives both arguments as std::string, which selects the overload by text rather than
    // by index.
    const uint32 r = info.parameter->recallSnapshot(client, textOf(args[0]), textOf(args[1]));
    Reply out(reply);
    out.add(args[0]);
    out.add(args[1]);
    return r;
}

uint32 OscServerCommandSSUPDATE_EX::run(uint8 client, const OscCommandData&, const Values& args,
                                        OscInfoAccessor& info, Values* reply) {
    const uint32 check = checkArgs(args, TEXT, INTEGER, 2);
    if (HLIB_FAILED(check)) return check;
    if (info.parameter == nullptr) return OSC_E_INTERNAL_ERROR;
    // readUnsigned cannot fall back to 0 here, since checkArgs has required an integer in second
    // place.
    const uint32 r = info.parameter->updateSnapshot(client, textOf(args[0]), readUnsigned(args[1]));
    Reply out(reply);
    out.add(args[0]);
    out.add(args[1]);
    return r;
}

uint32 OscServerCommandSSUPDATET_EX::run(uint8 client, const OscCommandData&, const Values& args,
                                         OscInfoAccessor& info, Values* reply) {
    const uint32 check = checkArgs(args, TEXT, TEXT, 2);
    if (HLIB_FAILED(check)) return check;
    if (info.parameter == nullptr) return OSC_E_INTERNAL_ERROR;
    const uint32 r = info.parameter->updateSnapshot(client, textOf(args[0]), textOf(args[1]));
    // The arguments are echoed after the update and also when it failed, so the answer names the
    // snapshot that was meant.
    Reply out(reply);
    out.add(args[0]);
    out.add(args[1]);
    return r;
}

uint32 OscServerCommandDEVINFO::run(uint8, const OscCommandData&, const Values& args, OscInfoAccessor& info,
                                    Values* reply) {
    const uint32 check = checkArgs(args, TEXT);
    if (HLIB_FAILED(check)) return check;
    if (info.device == nullptr) return OSC_E_INTERNAL_ERROR;
    std::string value;
    const uint32 r = info.device->getDeviceInfo(value, textOf(args[0]));
    Reply out(reply);
    out.add(args[0]);
    out.add(text(value));
    // Every failure of the device becomes OSC_E_INVALID_ARGUMENT and every success, including 1
    // and 2, becomes HLIB_OK: the device's own code does not reach the client.
    return HLIB_FAILED(r) ? static_cast<uint32>(OSC_E_INVALID_ARGUMENT) : HLIB_OK;
}

uint32 OscServerCommandDEVMODE::run(uint8, const OscCommandData&, const Values& args, OscInfoAccessor& info,
                                    Values* reply) {
    const uint32 check = checkArgs(args, TEXT);
    if (HLIB_FAILED(check)) return check;
    if (info.device == nullptr) return OSC_E_INTERNAL_ERROR;
    // The mode change happens before the echo, and the answer repeats the requested word, not a
    // mode read back from the device.
    const uint32 r = info.device->changeDeviceMode(textOf(args[0]));
    Reply out(reply);
    out.add(args[0]);
    return HLIB_FAILED(r) ? static_cast<uint32>(OSC_E_INVALID_ARGUMENT) : HLIB_OK;
}

uint32 OscServerCommandDEVSTATUS::run(uint8, const OscCommandData&, const Values& args, OscInfoAccessor& info,
                                      Values* reply) {
    const uint32 check = checkArgs(args, TEXT);
    if (HLIB_FAILED(check)) return check;
    if (info.device == nullptr) return OSC_E_INTERNAL_ERROR;
    std::string value;
    // value stays empty unless the device fills it, and it is appended in either case.
    const uint32 r = info.device->getDeviceStatus(value, textOf(args[0]));
    Reply out(reply);
    out.add(args[0]);
    out.add(text(value));
    return HLIB_FAILED(r) ? static_cast<uint32>(OSC_E_INVALID_ARGUMENT) : HLIB_OK;
}

uint32 OscServerCommandEVENT::run(uint8 client, const OscCommandData&, const Values& args, OscInfoAccessor& info,
                                  Values* reply) {
    const uint32 check = checkArgs(args, TEXT);
    if (HLIB_FAILED(check)) return check;
    if (info.device == nullptr || info.session == nullptr) return OSC_E_INTERNAL_ERROR;
    // checkArgs guarantees a first element, so begin() + 1 is valid; an event sent with its name
    // alone gives an empty list.
    const Values eventArgs(args.begin() + 1, args.end());
    // reply may already hold values, so only growth shows that the device answered: with 2 before
    // and 2 after, the arguments are echoed. reply must not be the same vector as args, because
    // the echo inserts from one into the other.
    const size_t before = reply != nullptr ? reply->size() : 0;
    const uint32 r =
        info.device->runEvent(textOf(args[0]), eventArgs, info.session->getScpSessionParam(), reply, client);
    // The device controller may answer itself; otherwise the request is echoed.
    if (reply != nullptr && reply->size() == before) reply->insert(reply->end(), args.begin(), args.end());
    return r;
}

uint32 OscServerCommandSCPMODE::run(uint8, const OscCommandData&, const Values& args, OscInfoAccessor& info,
                                    Values* reply) {
    const uint32 check = checkArgs(args, TEXT);
    if (HLIB_FAILED(check)) return check;
    if (info.session == nullptr) return OSC_E_INTERNAL_ERROR;
    Reply out(reply);
    // The echo is added before the option is judged, so a refused request also carries it;
    // arguments after the second are left out.
    out.add(args[0]);
    if (args.size() > 1) out.add(args[1]);
    OscSessionData& session = *info.session;
    const std::string option = textOf(args[0]);
    // Null stands for a value that was left out, which only "maxmsg" accepts. The pointer refers
    // into args and is used only during this call.
    const HVariant* value = args.size() > 1 ? &args[1] : nullptr;
    // Both options map a pair of words to 0 and 1, so they share a branch. For "valuetype" with
    // "normalized", one is "normalized", v becomes 1 and setValueType gets 1; for "sstype" with
    // "index", setSnapshotType gets 0.
    if (option == "valuetype" || option == "sstype") {
        if (value == nullptr || !isText(*value)) return OSC_E_INVALID_ARGUMENT;
        const std::string word = textOf(*value);
        const bool valueType = option == "valuetype";
        const char* zero = valueType ? "raw" : "index";
        const char* one = valueType ? "normalized" : "text";
        if (word != zero && word != one) return OSC_E_INVALID_ARGUMENT;
        const uint32 v = word == one ? 1u : 0u;
        return valueType ? session.setValueType(static_cast<OscValueType>(v))
                         : session.setSnapshotType(static_cast<OscSnapshotType>(v));
    }
    if (option == "resolution") {
        if (value == nullptr || !isInteger(*value)) return OSC_E_INVALID_ARGUMENT;
        // A negative number has to be refused while it is still signed: -1 converted by toUInt32
        // would be a huge resolution.
        if (value->getType() == HVariant::SINT && value->toInt32() < 0) return OSC_E_INVALID_ARGUMENT;
        return session.setResolution(value->toUInt32());
    }
    if (option == "maxmsg") {
        // Leaving the value out is how a client lifts the limit.
        if (value == nullptr) return session.setMaxMessageNum(OscSessionData::kUnlimitedMessages);
        if (!isInteger(*value)) return OSC_E_INVALID_ARGUMENT;
        // Compares in the argument's own type. A signed -1 is below 1 and refused, while an
        // unsigned value above the signed range is still accepted.
        if (value->getType() == HVariant::SINT ? value->toInt32() < 1 : value->toUInt32() < 1) {
            return OSC_E_INVALID_ARGUMENT;
        }
        return session.setMaxMessageNum(value->toUInt32());
    }
    // "format", "encoding" and "keepalive" are not options a client may set here.
    return OSC_E_INVALID_ARGUMENT;
}

uint32 OscServerCommandLISTITEM::run(uint8, const OscCommandData&, const Values& args, OscInfoAccessor& info,
                                     Values* reply) {
    // The index must be present but may have any type; one that is not an integer reads as 0, and
    // the answer shows that 0 instead of the argument.
    const uint32 check = checkArgs(args, TEXT, ANY, 2);
    if (HLIB_FAILED(check)) return check;
    if (info.device == nullptr) return OSC_E_INTERNAL_ERROR;
    const uint32 index = readUnsigned(args[1]);
    HVariant item;
    bool flag = false;
    const uint32 r = info.device->getListItem(textOf(args[0]), index, item, flag);
    Reply out(reply);
    out.add(args[0]);
    out.add(number(index));
    out.add(item);
    // The device's flag turns a success into 1, but never hides a failure: then r is returned as
    // it is.
    return flag && HLIB_SUCCEEDED(r) ? 1u : r;
}

uint32 OscServerCommandLISTITEMNUM::run(uint8, const OscCommandData&, const Values& args, OscInfoAccessor& info,
                                        Values* reply) {
    const uint32 check = checkArgs(args, TEXT);
    if (HLIB_FAILED(check)) return check;
    if (info.device == nullptr) return OSC_E_INTERNAL_ERROR;
    // Set to 0 first because all three are appended even if the device fails without writing them.
    uint32 count = 0, head = 0, tail = 0;
    const uint32 r = info.device->getListItemNum(textOf(args[0]), count, head, tail);
    Reply out(reply);
    out.add(args[0]);
    out.add(number(count));
    out.add(number(head));
    out.add(number(tail));
    return r;
}

uint32 OscServerCommandIDENTIFY::run(uint8, const OscCommandData&, const Values& args, OscInfoAccessor& info,
                                     Values* reply) {
    const uint32 check = checkArgs(args, ANY);
    if (HLIB_FAILED(check)) return check;
    if (info.device == nullptr) return OSC_E_INTERNAL_ERROR;
    // An argument that is not an integer reads as 0 seconds and is not refused.
    const int32 requested = readSigned(args[0]);
    // A negative value is passed on unchanged.
    const int32 seconds = requested > 60 ? 60 : requested;
    // The cast keeps the bits, so -1 reaches the device as 4294967295.
    const uint32 r = info.device->runIdentify(static_cast<uint32>(seconds));
    Reply out(reply);
    out.add(HVariant(static_cast<int>(seconds)));
    // A request for 90 runs with 60 and returns 1 to say it was changed. If the device failed, its
    // own code is returned instead.
    return requested > 60 && HLIB_SUCCEEDED(r) ? 1u : r;
}

uint32 OscServerCommandKEEPALIVE::run(uint8, const OscCommandData&, const Values& args, OscInfoAccessor& info,
                                      Values* reply) {
    const uint32 check = checkArgs(args, ANY);
    if (HLIB_FAILED(check)) return check;
    if (info.session == nullptr) return OSC_E_INTERNAL_ERROR;
    OscSessionData& session = *info.session;
    const int32 requested = readSigned(args[0]);
    // A negative interval becomes 0 and counts as adjusted, so asking for -5 returns 1 even when
    // the session then holds exactly 0.
    const uint32 interval = requested < 0 ? 0u : static_cast<uint32>(requested);
    (void)session.setKeepAliveInterval(interval);
    (void)session.startKeepAlive();
    // The session may hold less than was asked (a slot is never held for longer than the cap).
    const bool adjusted = requested < 0 || session.getKeepAliveInterval() != interval;
    Reply out(reply);
    // Reports the interval read back from the session, not the one asked for. The three values
    // always come in the order interval, port, session number.
    out.add(number(session.getKeepAliveInterval()));
    // Without a second argument the session keeps its port, and the answer reports that one.
    if (args.size() > 1) (void)session.setTxPort(static_cast<uint16>(readUnsigned(args[1]) & 0xFFFFu));
    out.add(number(session.getTxPort()));
    // 0 marks a session without a number. One is made only then, so repeated requests keep the
    // number the client already has.
    if (session.getSessionNo() == 0) (void)session.setSessionNo(static_cast<int>(OscSessionData::makeSessionNo()));
    out.add(number(session.getSessionNo()));
    return adjusted ? 1u : HLIB_OK;
}

}  // namespace HOSC
