/*
 * Keeps one process-wide record of atomic words, built on first use and reached by index, with no
 * ordering between different words.
 */
#include "kestrel_PlayerStatusDB.h"

namespace KESTREL {

PlayerStatusDB& PlayerStatusDB::singleton() {
    static PlayerStatusDB record;
    return record;
}

PlayerStatusDB::PlayerStatusDB() {
    for (std::atomic<uint32>& w : m_words) {
        w.store(0, std::memory_order_relaxed);
    }
    // Until a writer reports, word 3 reads 1, word 185 reads 32 and the others read 0.
    m_words[kStatusWord].store(1, std::memory_order_relaxed);
    m_words[kCoreCapacityWord].store(32, std::memory_order_relaxed);
}

uint32 PlayerStatusDB::word(uint32 index) const {
    return index < kWordCount ? m_words[index].load(std::memory_order_relaxed) : 0;
}

uint32 PlayerStatusDB::setWord(uint32 index, uint32 value) {
    if (index >= kWordCount) {
        return HLIB_E_FAIL;
    }
    m_words[index].store(value, std::memory_order_relaxed);
    return HLIB_OK;
}

} // namespace KESTREL
