// The JSON tokenizer: one object per command. Members of the outermost object become keys and
// value tokens, kept with their quotes and escapes; each key is paired with the value token that
// follows it, or with none for an array, an object or an empty value.
#ifndef SCP_SCPDECODERJSON_H
#define SCP_SCPDECODERJSON_H

#include "scp_ScpAbstractDecoder.h"

namespace SCP {

class ScpDecoderJSON : public ScpAbstractDecoder {
public:
    static constexpr uint32 kMaxKeys = 64;
    static constexpr uint32 kMaxKeyLength = 20;
    static constexpr uint32 kMaxText = 684;

    ScpDecoderJSON();
    ~ScpDecoderJSON() override;

    uint32 clearAll() override;
    uint32 clear() override;
    uint32 decode1Char(unsigned int codePoint) override;

    // The text becomes a value token at object depth 0 outside arrays when it is not empty;
    // else 0x80000000.
    uint32 addDataElement(const UnicodeString& text);
    // The text becomes the next key at object depth 0 outside arrays when it is not empty and
    // the key table has room; else 0x80000000.
    uint32 addKeyElement(const UnicodeString& text);
    // Empties text; 0x80000000.
    uint32 clearTextBuffer(UnicodeString& text);

    int getObjectDepth() const { return m_objectDepth; }
    int getArrayDepth() const { return m_arrayDepth; }

private:
    enum QuoteState { OUTSIDE = 0, INSIDE = 1, ESCAPED = 2 };
    bool atTopLevel() const { return m_objectDepth == 0 && m_arrayDepth < 0; }

    QuoteState m_state;
    int m_objectDepth;
    int m_arrayDepth;
    UnicodeString m_text;
    // The key waiting for its value, or kNone.
    uint32 m_pendingKey;
};

}  // namespace SCP

#endif  // SCP_SCPDECODERJSON_H
