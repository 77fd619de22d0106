// The RAW tokenizer: blank-separated words on a line, quoted parts kept with their quotes and
// escapes; a line feed, carriage return or NUL ends the command.
#ifndef SCP_SCPDECODERRAW_H
#define SCP_SCPDECODERRAW_H

#include "scp_ScpAbstractDecoder.h"

namespace SCP {

class ScpDecoderRAW : public ScpAbstractDecoder {
public:
    ScpDecoderRAW();
    ~ScpDecoderRAW() override;

    uint32 clearAll() override;
    uint32 clear() override;
    uint32 decode1Char(unsigned int codePoint) override;

protected:
    uint32 decodeAsciiRun(const unsigned char* bytes, unsigned int length, unsigned int& used) override;

private:
    inline uint32 step(unsigned int codePoint);

    enum QuoteState { OUTSIDE = 0, INSIDE = 1, ESCAPED = 2 };
    QuoteState m_state;
};

}  // namespace SCP

#endif  // SCP_SCPDECODERRAW_H
