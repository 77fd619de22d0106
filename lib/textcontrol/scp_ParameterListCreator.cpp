/*
 * Writes what a device offers as numbered CSV rows. The Create functions walk the built-in tag
 * tables or a model's indexes, query the model for each entry and hand the result to an
 * IFormatter. CsvFormatter makes one line of each call: printDeviceCommon opens it with the row
 * number and the leading columns, and the calling method adds the remaining columns and the line
 * end. Parameter and meter rows first look up their description and value text by command and
 * address.
 */
#include "scp_ParameterListCreator.h"

#include <cstring>
#include <cwchar>

namespace SCP {

namespace {

// This system's parameters are not described by a table of their own: rows carry empty
// descriptions and value texts.
const T_SCP_PRMLIST_SPEC_ITEM kParameterSpec[1] = {{nullptr, nullptr, nullptr, nullptr}};

// Command and address together form the key, so both must be spelled exactly as CreateScpMeterList
// and the meter model give them. A meter without a row here is still listed, with empty texts.
const T_SCP_PRMLIST_SPEC_ITEM kMeterSpec[] = {
    {"Request mix channel post on meter begin notification", "mtrstart", "MIXER:Current/Mix/PostOn", ""},
    {"Request mix channel post on meter end notification", "mtrstop", "MIXER:Current/Mix/PostOn", ""},
    {"Mix channel post on meter change notification", "NOTIFY mtr", "MIXER:Current/Mix/PostOn",
     "meter level. (x Channel)"},
    {"Request matrix channel post on meter begin notification", "mtrstart", "MIXER:Current/Mtrx/PostOn", ""},
    {"Request matrix channel post on meter end notification", "mtrstop", "MIXER:Current/Mtrx/PostOn", ""},
    {"Matrix channel post on meter change notification", "NOTIFY mtr", "MIXER:Current/Mtrx/PostOn",
     "meter level. (x Channel)"},
};

// One entry makes two rows, one for the query and one for the notification, both showing the same
// current value.
struct DevStatusEntry {
    const char* tag;
    const char* getDescription;
    const char* notifyDescription;
};

const DevStatusEntry sDevStatusTbl[] = {
    {"runmode", "Get device operation mode", "Notify device operation mode change notification"},
    {"error", "Get device malfunction status", "Notify device abnormal condition"},
    {"power1", "Get device main power status", "Notify device main power status"},
    {"power2", "Get device sub power status", "Notify device sub power status"},
};

// The tag is both the key of the device query and the printed column. The type selects how
// printDevInfo fills the range column.
struct DevInfoEntry {
    const char* tag;
    const char* description;
    ScpAddressAttrib::Type type;
};

const ScpAddressAttrib::Type kText = ScpAddressAttrib::TYPE_STRING;
const ScpAddressAttrib::Type kNumber = ScpAddressAttrib::TYPE_INTEGER;

const DevInfoEntry sDevInfoTbl[] = {
    {"protocolver", "Get device SCP design version", kText},
    {"paramsetver", "Get device SCP specification version", kText},
    {"version", "Get device firmware version", kText},
    {"version_a", "Get device firmware version of CPU A", kText},
    {"version_b", "Get device firmware version of CPU B", kText},
    {"version_c", "Get device firmware version of CPU C", kText},
    {"version_d", "Get device firmware version of CPU D", kText},
    {"version_e", "Get device firmware version of CPU E", kText},
    {"productname", "Get device model name", kText},
    {"manufacturer", "Get device manufacturer information", kText},
    {"serialno", "Get device serial number", kText},
    {"category", "Get device category", kText},
    {"deviceid", "Get device equipment ID", kText},
    {"devicename", "Get device product name (device label)", kText},
    {"description", "Get device description", kText},
    {"inputport", "Get device total input port count", kNumber},
    {"outputport", "Get device total output port count", kNumber},
    {"inputch", "Get device total monoral input channel count", kNumber},
    {"stinputch", "Get device total stereo input channel count", kNumber},
    {"fxrtnch", "Get device effect return channel count", kNumber},
    {"mixbus", "Get device total mix bus count", kNumber},
    {"matrixbus", "Get device total matrix bus count", kNumber},
    {"auxbus", "Get device total AUX bus count", kNumber},
    {"fxbus", "Get device total FX bus count", kNumber},
    {"cardslot_a", "Get device total card slot count of family A", kNumber},
    {"cardslot_b", "Get device total card slot count of family B", kNumber},
    {"cardslot_c", "Get device total card slot count of family C", kNumber},
    {"cardslot_d", "Get device total card slot count of family D", kNumber},
    {"gpi", "Get device total general purpose input interface count", kNumber},
    {"gpo", "Get device total general purpose output interface count", kNumber},
};

// Serves both as the size of the string that receives the device's answer and as the byte limit of
// its UTF-8 form.
const unsigned int kStatusBytes = 200;
const unsigned int kInfoBytes = 64;
const unsigned int kAddressBytes = 200;

class DescriptionGetter : public IGetter {
public:
    const char* get(const T_SCP_PRMLIST_SPEC_ITEM& item) const override { return item.description; }
};

class ValueGetter : public IGetter {
public:
    const char* get(const T_SCP_PRMLIST_SPEC_ITEM& item) const override { return item.value; }
};

// A null matches nothing, not even another null, so a table row of nulls can never be found.
bool same(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

// UTF-8 of the text up to its first null code point, at most limit bytes.
std::string utf8Of(const UnicodeString& text, unsigned int limit) {
    // The extra byte leaves room for a terminator, and the zero fill makes the result empty when
    // the conversion writes nothing.
    std::string out(limit + 1, '\0');
    unsigned int written = 0;
    (void)text.toUTF8(reinterpret_cast<unsigned char*>(out.data()), limit + 1, &written);
    // The length comes from the first zero byte, not from the count the conversion reports.
    out.resize(std::strlen(out.c_str()));
    return out;
}

// UTF-8 of a wide text, whole characters only, at most limit bytes.
std::string utf8Of(const wchar_t* text, unsigned int limit) {
    if (text == nullptr) return std::string();
    // The byte limit is enough as a size in characters, since each character takes at least one
    // byte in UTF-8.
    UnicodeString u(getScpHeapId(), "UnicodeString", limit);
    (void)u.fromWChar(text, static_cast<unsigned int>(std::wcslen(text)));
    return utf8Of(u, limit);
}

std::string cut(const char* text, unsigned int limit) {
    std::string s = text != nullptr ? text : "";
    // Past this point s[n] is the first byte to be dropped. With a limit of 4, the bytes 61 62 63
    // C3 A9 start at n = 4 on the following byte A9, step back to the lead byte C3 at n = 3, and
    // leave "abc".
    if (s.size() <= limit) return s;
    // Never end inside a multi-byte character.
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0u) == 0x80u) --n;
    return s.substr(0, n);
}

// A value the CSV field shows between double quotes.
std::string shown(const std::string& value) { return "\"\"" + encodeEscapeSequenceCsv(value.c_str()) + "\"\""; }

}  // namespace

