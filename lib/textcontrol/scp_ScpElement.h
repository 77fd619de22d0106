// The value element base of the text control protocol, the element list of a command or
// notification, and the two debug-trace hooks.
#ifndef SCP_SCPELEMENT_H
#define SCP_SCPELEMENT_H

#include "hlib_HDataStream.h"
#include "hlib_defs.h"
#include "scp_ScpUtil.h"

#include <wchar.h>

namespace SCP {

typedef HLIB::HDataStream<unsigned char> ScpOutputStream;

// Results of the elements.
const uint32 SCP_ELEMENT_S_WARNING = 1u;            // decoded with a conversion warning; taken
const uint32 SCP_ELEMENT_E_NO_WIRE_FORM = 0x80000000u;  // a parameter of a type with no wire form
const uint32 SCP_ELEMENT_E_TRAILING = 0x80000002u;  // a number followed by other characters
const uint32 SCP_ELEMENT_E_NOTHING = 0x80000004u;   // nothing to decode, or a null destination
const uint32 SCP_ELEMENT_E_ARRAY_FULL = 0x80000005u;
const uint32 SCP_ELEMENT_E_STREAM_FULL = 0x80000006u;
const uint32 SCP_ELEMENT_E_NO_MEMORY = 0x80000007u;
const uint32 SCP_ELEMENT_E_NO_DATA = 0x80000008u;

// Trace hooks of the elements: they take their arguments and return 0 without formatting.
int ScpDebugOutput(const char* format, ...);
int ScpWDebugOutput(const wchar_t* format, ...);

class ScpElement {
public:
    ScpElement() : m_pTag(nullptr), m_isSet(false) {}
    virtual ~ScpElement() {}

    // Drops the set flag.
    virtual uint32 clear();
    virtual unsigned int capacity() const { return 1; }
    // Reads the token at the data table's read position, up to its null code point or the end
    // of the stored code points.
    virtual uint32 decode(const UnicodeJointString& tokens) = 0;
    // Writes at the stream's write position; 0x80000006 at the first byte without room.
    virtual uint32 encode(ScpFormat format, ScpEncoding encoding, ScpOutputStream& stream) const = 0;

    // Stores the tag (not owned) and clears.
    uint32 initialize(const char* tag);
    const char* getTag() const { return m_pTag; }
    // The tag alone; the value and the set flag stay.
    void setTag(const char* tag) { m_pTag = tag; }
    bool isSet() const { return m_isSet; }

protected:
    explicit ScpElement(const char* tag, bool set) : m_pTag(tag), m_isSet(set) {}
    void setFlag(bool set) { m_isSet = set; }

    const char* m_pTag;
    bool m_isSet;
};

// Up to 64 element references in the order appended, each with its role flags.
class ScpElementList {
public:
    static constexpr uint32 kCapacity = 64;
    static constexpr unsigned char kRequest = 1;
    static constexpr unsigned char kReply = 2;
    static constexpr unsigned char kNotification = 4;
    static constexpr unsigned char kAllRemaining = 128;

    ScpElementList() : m_count(0), m_pElements(), m_flags() {}

    // 0x80000001 when 64 are held.
    HLIB_NODISCARD uint32 append(ScpElement& element, unsigned char flags);
    ScpElement* at(unsigned int i) const { return i < m_count ? m_pElements[i] : nullptr; }
    bool checkType(unsigned int i, unsigned char mask) const { return i < m_count && (m_flags[i] & mask) != 0; }
    // The first element whose tag equals tag exactly; 0xFFFFFFFF when none.
    uint32 find(const char* tag) const;
    unsigned int size() const { return m_count; }
    // Clears every element.
    void clear();

private:
    unsigned int m_count;
    ScpElement* m_pElements[kCapacity];
    unsigned char m_flags[kCapacity];
};

}  // namespace SCP

#endif  // SCP_SCPELEMENT_H
