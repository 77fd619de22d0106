/*
 * Answers the protocol server's questions about parameters, meters and the device from fixed
 * tables. The parameter model adds one cell for each x and y position of an address, in the order
 * of its table. Writes as value, ratio, step or text are converted and end in storeNumber or
 * storeText, which check the position, limit the value and report a change through the callback.
 * Meter readings are constant, and the device model knows a few fixed tags. The code takes no
 * locks, so calls have to come from one thread at a time.
 */
#include "scp_TestServerModels.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace scp_server {

using SCP::ScpAddressAttrib;

// One row of the parameter table. Numbers are raw integers, and scaling is handed out by getAttrib
// but not applied when values are stored.
struct TestParameter::Address {
    const char* name;
    ScpAddressAttrib::Type type;
    uint32 xnum;
    uint32 ynum;
    int min;
    int max;  // characters for the text types
    int defaultValue;
    const char* unit;
    ScpAddressAttrib::UiType ui;
    ScpAddressAttrib::Access access;
    uint32 scaling;
};

namespace {

const TestParameter::Address* addresses();

// Decides which field of a Cell is in use: text for these two types, number for the others.
bool isText(ScpAddressAttrib::Type t) { return t == ScpAddressAttrib::TYPE_STRING || t == ScpAddressAttrib::TYPE_BINARY; }

}  // namespace

// Ends at the first null character. A character that cannot be converted is left out and the rest
// still follows.
std::string toUtf8(const SCP::UnicodeString& text) {
    std::string out;
    for (const HLIB::HUnicode& c : text) {
        if (c.isNull()) break;
        unsigned char b[8];
        unsigned int n = 0;
        if (c.toUTF8(b, sizeof b, &n) == HLIB_OK) out.append(reinterpret_cast<const char*>(b), n);
    }
    return out;
}

// Keeps the part before the first malformed sequence, or as much as the target accepts, and gives
// no sign that something was dropped.
void fromUtf8(SCP::UnicodeString& out, const std::string& text) {
    (void)out.clear();
    for (size_t i = 0; i < text.size();) {
        HLIB::HUnicode c;
        unsigned int used = 0;
        // used is the length of the sequence just read, 2 for "é", and moves i to the next
        // character. A length of zero has to end the loop, since i would stand still.
        if (c.fromUTF8(reinterpret_cast<const unsigned char*>(text.data()) + i,
                       static_cast<unsigned int>(text.size() - i), &used) != HLIB_OK ||
            used == 0) {
            break;
        }
        if (out.push_back(c) != HLIB_OK) break;
        i += used;
    }
}

namespace {

// The position in this table is the index used by the protocol. m_cells follows the same order and
// getText picks its format by index 0 and 1, so moving a row means changing that code as well.
const TestParameter::Address kAddresses[] = {
    {"PRM:Fader", ScpAddressAttrib::TYPE_INTEGER, 4, 1, -13800, 1000, 0, "dB", ScpAddressAttrib::UI_FADER,
     ScpAddressAttrib::ACCESS_RW, 100},
    {"PRM:On", ScpAddressAttrib::TYPE_INTEGER, 4, 1, 0, 1, 1, "", ScpAddressAttrib::UI_LATCHSW,
     ScpAddressAttrib::ACCESS_RW, 1},
    {"PRM:Freq", ScpAddressAttrib::TYPE_FREQ, 2, 2, 20, 20000, 1000, "Hz", ScpAddressAttrib::UI_KNOB,
     ScpAddressAttrib::ACCESS_RW, 1},
    {"PRM:Name", ScpAddressAttrib::TYPE_STRING, 4, 1, 0, 16, 0, "", ScpAddressAttrib::UI_ANY,
     ScpAddressAttrib::ACCESS_RW, 1},
    {"PRM:Blob", ScpAddressAttrib::TYPE_BINARY, 1, 1, 0, 32, 0, "", ScpAddressAttrib::UI_ANY,
     ScpAddressAttrib::ACCESS_RW, 1},
    {"PRM:Status", ScpAddressAttrib::TYPE_INTEGER, 1, 1, 0, 100, 42, "", ScpAddressAttrib::UI_ANY,
     ScpAddressAttrib::ACCESS_R, 1},
};
const unsigned int kAddressCount = sizeof kAddresses / sizeof kAddresses[0];

const TestParameter::Address* addresses() { return kAddresses; }

// A whole decimal number, an optional sign and digits only.
bool readDecimal(const std::string& text, long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so it is reset first. An
    // end pointer short of the terminator refuses "12a", and the first character is tested because
    // strtoll would skip a leading blank.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || text[0] == ' ') return false;
    out = v;
    return true;
}

// Whole characters of UTF-8 text, at most n.
std::string cutChars(const std::string& text, size_t n, bool& cut) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have 10 as their top bits; they belong to the character before
        // and are not counted.
        if ((static_cast<unsigned char>(text[i]) & 0xC0u) == 0x80u) continue;
        // The cut falls on the first byte of character n + 1, so no sequence is split: "aéb" with
        // n = 2 is cut before byte 3 and gives "aé". Text of exactly n characters passes whole.
        if (chars == n) {
            cut = true;
            return text.substr(0, i);
        }
        ++chars;
    }
    cut = false;
    return text;
}

}  // namespace

