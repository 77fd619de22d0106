/*
 * Implements three model adapters that turn OSC-side calls into calls on an SCP model held as a
 * plain pointer, and two callback adapters that carry the model's notifications the other way.
 * Texts go in through toScp and come back through fromScp or fromWide with a length limit, while
 * result codes from the model are passed on as they are. The parameter and device adapters need
 * initialize before notifications can flow, since it creates the callback adapter and hands it to
 * the model. They own and delete that adapter but not the model, which has to outlive its use
 * here. Out parameters are usually written even when the model reports failure, so callers must
 * look at the result first.
 */
#include "hosc_OscScpAdapters.h"

#include "hlib_snprintf.h"
#include "hosc_OscUtil.h"
#include "scp_ScpAttrib.h"
#include "scp_ScpElementArray.h"
#include "scp_ScpUnicodeStringTable.h"

#include <new>

namespace HOSC {

namespace {

// The high bit marks a failure, and getCurrentSnapshot tests only that bit. This value is the
// answer when there is no model, no callback target or no memory.
const uint32 kFail = 0x80000000u;
// Tells bad arguments apart from a missing model: an empty value list, or a snapshot number text
// that readIndex refuses.
const uint32 kInvalid = 0x80000004u;
// These limits count characters. Buffers handed to a model are created with one character more
// than the limit.
const unsigned int kAddressChars = 200;
const unsigned int kValueTextChars = 32;
const unsigned int kDeviceTextChars = 64;
const unsigned int kCategoryChars = 32;
const unsigned int kEventChars = 200;

SCP::UnicodeString makeString(unsigned int capacity) {
    return SCP::UnicodeString(getOscHeapId(), "SCP::UnicodeString", capacity);
}

// Byte by byte up to a zero byte; bytes from 0x80 become U+FFFD.
SCP::UnicodeString toScp(const std::string& text) {
    // The extra character keeps the requested capacity above zero even for an empty text.
    SCP::UnicodeString s = makeString(static_cast<unsigned int>(text.size()) + 1);
    (void)s.fromAscii(text.c_str(), static_cast<unsigned int>(text.size()));
    return s;
}

// At most limit characters, up to a zero character; characters beyond ASCII as blanks.
std::string fromScp(const SCP::UnicodeString& s, unsigned int limit) {
    // One byte comes out for each character read, so positions in the text are kept and the result
    // is never longer than limit.
    std::string out;
    for (const HLIB::HUnicode& c : s) {
        // The length is tested before the append, so a limit of 0 gives an empty text and a limit
        // of 32 stops at exactly 32 bytes.
        if (c.isNull() || out.size() >= limit) break;
        const uint32 v = c.get();
        // For example, U+0041 becomes 'A', while U+00E9 is not below 0x80 and becomes one blank.
        out.push_back(v < 0x80u ? static_cast<char>(v) : ' ');
    }
    return out;
}

// Each wide character cut to its low 8 bits; one that cuts to 0 ends the text.
std::string fromWide(const wchar_t* text) {
    std::string out;
    // A null pointer gives an empty text, so the device callbacks can pass on a missing status or
    // value.
    for (const wchar_t* p = text; p != nullptr && *p != L'\0'; ++p) {
        // For example, U+0141 becomes 0x41, which is 'A', and U+0100 becomes 0 and ends the text
        // even when more characters follow.
        const char c = static_cast<char>(static_cast<uint32>(*p) & 0xFFu);
        if (c == '\0') break;
        out.push_back(c);
    }
    return out;
}

// Used after both reading and writing a snapshot, so both report texts under the same limits. The
// enum crosses by its number, which requires both sides to number their attributes alike.
void toOscSnapshot(OscSnapshotAttrib& out, const SCP::ScpSnapshotAttrib& in) {
    out.numText = fromScp(in.numtext, SCP::ScpSnapshotAttrib::kNumTextLength - 1);
    out.title = fromScp(in.title, 64);
    out.comment = fromScp(in.comment, 200);
    out.attrib = static_cast<OscSnapshotAttrib::Attrib>(static_cast<uint32>(in.attrib));
}

// Decimal digits within 32 bits only; the empty text is 0.
bool readIndex(unsigned int& index, const std::string& text) {
    uint64 v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64>(c - '0');
        // Checking after each digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit sum cannot overflow however long the text is. "4294967295" passes and
        // "4294967296" is refused at its last digit.
        if (v > 0xFFFFFFFFu) return false;
    }
    index = static_cast<unsigned int>(v);
    return true;
}

}  // namespace

