// A word element (at most 64 code points): written bare in RAW and quoted in JSON.
#ifndef SCP_SCPELEMENTALNUM_H
#define SCP_SCPELEMENTALNUM_H

#include "scp_ScpElement.h"

namespace SCP {

class ScpElementAlNum : public ScpElement {
public:
    static constexpr unsigned int kCapacity = 64;

    ScpElementAlNum();
    ScpElementAlNum(const char* tag, const UnicodeString& value);
    ~ScpElementAlNum() override {}

    uint32 clear() override;
    // Quoted parts lose their quotes; no escapes. Always 0.
    uint32 decode(const UnicodeJointString& tokens) override;
    // A line end is written as "?" so a word never ends the line; JSON escapes a backslash.
    uint32 encode(ScpFormat format, ScpEncoding encoding, ScpOutputStream& stream) const override;

    // Copied up to the capacity.
    uint32 set(const UnicodeString& value);
    // Latin-1 (bytes from 0x80 as U+FFFD); 0x80000004, unset, when longer than the capacity.
    uint32 set(const char* value);
    // UTF-16 with surrogate pairs joined; 0x80000004, unset, when longer than the capacity.
    uint32 set(const wchar_t* value);
    const UnicodeString& get() const { return m_value; }
    // Latin-1 (others as blanks), at most size - 1 characters and a terminator: 3 when cut,
    // 0x80000004 for a null buffer or size 0.
    uint32 get(char* buffer, unsigned int size) const;
    uint32 toUpper();
    uint32 toLower();
    uint32 debugOutput() const;

private:
    UnicodeString m_value;
};

}  // namespace SCP

#endif  // SCP_SCPELEMENTALNUM_H