// Gives each address xnum * ynum cells, so PRM:Fader (4 by 1) and PRM:Freq (2 by 2) get four each.
// Text cells start empty and numbers at their default.
TestParameter::TestParameter() {
    for (unsigned int i = 0; i < kAddressCount; ++i) {
        const Address& a = addresses()[i];
        Cell c;
        c.number = isText(a.type) ? 0 : a.defaultValue;
        m_cells.emplace_back(a.xnum * a.ynum, c);
    }
    // Scenes 2 and 3 start as ATTRIB_EMPTY; updateSnapshot can turn them into ATTRIB_USER.
    Category scene{"scene", {}, 0, false};
    for (int i = 0; i < 4; ++i) {
        scene.snapshots.push_back({"Scene " + std::to_string(i),
                                   i < 2 ? SCP::ScpSnapshotAttrib::ATTRIB_USER : SCP::ScpSnapshotAttrib::ATTRIB_EMPTY});
    }
    Category preset{"preset", {}, 0, false};
    for (int i = 0; i < 2; ++i) {
        preset.snapshots.push_back({"Preset " + std::to_string(i), SCP::ScpSnapshotAttrib::ATTRIB_PREINST});
    }
    m_categories.push_back(scene);
    m_categories.push_back(preset);
}

// Null stands for an unknown index. Callers test it apart from a null cell, to tell an unknown
// address from a position outside its grid.
const TestParameter::Address* TestParameter::address(unsigned int index) const {
    return index < kAddressCount ? &addresses()[index] : nullptr;
}

TestParameter::Cell* TestParameter::cell(unsigned int index, unsigned int x, unsigned int y) {
    const Address* a = address(index);
    if (a == nullptr || x >= a->xnum || y >= a->ynum) return nullptr;
    // Cells lie row by row: with the xnum of 2 of PRM:Freq, x = 1 and y = 1 give cell 3.
    return &m_cells[index][y * a->xnum + x];
}

const TestParameter::Cell* TestParameter::cell(unsigned int index, unsigned int x, unsigned int y) const {
    // The cast is harmless because the other overload changes nothing, and the result is const
    // again for the caller.
    return const_cast<TestParameter*>(this)->cell(index, x, y);
}

// Names must match exactly, including case. Without a match index keeps its old value.
uint32 TestParameter::getIndexFromAddress(unsigned int& index, const SCP::UnicodeString& name) const {
    const std::string n = toUtf8(name);
    for (unsigned int i = 0; i < kAddressCount; ++i) {
        if (n == addresses()[i].name) {
            index = i;
            return 0;
        }
    }
    return SCP::SCP_E_UNKNOWN_ADDRESS;
}

uint32 TestParameter::getAddress(SCP::UnicodeString& name, unsigned int index) const {
    const Address* a = address(index);
    if (a == nullptr) return SCP::SCP_E_UNKNOWN_ADDRESS;
    (void)name.fromAscii(a->name, 0xFFFFFFFFu);
    return 0;
}