// Reports a bad text as 0x80000000, whereas the snapshot methods taking a number text call
// readIndex themselves and answer 0x80000004.
uint32 stringToIndex(unsigned int& index, const std::string& text) { return readIndex(index, text) ? 0 : kFail; }

uint32 indexToString(std::string& text, unsigned int index) {
    // The largest 32-bit index has 10 digits, so with the terminator it needs 11 of these 16
    // bytes.
    char buffer[16];
    // Only the high bit counts as failure here, and the caller's text is replaced only after
    // formatting has succeeded.
    if ((hlib_snprintf(buffer, sizeof buffer, nullptr, "%u", index) & 0x80000000u) != 0) return kFail;
    text = buffer;
    return 0;
}

// --- callback adapters ----------------------------------------------------------------------

uint32 ScpParameterCallbackWrapper::onParameterChanged(unsigned char source, unsigned int index, unsigned int x,
                                                       unsigned int y) {
    // The target belongs to the OSC side and may be null, in which case the model gets a failure
    // code and nothing is delivered.
    return m_pTarget != nullptr ? m_pTarget->onParameterChanged(source, index, x, y) : kFail;
}

uint32 ScpParameterCallbackWrapper::onFoundDirty(unsigned char source, unsigned int index, unsigned int x,
                                                 unsigned int y) {
    return m_pTarget != nullptr ? m_pTarget->onFoundDirty(source, index, x, y) : kFail;
}

uint32 ScpParameterCallbackWrapper::onFoundDirtyWithTarget(unsigned char source, unsigned int index, unsigned int x,
                                                           unsigned int y) {
    return m_pTarget != nullptr ? m_pTarget->onFoundDirtyWithTarget(source, index, x, y) : kFail;
}

uint32 ScpParameterCallbackWrapper::onSnapshotChanged(unsigned char source, const SCP::UnicodeString& category,
                                                      unsigned int index, SSChangeReason reason) {
    if (m_pTarget == nullptr) return kFail;
    // The category is cut to 32 characters. The reason is cast by number, so the two enums must
    // agree on their values for the known reasons.
    return m_pTarget->onSnapshotChanged(source, fromScp(category, kCategoryChars), index,
                                        static_cast<IOscParameterCallback::SSChangeReason>(reason));
}

uint32 ScpDeviceCallbackWrapper::onDeviceStatusChanged(const wchar_t* status, const wchar_t* value) {
    if (m_pTarget == nullptr) return kFail;
    // These locals keep the characters alive for the duration of the call below, so a target that
    // needs them later must copy them. A null status or value arrives as an empty text, not as a
    // null pointer.
    const std::string s = fromWide(status);
    const std::string v = fromWide(value);
    return m_pTarget->onDeviceStatusChanged(s.c_str(), v.c_str());
}

uint32 ScpDeviceCallbackWrapper::onEventExecuted(unsigned char source, const SCP::UnicodeString& event,
                                                 const std::vector<SCP::UnicodeString>& args) {
    if (m_pTarget == nullptr) return kFail;
    std::vector<std::string> texts;
    texts.reserve(args.size());
    // Each argument is converted separately, so order and count are kept and an empty argument
    // stays in the list as an empty text.
    for (const SCP::UnicodeString& a : args) texts.push_back(fromScp(a, kEventChars));
    return m_pTarget->onEventExecuted(source, fromScp(event, kEventChars).c_str(), texts);
}

// --- parameter ------------------------------------------------------------------------------

OscScpParameterWrapper::~OscScpParameterWrapper() { delete m_pCallback; }

// A later call replaces the callback adapter with a new one. A null callback is accepted: the
// model still gets an adapter, which then answers 0x80000000 to each notification.
uint32 OscScpParameterWrapper::initialize(IOscParameterCallback* callback) {
    if (m_pDelegate == nullptr) return kFail;
    // The old adapter is gone from here on, so no notification may still be running through it or
    // arrive before the model is given the new one.
    delete m_pCallback;
    m_pCallback = new (std::nothrow) ScpParameterCallbackWrapper(callback);
    if (m_pCallback == nullptr) return kFail;
    return m_pDelegate->initialize(m_pCallback);
}

