// A text element (200 code points unless given another capacity): quoted with escapes in both
// formats.
#ifndef SCP_SCPELEMENTSTRING_H
#define SCP_SCPELEMENTSTRING_H

#include "scp_ScpElement.h"

namespace SCP {

class ScpElementString : public ScpElement {
public:
    static constexpr unsigned int kDefaultCapacity = 200;

    ScpElementString();
    explicit ScpElementString(unsigned int capacity);
    ScpElementString(const char* tag, const UnicodeString& value);
    ~ScpElementString() override {}

    uint32 clear() override;
    // Quoted parts with escapes resolved; 0x80000004 when the whole data table is empty.
    uint32 decode(const UnicodeJointString& tokens) override;
    uint32 encode(ScpFormat format, ScpEncoding encoding, ScpOutputStream& stream) const override;

    // Copied up to the capacity.
    uint32 set(const UnicodeString& value);
    // Latin-1 (bytes from 0x80 as U+FFFD); 0x80000004, unset, when longer than the capacity.
    uint32 set(const char* value);
    uint32 get(UnicodeString& out) const;
    const UnicodeString& get() const { return m_value; }
    uint32 toUpper();
    uint32 toLower();
    uint32 debugOutput() const;

private:
    UnicodeString m_value;
};

}  // namespace SCP

#endif  // SCP_SCPELEMENTSTRING_H
