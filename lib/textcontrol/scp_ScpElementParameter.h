// A parameter value element: a signed or unsigned 32-bit integer, or a text held as UTF-8.
#ifndef SCP_SCPELEMENTPARAMETER_H
#define SCP_SCPELEMENTPARAMETER_H

#include "hlib_HVariant.h"
#include "scp_ScpElement.h"

namespace SCP {

class ScpElementParameter : public ScpElement {
public:
    static constexpr unsigned int kTextCapacity = 200;

    ScpElementParameter() : ScpElement(), m_value() {}
    ScpElementParameter(const char* tag, const HVariant& value) : ScpElement(tag, true), m_value(value) {}
    ~ScpElementParameter() override {}

    uint32 clear() override;
    // A token starting with a double quote is a text (at most 200 code points; an empty one is
    // the empty text); any other is an integer of at most 19 characters, kept and set even when
    // characters follow it (0x80000002). 0x80000004 when the whole data table is empty.
    uint32 decode(const UnicodeJointString& tokens) override;
    // Integers in decimal; a text quoted and escaped, its UTF-8 bytes as they are in either
    // encoding, the empty text as "". Any other type: 0x80000000, nothing written.
    uint32 encode(ScpFormat format, ScpEncoding encoding, ScpOutputStream& stream) const override;

    // Integers and text are copied; any other type clears the value and the set flag. 0.
    uint32 set(const HVariant& value);
    // Integers and text are copied out; any other type clears out and gives 0x80000000.
    uint32 get(HVariant& out) const;
    const HVariant& get() const { return m_value; }

private:
    HVariant m_value;
};

}  // namespace SCP

#endif  // SCP_SCPELEMENTPARAMETER_H