uint32 OscScpParameterWrapper::getIndexFromAddress(uint32& index, const std::string& address) const {
    if (m_pDelegate == nullptr) return kFail;
    // The model takes a reference to unsigned int, so a local stands between it and the uint32 of
    // the caller. It starts with the caller's value, so an index the model does not write comes
    // back unchanged.
    unsigned int i = index;
    const uint32 r = m_pDelegate->getIndexFromAddress(i, toScp(address));
    index = i;
    return r;
}

// Answers 0x80000001 with or without a delegate and leaves the list untouched; the model is not
// asked.
uint32 OscScpParameterWrapper::getIndexListFromAddress(std::vector<uint32>&, const std::string&) const {
    return 0x80000001u;
}

uint32 OscScpParameterWrapper::getAddress(std::string& address, uint32 index) const {
    if (m_pDelegate == nullptr) return kFail;
    SCP::UnicodeString s = makeString(kAddressChars + 1);
    const uint32 r = m_pDelegate->getAddress(s, index);
    // Replaces the caller's text whatever the result. If the model fails without writing, the old
    // address is not kept.
    address = fromScp(s, kAddressChars);
    return r;
}

uint32 OscScpParameterWrapper::getAddress(std::string& address, uint32 index, uint32 x, uint32 y,
                                          const SCP::ScpSessionParam& param) const {
    if (m_pDelegate == nullptr) return kFail;
    // The model works on a copy because the caller's session is const. Unlike runEvent, nothing
    // the model changes in the copy is carried back.
    SCP::ScpSessionParam local;
    (void)toScpSessionParam(&local, param);
    SCP::UnicodeString s = makeString(kAddressChars + 1);
    const uint32 r = m_pDelegate->getAddress(s, index, x, y, local);
    address = fromScp(s, kAddressChars);
    return r;
}

uint32 OscScpParameterWrapper::getAddressNum() const {
    // A count of 0 therefore means either an empty model or no model at all; there is no separate
    // error code.
    return m_pDelegate != nullptr ? m_pDelegate->getAddressNum() : 0;
}

uint32 OscScpParameterWrapper::setAddressNum(int num) {
    return m_pDelegate != nullptr ? m_pDelegate->setAddressNum(num) : kFail;
}

uint32 OscScpParameterWrapper::setValue(uint8 source, uint32 index, uint32 x, uint32 y,
                                        const std::vector<HVariant>& values) {
    if (m_pDelegate == nullptr) return kFail;
    // Only the first value is used and further ones are ignored. The list must be checked before
    // values[0] is read, since indexing an empty vector is undefined.
    if (values.empty()) return kInvalid;
    return m_pDelegate->setValue(source, index, x, y, values[0]);
}

uint32 OscScpParameterWrapper::setRatio(uint8 source, uint32 index, uint32 x, uint32 y,
                                        const std::vector<HVariant>& values, uint32 resolution) {
    if (m_pDelegate == nullptr) return kFail;
    if (values.empty()) return kInvalid;
    return m_pDelegate->setRatio(source, index, x, y, values[0].toUInt32(), resolution);
}

uint32 OscScpParameterWrapper::incDec(uint8 source, uint32 index, uint32 x, uint32 y,
                                      const std::vector<HVariant>& values, uint32 a, uint32 b) {
    if (m_pDelegate == nullptr) return kFail;
    if (values.empty()) return kInvalid;
    // The step is read as a signed number, so that a negative value can express a decrement.
    return m_pDelegate->incDec(source, index, x, y, values[0].toInt32(), a, b);
}

uint32 OscScpParameterWrapper::setText(uint8 source, uint32 index, uint32 x, uint32 y,
                                       const std::vector<HVariant>& values) {
    if (m_pDelegate == nullptr) return kFail;
    if (values.empty()) return kInvalid;
    // Only a value of type 2 has its text read. Any other type, or a null text pointer, sets an
    // empty text instead of failing, so a number sent here is not converted to digits.
    const char* text = values[0].getType() == 2 ? values[0].toString() : nullptr;
    return m_pDelegate->setText(source, index, x, y, toScp(text != nullptr ? text : ""));
}