uint32 TestParameter::getAddressNum() const { return kAddressCount; }

// Values belong to no single category, so a change marks them all as modified; each stays so until
// it is recalled.
void TestParameter::changed(unsigned char session, unsigned int index, unsigned int x, unsigned int y) {
    for (Category& c : m_categories) c.modified = true;
    if (m_pCallback != nullptr) (void)m_pCallback->onParameterChanged(session, index, x, y);
}

// Common end of the numeric writes. The value arrives as long long so that callers can pass sums
// and unsigned numbers without wrapping, and it is narrowed to int after the limits are applied. A
// PRM:Fader value of 2000 is stored as 1000 and returns SCP_S_MODIFIED.
uint32 TestParameter::storeNumber(unsigned char session, unsigned int index, unsigned int x, unsigned int y,
                                  long long value) {
    const Address* a = address(index);
    Cell* c = cell(index, x, y);
    if (a == nullptr) return SCP::SCP_E_UNKNOWN_ADDRESS;
    if (c == nullptr) return SCP::SCP_E_INVALID_ARGUMENT;
    if (a->access == ScpAddressAttrib::ACCESS_R) return SCP::SCP_E_READ_ONLY;
    uint32 r = 0;
    if (value < a->min) {
        value = a->min;
        r = SCP::SCP_S_MODIFIED;
    } else if (value > a->max) {
        value = a->max;
        r = SCP::SCP_S_MODIFIED;
    }
    // Compares the limited value, so writing 5000 to a fader already at 1000 returns
    // SCP_S_MODIFIED without a callback. Repeating a value is silent too.
    if (c->number != static_cast<int>(value)) {
        c->number = static_cast<int>(value);
        changed(session, index, x, y);
    }
    return r;
}

// Counterpart of storeNumber for text, with max as the limit in characters: a 20 character
// PRM:Name keeps its first 16 and returns SCP_S_MODIFIED. The callback is called if the kept text
// differs from the old one.
uint32 TestParameter::storeText(unsigned char session, unsigned int index, unsigned int x, unsigned int y,
                                const std::string& text) {
    const Address* a = address(index);
    Cell* c = cell(index, x, y);
    if (a == nullptr) return SCP::SCP_E_UNKNOWN_ADDRESS;
    if (c == nullptr) return SCP::SCP_E_INVALID_ARGUMENT;
    if (a->access == ScpAddressAttrib::ACCESS_R) return SCP::SCP_E_READ_ONLY;
    bool wasCut = false;
    const std::string kept = cutChars(text, static_cast<size_t>(a->max), wasCut);
    if (c->text != kept) {
        c->text = kept;
        changed(session, index, x, y);
    }
    return wasCut ? SCP::SCP_S_MODIFIED : 0;
}

// The variant must suit the address: a string for the text types, a signed or unsigned integer for
// the others. Nothing is converted, so the string "5" is refused for PRM:Fader; setText is the way
// in for that.
uint32 TestParameter::setValue(unsigned char session, unsigned int index, unsigned int x, unsigned int y,
                               const HVariant& value) {
    const Address* a = address(index);
    if (a == nullptr) return SCP::SCP_E_UNKNOWN_ADDRESS;
    if (a->access == ScpAddressAttrib::ACCESS_R) return SCP::SCP_E_READ_ONLY;
    if (isText(a->type)) {
        if (value.getType() != HVariant::STR) return SCP::SCP_E_INVALID_ARGUMENT;
        const char* s = value.toString();
        return storeText(session, index, x, y, s != nullptr ? s : "");
    }
    if (value.getType() == HVariant::SINT) return storeNumber(session, index, x, y, value.toInt32());
    // Read as unsigned and widened, so 4000000000 is limited to the maximum and does not turn
    // negative.
    if (value.getType() == HVariant::UINT) return storeNumber(session, index, x, y, value.toUInt32());
    return SCP::SCP_E_INVALID_ARGUMENT;
}