unsigned int getScpParameterListParameterSpecItems(const T_SCP_PRMLIST_SPEC_ITEM** table) {
    if (table != nullptr) *table = kParameterSpec;
    // The array has one row only because C++ has no empty arrays. The count of 0 keeps every
    // lookup from reading it.
    return 0;
}

unsigned int getScpParameterListMeterSpecItems(const T_SCP_PRMLIST_SPEC_ITEM** table) {
    if (table != nullptr) *table = kMeterSpec;
    // Derived from the array, so an added row is counted by itself.
    return static_cast<unsigned int>(sizeof kMeterSpec / sizeof kMeterSpec[0]);
}

const char* getScpSpecString(const char* command, const char* address, const T_SCP_PRMLIST_SPEC_ITEM* table,
                             unsigned int count, const IGetter& g) {
    if (table == nullptr) return "";
    for (unsigned int i = 0; i < count; ++i) {
        // The first match decides: if its text is null the search ends with the empty text and
        // later rows are not tried. The returned pointer belongs to the table or is a literal, so
        // the caller must not free it.
        if (!same(table[i].command, command) || !same(table[i].address, address)) continue;
        const char* text = g.get(table[i]);
        return text != nullptr ? text : "";
    }
    return "";
}

const char* getScpSpecCaseString(const char* command, const char* address, const T_SCP_PRMLIST_SPEC_ITEM* table,
                                 unsigned int count) {
    // The temporary getter lives until the call has returned, and the result points into the table
    // rather than into the getter.
    return getScpSpecString(command, address, table, count, DescriptionGetter());
}