uint32 OscScpParameterWrapper::setAttrib(std::vector<OscAddressAttrib>& attribs, uint32 index) {
    if (m_pDelegate == nullptr) return kFail;
    if (attribs.empty()) return kInvalid;
    // Only the first entry is applied, and it goes to the single address given by index.
    const OscAddressAttrib& o = attribs[0];
    SCP::ScpAddressAttrib a;
    (void)a.address.fromAscii(o.name.c_str(), static_cast<unsigned int>(o.name.size()));
    a.xnum = o.xNum;
    a.ynum = o.yNum;
    a.min = o.min;
    a.max = o.max;
    a.defaultValue = o.defaultValue;
    a.unit = o.unit;
    // The three enums cross by number, and getAttrib casts them back the same way. Changing the
    // values on one side alone would silently alter what the other side reads.
    a.type = static_cast<SCP::ScpAddressAttrib::Type>(static_cast<uint32>(o.type));
    a.uiType = static_cast<SCP::ScpAddressAttrib::UiType>(static_cast<uint32>(o.uiType));
    a.access = static_cast<SCP::ScpAddressAttrib::Access>(static_cast<uint32>(o.access));
    a.scaling = static_cast<uint32>(o.scaling);
    return m_pDelegate->setAttrib(a, index);
}

uint32 OscScpParameterWrapper::getValue(std::vector<HVariant>& values, uint8 source, uint32 index, uint32 x,
                                        uint32 y) const {
    if (m_pDelegate == nullptr) return kFail;
    // Appended whatever the result: the model writes straight into the new entry.
    values.emplace_back();
    // The model holds a reference into the vector during this call, so the vector must not grow
    // until it returns.
    return m_pDelegate->getValue(values.back(), source, index, x, y);
}

uint32 OscScpParameterWrapper::getRatio(std::vector<HVariant>& values, uint32 resolution, uint8 source,
                                        uint32 index, uint32 x, uint32 y) const {
    if (m_pDelegate == nullptr) return kFail;
    unsigned int ratio = 0;
    const uint32 r = m_pDelegate->getRatio(ratio, resolution, source, index, x, y);
    // Appended even on failure, as 0 when the model wrote nothing. This way the list grows by one
    // entry for each call that reaches a model.
    values.push_back(HVariant(ratio));
    return r;
}

uint32 OscScpParameterWrapper::getText(std::vector<HVariant>& values, uint8 source, uint32 index, uint32 x,
                                       uint32 y) const {
    if (m_pDelegate == nullptr) return kFail;
    SCP::UnicodeString s = makeString(kValueTextChars + 1);
    const uint32 r = m_pDelegate->getText(s, source, index, x, y);
    values.push_back(HVariant(fromScp(s, kValueTextChars + 1)));
    return r;
}

uint32 OscScpParameterWrapper::getAttrib(std::vector<OscAddressAttrib>& attribs, uint32 index) const {
    if (m_pDelegate == nullptr) return kFail;
    SCP::ScpAddressAttrib a;
    // A failure does not stop the copy below: the caller still gets one new entry, filled with
    // whatever the attribute then holds.
    const uint32 r = m_pDelegate->getAttrib(a, index);
    OscAddressAttrib o;
    o.name = fromScp(a.address, kAddressChars);
    o.xNum = a.xnum;
    o.yNum = a.ynum;
    o.min = a.min;
    o.max = a.max;
    o.defaultValue = a.defaultValue;
    o.unit = a.unit;
    o.type = static_cast<OscAddressAttrib::Type>(static_cast<uint32>(a.type));
    o.uiType = static_cast<OscAddressAttrib::UiType>(static_cast<uint32>(a.uiType));
    o.access = static_cast<OscAddressAttrib::Access>(static_cast<uint32>(a.access));
    o.scaling = static_cast<int32>(a.scaling);
    attribs.push_back(o);
    return r;
}

uint32 OscScpParameterWrapper::checkDirty(uint32& index) {
    if (m_pDelegate == nullptr) return kFail;
    // The index works in both directions: the model sees the caller's value and may replace it.
    unsigned int i = index;
    const uint32 r = m_pDelegate->checkDirty(i);
    index = i;
    return r;
}

uint32 OscScpParameterWrapper::getSnapshotNum(const std::string& category) const {
    return m_pDelegate != nullptr ? m_pDelegate->getSnapshotNum(toScp(category)) : 0;
}

uint32 OscScpParameterWrapper::setSnapshotNum(const std::string& category, uint32 num) {
    return m_pDelegate != nullptr ? m_pDelegate->setSnapshotNum(toScp(category), num) : kFail;
}