// Spreads the steps 0 to resolution - 1 evenly over min to max. For PRM:Freq (20 to 20000) with
// resolution 101, ratio 50 gives 20 + 50 * 19980 / 100 = 10010. A ratio past the last step is
// limited by storeNumber.
uint32 TestParameter::setRatio(unsigned char session, unsigned int index, unsigned int x, unsigned int y,
                               unsigned int ratio, unsigned int resolution) {
    const Address* a = address(index);
    if (a == nullptr) return SCP::SCP_E_UNKNOWN_ADDRESS;
    // A resolution of 1 would divide by zero and 0 would wrap around in the unsigned subtraction.
    if (isText(a->type) || resolution < 2) return SCP::SCP_E_INVALID_ARGUMENT;
    const double span = static_cast<double>(a->max) - a->min;
    const long long v = a->min + std::llround(static_cast<double>(ratio) * span / (resolution - 1));
    return storeNumber(session, index, x, y, v);
}

// Moves the raw number by step; the two unnamed arguments have no effect.
uint32 TestParameter::incDec(unsigned char session, unsigned int index, unsigned int x, unsigned int y, int step,
                             unsigned int, unsigned int) {
    const Address* a = address(index);
    if (a == nullptr) return SCP::SCP_E_UNKNOWN_ADDRESS;
    if (isText(a->type)) return SCP::SCP_E_INVALID_ARGUMENT;
    const Cell* c = cell(index, x, y);
    if (c == nullptr) return SCP::SCP_E_INVALID_ARGUMENT;
    // The sum is formed in long long, so a large step cannot overflow before the limits apply. The
    // return below passes on codes with the top bit set and turns the rest into 0.
    const uint32 r = storeNumber(session, index, x, y, static_cast<long long>(c->number) + step);
    // Reaching an end by a step is the normal way to get there.
    return (r & 0x80000000u) != 0 ? r : 0;
}

// For numbers the text is the raw integer and not the form getText shows. "-5" sets PRM:Fader to a
// value displayed as "-0.05", while "ON" is refused for PRM:On.
uint32 TestParameter::setText(unsigned char session, unsigned int index, unsigned int x, unsigned int y,
                              const SCP::UnicodeString& text) {
    const Address* a = address(index);
    if (a == nullptr) return SCP::SCP_E_UNKNOWN_ADDRESS;
    if (a->access == ScpAddressAttrib::ACCESS_R) return SCP::SCP_E_READ_ONLY;
    const std::string t = toUtf8(text);
    if (isText(a->type)) return storeText(session, index, x, y, t);
    long long v = 0;
    if (!readDecimal(t, v)) return SCP::SCP_E_INVALID_ARGUMENT;
    return storeNumber(session, index, x, y, v);
}

uint32 TestParameter::getValue(HVariant& value, unsigned char, unsigned int index, unsigned int x,
                               unsigned int y) const {
    const Address* a = address(index);
    const Cell* c = cell(index, x, y);
    if (a == nullptr) return SCP::SCP_E_UNKNOWN_ADDRESS;
    if (c == nullptr) return SCP::SCP_E_INVALID_ARGUMENT;
    // The variant takes its type from the address, so a text cell gives a string even when it is
    // empty.
    value = isText(a->type) ? HVariant(c->text) : HVariant(c->number);
    return 0;
}

// Inverse of setRatio, rounded to the nearest step. A round trip can shift the number: PRM:Freq at
// 1000 with resolution 101 gives 980 * 100 / 19980, rounded to 5, and setting ratio 5 gives 1019.
uint32 TestParameter::getRatio(unsigned int& ratio, unsigned int resolution, unsigned char, unsigned int index,
                               unsigned int x, unsigned int y) const {
    const Address* a = address(index);
    const Cell* c = cell(index, x, y);
    if (a == nullptr) return SCP::SCP_E_UNKNOWN_ADDRESS;
    if (c == nullptr || isText(a->type) || resolution < 2) return SCP::SCP_E_INVALID_ARGUMENT;
    const double span = static_cast<double>(a->max) - a->min;
    // The stored number lies between min and max, so the result stays within 0 and resolution - 1.
    // The subtraction is done in double, which keeps the unsigned resolution from affecting its
    // sign.
    ratio = static_cast<unsigned int>(std::llround((static_cast<double>(c->number) - a->min) * (resolution - 1) / span));
    return 0;
}

