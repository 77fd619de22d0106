// The DSP player's last reported status, as 32-bit words.
#ifndef KESTREL_PLAYERSTATUSDB_H
#define KESTREL_PLAYERSTATUSDB_H

#include "hlib_defs.h"

#include <atomic>

namespace KESTREL {

// The meter thread writes the words, the DSP thread and the debug console read them; what each
// word means belongs to the writer. Each word is read and written whole from any thread.
class PlayerStatusDB {
public:
    static constexpr uint32 kWordCount = 186;
    static constexpr uint32 kStatusWord = 3;
    static constexpr uint32 kCoreCapacityWord = 185;

    static PlayerStatusDB& singleton();

    PlayerStatusDB(PlayerStatusDB const&) = delete;
    PlayerStatusDB& operator=(PlayerStatusDB const&) = delete;

    // 0 for a word beyond the record.
    uint32 word(uint32 index) const;
    // 0x80000000 for a word beyond the record, which is left as it was.
    uint32 setWord(uint32 index, uint32 value);

private:
    PlayerStatusDB();

    std::atomic<uint32> m_words[kWordCount];
};

} // namespace KESTREL

#endif // KESTREL_PLAYERSTATUSDB_H