const char* getScpSpecValueString(const char* command, const char* address, const T_SCP_PRMLIST_SPEC_ITEM* table,
                                  unsigned int count) {
    return getScpSpecString(command, address, table, count, ValueGetter());
}

// The text a"b becomes "a""b", and null becomes a pair of quotes. Commas and line breaks stay as
// they are, since the outer quotes keep them inside the field.
std::string encodeEscapeSequenceCsv(const char* text) {
    std::string out = "\"";
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        if (*p == '"') out += '"';
        out += *p;
    }
    out += '"';
    return out;
}

// Leaves the line open, so each caller has to add its own columns and the line end. Nothing is
// escaped here: a text that may hold commas or quotes must be escaped before it is passed in.
void ParameterListCreator::CsvFormatter::printDeviceCommon(const char* a, const char* b, const char* c) {
    ++m_row;
    m_writer.print("%d,", static_cast<int>(m_row));
    m_writer.print("o,");
    m_writer.print("%s,", a != nullptr ? a : "");
    m_writer.print("%s,", b != nullptr ? b : "");
    m_writer.print("%s,", c != nullptr ? c : "");
}

void ParameterListCreator::CsvFormatter::printDevStatus(const char* description, const char* command,
                                                        const char* tag, const char* type, const char* value) {
    printDeviceCommon(description, command, tag);
    // Cutting comes before escaping, so the limit counts the bytes of the value itself and cannot
    // split a doubled quote. The value on is written as """on""", which a CSV reader shows as "on"
    // with its quotes.
    const std::string v = shown(cut(value, kStatusBytes));
    m_writer.print("%s,%s,,,%s\n", encodeEscapeSequenceCsv(type).c_str(), v.c_str(), v.c_str());
}

void ParameterListCreator::CsvFormatter::printScpMode(const char* description, const char* command,
                                                      const char* tag, int min, int max, int defaultValue,
                                                      const char* unit) {
    printDeviceCommon(description, command, tag);
    // The limits appear twice, as one range text and as two separate columns. The keepalive row
    // ends in 1000-600000,"Time interval[msec]",1000,600000,0.
    m_writer.print("%d-%d,%s,%d,%d,%d\n", min, max, encodeEscapeSequenceCsv(unit).c_str(), min, max, defaultValue);
}

void ParameterListCreator::CsvFormatter::printDevInfo(const char* description, const char* command,
                                                      const char* tag, ScpAddressAttrib::Type type,
                                                      const char* value) {
    printDeviceCommon(description, command, tag);
    const std::string raw = cut(value, kInfoBytes);
    const std::string quoted = encodeEscapeSequenceCsv(raw.c_str());
    if (type == ScpAddressAttrib::TYPE_INTEGER) {
        // The quotes in the format combine with those already in quoted. For 16 the field is
        // """16""-""16""", read back as "16"-"16": a range whose two ends are the one value the
        // device reports.
        m_writer.print("\"\"%s\"-\"%s\"\",", quoted.c_str(), quoted.c_str());
    } else if (type == ScpAddressAttrib::TYPE_STRING) {
        m_writer.print("string,");
    } else {
        m_writer.print(",");
    }
    const std::string v = shown(raw);
    m_writer.print("%s,%s,%s,%s\n", v.c_str(), v.c_str(), v.c_str(), v.c_str());
}

void ParameterListCreator::CsvFormatter::printPrmInfo(const char* description, const char* command,
                                                      const char* third, const char* fourth, const char* fifth,
                                                      const ScpParameter* parameters) {
    printDeviceCommon(description, command, third);
    m_writer.print("%s,%s,,,", encodeEscapeSequenceCsv(fourth).c_str(), encodeEscapeSequenceCsv(fifth).c_str());
    // Without a model the last column stays empty, and the line is still ended below.
    if (parameters != nullptr) m_writer.print("%u", static_cast<unsigned int>(parameters->getAddressNum()));
    m_writer.print("\n");
}

