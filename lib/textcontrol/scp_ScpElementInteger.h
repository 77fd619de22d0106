// Number elements: a signed 32-bit integer, a meter value written in hexadecimal, and an x or y
// index that may be "all".
#ifndef SCP_SCPELEMENTINTEGER_H
#define SCP_SCPELEMENTINTEGER_H

#include "scp_ScpElement.h"

namespace SCP {

class ScpElementInteger : public ScpElement {
public:
    ScpElementInteger() : ScpElement(), m_value(0) {}
    ScpElementInteger(const char* tag, int value) : ScpElement(tag, true), m_value(value) {}
    ~ScpElementInteger() override {}

    uint32 clear() override;
    // Decimal after blanks; clamped to 32 bits. 1 when cut or clamped; 0x80000002, unset, when
    // anything but white space follows; an empty or blank token reads as 0.
    uint32 decode(const UnicodeJointString& tokens) override;
    uint32 encode(ScpFormat format, ScpEncoding encoding, ScpOutputStream& stream) const override;

    uint32 set(int value);
    int get() const { return m_value; }

protected:
    // As decode, from a buffer of bufferSize bytes in base.
    uint32 decodeNumber(const UnicodeJointString& tokens, unsigned int bufferSize, int base);

    int m_value;
};

class ScpElementMeter : public ScpElementInteger {
public:
    // Without a value the width is 1.
    ScpElementMeter() : ScpElementInteger(), m_width(1) {}
    ScpElementMeter(const char* tag, unsigned char value) : ScpElementInteger(tag, value), m_width(1) {}
    ScpElementMeter(const char* tag, short value) : ScpElementInteger(tag, value), m_width(2) {}
    ~ScpElementMeter() override {}

    // Hexadecimal, from at most 19 characters.
    uint32 decode(const UnicodeJointString& tokens) override;
    // Two (width 1) or four (width 2) lower-case hexadecimal digits of the low bits.
    uint32 encode(ScpFormat format, ScpEncoding encoding, ScpOutputStream& stream) const override;

    using ScpElementInteger::set;
    uint32 set(unsigned char value);
    uint32 set(short value);
    unsigned int getWidth() const { return m_width; }
    uint32 debugOutput() const;

private:
    unsigned int m_width;
};

class ScpElementSubAddress : public ScpElementInteger {
public:
    ScpElementSubAddress() : ScpElementInteger(), m_all(false) {}
    ScpElementSubAddress(const char* tag, int value) : ScpElementInteger(tag, value), m_all(false) {}
    ~ScpElementSubAddress() override {}

    uint32 clear() override;
    // "all" in any case, with or without double quotes, sets all; anything else is an Integer.
    uint32 decode(const UnicodeJointString& tokens) override;
    uint32 encode(ScpFormat format, ScpEncoding encoding, ScpOutputStream& stream) const override;

    uint32 set(int value);
    // Value 0, set, all.
    uint32 setAll();
    bool isAll() const { return m_all; }
    uint32 debugOutput() const;

private:
    bool m_all;
};

}  // namespace SCP

#endif  // SCP_SCPELEMENTINTEGER_H