// Gives the display form, chosen by the position in kAddresses: index 0 with two decimals, index 1
// as ON or OFF, and other numbers plain.
uint32 TestParameter::getText(SCP::UnicodeString& text, unsigned char, unsigned int index, unsigned int x,
                              unsigned int y) const {
    const Address* a = address(index);
    const Cell* c = cell(index, x, y);
    if (a == nullptr) return SCP::SCP_E_UNKNOWN_ADDRESS;
    if (c == nullptr) return SCP::SCP_E_INVALID_ARGUMENT;
    char b[32];
    if (isText(a->type)) {
        fromUtf8(text, c->text);
        return 0;
    }
    if (index == 0) {
        const int v = c->number;
        const int m = v < 0 ? -v : v;
        // The sign is printed on its own, because the whole part of a small negative value is 0
        // and would lose it: -5 gives "-0.05". The lowest value, -13800, gives "-138.00".
        std::snprintf(b, sizeof b, "%s%d.%02d", v < 0 ? "-" : "", m / 100, m % 100);
    } else if (index == 1) {
        std::snprintf(b, sizeof b, "%s", c->number != 0 ? "ON" : "OFF");
    } else {
        std::snprintf(b, sizeof b, "%d", c->number);
    }
    (void)text.fromAscii(b, 0xFFFFFFFFu);
    return 0;
}

// Copies one table row for the client. The limits go out raw, so for the text types max is the
// number of characters.
uint32 TestParameter::getAttrib(ScpAddressAttrib& attrib, unsigned int index) const {
    const Address* a = address(index);
    if (a == nullptr) return SCP::SCP_E_UNKNOWN_ADDRESS;
    (void)attrib.clear();
    (void)attrib.address.fromAscii(a->name, 0xFFFFFFFFu);
    attrib.xnum = a->xnum;
    attrib.ynum = a->ynum;
    attrib.min = a->min;
    attrib.max = a->max;
    // Text types get an empty string as default, so the variant's type agrees with the address
    // type.
    attrib.defaultValue = isText(a->type) ? HVariant(std::string()) : HVariant(a->defaultValue);
    attrib.unit = a->unit;
    attrib.type = a->type;
    attrib.uiType = a->ui;
    attrib.access = a->access;
    attrib.scaling = a->scaling;
    return 0;
}

// Returns a pointer into m_categories, which the constructor fills, or null for an unknown name.
TestParameter::Category* TestParameter::category(const SCP::UnicodeString& name) {
    const std::string n = toUtf8(name);
    for (Category& c : m_categories) {
        if (c.name == n) return &c;
    }
    return nullptr;
}

const TestParameter::Category* TestParameter::category(const SCP::UnicodeString& name) const {
    return const_cast<TestParameter*>(this)->category(name);
}

// An unknown category counts as having no snapshots and is not reported as an error.
uint32 TestParameter::getSnapshotNum(const SCP::UnicodeString& name) const {
    const Category* c = category(name);
    return c != nullptr ? static_cast<uint32>(c->snapshots.size()) : 0;
}

uint32 TestParameter::getSnapshotAttrib(SCP::ScpSnapshotAttrib& attrib, const SCP::UnicodeString& name,
                                        unsigned int index) const {
    const Category* c = category(name);
    if (c == nullptr || index >= c->snapshots.size()) return SCP::SCP_E_UNKNOWN_ADDRESS;
    (void)attrib.clear();
    // Snapshots are numbered from 0, and numtext is that index in decimal, so the first one shows
    // "0".
    const std::string number = std::to_string(index);
    (void)attrib.numtext.fromAscii(number.c_str(), 0xFFFFFFFFu);
    (void)attrib.title.fromAscii(c->snapshots[index].title.c_str(), 0xFFFFFFFFu);
    attrib.attrib = c->snapshots[index].attrib;
    return 0;
}