uint32 OscScpParameterWrapper::getSnapshotAttrib(OscSnapshotAttrib& attrib, const std::string& category,
                                                 uint32 index) const {
    if (m_pDelegate == nullptr) return kFail;
    SCP::ScpSnapshotAttrib s;
    const uint32 r = m_pDelegate->getSnapshotAttrib(s, toScp(category), index);
    // Overwrites all four fields even when the model fails, so the caller's earlier texts are
    // lost.
    toOscSnapshot(attrib, s);
    return r;
}

uint32 OscScpParameterWrapper::setSnapshotAttrib(OscSnapshotAttrib& attrib, const std::string& category,
                                                 uint32 index) {
    if (m_pDelegate == nullptr) return kFail;
    SCP::ScpSnapshotAttrib s;
    // The attribute's strings hold 11, 129 and 513 characters; longer texts are cut there.
    (void)s.numtext.fromAscii(attrib.numText.c_str(), static_cast<unsigned int>(attrib.numText.size()));
    (void)s.title.fromAscii(attrib.title.c_str(), static_cast<unsigned int>(attrib.title.size()));
    (void)s.comment.fromAscii(attrib.comment.c_str(), static_cast<unsigned int>(attrib.comment.size()));
    s.attrib = static_cast<SCP::ScpSnapshotAttrib::Attrib>(static_cast<uint32>(attrib.attrib));
    const uint32 r = m_pDelegate->setSnapshotAttrib(s, toScp(category), index);
    // The caller's attribute is refilled from what the model left, with the shorter limits of
    // toOscSnapshot. For example, a title of 100 characters reaches the model whole, but comes
    // back as 64 characters if the model does not change it.
    toOscSnapshot(attrib, s);
    return r;
}

uint32 OscScpParameterWrapper::getCurrentSnapshot(uint32& index, bool& modified, const std::string& category) const {
    if (m_pDelegate == nullptr) return kFail;
    unsigned int i = index;
    // The modified flag is handed straight to the model, so without a delegate, or if the model
    // does not write it, it keeps the caller's value.
    const uint32 r = m_pDelegate->getCurrentSnapshot(i, modified, toScp(category));
    index = i;
    return r;
}

uint32 OscScpParameterWrapper::setCurrentSnapshot(uint32& index, bool modified, uint8 source,
                                                  const std::string& category) {
    if (m_pDelegate == nullptr) return kFail;
    unsigned int i = index;
    const uint32 r = m_pDelegate->setCurrentSnapshot(i, modified, source, toScp(category));
    // The model may choose another index than the one asked for, and the caller then sees it here.
    index = i;
    return r;
}

uint32 OscScpParameterWrapper::recallSnapshot(uint8 source, const std::string& category, uint32 index) {
    return m_pDelegate != nullptr ? m_pDelegate->recallSnapshot(source, toScp(category), index) : kFail;
}

uint32 OscScpParameterWrapper::updateSnapshot(uint8 source, const std::string& category, uint32 index) {
    return m_pDelegate != nullptr ? m_pDelegate->updateSnapshot(source, toScp(category), index) : kFail;
}

uint32 OscScpParameterWrapper::getSnapshotAttrib(OscSnapshotAttrib& attrib, const std::string& category,
                                                 const std::string& numText) const {
    unsigned int index = 0;
    // The text is checked before the delegate, so a bad number answers 0x80000004 even without a
    // model. A good one without a model gets 0x80000000 from the numeric overload.
    if (!readIndex(index, numText)) return kInvalid;
    return getSnapshotAttrib(attrib, category, index);
}

uint32 OscScpParameterWrapper::setSnapshotAttrib(OscSnapshotAttrib& attrib, const std::string& category,
                                                 const std::string& numText) {
    unsigned int index = 0;
    if (!readIndex(index, numText)) return kInvalid;
    return setSnapshotAttrib(attrib, category, index);
}

uint32 OscScpParameterWrapper::getCurrentSnapshot(std::string& numText, bool& modified,
                                                  const std::string& category) const {
    uint32 index = 0;
    const uint32 r = getCurrentSnapshot(index, modified, category);
    // Tests the high bit and not for zero, so a nonzero code without that bit still counts as
    // success and is returned as it is. On failure numText keeps its old content.
    if ((r & 0x80000000u) != 0) return r;
    return indexToString(numText, index) == 0 ? r : kInvalid;
}

