/*
 * Checks the XML tree by comparing exported text, collected through writer callbacks or read back
 * from a temporary file, with the exact lines expected. The callbacks get their state through the
 * context pointer: a vector of texts or a call counter. Other cases cover searches, copies, number
 * limits and imports, which must fail because the parser functions return null.
 */
#include "hlib_XMLData.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hlib_TestHooks.h"
#include "hlib_dom.h"

using HLIB::XMLData;
using HLIB::XMLNode;
using HLIB::XMLValue;

namespace {

uint32 collect(void* context, char const* text) {
    static_cast<std::vector<std::string>*>(context)->push_back(text);
    return 0;
}

// The counter must start at 0. Only the second call fails, so a later success that overwrote the
// result would be noticed.
uint32 failSecond(void* context, char const*) {
    int& calls = *static_cast<int*>(context);
    return ++calls == 2 ? 0x80000004u : 0u;
}

std::string tempDir() {
    // mkdtemp replaces the X characters in place, so this must be a writable array. An empty
    // return value reports failure.
    char tmpl[] = "/tmp/hlib_xml_XXXXXX";
    char* d = mkdtemp(tmpl);
    return d != nullptr ? d : "";
}

// A file that can't be opened reads as an empty string.
std::string readAll(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace

TEST(XMLData, ExportsOneTextPerLine) {
    XMLData doc;
    XMLNode& a = doc.appendChild("a");
    ASSERT_EQ(a.appendAttributeSub("x", "1"), 0u);
    XMLNode& b = a.appendChild("b");
    ASSERT_EQ(b.appendData("t"), 0u);

    std::vector<std::string> texts;
    EXPECT_EQ(doc.exportToFunc(&texts, collect), 0u);
    const std::vector<std::string> want = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
        "<a x=\"1\">\n",
        "\t<b>\n",
        "\t\tt\n",
        "\t</b>\n",
        "</a>\n",
    };
    EXPECT_EQ(texts, want);
}

TEST(XMLData, EmptyElementsAndRawText) {
    XMLData doc;
    XMLNode& r = doc.appendChild("root");
    (void)r.appendChild("leaf");
    ASSERT_EQ(r.appendAttributeSub("q", "a<b"), 0u);
    std::vector<std::string> texts;
    EXPECT_EQ(doc.exportToFunc(&texts, collect), 0u);
    // The four texts are the declaration, the opening root tag, the leaf and the closing root tag.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[1], "<root q=\"a<b\">\n");  // written as it is, without escaping
    EXPECT_EQ(texts[2], "\t<leaf/>\n");

    int calls = 0;
    EXPECT_EQ(doc.exportToFunc(&calls, failSecond), 0x80000004u);  // OR of the writer's results
    // The failure came at call 2, so reaching 4 shows that the export carries on after it.
    EXPECT_EQ(calls, 4);
}

TEST(XMLNode, AttributesAndSearch) {
    XMLNode n("Node");
    EXPECT_TRUE(n.isSameTag("nODE"));
    EXPECT_EQ(n.appendAttributeSub("x", "first"), 0u);
    EXPECT_EQ(n.appendAttributeSub("X", "second"), HLIB_E_FAIL);
    EXPECT_STREQ(n.findAttribute("X").toString("none"), "first");
    const XMLValue& missing = n.findAttribute("y");
    EXPECT_STREQ(missing.getName(), "");
    EXPECT_STREQ(missing.toString("dflt"), "dflt");

    (void)n.appendChild("Child");
    EXPECT_TRUE(n.findChild("CHILD").isValid());
    XMLNode& none = n.findChild("absent");
    EXPECT_FALSE(none.isValid());
    // Appending to the shared node returns that node, so chained calls stay on it.
    EXPECT_EQ(&none.appendChild("x"), &none);
    EXPECT_EQ(none.appendData("t"), HLIB_E_FAIL);
    EXPECT_EQ(none.appendAttributeSub("a", "b"), HLIB_E_FAIL);
    EXPECT_EQ(&none, &XMLNode::dummy());
    EXPECT_FALSE(XMLNode("").isValid());

    EXPECT_EQ(n.appendData("one"), 0u);
    EXPECT_EQ(n.appendData("two"), 0u);
    EXPECT_STREQ(n.getText(), "two");

    XMLNode copy(n);
    (void)n.appendChild("later");
    // The copy was taken before "later" was added, so it still has one child while n has two.
    EXPECT_EQ(copy.getChildren().size(), 1u);
    EXPECT_STREQ(copy.findAttribute("x").toString(""), "first");
}

TEST(XMLValue, Numbers) {
    // No case parses to 7, so a 7 in the table means the default was returned. 2147483648 is one
    // above the int32 maximum and passes only as unsigned; 4294967296 is 2^32 and fits neither.
    const struct {
        const char* text;
        int asInt;
        unsigned int asUInt;
    } cases[] = {
        {"12abc", 12, 12u},         {"abc", 7, 7u},   {"", 7, 7u},
        {"  -5", -5, 7u},           {"+8", 8, 8u},    {"2147483647", 2147483647, 2147483647u},
        {"2147483648", 7, 2147483648u}, {"4294967296", 7, 7u}, {"-", 7, 7u},
        {"\t 12", 12, 12u},        {"\n12", 7, 7u},
    };
    for (const auto& c : cases) {
        const XMLValue v("n", c.text);
        EXPECT_EQ(v.toInt32(7), c.asInt) << c.text;
        EXPECT_EQ(v.toUInt32(7u), c.asUInt) << c.text;
    }
}

TEST(XMLData, ImportYieldsNothing) {
    XMLData doc;
    EXPECT_EQ(doc.importFromFile("/etc/hostname"), HLIB_E_FAIL);
    EXPECT_EQ(doc.importFromBuffer("<a/>", 4), HLIB_E_FAIL);
    EXPECT_TRUE(doc.getRoots().empty());
    EXPECT_EQ(dom_parse_buffer("<a/>", 4), nullptr);
    EXPECT_EQ(escape_xml("<"), nullptr);
}

TEST(XMLData, ExportToFile) {
    // Reset first, because the last check expects no debug breaks at all.
    hlib_test::resetHooks();
    const std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/doc.xml";
    XMLData doc;
    ASSERT_EQ(doc.appendChild("a").appendData("t"), 0u);
    ASSERT_EQ(doc.exportToFile(path.c_str()), 0u);
    EXPECT_EQ(readAll(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n\tt\n</a>\n");

    // Rewriting replaces the whole content.
    XMLData other;
    (void)other.appendChild("b");
    ASSERT_EQ(other.exportToFile(path.c_str()), 0u);
    EXPECT_EQ(readAll(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<b/>\n");

    // The parent directory doesn't exist, so the export is expected to fail.
    EXPECT_TRUE(HLIB_FAILED(doc.exportToFile((dir + "/missing/doc.xml").c_str())));
    // The file must go first, since rmdir removes only empty directories.
    std::remove(path.c_str());
    rmdir(dir.c_str());
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
}
