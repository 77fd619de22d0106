/*
 * Compares the CSV lists that ParameterListCreator writes for device control, parameters and
 * meters with exact expected rows, and probes the spec table lookups and field encoding. Fake
 * models supply fixed answers, a CsvFormatter prints through a StringWriter, and the collected
 * text is checked line by line and then again after parsing with readCsv. The formatter carries
 * the row number, so lists written through the same formatter go on counting.
 */
#include "scp_ParameterListCreator.h"
#include "scp_TestHeap.h"
#include "scp_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace SCP;

namespace {

// Keeps the formatted output in memory, so a test can compare the whole list after the creator
// returns. Text from successive calls is joined without separators, which leaves line feeds to the
// caller.
class StringWriter : public ParameterListCreator::IWriter {
public:
    std::string text;
    void print(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        char buffer[1024];
        const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        // vsnprintf returns the length the full text would have needed, not what it stored. A
        // 2000-byte text therefore reports 2000 while the buffer holds 1023 bytes and a
        // terminator, so the length is cut to 1023. A negative result means a format error and
        // appends nothing.
        if (n > 0) text.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
    }
};

// Answers from two fixed maps and refuses other tags. The device list leaves out the rows of
// refused tags, so the three status and four information entries decide which status and devinfo
// rows DeviceControlRows expects. A new entry here needs new expected rows there.
class ListDevice : public ScpDeviceController {
public:
    std::map<std::string, std::string> status{{"runmode", "normal"}, {"error", "none"}, {"power1", "on"}};
    std::map<std::string, std::string> info{
        {"version", "1.0.0"}, {"productname", "Say \"hi\""}, {"inputport", "8"}, {"cardslot_b", "2"}};
    uint32 getDeviceStatus(UnicodeString& data, const UnicodeString& tag) const override {
        return answer(status, data, tag);
    }
    uint32 getDeviceInfo(UnicodeString& data, const UnicodeString& tag) const override {
        return answer(info, data, tag);
    }

private:
    static uint32 answer(const std::map<std::string, std::string>& m, UnicodeString& data, const UnicodeString& tag) {
        auto it = m.find(scp_test::utf8(tag));
        // A missing tag returns before data is written, so the caller's string keeps whatever it
        // held. The creator has to go by the return code.
        if (it == m.end()) return SCP_E_INVALID_ARGUMENT;
        (void)data.fromAscii(it->second.c_str(), 0xFFFFFFFFu);
        return 0;
    }
};

struct Address {
    std::string address;
    ScpAddressAttrib::Type type;
    ScpAddressAttrib::Access access;
    uint32 xnum, ynum;
    int32 min, max;
    HVariant defaultValue;
};

class ListParameter : public ScpParameter {
public:
    std::vector<Address> addresses;
    // The default lies beyond the index of an address in these tests, so nothing is refused unless
    // a test sets it. ParameterRows sets it to 2 to make one address in the middle fail.
    uint32 failIndex = 0xFFFFFFFFu;
    uint32 getAddressNum() const override { return static_cast<uint32>(addresses.size()); }
    uint32 getAttrib(ScpAddressAttrib& a, unsigned int index) const override {
        if (index >= addresses.size() || index == failIndex) return SCP_E_UNKNOWN_ADDRESS;
        const Address& e = addresses[index];
        (void)a.address.fromAscii(e.address.c_str(), 0xFFFFFFFFu);
        a.type = e.type;
        a.access = e.access;
        a.xnum = e.xnum;
        a.ynum = e.ynum;
        a.min = e.min;
        a.max = e.max;
        a.defaultValue = e.defaultValue;
        return 0;
    }
};

// Claims three meters but refuses the last, so a list has to cope with an attribute query that
// fails below the announced count. The two good meters give three rows each, six in all.
class ListMeter : public ScpMeter {
public:
    uint32 getAddressNum() const override { return 3; }
    uint32 getAttrib(ScpMeterAttrib& m, unsigned int index) const override {
        static const wchar_t* const names[] = {L"MTR:Level", L"MIXER:Current/Mix/PostOn", L"x"};
        // Must come before the array access is used for a name: index 2 is announced by
        // getAddressNum() but is refused here. Callers have to keep the index below 3, because
        // larger values are not checked.
        if (index == 2) return SCP_E_UNKNOWN_ADDRESS;
        m.address = names[index];
        m.num = 8;
        m.type = ScpMeterAttrib::TYPE_LEVEL;
        return 0;
    }
};

// RFC 4180: fields split by commas, quoted fields with doubled quotes, rows ended by a line feed.
std::vector<std::vector<std::string>> readCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    // quoted is true between the opening and closing quote, while wasQuoted stays true until the
    // field ends. The second flag lets the parser report text that follows a closed quote, such as
    // the b in "a"b.
    bool quoted = false, wasQuoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing one, or the first of the pair
            // would end the field. For "x""y" the pair adds one quote and skips a character,
            // giving x"y.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            EXPECT_TRUE(field.empty() && !wasQuoted) << "quote inside a field at " << i;
            quoted = wasQuoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
            wasQuoted = false;
        } else if (c == '\n') {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            wasQuoted = false;
        } else {
            EXPECT_FALSE(wasQuoted) << "text after a quoted field at " << i;
            field += c;
        }
    }
    EXPECT_FALSE(quoted);
    // A row is stored when its line feed is met, so text after the last line feed would be lost
    // from the result. This check makes such a list fail instead of looking one row short.
    EXPECT_TRUE(row.empty() && field.empty()) << "unterminated row";
    return rows;
}