uint32 OscScpParameterWrapper::setCurrentSnapshot(std::string& numText, bool modified, uint8 source,
                                                  const std::string& category) {
    unsigned int index = 0;
    if (!readIndex(index, numText)) return kInvalid;
    // The numeric overload needs a uint32 it can write to. An index changed by the model ends in
    // this local, and numText stays as the caller gave it.
    uint32 i = index;
    return setCurrentSnapshot(i, modified, source, category);
}

uint32 OscScpParameterWrapper::recallSnapshot(uint8 source, const std::string& category,
                                              const std::string& numText) {
    unsigned int index = 0;
    if (!readIndex(index, numText)) return kInvalid;
    return recallSnapshot(source, category, static_cast<uint32>(index));
}

uint32 OscScpParameterWrapper::updateSnapshot(uint8 source, const std::string& category,
                                              const std::string& numText) {
    unsigned int index = 0;
    if (!readIndex(index, numText)) return kInvalid;
    return updateSnapshot(source, category, static_cast<uint32>(index));
}

// --- device ---------------------------------------------------------------------------------

OscScpDeviceControllerWrapper::~OscScpDeviceControllerWrapper() { delete m_pCallback; }

// Follows the same order as the parameter adapter: the old callback adapter is deleted, then the
// new one is created and handed to the model. If creation fails, the pointer is null, so the
// destructor has nothing to delete twice.
uint32 OscScpDeviceControllerWrapper::initialize(IOscDeviceCallback* callback) {
    if (m_pDelegate == nullptr) return kFail;
    delete m_pCallback;
    m_pCallback = new (std::nothrow) ScpDeviceCallbackWrapper(callback);
    if (m_pCallback == nullptr) return kFail;
    return m_pDelegate->initialize(m_pCallback);
}

uint32 OscScpDeviceControllerWrapper::getDeviceInfo(std::string& value, const std::string& key) const {
    if (m_pDelegate == nullptr) return kFail;
    SCP::UnicodeString s = makeString(kDeviceTextChars + 1);
    const uint32 r = m_pDelegate->getDeviceInfo(s, toScp(key));
    // The value is replaced whatever the result and is cut to 64 characters. The key goes in at
    // its full length.
    value = fromScp(s, kDeviceTextChars);
    return r;
}

uint32 OscScpDeviceControllerWrapper::getDeviceStatus(std::string& value, const std::string& key) const {
    if (m_pDelegate == nullptr) return kFail;
    SCP::UnicodeString s = makeString(kDeviceTextChars + 1);
    const uint32 r = m_pDelegate->getDeviceStatus(s, toScp(key));
    value = fromScp(s, kDeviceTextChars);
    return r;
}

uint32 OscScpDeviceControllerWrapper::changeDeviceMode(const std::string& mode) {
    return m_pDelegate != nullptr ? m_pDelegate->changeDeviceMode(toScp(mode)) : kFail;
}

// Runs in four steps: collect the text arguments, copy the session, run the event, then fill the
// reply and copy the session back. A failing event does not skip the last step, so session changes
// and any results still reach the caller.
uint32 OscScpDeviceControllerWrapper::runEvent(const std::string& event, const std::vector<HVariant>& args,
                                               SCP::ScpSessionParam& param, std::vector<HVariant>* reply,
                                               uint8 source) {
    if (m_pDelegate == nullptr) return kFail;
    const SCP::UnicodeString eventId = toScp(event);
    SCP::ScpUnicodeStringTable table;
    // The table is sized for all arguments, although those that are not text take no row. If there
    // are no arguments or the table cannot be set up, the event still runs, without arguments.
    if (!args.empty() && table.initialize(static_cast<unsigned int>(args.size()), kDeviceTextChars) == 0) {
        for (const HVariant& a : args) {
            // Skipped arguments leave no gap, so later ones move up: "a", 5, "b" reach the model
            // as "a", "b".
            if (a.getType() != 2) continue;
            const char* text = a.toString();
            // The first refused text ends the collection. Those already appended stay, and the
            // event runs with them.
            if (table.append(toScp(text != nullptr ? text : "")) != 0) break;
        }
    }
    SCP::ScpSessionParam local;
    (void)toScpSessionParam(&local, param);
    SCP::ScpElementArray<SCP::ScpElementString> results(8);
    const uint32 r = m_pDelegate->runEvent(eventId, table, local, results, source);
    // Whether a reply is written depends on the results alone, not on the result code. With no
    // results the reply stays untouched and does not even get the event id.
    if (reply != nullptr && results.size() > 0) {
        // The id comes first, so three results append four entries. Id and results are each cut to
        // 32 characters, but the model was given the full id.
        reply->push_back(HVariant(fromScp(eventId, kValueTextChars)));
        for (unsigned int i = 0; i < results.size(); ++i) {
            reply->push_back(HVariant(fromScp(results.at(i)->get(), kValueTextChars)));
        }
    }
    (void)fromScpSessionParam(&param, local);
    return r;
}

