// XML definitions: the test tree against its API build, the build options, the element and value
// rules, hostile documents and sizes.
#include "hlib_HVariant.h"
#include "mms_Base.h"
#include "mms_Collection.h"
#include "mms_ExportBlobChecker.h"
#include "mms_Field.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_TestField.h"
#include "mms_TestHeapManager.h"
#include "mms_TestSharedMemory.h"
#include "mms_TestTree.h"
#include "mms_Utility.h"
#include "mms_XmlParser.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace MMS;

namespace {

// Parses XML definitions with XmlParser, as text or from a file, and checks the nodes that appear
// in the field. The helpers wrap a tree body into a full document, parse it into root "T" and read
// attributes back as text that can be compared. An element or value that breaks a rule is dropped
// while the rest is built, whereas an unusable function element or malformed XML makes Parse fail.
// After malformed XML, a parse that is to finish its build still does so, and nodes read before
// the break remain.
T_MMS_SCRIPT_MACRO const kMacros[] = {{"CH", 8}, {"N", 3}};
// Must match the length of the table, which is passed as a pointer and a count.
constexpr uint32 kMacroCount = 2;
constexpr char kRoot[] = "T";

std::string const kDataDir = MMS_TEST_DATA_DIR;

// A file that cannot be opened gives an empty string, so callers check for that. Binary mode keeps
// the bytes exactly as they are on disk.
std::string readFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream closes on return, so the parser can open the file straight away. Binary mode keeps
// the size on disk equal to the string's, which the test with exactly two blocks depends on.
void writeFile(std::string const& path, std::string const& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A folder of its own for files a test writes; removed with its files.
class TempDir {
public:
    TempDir() {
        // The qualification is needed: inside this class the bare name means the class, not the
        // gtest function.
        std::string pattern = testing::TempDir() + "mms_xml_XXXXXX";
        // mkdtemp replaces the X characters in place, hence the writable string. On failure the
        // path stays empty, and the tests assert that it is not.
        m_path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    // The files have to go first, because rmdir removes only an empty folder.
    ~TempDir() {
        for (std::string const& f : m_files) {
            (void)std::remove(f.c_str());
        }
        (void)rmdir(m_path.c_str());
    }
    std::string const& path() const { return m_path; }
    // Remembers the full path for the destructor; files written in any other way would keep the
    // folder from being removed.
    std::string file(std::string const& name, std::string const& text) {
        std::string const full = m_path + "/" + name;
        writeFile(full, text);
        m_files.push_back(full);
        return full;
    }

private:
    std::string m_path;
    std::vector<std::string> m_files;
};

// The length is the size of the string, without a terminator, so text behind an embedded zero byte
// is handed over too. The macros are "CH" = 8 and "N" = 3 unless a test passes others.
uint32 parseText(IField& field, std::string const& xml, BUILD_OPTION option = MMS_BUILD_FINISH,
                 T_MMS_SCRIPT_MACRO const* macros = kMacros, uint32 macroCount = kMacroCount) {
    return XmlParser::Parse(&field, "Desc", 5, kRoot, sizeof kRoot, xml.data(), uint32(xml.size()), option, macros,
                            macroCount);
}

// Here the lengths of folder and name include the terminator; FileForm checks lengths without it.
uint32 parseFile(IField& field, std::string const& directory, std::string const& name,
                 BUILD_OPTION option = MMS_BUILD_FINISH) {
    return XmlParser::Parse(&field, "Desc", 5, kRoot, sizeof kRoot, directory.c_str(), uint32(directory.size() + 1),
                            name.c_str(), uint32(name.size() + 1), option, kMacros, kMacroCount);
}

// A definition of the given tree body under the top collection "Top".
std::string document(std::string const& body,
                     std::string const& function = R"(name="Top" collections="8" parameters="16" stringsize="512")") {
    // The function argument is inserted as it is, so a test that passes its own attributes
    // replaces the default ones, the name included.
    return "<function " + function + "><collections>" + body + "</collections></function>";
}

// The leading letter keeps the kind of the value visible: signed 0 is "s0" and unsigned 0 is "u0".
// ValueRules depends on this difference. A variant without a value gives "-".
std::string variantText(HVariant const& v) {
    switch (v.getType()) {
    case HVariant::SINT:
        return "s" + std::to_string(v.toInt32(nullptr));
    case HVariant::UINT:
        return "u" + std::to_string(v.toUInt32(nullptr));
    case HVariant::FLT:
        return "f" + std::to_string(v.toFloat(nullptr));
    case HVariant::STR: {
        char const* s = v.toString(nullptr);
        // A std::string must not be made from a null pointer, so that case becomes empty text.
        return "t'" + std::string(s == nullptr ? "" : s) + "'";
    }
    default:
        return "-";
    }
}

struct Attributes {
    uint32 rc = 0;
    uint32 type = 0;
    std::string min, max, def, step, nominal, unit, nameFormat;
    uint32 scaling = 0, kind = 0;
};

// Collects what the field answers for one parameter. The result code is kept and not asserted, so
// a failed lookup takes part in the comparison as well.
Attributes attributes(IField& field, std::string const& address) {
    Attributes a;
    T_PRM_ATTRIB attr{};
    a.rc = field.getPrmAttrib(&attr, kRoot, address.c_str(), uint32(address.size()));
    a.type = attr.type;
    a.min = variantText(attr.min);
    a.max = variantText(attr.max);
    a.def = variantText(attr.def);
    a.step = variantText(attr.step);
    a.nominal = variantText(attr.nominal);
    a.scaling = attr.scaling;
    a.kind = attr.kind;
    char text[80] = {};
    // The text stays empty when the query fails.
    if (field.getPrmUnit(text, kRoot, address.c_str(), uint32(address.size())) == MMS_OK) {
        a.unit = text;
    }
    // The buffer is used for both texts, so remains of the unit must not show up in the name
    // format.
    std::memset(text, 0, sizeof text);
    if (field.getPrmNameFormat(text, kRoot, address.c_str(), uint32(address.size())) == MMS_OK) {
        a.nameFormat = text;
    }
    return a;
}

// Puts all attributes into one string, so that a single comparison covers them and a mismatch
// prints the complete parameter.
std::string describe(Attributes const& a) {
    return std::to_string(a.rc) + " type " + std::to_string(a.type) + " min " + a.min + " max " + a.max + " def " +
           a.def + " step " + a.step + " nominal " + a.nominal + " unit '" + a.unit + "' format '" + a.nameFormat +
           "' scaling " + std::to_string(a.scaling) + " kind " + std::to_string(a.kind);
}

bool hasPrm(IField& field, std::string const& address) {
    uint32 type = 0;
    return field.getPrmType(&type, kRoot, address.c_str(), uint32(address.size())) == MMS_OK;
}

// A gtest ASSERT cannot be used in a function that returns a value, hence the EXPECT; after a
// failure the result is whatever s holds.
uint8 status(IField& field) {
    uint8 s = 0;
    EXPECT_EQ(field.getStatus(&s), MMS_OK);
    return s;
}

// Asks for the size first and then fills a buffer of exactly that size. An empty result means that
// a step failed or that the written size differs from the announced one.
std::vector<uint8> exportBlob(IField& field, char const* root) {
    uint32 size = 0;
    if (field.getExportDataSizeFast(&size, root, nullptr, 0, 1) != MMS_OK) {
        return {};
    }
    std::vector<uint8> blob(size);
    uint32 written = 0;
    if (mmsFailed(field.exportDataFast(blob.data(), &written, size, root, nullptr, nullptr, 0, 1, 0, 0, 0, 0,
                                       nullptr)) ||
        written != size) {
        return {};
    }
    return blob;
}

// Takes only the tag area out of a blob that passed its check. The view points into the blob, so
// the bytes are copied before they are returned. Two failures would compare equal as empty
// vectors, so a caller has to check one side for content.
std::vector<uint8> tagArea(std::vector<uint8> const& blob) {
    ExportBlobView view{};
    if (blob.empty() || checkExportBlob(blob.data(), uint32(blob.size()), &view) != MMS_OK) {
        return {};
    }
    return std::vector<uint8>(view.tags, view.tags + view.tagSize);
}

std::string uuid(IField& field, char const* root) {
    // Room for 36 characters and the terminator.
    char id[37] = {};
    EXPECT_EQ(field.getUuid(id, root), MMS_OK);
    return std::string(id, 36);
}

// Parameters of the test tree whose attributes are compared between the API build and the XML
// build.
char const* const kTestTreeParameters[] = {"Gain",     "Flags",  "Mask",        "On",       "Level",
                                           "Ch/Vol",   "Ch/Pan", "Ch/Eq/Freq",  "Ch/Eq/Q",  "Ch/Eq/Label",
                                           "Sys/Name", "Sys/Count", "Sys/Spare"};

class XmlParserTest : public testing::Test {
protected:
    Field field{nullptr, nullptr, nullptr, nullptr, nullptr};
};

} // namespace

// ---- the test tree --------------------------------------------------------------------------------

TEST_F(XmlParserTest, TestTreeEqualsApiBuildInBothForms) {
    Base api(nullptr, nullptr, nullptr, nullptr);
    // This result is the expected one for the tree; the BuildOptions test gets the same code when
    // it finishes the build itself.
    ASSERT_EQ(MMS_test::buildTestRoots(api, {kRoot}), MMS_E_NODEFAULT);
    std::string const xml = readFile(kDataDir + "/testtree.xml");
    ASSERT_FALSE(xml.empty());

    Field fromFile(nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(parseText(field, xml), MMS_OK);
    ASSERT_EQ(parseFile(fromFile, kDataDir, "testtree.xml"), MMS_OK);

    std::vector<uint8> const apiTags = tagArea(exportBlob(api, kRoot));
    ASSERT_FALSE(apiTags.empty());
    // Both input forms must give the same tags, UUID and attributes as the API build, so a change
    // to the tree has to be made in the XML file and in the API build together.
    for (IField* built : {static_cast<IField*>(&field), static_cast<IField*>(&fromFile)}) {
        EXPECT_EQ(status(*built), MMS_FIELD_READY);
        EXPECT_EQ(tagArea(exportBlob(*built, kRoot)), apiTags);
        EXPECT_EQ(uuid(*built, kRoot), uuid(api, kRoot));
        char text[24] = {};
        EXPECT_EQ(built->getDescName(text, kRoot), MMS_OK);
        EXPECT_STREQ(text, "Desc");
        EXPECT_EQ(built->getDescVersion(text, kRoot), MMS_OK);
        EXPECT_STREQ(text, "01.02.03");
        for (char const* address : kTestTreeParameters) {
            Attributes expected = attributes(api, address);
            if (std::strcmp(address, "Gain") == 0) {
                // Values of float parameters are refused by the definition form.
                expected.min = expected.max = expected.def = expected.step = "-";
            }
            EXPECT_EQ(describe(attributes(*built, address)), describe(expected)) << address;
        }
    }
}

TEST_F(XmlParserTest, BuildOptions) {
    std::string const xml = readFile(kDataDir + "/testtree.xml");
    uint8 rootState = 0;
    {
        Field f(nullptr, nullptr, nullptr, nullptr, nullptr);
        // This option opens the build and leaves it open, so the root can still take nodes and the
        // caller has to finish.
        ASSERT_EQ(parseText(f, xml, MMS_BUILD_START), MMS_OK);
        EXPECT_EQ(status(f), MMS_FIELD_BUILDING);
        EXPECT_EQ(f.getRootStatus(kRoot, &rootState), MMS_OK);
        EXPECT_EQ(rootState, MMS_ROOT_BUILDING);
        // Finished by hand, the tree reports MMS_E_NODEFAULT, whereas Parse with MMS_BUILD_FINISH
        // returns MMS_OK for the same document.
        EXPECT_EQ(f.finishBuild(1), MMS_E_NODEFAULT);
    }
    {
        Field f(nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(parseText(f, xml, MMS_BUILD_LINK), MMS_OK);
        EXPECT_EQ(status(f), MMS_FIELD_BUILDING);
        EXPECT_EQ(f.getRootStatus(kRoot, &rootState), MMS_OK);
        // The root is linked, but the field as a whole is still in its build.
        EXPECT_EQ(rootState, MMS_ROOT_LINKED);
        EXPECT_EQ(f.getBuildCount(), 1u);
    }
    {
        // Option 0 makes no build call: without a build of the caller's the root cannot be made.
        Field f(nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(parseText(f, xml, MMS_BUILD_NONE), MMSP_E_FIELD);
        EXPECT_EQ(status(f), MMS_FIELD_READY);
        EXPECT_EQ(f.getBuildCount(), 0u);
        ASSERT_EQ(f.startBuild(), MMS_OK);
        // The same field takes the document once the caller has opened a build, so the failed
        // attempt left nothing in the way.
        ASSERT_EQ(parseText(f, xml, MMS_BUILD_NONE), MMS_OK);
        // Still 1: the parser joined the caller's build and did not start another.
        EXPECT_EQ(f.getBuildCount(), 1u);
        EXPECT_EQ(f.getRootStatus(kRoot, &rootState), MMS_OK);
        EXPECT_EQ(rootState, MMS_ROOT_BUILDING);
        EXPECT_EQ(f.finishBuild(1), MMS_E_NODEFAULT);
        EXPECT_TRUE(hasPrm(f, "Ch/Eq/Label"));
    }
    // An option outside the four is refused before anything is done.
    Field f(nullptr, nullptr, nullptr, nullptr, nullptr);
    // The cast is the only way to pass a value that the enumeration does not name.
    EXPECT_EQ(parseText(f, xml, static_cast<BUILD_OPTION>(4)), MMSP_E_ARG);
    EXPECT_EQ(f.getBuildCount(), 0u);
}

TEST_F(XmlParserTest, RequiredArguments) {
    // The document itself is good, so each call below fails only for the one argument that is
    // missing. The first five calls use the text form, the next four the folder and file form.
    std::string const xml = document("");
    char const* x = xml.c_str();
    uint32 const n = uint32(xml.size());
    EXPECT_EQ(XmlParser::Parse(nullptr, "D", 2, "R", 2, x, n, MMS_BUILD_FINISH, nullptr, 0), MMSP_E_ARG);
    EXPECT_EQ(XmlParser::Parse(&field, "D", 2, nullptr, 2, x, n, MMS_BUILD_FINISH, nullptr, 0), MMSP_E_ARG);
    EXPECT_EQ(XmlParser::Parse(&field, "D", 2, "R", 0, x, n, MMS_BUILD_FINISH, nullptr, 0), MMSP_E_ARG);
    EXPECT_EQ(XmlParser::Parse(&field, "D", 2, "R", 2, nullptr, n, MMS_BUILD_FINISH, nullptr, 0), MMSP_E_ARG);
    EXPECT_EQ(XmlParser::Parse(&field, "D", 2, "R", 2, x, 0, MMS_BUILD_FINISH, nullptr, 0), MMSP_E_ARG);
    EXPECT_EQ(XmlParser::Parse(&field, "D", 2, "R", 2, nullptr, 2, "f", 2, MMS_BUILD_FINISH, nullptr, 0), MMSP_E_ARG);
    EXPECT_EQ(XmlParser::Parse(&field, "D", 2, "R", 2, ".", 0, "f", 2, MMS_BUILD_FINISH, nullptr, 0), MMSP_E_ARG);
    EXPECT_EQ(XmlParser::Parse(&field, "D", 2, "R", 2, ".", 2, nullptr, 2, MMS_BUILD_FINISH, nullptr, 0), MMSP_E_ARG);
    EXPECT_EQ(XmlParser::Parse(&field, "D", 2, "R", 2, ".", 2, "f", 0, MMS_BUILD_FINISH, nullptr, 0), MMSP_E_ARG);
    // The arguments are checked before a build starts, so none was counted.
    EXPECT_EQ(field.getBuildCount(), 0u);
    // A null table with a count is refused. A null table with 0 is valid and clears the default,
    // as the next test does.
    EXPECT_EQ(XmlParser::setScriptMacros(nullptr, 1), MMSP_E_ARG);
}

TEST_F(XmlParserTest, DefaultMacroTable) {
    std::string const xml = document(R"(<collection name="C" arraysize="$CH*2"><parameter name="P" type="bit"/>)"
                                     "</collection>");
    ASSERT_EQ(XmlParser::setScriptMacros(kMacros, kMacroCount), MMS_OK);
    // No macros are passed here, so the default table is used: $CH * 2 = 8 * 2 = 16.
    ASSERT_EQ(parseText(field, xml, MMS_BUILD_FINISH, nullptr, 0), MMS_OK);
    // The table is static and would otherwise stay in force for the tests that follow.
    ASSERT_EQ(XmlParser::setScriptMacros(nullptr, 0), MMS_OK);
    uint32 channels = 0;
    EXPECT_EQ(field.getNodeArraySize(&channels, kRoot, "C", 1), MMS_OK);
    EXPECT_EQ(channels, 16u);
    // Without any table the macro is 0, and the size falls back to 1.
    Field plain(nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(parseText(plain, xml, MMS_BUILD_FINISH, nullptr, 0), MMS_OK);
    EXPECT_EQ(plain.getNodeArraySize(&channels, kRoot, "C", 1), MMS_OK);
    EXPECT_EQ(channels, 1u);
}

// ---- the "function" element ------------------------------------------------------------------------

TEST_F(XmlParserTest, FunctionNames) {
    // Spaces and tabs around the name are trimmed. A space inside the name is refused, as a case
    // below shows.
    ASSERT_EQ(parseText(field, document(R"(<parameter name="P" type="bit"/>)",
                                        "name=\" \tTop \" collections=\"2\" parameters=\"2\"")),
              MMS_OK);
    char name[32] = {};
    // A null address names the top collection itself, which carries the name of the function
    // element.
    EXPECT_EQ(field.getNodeNameFast(name, kRoot, nullptr, 0), MMS_OK);
    EXPECT_STREQ(name, "Top");

    struct Case {
        std::string function;
        uint32 rc;
    };
    // A name may have 23 characters; 24 are refused and not cut. A missing name gives MMSP_E_ARG,
    // while a name that is present but empty, blank or malformed gives MMSP_E_NAME.
    Case const cases[] = {
        {"name=\"" + std::string(24, 'n') + "\"", MMSP_E_NAME},
        {"name=\"" + std::string(300, 'n') + "\"", MMSP_E_NAME},
        {"name=\"  \"", MMSP_E_NAME},
        {"name=\"\"", MMSP_E_NAME},
        {"name=\"a/b\"", MMSP_E_NAME},
        {"name=\"a b\"", MMSP_E_NAME},
        {"collections=\"2\"", MMSP_E_ARG},
        {"name=\"" + std::string(23, 'n') + "\"", MMS_OK},
    };
    for (Case const& c : cases) {
        Field f(nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(parseText(f, document(R"(<parameter name="P" type="bit"/>)", c.function)), c.rc) << c.function;
        // The build was never started for a refused name.
        EXPECT_EQ(f.getBuildCount(), c.rc == MMS_OK ? 1u : 0u) << c.function;
    }
}

TEST_F(XmlParserTest, Versions) {
    struct Case {
        char const* version;
        char const* taken;
    };
    // The accepted form is three groups of two digits with dots, optionally followed by one space
    // and one letter. Leading blanks are skipped, but a trailing one makes the text invalid. An
    // invalid version does not fail the parse; the field just reports an empty one.
    Case const cases[] = {
        {"01.02.03", "01.02.03"}, {"01.02.03 a", "01.02.03 a"}, {" \t01.02.03", "01.02.03"},
        {"1.2.3", ""},            {"01.02.03 ab", ""},           {"01.02.03 ", ""},
        {"01.02.0x", ""},         {"01-02-03", ""},              {"01.02.03 1", ""},
    };
    for (Case const& c : cases) {
        Field f(nullptr, nullptr, nullptr, nullptr, nullptr);
        std::string const function = std::string(R"(name="Top" version=")") + c.version + "\"";
        ASSERT_EQ(parseText(f, document(R"(<parameter name="P" type="bit"/>)", function)), MMS_OK) << c.version;
        char version[16] = {};
        EXPECT_EQ(f.getDescVersion(version, kRoot), MMS_OK);
        EXPECT_STREQ(version, c.taken) << c.version;
    }
}

TEST_F(XmlParserTest, SizesThatDoNotFitFailTheFunction) {
    MMS_test::TestSharedMemory tree, data, task;
    Field f(nullptr, nullptr, &tree, &data, &task);
    // The declared counts size the root, and a count this large must be reported as out of memory.
    // The element limits are checked before any block of that size is requested.
    EXPECT_EQ(parseText(f, document(R"(<parameter name="P" type="bit"/>)",
                                    R"(name="Top" collections="0x7FFFFFFF" parameters="4")")),
              MMSP_E_NOMEM);
    // The last request to the tree memory stayed below 64 KiB, so the huge size never got that
    // far.
    EXPECT_LT(tree.lastSize(), 0x10000u);
    EXPECT_LT(MMS_test::TestHeapManager::instance().liveBytes(), uint64_t(1) << 24);
    // The same through an expression.
    Field g(nullptr, nullptr, &tree, &data, &task);
    // The product is 8 * 268435455 = 2147483640, which still fits a signed 32-bit number. The
    // expression itself is therefore valid, and only the size calculation can refuse it.
    EXPECT_EQ(parseText(g, document("", R"(name="Top" collections="1" parameters="$CH*268435455")")), MMSP_E_NOMEM);
    EXPECT_LT(tree.lastSize(), 0x10000u);
}

// ---- collections and parameters ----------------------------------------------------------------------

TEST_F(XmlParserTest, ElementRules) {
    // Mixes good elements with ones that must disappear: a missing type, a type in the wrong case,
    // an overlong name, a slash in the name, an unknown element, a fifth collection level and a
    // collection with a bad name. The last parameter shows that parsing goes on after all of them.
    std::string const body =
        R"(<parameter name="NoType"/>)"
        R"(<parameter name="Upper" type="Uint8_t"/>)"
        R"(<parameter name=" Trim	" type="uint8_t" arraysize="$CH*2"/>)"
        R"(<parameter name="Zero" type="uint8_t" arraysize="0"/>)"
        R"(<parameter name="ZeroExpr" type="uint8_t" arraysize="$N-3"/>)"
        R"(<parameter name="Long23xxxxxxxxxxxxxxxxxx" type="bit"/>)"
        R"(<parameter name="a/b" type="bit"/>)"
        R"(<unknown><parameter name="Hidden" type="bit"/></unknown>)"
        R"(<collection name="C1"><collection name="C2"><collection name="C3"><collection name="C4">)"
        R"(<parameter name="Deep" type="bit"/><collection name="C5"><parameter name="TooDeep" type="bit"/>)"
        R"(</collection></collection></collection></collection></collection>)"
        R"(<collection name="Bad name"><parameter name="InBad" type="bit"/></collection>)"
        R"(<parameter name="After" type="int8_t"><default>3</default></parameter>)";
    // Dropped elements do not show in the result, so a caller cannot learn from it that something
    // is missing.
    ASSERT_EQ(parseText(field, document(body)), MMS_OK);
    EXPECT_FALSE(hasPrm(field, "NoType"));
    EXPECT_FALSE(hasPrm(field, "Upper"));
    // An element of unknown name takes its whole content with it, and so does a collection that is
    // refused.
    EXPECT_FALSE(hasPrm(field, "Hidden"));
    EXPECT_FALSE(hasPrm(field, "Long23xxxxxxxxxxxxxxxxxx"));
    EXPECT_TRUE(hasPrm(field, "Trim"));
    uint32 count = 0;
    EXPECT_EQ(field.getNodeArraySize(&count, kRoot, "Trim", 4), MMS_OK);
    // The array size may be an expression: $CH * 2 = 16.
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(field.getNodeArraySize(&count, kRoot, "Zero", 4), MMS_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(field.getNodeArraySize(&count, kRoot, "ZeroExpr", 8), MMS_OK);
    // $N - 3 is 0, and a size of 0 becomes 1, as it does for the plain "0" above.
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(hasPrm(field, "C1/C2/C3/C4/Deep"));
    // Four levels are accepted. The fifth is dropped with its content, while "Deep" on the fourth
    // level stays.
    EXPECT_FALSE(hasPrm(field, "C1/C2/C3/C4/C5/TooDeep"));
    EXPECT_FALSE(hasPrm(field, "Bad name/InBad"));
    EXPECT_TRUE(hasPrm(field, "After"));
    uint32 children = 0;
    EXPECT_EQ(field.getNumOfChildNodes(&children, kRoot, "", 0), MMS_OK);
    EXPECT_EQ(children, 5u);  // Trim, Zero, ZeroExpr, After, C1
}

TEST_F(XmlParserTest, ValueRules) {
    // Values may be numbers or expressions with macros. The cases turn on the sign of the result:
    // a plain number without a minus is unsigned, while a subtraction gives a signed one even when
    // the result is 0. A refused value is left out, and the parameter itself is still built.
    std::string const body =
        R"(<parameter name="U8" type="uint8_t"><minimum>0</minimum><maximum>1-1</maximum><default>$N</default>)"
        R"(<step>2</step><nominal>-1</nominal></parameter>)"
        R"(<parameter name="S16" type="int16_t"><minimum>-5</minimum><maximum>1-1</maximum><default>0-3</default>)"
        R"(<step>1-1</step><nominal>0x10</nominal></parameter>)"
        R"(<parameter name="F" type="float"><minimum>0</minimum><maximum>10</maximum><default>1</default>)"
        R"(<step>1</step><nominal>1</nominal><unit> u </unit><scaling>4</scaling><kind>$N</kind>)"
        R"(<nameformat>F%d</nameformat></parameter>)"
        R"(<parameter name="D" type="double"><default>1.5</default></parameter>)"
        R"(<parameter name="Two" type="uint32_t"><default>5</default><default>6</default>)"
        R"(<scaling>-2</scaling><kind>1.5</kind></parameter>)"
        R"(<parameter name="Str" type="string"><minimum>1</minimum><maximum>$CH</maximum>)"
        R"(<default> a b </default><step>1</step><nominal>n</nominal></parameter>)"
        R"(<parameter name="Bit" type="bit" arraysize="2"><default>1<ignored>5</ignored></default><step>1</step>)"
        R"(</parameter>)";
    ASSERT_EQ(parseText(field, document(body)), MMS_OK);

    Attributes a = attributes(field, "U8");
    EXPECT_EQ(a.min, "u0");   // a plain 0 is unsigned
    EXPECT_EQ(a.max, "-");    // an expression giving 0 is signed: refused
    // $N is 3 and, as a bare macro, passes for an unsigned parameter.
    EXPECT_EQ(a.def, "u3");
    EXPECT_EQ(a.step, "u2");
    EXPECT_EQ(a.nominal, "-");

    a = attributes(field, "S16");
    EXPECT_EQ(a.min, "s-5");
    EXPECT_EQ(a.max, "s0");
    EXPECT_EQ(a.def, "s-3");
    EXPECT_EQ(a.step, "-");   // a step must be unsigned
    // 0x10 is 16, stored as signed because the parameter is signed.
    EXPECT_EQ(a.nominal, "s16");

    a = attributes(field, "F");
    EXPECT_EQ(a.type, MMS_TYPE_FLOAT);
    // All five values of a float parameter are refused, but its unit, scaling, kind and name
    // format below are kept.
    EXPECT_EQ(a.min + a.max + a.def + a.step + a.nominal, "-----");
    EXPECT_EQ(a.unit, " u ");  // not trimmed
    EXPECT_EQ(a.scaling, 4u);
    EXPECT_EQ(a.kind, 3u);
    EXPECT_EQ(a.nameFormat, "F%d");
    // "double" is a second name for the same float type.
    EXPECT_EQ(attributes(field, "D").type, MMS_TYPE_FLOAT);
    EXPECT_EQ(attributes(field, "D").def, "-");

    a = attributes(field, "Two");
    EXPECT_EQ(a.def, "u5");  // the first one counts
    // A negative scaling is not taken and leaves 1; a kind that is not an integer leaves 0.
    EXPECT_EQ(a.scaling, 1u);
    EXPECT_EQ(a.kind, 0u);

    a = attributes(field, "Str");
    EXPECT_EQ(a.type, MMS_TYPE_STRING);
    // String values keep their blanks, unlike names.
    EXPECT_EQ(a.def, "t' a b '");
    EXPECT_EQ(a.nominal, "t'n'");
    HVariant capacity;
    EXPECT_EQ(field.getPrmMax(&capacity, kRoot, "Str", 3), MMS_OK);
    // The maximum of a string is its capacity, here $CH = 8.
    EXPECT_EQ(capacity.toUInt32(nullptr), 8u);

    a = attributes(field, "Bit");
    EXPECT_EQ(a.def, "u1");   // the text inside a nested element is not part of the value
    EXPECT_EQ(a.step, "u1");
}

TEST_F(XmlParserTest, StringMaximumBeyondLimitDropsOnlyThatParameter) {
    // For a number a bad maximum loses only that value. For a string it is the capacity, and
    // without a valid one the parameter cannot be made.
    std::string const body = R"(<parameter name="Big" type="string"><maximum>70000</maximum></parameter>)"
                             R"(<parameter name="Small" type="string"><maximum>4</maximum><default>ab</default>)"
                             R"(</parameter>)";
    ASSERT_EQ(parseText(field, document(body)), MMS_OK);
    EXPECT_FALSE(hasPrm(field, "Big"));
    EXPECT_EQ(attributes(field, "Small").def, "t'ab'");
}

TEST_F(XmlParserTest, ZeroByteEndsTheText) {
    std::string xml = document(R"(<parameter name="P" type="bit"/>)");
    // The length must be given, because the constructor for plain C strings would stop at the
    // leading zero. The text after it would be a syntax error if it were read.
    xml += std::string("\0<junk", 6);
    EXPECT_EQ(parseText(field, xml), MMS_OK);
    EXPECT_TRUE(hasPrm(field, "P"));

    // Cut inside the tree: expat refuses the unfinished document; what came before was built.
    std::string cut = document(R"(<parameter name="P" type="bit"/><parameter name="Q" type="bit"/>)");
    // Overwrites the opening bracket of the second parameter, so the text ends with the
    // collections still open.
    cut[cut.find("<parameter name=\"Q\"")] = '\0';
    Field f(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(parseText(f, cut), MMSP_E_PARSE);
    // The parse failed, but its build was finished, so the field can be read.
    EXPECT_EQ(status(f), MMS_FIELD_READY);
    EXPECT_TRUE(hasPrm(f, "P"));
    EXPECT_FALSE(hasPrm(f, "Q"));
}

// ---- hostile documents -------------------------------------------------------------------------------

TEST_F(XmlParserTest, ExternalEntitiesAreNeverRead) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // The file exists and can be read, so a missing marker later means that it was not opened
    // through the entity, not that the path was wrong.
    std::string const secret = dir.file("secret.txt", "MARKER-7f3a");
    // Declares the file twice, as a general entity used in a default and a unit, and as a
    // parameter entity used inside the DTD.
    std::string const xml = "<!DOCTYPE function [<!ENTITY ext SYSTEM \"" + secret + "\">" +
                            "<!ENTITY % pe SYSTEM \"" + secret + "\"> %pe;]>" +
                            document(R"(<parameter name="S" type="string"><maximum>32</maximum>)"
                                     R"(<default>&ext;</default></parameter>)"
                                     R"(<parameter name="U" type="bit"><unit>&ext;</unit></parameter>)");
    EXPECT_EQ(parseText(field, xml), MMS_OK);
    Attributes const s = attributes(field, "S");
    Attributes const u = attributes(field, "U");
    // The reference is skipped without an error, and the default becomes an empty string instead
    // of being absent.
    EXPECT_EQ(s.def, "t''");
    EXPECT_EQ(u.unit, "");
    std::vector<uint8> const blob = exportBlob(field, kRoot);
    ASSERT_FALSE(blob.empty());
    // Searches the whole export as well, in case the text ended up in some other place than the
    // two attributes.
    EXPECT_EQ(std::string(blob.begin(), blob.end()).find("MARKER"), std::string::npos);
}

TEST_F(XmlParserTest, EntityExpansionIsBounded) {
    std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE function [<!ENTITY l0 \"lol\">";
    // Each level refers ten times to the one below, so l9 stands for 10^9 copies of "lol", about 3
    // billion characters from a document under 1200 bytes.
    for (int i = 1; i <= 9; ++i) {
        xml += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) {
            xml += "&l" + std::to_string(i - 1) + ";";
        }
        xml += "\">";
    }
    xml += "]>" + document(R"(<parameter name="P" type="bit"><unit>&l9;</unit></parameter>)");
    ASSERT_LT(xml.size(), 1200u);
    auto const start = std::chrono::steady_clock::now();
    EXPECT_EQ(parseText(field, xml), MMSP_E_PARSE);
    // The limit is generous; it only has to separate an early stop from a full expansion.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(XmlParserTest, LongTextsAndDeepUnknownElements) {
    // A unit of 1 MiB, far beyond what is kept of it.
    std::string const unit(1 << 20, 'u');
    std::string const deep = std::string("<x>") + [] {
        std::string s;
        // Seven characters for each pair: three to open and four to close.
        s.reserve(100000 * 7);
        for (int i = 0; i < 100000; ++i) s += "<x>";
        for (int i = 0; i < 100000; ++i) s += "</x>";
        return s;
    }() + "</x>";
    // The long unit stands before the default, and the deep nesting before "After", so both places
    // show that parsing recovers its position afterwards.
    std::string const body = R"(<parameter name="P" type="bit"><unit>)" + unit + R"(</unit><default>1</default>)" +
                             R"(</parameter>)" + deep + R"(<parameter name="After" type="bit"/>)" +
                             R"(<parameter name=")" + std::string(300, 'p') + R"(" type="bit"/>)";
    ASSERT_EQ(parseText(field, document(body)), MMS_OK);
    // A long unit is cut to 23 characters, whereas the parameter with the 300-character name is
    // dropped.
    EXPECT_EQ(attributes(field, "P").unit, std::string(23, 'u'));
    EXPECT_EQ(attributes(field, "P").def, "u1");
    EXPECT_TRUE(hasPrm(field, "After"));
    uint32 children = 0;
    EXPECT_EQ(field.getNumOfChildNodes(&children, kRoot, "", 0), MMS_OK);
    // Only "P" and "After" exist.
    EXPECT_EQ(children, 2u);
}

// ---- the file form -----------------------------------------------------------------------------------

TEST_F(XmlParserTest, FileForm) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // Exactly two blocks: the last read is empty and ends the document.
    std::string xml = document(R"(<parameter name="P" type="bit"/>)");
    // Pads with a comment: 7 is the length of its opening and closing marks, so the document comes
    // to 512 bytes, two blocks of 256.
    xml += "<!--" + std::string(512 - xml.size() - 7, ' ') + "-->";
    ASSERT_EQ(xml.size(), 512u);
    (void)dir.file("exact.xml", xml);
    EXPECT_EQ(parseFile(field, dir.path(), "exact.xml"), MMS_OK);
    EXPECT_TRUE(hasPrm(field, "P"));

    Field f(nullptr, nullptr, nullptr, nullptr, nullptr);
    // The file is opened before the build starts, so a missing one leaves the field untouched.
    EXPECT_EQ(parseFile(f, dir.path(), "missing.xml"), MMSP_E_OPEN);
    EXPECT_EQ(f.getBuildCount(), 0u);

    // Lengths count the parts; the file name is cut to its length.
    (void)dir.file("bad.xml", "<function name=\"Top\"><collections><parameter name=\"P\" type=\"bit\"/>");
    Field g(nullptr, nullptr, nullptr, nullptr, nullptr);
    // The name is cut to 7 characters, which gives "bad.xml". The lengths of root and folder leave
    // out the terminator here, and a null description is accepted.
    EXPECT_EQ(XmlParser::Parse(&g, nullptr, 0, kRoot, 1, dir.path().c_str(), uint32(dir.path().size()),
                               "bad.xml-ignored", 7, MMS_BUILD_FINISH, nullptr, 0),
              MMSP_E_PARSE);
    // The build that began was still finished.
    EXPECT_EQ(status(g), MMS_FIELD_READY);
    // Nodes read before the document broke off stay in the field.
    EXPECT_TRUE(hasPrm(g, "P"));
}

// ---- exceptions ----------------------------------------------------------------------------------------

namespace {

// A working field except for adding parameters, which throws. The build and the root are therefore
// made as usual, and the exception comes up in the middle of the document.
class ThrowingField : public Base {
public:
    ThrowingField() : Base(nullptr, nullptr, nullptr, nullptr) {}
    uint32 addPrmFast(uint32*, char const*, uint32 const*, uint32, char const*, uint32, uint32, HVariant const*,
                      HVariant const*, HVariant const*, HVariant const*, HVariant const*, char const*, uint32, uint32,
                      uint32, char const*, uint32) override {
        throw std::runtime_error("field failure");
    }
};

} // namespace

TEST_F(XmlParserTest, ExceptionFromTheFieldReachesTheCaller) {
    ThrowingField f;
    // "Q" follows the element that throws, so there is still input left when the exception is
    // raised.
    std::string const xml = document(R"(<parameter name="P" type="bit"/><parameter name="Q" type="bit"/>)");
    // expat is a C library that calls back into the parser, yet the exception must leave Parse
    // with its type unchanged and not turn into a result code.
    EXPECT_THROW((void)parseText(f, xml), std::runtime_error);
}
