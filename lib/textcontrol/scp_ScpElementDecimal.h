// A decimal number element, written with six decimals.
#ifndef SCP_SCPELEMENTDECIMAL_H
#define SCP_SCPELEMENTDECIMAL_H

#include "scp_ScpElement.h"

namespace SCP {

class ScpElementDecimal : public ScpElement {
public:
    ScpElementDecimal() : ScpElement(), m_value(0) {}
    ScpElementDecimal(const char* tag, double value) : ScpElement(tag, true), m_value(value) {}
    ~ScpElementDecimal() override {}

    uint32 clear() override;
    // As the Integer element, from at most 19 characters.
    uint32 decode(const UnicodeJointString& tokens) override;
    // "%f" cut to its first 11 characters.
    uint32 encode(ScpFormat format, ScpEncoding encoding, ScpOutputStream& stream) const override;

    uint32 set(double value);
    double get() const { return m_value; }

private:
    double m_value;
};

}  // namespace SCP

#endif  // SCP_SCPELEMENTDECIMAL_H