// Splits at line feeds without looking at quotes, which suits lists whose fields hold no line
// breaks. At the end start stands just past the last line feed, so the size check fails when the
// last line is not terminated.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', start)) {
        out.push_back(text.substr(start, p - start));
        start = p + 1;
    }
    EXPECT_EQ(start, text.size());
    return out;
}

}  // namespace

TEST(ScpParameterList, DeviceControlRows) {
    ListDevice device;
    ListParameter parameters;
    // Three default addresses are enough, because this list shows just their number: row 14 ends
    // in 3.
    parameters.addresses.resize(3);
    StringWriter w;
    ParameterListCreator::CsvFormatter csv(w);
    EXPECT_EQ(ParameterListCreator::CreateScpDeviceControlList(device, parameters, csv), 0u);
    const std::vector<std::string> expected = {
        R"~(1,o,Get device operation mode,devstatus,runmode,"string","""normal""",,,"""normal""")~",
        R"~(2,o,Notify device operation mode change notification,NOTIFY devstatus,runmode,"string","""normal""",,,"""normal""")~",
        R"~(3,o,Get device malfunction status,devstatus,error,"string","""none""",,,"""none""")~",
        R"~(4,o,Notify device abnormal condition,NOTIFY devstatus,error,"string","""none""",,,"""none""")~",
        R"~(5,o,Get device main power status,devstatus,power1,"string","""on""",,,"""on""")~",
        R"~(6,o,Notify device main power status,NOTIFY devstatus,power1,"string","""on""",,,"""on""")~",
        R"~(7,o,Set device disconnection detection time,scpmode,keepalive,1000-600000,"Time interval[msec]",1000,600000,0)~",
        R"~(8,o,Set character code encoding of SCP result notifications and change notifications,scpmode,encoding,"string","""ascii""",,,"""ascii""")~",
        R"~(9,o,Set SCP parameter normalization resolution,scpmode,resolution,100-2147483647,"",100,2147483647,1000)~",
        R"~(10,o,Get device firmware version,devinfo,version,string,"""1.0.0""","""1.0.0""","""1.0.0""","""1.0.0""")~",
        R"~(11,o,Get device model name,devinfo,productname,string,"""Say ""hi""""","""Say ""hi""""","""Say ""hi""""","""Say ""hi""""")~",
        R"~(12,o,Get device total input port count,devinfo,inputport,"""8""-""8""","""8""","""8""","""8""","""8""")~",
        R"~(13,o,Get device total card slot count of family B,devinfo,cardslot_b,"""2""-""2""","""2""","""2""","""2""","""2""")~",
        R"~(14,o,Get device parameter count,prmnum,,"(parameter num)","Total number of parameters.",,,3)~",
        R"~(15,o,Get device parameter structure information,prminfo,(parameter index),"(any)","Parameter information.",,,)~",
    };
    EXPECT_EQ(lines(w.text), expected);
    // Parsing proves that the quoting can be undone. The model name Say "hi" is first wrapped in
    // quotes of its own, then encoded with its quotes doubled, so the parsed field still has the
    // inner wrapping.
    const auto rows = readCsv(w.text);
    for (const auto& r : rows) EXPECT_EQ(r.size(), 10u) << r[0];
    EXPECT_EQ(rows[10][5], "string");
    EXPECT_EQ(rows[10][6], "\"Say \"hi\"\"");
    // An information value that is shown as a range uses the device's one answer for both ends,
    // hence "8"-"8", while the product name row above has the word string in that column.
    EXPECT_EQ(rows[11][5], "\"8\"-\"8\"");
    EXPECT_EQ(rows[0][6], "\"normal\"");
}

TEST(ScpParameterList, NoAddressesStillListsTheSessionAndStructureRows) {
    ScpDeviceController device;  // every query answers with an empty text
    ScpParameter parameters;
    StringWriter w;
    ParameterListCreator::CsvFormatter csv(w);
    (void)ParameterListCreator::CreateScpDeviceControlList(device, parameters, csv);
    EXPECT_EQ(ParameterListCreator::CreateScpParameterList(parameters, csv), 0u);
    const auto rows = readCsv(w.text);
    // The default model answers every tag, so all 4 x 2 status and 30 information rows come.
    ASSERT_EQ(rows.size(), 8u + 3u + 30u + 2u);
    // Parsed rows count from 0: 8 status rows, 3 session rows and 30 information rows fill 0 to
    // 40, so 41 is the parameter count and 42 the structure row. Index 8 is the first session row.
    // The empty parameter list called afterwards adds nothing.
    EXPECT_EQ(rows[41][3], "prmnum");
    EXPECT_EQ(rows[41][9], "0");
    EXPECT_EQ(rows[42][3], "prminfo");
    EXPECT_EQ(rows[42][9], "");
    EXPECT_EQ(rows[8][4], "keepalive");
}

// Access decides the rows of an address: R gives get and NOTIFY set, W gives set, RW gives all
// three. Counts become zero-based ranges, so 8 prints as 0-7 and 1 as 0. A negative minimum puts
// both limits in parentheses, as in (-100)-(100), and frequency rows leave the value columns
// empty.
TEST(ScpParameterList, ParameterRows) {
    ListParameter p;
    p.addresses = {
        {"A/B", ScpAddressAttrib::TYPE_INTEGER, ScpAddressAttrib::ACCESS_R, 8, 1, -100, 100, HVariant(0)},
        {"C", ScpAddressAttrib::TYPE_INTEGER, ScpAddressAttrib::ACCESS_W, 1, 4, 0, 100, HVariant(7u)},
        {"Skipped", ScpAddressAttrib::TYPE_INTEGER, ScpAddressAttrib::ACCESS_RW, 1, 1, 0, 1, HVariant(0)},
        {"Name", ScpAddressAttrib::TYPE_STRING, ScpAddressAttrib::ACCESS_RW, 2, 1, 0, 16, HVariant("ab\"c")},
        {"Freq", ScpAddressAttrib::TYPE_FREQ, ScpAddressAttrib::ACCESS_RW, 1, 1, 20, 20000, HVariant(1000)},
        {"Empty", ScpAddressAttrib::TYPE_STRING, ScpAddressAttrib::ACCESS_R, 1, 1, 0, 8, HVariant("")},
        {"NoDefault", ScpAddressAttrib::TYPE_INTEGER, ScpAddressAttrib::ACCESS_R, 1, 1, -5, 5, HVariant()},
    };
    // Refuses the address named Skipped. Its rows are missing but the numbering has no gap: C is
    // row 3 and Name starts at row 4.
    p.failIndex = 2;
    StringWriter w;
    ParameterListCreator::CsvFormatter csv(w);
    (void)ParameterListCreator::CreateScpParameterList(p, csv);
    const std::vector<std::string> expected = {
        R"~(1,o,"",get,A/B,0-7,,0,,(-100)-(100),"",-100,100,0)~",
        R"~(2,o,"",NOTIFY set,A/B,0-7,,0,,(-100)-(100),"",-100,100,0)~",
        R"~(3,o,"",set,C,0,,0-3,,0-100,"",0,100,7)~",
        R"~(4,o,"",set,Name,0-1,,0,,string,"",,,"""ab""c""")~",
        R"~(5,o,"",get,Name,0-1,,0,,string,"",,,"""ab""c""")~",
        R"~(6,o,"",NOTIFY set,Name,0-1,,0,,string,"",,,"""ab""c""")~",
        R"~(7,o,"",set,Freq,0,,0,,,,,,)~",
        R"~(8,o,"",get,Freq,0,,0,,,,,,)~",
        R"~(9,o,"",NOTIFY set,Freq,0,,0,,,,,,)~",
        R"~(10,o,"",get,Empty,0,,0,,string,"",,,)~",
        R"~(11,o,"",NOTIFY set,Empty,0,,0,,string,"",,,)~",
        R"~(12,o,"",get,NoDefault,0,,0,,(-5)-(5),"",-5,5,)~",
        R"~(13,o,"",NOTIFY set,NoDefault,0,,0,,(-5)-(5),"",-5,5,)~",
    };
    EXPECT_EQ(lines(w.text), expected);
    const auto rows = readCsv(w.text);
    // Parameter rows have 14 columns even when the value part is empty, as for Freq, so a reader
    // can rely on fixed positions.
    for (const auto& r : rows) EXPECT_EQ(r.size(), 14u) << r[0];
    EXPECT_EQ(rows[3][13], "\"ab\"c\"");
}

TEST(ScpParameterList, MeterRowsAndNumberingAcrossLists) {
    ListMeter meters;
    ListParameter p;
    p.addresses = {{"X", ScpAddressAttrib::TYPE_BINARY, ScpAddressAttrib::ACCESS_W, 1, 1, 0, 32, HVariant()}};
    StringWriter w;
    // One formatter serves both lists here, so the single parameter row takes number 1 and the
    // meters go on with 2 to 7. A new formatter for the second list would break these expected
    // rows.
    ParameterListCreator::CsvFormatter csv(w);
    (void)ParameterListCreator::CreateScpParameterList(p, csv);
    EXPECT_EQ(ParameterListCreator::CreateScpMeterList(meters, csv), 0u);
    const std::vector<std::string> expected = {
        R"~(1,o,"",set,X,0,,0,,,,,,)~",
        R"~(2,o,"",mtrstart,MTR:Level,,"",,,)~",
        R"~(3,o,"",mtrstop,MTR:Level,,"",,,)~",
        R"~(4,o,"",NOTIFY mtr,MTR:Level,,"",,,)~",
        R"~(5,o,"Request mix channel post on meter begin notification",mtrstart,MIXER:Current/Mix/PostOn,,"",,,)~",
        R"~(6,o,"Request mix channel post on meter end notification",mtrstop,MIXER:Current/Mix/PostOn,,"",,,)~",
        R"~(7,o,"Mix channel post on meter change notification",NOTIFY mtr,MIXER:Current/Mix/PostOn,,"meter level. (x Channel)",,,)~",
    };
    EXPECT_EQ(lines(w.text), expected);
    const auto rows = readCsv(w.text);
    // Row 0 is skipped because it belongs to the parameter list and has 14 columns, while meter
    // rows have 10.
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].size(), 10u) << i;
}

TEST(ScpParameterList, TablesAndLookups) {
    const T_SCP_PRMLIST_SPEC_ITEM* table = nullptr;
    EXPECT_EQ(getScpParameterListParameterSpecItems(&table), 0u);
    EXPECT_NE(table, nullptr);
    EXPECT_EQ(getScpParameterListMeterSpecItems(nullptr), 6u);
    // The pointer still refers to the parameter table from the first call, so it has to be fetched
    // again before the meter lookups. The call before this one shows that a null pointer is
    // accepted and the count of 6 still returned.
    EXPECT_EQ(getScpParameterListMeterSpecItems(&table), 6u);
    EXPECT_STREQ(getScpSpecValueString("NOTIFY mtr", "MIXER:Current/Mtrx/PostOn", table, 6), "meter level. (x Channel)");
    EXPECT_STREQ(getScpSpecCaseString("mtrstop", "MIXER:Current/Mtrx/PostOn", table, 6),
                 "Request matrix channel post on meter end notification");
    // Command words are matched by case. A miss or a null table gives an empty string, not a null
    // pointer, so callers can pass the result straight to encodeEscapeSequenceCsv().
    EXPECT_STREQ(getScpSpecCaseString("MTRSTOP", "MIXER:Current/Mtrx/PostOn", table, 6), "");
    EXPECT_STREQ(getScpSpecCaseString("mtrstop", "nowhere", table, 6), "");
    EXPECT_STREQ(getScpSpecCaseString("mtrstop", "MIXER:Current/Mtrx/PostOn", nullptr, 6), "");

    const T_SCP_PRMLIST_SPEC_ITEM rows[] = {{"two\nlines \"q\"", "get", "A", nullptr}};
    // The value text of this row is a null pointer, and the lookup turns it into an empty string
    // in the same way as a miss.
    EXPECT_STREQ(getScpSpecValueString("get", "A", rows, 1), "");
    const std::string field = encodeEscapeSequenceCsv(getScpSpecCaseString("get", "A", rows, 1));
    // The line feed stays as it is inside the quotes and just the quotes are doubled. readCsv then
    // returns one row with one field, which shows that the break does not end the row.
    EXPECT_EQ(field, "\"two\nlines \"\"q\"\"\"");
    EXPECT_EQ(readCsv(field + "\n"), (std::vector<std::vector<std::string>>{{"two\nlines \"q\""}}));
    EXPECT_EQ(encodeEscapeSequenceCsv(""), "\"\"");
}
