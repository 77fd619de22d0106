// The state both command tokenizers share: the UTF-8 carry, the key table and the data table of
// one command's tokens, each ended by a null code point.
#ifndef SCP_SCPABSTRACTDECODER_H
#define SCP_SCPABSTRACTDECODER_H

#include "hlib_defs.h"
#include "scp_ScpUnicodeStringTable.h"
#include "scp_ScpUtil.h"

namespace SCP {

class ScpAbstractDecoder {
public:
    static constexpr uint32 kMaxCodePoints = 1564;
    static constexpr uint32 kMaxPieces = 64;
    // Complete tokens; later characters run on into one last piece that is never counted.
    static constexpr uint32 kMaxTokens = 63;

    // decode: all bytes used; a command is complete; stopped at a cut or invalid UTF-8 sequence.
    static constexpr uint32 kGoOn = 0;
    static constexpr uint32 kComplete = 3;
    static constexpr uint32 kStopped = 4;
    static constexpr uint32 kStructureError = 0x80000002u;

    ScpAbstractDecoder();
    ScpAbstractDecoder(const ScpAbstractDecoder&) = delete;
    ScpAbstractDecoder& operator=(const ScpAbstractDecoder&) = delete;
    virtual ~ScpAbstractDecoder();

    // clear() and empties the key and data tables.
    virtual uint32 clearAll();
    // Resets the character state only; the tokens stay.
    virtual uint32 clear() = 0;
    // 0 go on, 3 command complete, 0x80000002 structure error.
    virtual uint32 decode1Char(unsigned int codePoint) = 0;

    // Feeds received bytes (read as UTF-8). 0: all used, no command ended. 3: a command is
    // complete, consumed counting up to its last character. 4: stopped before a sequence cut by
    // the end of the input (now in the carry; see getCarryCount) or an invalid one. A failure:
    // a structure error, consumed counting the offending character.
    uint32 decode(const unsigned char* bytes, unsigned int length, unsigned int& consumed);

    const ScpUnicodeStringTable& getKeyTable() const { return m_keyTable; }
    ScpUnicodeStringTable& getKeyTable() { return m_keyTable; }
    const UnicodeJointString& getDataTable() const { return m_dataTable; }
    UnicodeJointString& getDataTable() { return m_dataTable; }
    // Bytes of a cut UTF-8 sequence waiting for the next input.
    unsigned int getCarryCount() const { return m_carryCount; }

protected:
    // Characters below 0x80, one after another as decode1Char takes them; stops after the first
    // answer other than 0 and reports the bytes used. Tokenizers replace it with a loop that
    // needs no call per character.
    virtual uint32 decodeAsciiRun(const unsigned char* bytes, unsigned int length, unsigned int& used);

    // Dropped once the data table holds its maximum.
    void storeChar(unsigned int codePoint) {
        (void)m_dataTable.push_back(HLIB::HUnicode(codePoint));
        m_tokenHasChars = true;
    }
    // Ends the current token with a null code point and starts the next, while fewer than
    // kMaxTokens are complete; the index of the ended token, or kNone after that.
    uint32 completeToken();
    bool tokenHasChars() const { return m_tokenHasChars; }
    uint32 tokenCount() const { return m_dataTable.getPieceCount(); }

    ScpUnicodeStringTable m_keyTable;
    UnicodeJointString m_dataTable;

private:
    unsigned char m_carry[6];
    unsigned int m_carryCount;
    bool m_tokenHasChars;
};

}  // namespace SCP

#endif  // SCP_SCPABSTRACTDECODER_H
