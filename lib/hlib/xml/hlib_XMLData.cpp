/*
 * Holds an XML document as nested lists of nodes, finds parts of it by name in any letter case,
 * and prints it as indented text. Running out of memory while building the tree is turned into an
 * emptied object, the shared invalid node or HLIB_E_FAIL. Export walks the tree depth first and
 * passes pieces of text to a writer callback, ORing its results; the file export supplies a
 * callback for an atomic file and commits only after a walk without failure. Import copies a
 * parsed document into the tree, then frees it.
 */
#include "hlib_XMLData.h"

#include <new>

#include "fsw.h"
#include "fsw_atomic.h"
#include "hlib_ctype.h"
#include "hlib_dom.h"
#include "hlib_strntol.h"

namespace HLIB {

namespace {

char const* orEmpty(char const* s) { return s != nullptr ? s : ""; }

// Null counts as an empty string. Both strings must end together: for "ab" against "abc" the loop
// stops at i = 2, where b still has 'c', so the final test gives false.
bool sameNoCase(std::string const& a, char const* b) {
    b = orEmpty(b);
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        // The casts keep bytes from 0x80 up from turning into negative numbers where char is
        // signed.
        if (hlib_tolower(static_cast<unsigned char>(a[i])) != hlib_tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

// One static object serves every failed search, so the reference stays valid and the caller can
// read it without a null check.
XMLValue const& emptyValue() {
    static XMLValue const value("", "");
    return value;
}

// Reads a decimal number; false when no digit follows the blanks and sign, or it does not fit.
bool readDecimal(std::string const& text, bool isSigned, uint32* out) {
    char const* s = text.c_str();
    char const* p = s;
    // Blanks only, as the number reader skips them: a value whose number follows a line break has none.
    while (hlib_isblank(static_cast<unsigned char>(*p))) {
        ++p;
    }
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') {
        ++p;
    }
    // Text such as "abc" or "-" ends here, so the result doesn't depend on what the number reader
    // does without digits.
    if (!hlib_isdigit(static_cast<unsigned char>(*p))) {
        return false;
    }
    if (isSigned) {
        int32 v = 0;
        if (hlib_strntol(&v, s, nullptr, 10, 0xFFFFFFFFu) != HLIB_OK) {
            return false;
        }
        *out = static_cast<uint32>(v);
        return true;
    }
    uint32 v = 0;
    // The reader starts again at s and sees the sign, so a minus with a non-zero result is
    // refused: "-5" gives false.
    if (hlib_strntoul(&v, s, nullptr, 10, 0xFFFFFFFFu) != HLIB_OK || (negative && v != 0)) {
        return false;
    }
    *out = v;
    return true;
}

std::string tabs(uint32 n) { return std::string(n, '\t'); }

// Copies one parsed element and its children; false when memory runs out.
bool importNode(XMLNode& node, dom_node const* from) {
    // Attributes lacking a name or value are skipped. The append result is dropped, so of two
    // names differing only in case the first one stays.
    for (dom_attr const* a = from->attrs; a != nullptr; a = a->next) {
        if (a->name != nullptr && a->value != nullptr) {
            (void)node.appendAttributeSub(a->name, a->value);
        }
    }
    if (from->text != nullptr) {
        (void)node.appendData(from->text);
    }
    for (dom_node const* c = from->children; c != nullptr; c = c->next) {
        if (c->name == nullptr) {
            continue;
        }
        XMLNode& child = node.appendChild(c->name);
        // An empty element name also makes an invalid child and ends the import as a failure.
        if (!child.isValid() || !importNode(child, c)) {
            return false;
        }
    }
    return true;
}

struct FileContext {
    FSW_HANDLE handle;
};

uint32 writeToFile(void* context, char const* text) {
    FSW_HANDLE h = static_cast<FileContext*>(context)->handle;
    if (h == nullptr || h == FSW_INVALID_HANDLE) {
        return HLIB_E_FAIL;
    }
    const uint32 size = static_cast<uint32>(std::char_traits<char>::length(text));
    uint32 count = 0;
    // Only the top bit is kept, so other bits of a success code don't leak into the ORed export
    // result.
    return fsw_write(text, &count, size, &h) & 0x80000000u;
}

}  // namespace

// If either copy fails both strings are emptied, so a name is not left beside a lost value.
XMLValue::XMLValue(char const* name, char const* value) {
    try {
        m_name = orEmpty(name);
        m_value = orEmpty(value);
    } catch (std::bad_alloc const&) {
        m_name.clear();
        m_value.clear();
    }
}

bool XMLValue::isSameTag(char const* name) const { return sameNoCase(m_name, name); }

// The returned pointer belongs to this object, or is def itself, which may be null.
char const* XMLValue::toString(char const* def) const { return m_value.empty() ? def : m_value.c_str(); }

// The signed number travels through readDecimal as its 32-bit pattern: -5 becomes 0xFFFFFFFB there
// and the cast turns it back into -5.
int XMLValue::toInt32(int def) const {
    uint32 v = 0;
    return readDecimal(m_value, true, &v) ? static_cast<int>(static_cast<int32>(v)) : def;
}

unsigned int XMLValue::toUInt32(unsigned int def) const {
    uint32 v = 0;
    return readDecimal(m_value, false, &v) ? v : def;
}

XMLNode::XMLNode(char const* tag) {
    try {
        m_tag = orEmpty(tag);
    } catch (std::bad_alloc const&) {
        m_tag.clear();
    }
}

XMLNode::XMLNode(XMLNode const& other) {
    try {
        m_tag = other.m_tag;
        m_attributes = other.m_attributes;
        m_text = other.m_text;
        // This copy-constructs each child and so recurses through the whole subtree; assigning the
        // list would need the deleted XMLNode assignment.
        m_children.insert(m_children.end(), other.m_children.begin(), other.m_children.end());
    } catch (std::bad_alloc const&) {
        m_tag.clear();
        m_attributes.clear();
        m_text.clear();
        m_children.clear();
    }
}

XMLNode::~XMLNode() {}

// List elements don't move, so the returned reference stays usable while more children are added.
// A null or empty tag gives a child that isValid rejects.
XMLNode& XMLNode::appendChild(char const* tag) {
    try {
        m_children.emplace_back(tag);
        return m_children.back();
    } catch (std::bad_alloc const&) {
        return dummy();
    }
}

uint32 XMLNode::appendData(char const* text) {
    try {
        m_text = orEmpty(text);
    } catch (std::bad_alloc const&) {
        return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

bool XMLNode::isValid() const { return !m_tag.empty(); }

uint32 XMLNode::appendAttributeSub(char const* name, char const* value) {
    // The search ignores case, as findAttribute does, so a second "X" after "x" could never be
    // found and is refused.
    for (XMLValue const& a : m_attributes) {
        if (a.isSameTag(name)) {
            return HLIB_E_FAIL;
        }
    }
    try {
        m_attributes.emplace_back(name, value);
    } catch (std::bad_alloc const&) {
        return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

bool XMLNode::isSameTag(char const* tag) const { return sameNoCase(m_tag, tag); }

XMLValue const& XMLNode::findAttribute(char const* name) const {
    for (XMLValue const& a : m_attributes) {
        if (a.isSameTag(name)) {
            return a;
        }
    }
    return emptyValue();
}

// Looks at direct children only. A miss can be chained, because the shared node has no children
// and a search on it returns the same node.
XMLNode& XMLNode::findChild(char const* tag) {
    for (XMLNode& c : m_children) {
        if (c.isSameTag(tag)) {
            return c;
        }
    }
    return dummy();
}

// The search changes nothing, so dropping const for the call is harmless, and the return type puts
// it back.
XMLNode const& XMLNode::findChild(char const* tag) const { return const_cast<XMLNode*>(this)->findChild(tag); }

// Created at first use and shared by all callers; the overrides in XMLDummyNode keep it empty, so
// one caller's appends can't show up for another.
XMLNode& XMLNode::dummy() {
    static XMLDummyNode node;
    return node;
}

uint32 XMLNode::write(void* context, Writer writer, uint32 depth) const {
    uint32 result = 0;
    try {
        std::string line = tabs(depth) + "<" + m_tag;
        for (XMLValue const& a : m_attributes) {
            line += ' ';
            line += a.getName();
            line += "=\"";
            line += a.toString("");
            line += '"';
        }
        // Without text and children the element closes itself, and the early return skips the
        // separate end tag.
        const bool empty = m_text.empty() && m_children.empty();
        line += empty ? "/>\n" : ">\n";
        // A failing writer doesn't stop the walk; its bits stay in the result.
        result |= writer(context, line.c_str());
        if (empty) {
            return result;
        }
        if (!m_text.empty()) {
            // The temporary string lives until the call returns, so the writer may use the pointer
            // only during the call.
            result |= writer(context, (tabs(depth + 1) + m_text + "\n").c_str());
        }
        for (XMLNode const& c : m_children) {
            result |= c.write(context, writer, depth + 1);
        }
        result |= writer(context, (tabs(depth) + "</" + m_tag + ">\n").c_str());
    } catch (std::bad_alloc const&) {
        result |= HLIB_E_FAIL;
    }
    return result;
}

XMLNode& XMLDummyNode::appendChild(char const*) { return *this; }
uint32 XMLDummyNode::appendData(char const*) { return HLIB_E_FAIL; }
bool XMLDummyNode::isValid() const { return false; }
uint32 XMLDummyNode::appendAttributeSub(char const*, char const*) { return HLIB_E_FAIL; }

XMLNode& XMLData::appendChild(char const* tag) {
    try {
        m_roots.emplace_back(tag);
        return m_roots.back();
    } catch (std::bad_alloc const&) {
        return XMLNode::dummy();
    }
}

namespace {

// Takes over the document and frees it on success and failure alike. New roots go behind existing
// ones, and those added before a failure remain.
uint32 importDocument(std::list<XMLNode>& roots, dom_node* document) {
    if (document == nullptr) {
        return HLIB_E_FAIL;
    }
    uint32 result = HLIB_OK;
    try {
        for (dom_node const* n = document; n != nullptr; n = n->next) {
            if (n->name == nullptr) {
                continue;
            }
            roots.emplace_back(n->name);
            if (!importNode(roots.back(), n)) {
                result = HLIB_E_FAIL;
                break;
            }
        }
    } catch (std::bad_alloc const&) {
        result = HLIB_E_FAIL;
    }
    dom_free(document);
    return result;
}

}  // namespace

uint32 XMLData::importFromFile(char const* path) { return importDocument(m_roots, dom_parse_file_name(path)); }

uint32 XMLData::importFromBuffer(char const* data, unsigned int size) {
    return importDocument(m_roots, dom_parse_buffer(data, size));
}

uint32 XMLData::exportToFunc(void* context, Writer writer) const {
    if (writer == nullptr) {
        return HLIB_E_FAIL;
    }
    uint32 result = writer(context, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    for (XMLNode const& root : m_roots) {
        result |= root.write(context, writer, 0);
    }
    return result;
}

// The document replaces the file only once it is completely written, so a failed export keeps
// the previous file.
uint32 XMLData::exportToFile(char const* path) const {
    FSW::AtomicFile file;
    const uint32 opened = file.open(path);
    if (HLIB_FAILED(opened)) {
        return opened;
    }
    FileContext context{file.handle()};
    const uint32 written = exportToFunc(&context, writeToFile);
    if (HLIB_FAILED(written)) {
        return written;
    }
    const uint32 committed = file.commit();
    // Success codes are reduced to HLIB_OK, while failures pass through unchanged.
    return HLIB_FAILED(committed) ? committed : HLIB_OK;
}

}  // namespace HLIB