uint32 OscScpDeviceControllerWrapper::getListItemNum(const std::string& category, uint32& number, uint32& head,
                                                     uint32& tail) {
    if (m_pDelegate == nullptr) return kFail;
    // All three start with the caller's values, so any the model leaves alone come back unchanged.
    unsigned int n = number, h = head, t = tail;
    const uint32 r = m_pDelegate->getListItemNum(toScp(category), n, h, t);
    number = n;
    head = h;
    tail = t;
    return r;
}

uint32 OscScpDeviceControllerWrapper::getListItem(const std::string& category, uint32 index, HVariant& data,
                                                  bool& flag) {
    // Data and flag are passed through without conversion; without a delegate both keep their
    // values.
    return m_pDelegate != nullptr ? m_pDelegate->getListItem(toScp(category), index, data, flag) : kFail;
}

uint32 OscScpDeviceControllerWrapper::runIdentify(uint32 duration) {
    return m_pDelegate != nullptr ? m_pDelegate->runIdentify(duration) : kFail;
}

// --- meter ----------------------------------------------------------------------------------

uint32 OscScpMeterWrapper::initialize() { return m_pDelegate != nullptr ? m_pDelegate->initialize() : kFail; }

uint32 OscScpMeterWrapper::getIndexFromAddress(uint32& index, const std::string& address) const {
    if (m_pDelegate == nullptr) return kFail;
    // Same pattern as in the parameter adapter: the index keeps the caller's value unless the
    // model writes it.
    unsigned int i = index;
    const uint32 r = m_pDelegate->getIndexFromAddress(i, toScp(address));
    index = i;
    return r;
}

uint32 OscScpMeterWrapper::getAddress(std::string& address, uint32 index) const {
    if (m_pDelegate == nullptr) return kFail;
    SCP::UnicodeString s = makeString(kAddressChars + 1);
    const uint32 r = m_pDelegate->getAddress(s, index);
    address = fromScp(s, kAddressChars);
    return r;
}

uint32 OscScpMeterWrapper::getAddressNum() const { return m_pDelegate != nullptr ? m_pDelegate->getAddressNum() : 0; }

uint32 OscScpMeterWrapper::getMeters(const uint8*& data, uint32& length, uint32 index) const {
    if (m_pDelegate == nullptr) return kFail;
    // Only the pointer is passed on and no meter bytes are copied, so the caller reads the memory
    // the model points to.
    const unsigned char* bytes = data;
    unsigned int count = length;
    const uint32 r = m_pDelegate->getMeters(bytes, count, index);
    // The attribute is fetched only for the size of one value. Its result is ignored, and the code
    // returned is the one from getMeters.
    SCP::ScpMeterAttrib attrib;
    (void)m_pDelegate->getAttrib(attrib, index);
    data = bytes;
    // For example, 40 values of 2 bytes give a length of 80. The caller must not read this as a
    // number of meters.
    length = count * attrib.meterSize();
    return r;
}

uint32 OscScpMeterWrapper::getAttrib(OscMeterAttrib& attrib, uint32 index) const {
    if (m_pDelegate == nullptr) return kFail;
    SCP::ScpMeterAttrib s;
    const uint32 r = m_pDelegate->getAttrib(s, index);
    // Without an address the caller's name is kept, while the number and type below are
    // overwritten in any case.
    if (s.address != nullptr) attrib.name = fromWide(s.address);
    attrib.num = s.num;
    attrib.type = static_cast<OscMeterAttrib::Type>(static_cast<uint32>(s.type));
    return r;
}

}  // namespace HOSC