void ParameterListCreator::CsvFormatter::format(const char* command, const ScpAddressAttrib& a) {
    // This one text is both the lookup key and the printed address column, so a table row must
    // match it after the cut to kAddressBytes.
    const std::string address = utf8Of(a.address, kAddressBytes);
    const T_SCP_PRMLIST_SPEC_ITEM* table = nullptr;
    const unsigned int count = getScpParameterListParameterSpecItems(&table);
    // Escaped here because printDeviceCommon prints it unchanged. A description that is not found
    // still appears as a pair of quotes.
    const std::string description =
        encodeEscapeSequenceCsv(getScpSpecCaseString(command, address.c_str(), table, count));
    const std::string valueText =
        encodeEscapeSequenceCsv(getScpSpecValueString(command, address.c_str(), table, count));
    printDeviceCommon(description.c_str(), command, address.c_str());
    // Indexes count from 0, so an xnum of 72 prints 0-71. Both 0 and 1 print a plain 0, which also
    // keeps xnum - 1 from being taken of zero.
    if (a.xnum <= 1) {
        m_writer.print("0,,");
    } else {
        m_writer.print("0-%d,,", static_cast<int>(a.xnum - 1));
    }
    if (a.ynum <= 1) {
        m_writer.print("0,,");
    } else {
        m_writer.print("0-%d,,", static_cast<int>(a.ynum - 1));
    }
    switch (a.type) {
        case ScpAddressAttrib::TYPE_STRING: {
            m_writer.print("string,%s,", valueText.c_str());
            // The variant's type is checked before its text is read. A default of another type, or
            // an empty one, leaves the last column empty.
            const char* text = a.defaultValue.getType() == HVariant::STR ? a.defaultValue.toString() : nullptr;
            const std::string def = text != nullptr && *text != '\0' ? shown(text) : std::string();
            m_writer.print(",,%s", def.c_str());
            break;
        }
        case ScpAddressAttrib::TYPE_FREQ:
        case ScpAddressAttrib::TYPE_BINARY:
            // Four commas make five empty columns, the same number that the string and integer
            // cases write.
            m_writer.print(",,,,");
            break;
        case ScpAddressAttrib::TYPE_INTEGER:
            // Brackets keep a minus sign apart from the hyphen of the range: -10 to 10 prints
            // (-10)-(10). The two separate columns after it need none.
            if (a.min < 0) {
                m_writer.print("(%d)-(%d),%s,", a.min, a.max, valueText.c_str());
            } else {
                m_writer.print("%d-%d,%s,", a.min, a.max, valueText.c_str());
            }
            m_writer.print("%d,%d,", a.min, a.max);
            // Printed according to the variant's own signedness, so a large unsigned default does
            // not come out negative. Any other type leaves the column empty.
            if (a.defaultValue.getType() == HVariant::SINT) {
                m_writer.print("%d", a.defaultValue.toInt32());
            } else if (a.defaultValue.getType() == HVariant::UINT) {
                m_writer.print("%u", a.defaultValue.toUInt32());
            }
            break;
        default:
            break;
    }
    m_writer.print("\n");
}

void ParameterListCreator::CsvFormatter::format(const char* command, const ScpMeterAttrib& m) {
    const std::string name = utf8Of(m.address, kAddressBytes);
    const T_SCP_PRMLIST_SPEC_ITEM* table = nullptr;
    const unsigned int count = getScpParameterListMeterSpecItems(&table);
    const std::string description = encodeEscapeSequenceCsv(getScpSpecCaseString(command, name.c_str(), table, count));
    const std::string valueText = encodeEscapeSequenceCsv(getScpSpecValueString(command, name.c_str(), table, count));
    printDeviceCommon(description.c_str(), command, name.c_str());
    // A meter row has no index ranges. Of the five columns after the address only the second, the
    // value text, is filled.
    m_writer.print(",%s,", valueText.c_str());
    m_writer.print(",,\n");
}