// The modified flag is set by changed and cleared when this category is recalled.
uint32 TestParameter::getCurrentSnapshot(unsigned int& index, bool& modified, const SCP::UnicodeString& name) const {
    const Category* c = category(name);
    if (c == nullptr) return SCP::SCP_E_UNKNOWN_ADDRESS;
    index = c->current;
    modified = c->modified;
    return 0;
}

// Snapshots carry a title and an attribute but no parameter values, so a recall moves the current
// index and leaves the cells alone. An entry marked ATTRIB_EMPTY can be recalled as well.
uint32 TestParameter::recallSnapshot(unsigned char session, const SCP::UnicodeString& name, unsigned int index) {
    Category* c = category(name);
    if (c == nullptr || index >= c->snapshots.size()) return SCP::SCP_E_UNKNOWN_ADDRESS;
    // The state is set before the callback, so a receiver that asks getCurrentSnapshot already
    // gets the new index.
    c->current = index;
    c->modified = false;
    if (m_pCallback != nullptr) {
        (void)m_pCallback->onSnapshotChanged(session, name, index, SCP::IScpParameterCallback::SS_RECALLED);
    }
    return 0;
}

// Marks the entry as ATTRIB_USER, whatever it was before. The current index and the modified flag
// stay as they are.
uint32 TestParameter::updateSnapshot(unsigned char session, const SCP::UnicodeString& name, unsigned int index) {
    Category* c = category(name);
    if (c == nullptr || index >= c->snapshots.size()) return SCP::SCP_E_UNKNOWN_ADDRESS;
    c->snapshots[index].attrib = SCP::ScpSnapshotAttrib::ATTRIB_USER;
    if (m_pCallback != nullptr) {
        (void)m_pCallback->onSnapshotChanged(session, name, index, SCP::IScpParameterCallback::SS_UPDATED);
    }
    return 0;
}

// --- meters ----------------------------------------------------------------------------------

namespace {

const unsigned char kLevel[8] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};
const short kLevel100[4] = {0x0000, 0x0100, 0x0200, 0x0300};

// data points to raw bytes, while count is the number of values: kLevel100 has 4 values of two
// bytes each. type tells a reader which width applies. The name is kept twice, narrow for lookups
// and wide for getAttrib.
struct MeterEntry {
    const char* name;
    const wchar_t* wide;
    SCP::ScpMeterAttrib::Type type;
    const unsigned char* data;
    unsigned int count;
};

const MeterEntry kMeters[] = {
    {"MTR:Level", L"MTR:Level", SCP::ScpMeterAttrib::TYPE_LEVEL, kLevel, 8},
    {"MTR:Level100", L"MTR:Level100", SCP::ScpMeterAttrib::TYPE_LEVEL100,
     reinterpret_cast<const unsigned char*>(kLevel100), 4},
};
const unsigned int kMeterCount = sizeof kMeters / sizeof kMeters[0];

}  // namespace

uint32 TestMeter::getIndexFromAddress(unsigned int& index, const SCP::UnicodeString& address) const {
    const std::string n = toUtf8(address);
    for (unsigned int i = 0; i < kMeterCount; ++i) {
        if (n == kMeters[i].name) {
            index = i;
            return 0;
        }
    }
    return SCP::SCP_E_UNKNOWN_ADDRESS;
}

uint32 TestMeter::getAddress(SCP::UnicodeString& address, unsigned int index) const {
    if (index >= kMeterCount) return SCP::SCP_E_UNKNOWN_ADDRESS;
    (void)address.fromAscii(kMeters[index].name, 0xFFFFFFFFu);
    return 0;
}

uint32 TestMeter::getAddressNum() const { return kMeterCount; }

// Hands out a pointer to the constant table and no copy, so it stays valid while the program runs
// and must not be freed.
uint32 TestMeter::getMeters(const unsigned char*& data, unsigned int& count, unsigned int index) const {
    if (index >= kMeterCount) return SCP::SCP_E_UNKNOWN_ADDRESS;
    data = kMeters[index].data;
    count = kMeters[index].count;
    return 0;
}

