// A small XML document tree built in memory, searched, and written out as indented XML text.
#ifndef HLIB_XMLDATA_H
#define HLIB_XMLDATA_H

#include <list>
#include <string>

#include "hlib_defs.h"

namespace HLIB {

// An attribute: a name and a value.
class XMLValue {
public:
    explicit XMLValue(char const* name, char const* value = "");

    bool isSameTag(char const* name) const;
    char const* getName() const { return m_name.c_str(); }
    // The value, or def when the value is empty.
    char const* toString(char const* def) const;
    // The value as a decimal number (leading blanks and a sign allowed, reading stops at the
    // first foreign character), or def when none can be read or it does not fit.
    int toInt32(int def) const;
    unsigned int toUInt32(unsigned int def) const;

private:
    std::string m_name;
    std::string m_value;
};

class XMLNode {
public:
    explicit XMLNode(char const* tag);
    // Deep copy; a copy that runs out of memory is left invalid.
    XMLNode(XMLNode const& other);
    XMLNode& operator=(XMLNode const&) = delete;
    virtual ~XMLNode();

    // The new child, or the shared invalid node when memory runs out.
    virtual XMLNode& appendChild(char const* tag);
    // Replaces the text.
    virtual uint32 appendData(char const* text);
    virtual bool isValid() const;
    // HLIB_E_FAIL when an attribute of that name (any case) exists already or memory runs out.
    virtual uint32 appendAttributeSub(char const* name, char const* value);

    bool isSameTag(char const* tag) const;
    // The first attribute of that name (any case), else a shared empty value.
    XMLValue const& findAttribute(char const* name) const;
    // The first child with that tag (any case), else the shared invalid node.
    XMLNode& findChild(char const* tag);
    XMLNode const& findChild(char const* tag) const;

    char const* getTag() const { return m_tag.c_str(); }
    char const* getText() const { return m_text.c_str(); }
    std::list<XMLValue> const& getAttributes() const { return m_attributes; }
    std::list<XMLNode> const& getChildren() const { return m_children; }

    // The one shared invalid node.
    static XMLNode& dummy();

    typedef uint32 (*Writer)(void* context, char const* text);
    // Writes this node and its children at the given depth; the OR of the writer's results.
    uint32 write(void* context, Writer writer, uint32 depth) const;

protected:
    std::string m_tag;
    std::list<XMLValue> m_attributes;
    std::string m_text;
    std::list<XMLNode> m_children;
};

// The class of the shared invalid node: it accepts nothing.
class XMLDummyNode : public XMLNode {
public:
    XMLDummyNode() : XMLNode("") {}
    XMLNode& appendChild(char const* tag) override;
    uint32 appendData(char const* text) override;
    bool isValid() const override;
    uint32 appendAttributeSub(char const* name, char const* value) override;
};

class XMLData {
public:
    typedef XMLNode::Writer Writer;

    // The new root, or the shared invalid node when memory runs out.
    XMLNode& appendChild(char const* tag);
    HLIB_NODISCARD uint32 importFromFile(char const* path);
    HLIB_NODISCARD uint32 importFromBuffer(char const* data, unsigned int size);
    // Writes the document through the crash-safe state-file writer.
    HLIB_NODISCARD uint32 exportToFile(char const* path) const;
    uint32 exportToFunc(void* context, Writer writer) const;

    std::list<XMLNode> const& getRoots() const { return m_roots; }

private:
    std::list<XMLNode> m_roots;
};

}  // namespace HLIB

#endif  // HLIB_XMLDATA_H