uint32 ParameterListCreator::CreateScpDeviceControlList(const ScpDeviceController& device,
                                                        const ScpParameter& parameters, IFormatter& out) {
    // Both strings are reused for every tag below. The value is cleared before each query, so the
    // text of one tag cannot show up under the next.
    UnicodeString tag(getScpHeapId(), "UnicodeString", 32);
    UnicodeString value(getScpHeapId(), "UnicodeString", kStatusBytes);
    for (const DevStatusEntry& e : sDevStatusTbl) {
        (void)tag.fromAscii(e.tag, 0xFFFFFFFFu);
        (void)value.clear();
        // A skipped tag takes no row number, because the counter moves only when a row is printed;
        // the numbering stays without gaps.
        if (HLIB_FAILED(device.getDeviceStatus(value, tag))) continue;
        const std::string v = utf8Of(value, kStatusBytes);
        out.printDevStatus(e.getDescription, "devstatus", e.tag, "string", v.c_str());
        out.printDevStatus(e.notifyDescription, "NOTIFY devstatus", e.tag, "string", v.c_str());
    }
    // The three scpmode rows hold fixed texts and limits and do not depend on the device, so they
    // appear even when every query fails.
    out.printScpMode("Set device disconnection detection time", "scpmode", "keepalive", 1000, 600000, 0,
                     "Time interval[msec]");
    // Goes through printDevStatus because the setting is a word and has no numeric range; ascii
    // fills both the value and the last column.
    out.printDevStatus("Set character code encoding of SCP result notifications and change notifications", "scpmode",
                       "encoding", "string", "ascii");
    out.printScpMode("Set SCP parameter normalization resolution", "scpmode", "resolution", 100, 2147483647, 1000, "");
    for (const DevInfoEntry& e : sDevInfoTbl) {
        (void)tag.fromAscii(e.tag, 0xFFFFFFFFu);
        (void)value.clear();
        if (HLIB_FAILED(device.getDeviceInfo(value, tag))) continue;
        // CsvFormatter cuts to the same limit again, which changes nothing here but also covers
        // direct callers.
        const std::string v = utf8Of(value, kInfoBytes);
        out.printDevInfo(e.description, "devinfo", e.tag, e.type, v.c_str());
    }
    out.printPrmInfo("Get device parameter count", "prmnum", "", "(parameter num)", "Total number of parameters.",
                     &parameters);
    // Null instead of the model, so that this row shows no parameter count.
    out.printPrmInfo("Get device parameter structure information", "prminfo", "(parameter index)", "(any)",
                     "Parameter information.", nullptr);
    return 0;
}

uint32 ParameterListCreator::CreateScpParameterList(const ScpParameter& parameters, IFormatter& out) {
    const unsigned int n = parameters.getAddressNum();
    for (unsigned int i = 0; i < n; ++i) {
        // Made anew for each index, so no field of the previous address can carry over.
        ScpAddressAttrib a;
        if (HLIB_FAILED(parameters.getAttrib(a, i))) continue;
        // Access decides the rows: read-write gives set, get and NOTIFY set, write-only gives set
        // alone, and read-only gives the other two. Any other access gives none.
        if (a.access == ScpAddressAttrib::ACCESS_RW || a.access == ScpAddressAttrib::ACCESS_W) out.format("set", a);
        if (a.access == ScpAddressAttrib::ACCESS_RW || a.access == ScpAddressAttrib::ACCESS_R) {
            out.format("get", a);
            out.format("NOTIFY set", a);
        }
    }
    return 0;
}

uint32 ParameterListCreator::CreateScpMeterList(const ScpMeter& meters, IFormatter& out) {
    const unsigned int n = meters.getAddressNum();
    for (unsigned int i = 0; i < n; ++i) {
        ScpMeterAttrib m;
        if (HLIB_FAILED(meters.getAttrib(m, i))) continue;
        // These three commands are lookup keys into kMeterSpec; changing the spelling in one place
        // alone would empty the descriptions.
        out.format("mtrstart", m);
        out.format("mtrstop", m);
        out.format("NOTIFY mtr", m);
    }
    return 0;
}

}  // namespace SCP