uint32 TestMeter::getAttrib(SCP::ScpMeterAttrib& attrib, unsigned int index) const {
    if (index >= kMeterCount) return SCP::SCP_E_UNKNOWN_ADDRESS;
    attrib.address = kMeters[index].wide;
    attrib.num = kMeters[index].count;
    attrib.type = kMeters[index].type;
    return 0;
}

// --- device ----------------------------------------------------------------------------------

namespace {

// getListItemNum and getListItem write the number of colors and the last index as plain numbers,
// so they have to change together with this list.
const char* const kColors[] = {"red", "green", "blue"};

}  // namespace

// Knows two tags. For any other, data is left as it was.
uint32 TestDevice::getDeviceInfo(SCP::UnicodeString& data, const SCP::UnicodeString& tag) const {
    const std::string t = toUtf8(tag);
    const char* answer = t == "productname" ? "scp_test_server" : t == "version" ? "1.0.0" : nullptr;
    if (answer == nullptr) return SCP::SCP_E_INVALID_ARGUMENT;
    (void)data.fromAscii(answer, 0xFFFFFFFFu);
    return 0;
}

// Returns the mode that changeDeviceMode stored last, or the initial one before any change.
uint32 TestDevice::getDeviceStatus(SCP::UnicodeString& data, const SCP::UnicodeString& tag) const {
    if (toUtf8(tag) != "runmode") return SCP::SCP_E_INVALID_ARGUMENT;
    (void)data.fromAscii(m_mode.c_str(), 0xFFFFFFFFu);
    return 0;
}

// A refused word leaves the old mode in place. Setting the current mode again still calls the
// callback, unlike a repeated parameter value.
uint32 TestDevice::changeDeviceMode(const SCP::UnicodeString& mode) {
    const std::string m = toUtf8(mode);
    if (m != "normal" && m != "test") return SCP::SCP_E_INVALID_ARGUMENT;
    m_mode = m;
    if (m_pCallback != nullptr) {
        // Widening byte by byte is correct here because m is one of two plain ASCII words by now.
        const std::wstring wide(m.begin(), m.end());
        (void)m_pCallback->onDeviceStatusChanged(L"runmode", wide.c_str());
    }
    return 0;
}

// Sends the elements of an "echo" event back to the session as the values of the same event.
// Without a callback the event still counts as run.
uint32 TestDevice::runEvent(const SCP::UnicodeString& eventid, const SCP::ScpUnicodeStringTable&,
                            SCP::ScpSessionParam&, SCP::ScpElementArray<SCP::ScpElementString>& data,
                            unsigned char session) {
    if (toUtf8(eventid) != "echo") return SCP::SCP_E_UNKNOWN_EVENT_ID;
    if (m_pCallback != nullptr) {
        std::vector<SCP::UnicodeString> values;
        values.reserve(data.size());
        for (unsigned int i = 0; i < data.size(); ++i) {
            // The string is built in the vector first, because get fills an existing one.
            values.emplace_back(SCP::getScpHeapId(), "UnicodeString", 64);
            (void)data.at(i)->get(values.back());
        }
        (void)m_pCallback->onEventExecuted(session, eventid, values);
    }
    return 0;
}

// head and tail are the first and last index that getListItem accepts.
uint32 TestDevice::getListItemNum(const SCP::UnicodeString& category, unsigned int& number, unsigned int& head,
                                  unsigned int& tail) {
    if (toUtf8(category) != "colors") return SCP::SCP_E_UNKNOWN_ADDRESS;
    number = 3;
    head = 0;
    tail = 2;
    return 0;
}

// The unnamed flag is left as the caller set it.
uint32 TestDevice::getListItem(const SCP::UnicodeString& category, unsigned int index, HVariant& data, bool&) {
    if (toUtf8(category) != "colors") return SCP::SCP_E_UNKNOWN_ADDRESS;
    if (index >= 3) return SCP::SCP_E_INVALID_ARGUMENT;
    data = HVariant(std::string(kColors[index]));
    return 0;
}

}  // namespace scp_server
