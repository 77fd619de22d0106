/*
 * Keeps a set of flags as bits in 32-bit words, with a second level of summary bits telling which
 * words are not 0, and a running count. Changes to single flags keep all three in step, and
 * findNextFlag depends on it: it trusts the count to end early and the summary to skip empty
 * words. Words and summary share one allocation that a new initialize replaces, so an array has to
 * be initialized before flags can be set. The dummy variant holds nothing and finds nothing.
 */
#include "pdb_FlagArray.h"

#include "hlib_cfg.h"
#include "hlib_string.h"
#include "pdb_Defs.h"

#include <new>

namespace PDB {

namespace {

const char kSrc[] = "lib/PDB/pdb_FlagArray";

// Reduces the index itself, so it takes a flag number for the words or a word number for the
// summary: 33 gives 0x40000000.
uint32 bitMask(uint32 i) { return 0x80000000u >> (i % 32); }

}  // namespace

// The members must be null before the assignment, which frees the old words on its way.
FlagArray::FlagArray(FlagArray const& other) : m_words(nullptr), m_summary(nullptr), m_size(0), m_count(0) {
    *this = other;
}

FlagArray& FlagArray::operator=(FlagArray const& other) {
    // Without this test initialize would free the very words that are to be copied.
    if (this == &other) {
        return *this;
    }
    if (other.m_size == 0) {
        finalize();
        return *this;
    }
    // If the allocation fails the target is left empty, and only its size of 0 shows it.
    if (initialize(other.m_size) == PDB_OK) {
        uint32 const words = wordsFor(m_size);
        // Runs on past the words into the summary behind them: 40 flags make 2 words and 1 summary
        // word, so 3 are copied.
        for (uint32 w = 0; w < words + wordsFor(words); ++w) {
            m_words[w] = other.m_words[w];
        }
        m_count = other.m_count;
    }
    return *this;
}

FlagArray::~FlagArray() {
    delete[] m_words;
}

uint32 FlagArray::initialize(unsigned int n) {
    // Old flags go first, so even a refused size of 0 leaves the array empty.
    finalize();
    if (n == 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    uint32 const words = wordsFor(n);
    m_words = new (std::nothrow) uint32[uint64(words) + wordsFor(words)]();
    if (m_words == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_NOMEM;
    }
    m_summary = m_words + words;
    m_size = n;
    m_count = 0;
    return PDB_OK;
}

uint32 FlagArray::resize(unsigned int n) {
    return n > 0 ? initialize(n) : finalize();
}

uint32 FlagArray::finalize() {
    delete[] m_words;
    m_words = nullptr;
    m_summary = nullptr;
    m_size = 0;
    m_count = 0;
    return PDB_OK;
}

uint32 FlagArray::setFlag(unsigned int i) {
    if (i >= m_size) {
        return PDB_E_ARG;
    }
    uint32& word = m_words[i / 32];
    // Only a real change may count; setting a flag twice must not raise m_count.
    if ((word & bitMask(i)) == 0) {
        word |= bitMask(i);
        noteWord(i / 32);
        ++m_count;
    }
    return PDB_OK;
}

uint32 FlagArray::clearFlag(unsigned int i) {
    if (i >= m_size) {
        return PDB_E_ARG;
    }
    uint32& word = m_words[i / 32];
    if ((word & bitMask(i)) != 0) {
        word &= ~bitMask(i);
        // The summary bit may go only with the word's last flag. Flag 1100 is in word 34, whose
        // summary bit is 0x20000000 of summary word 1.
        if (word == 0) {
            m_summary[i / 1024] &= ~bitMask(i / 32);
        }
        --m_count;
    }
    return PDB_OK;
}

bool FlagArray::getFlag(unsigned int i) const {
    // The size test comes first and also keeps an empty array from reading its null words.
    return i < m_size && (m_words[i / 32] & bitMask(i)) != 0;
}

uint32 FlagArray::setAllFlags() {
    uint32 const words = wordsFor(m_size);
    uint32 const r = hlib_memset(m_words, 0xFF, words * 4);
    if (r != 0) {
        return r;
    }
    if (m_size % 32 != 0) {
        // Bits past the end must stay 0, or findNextFlag would report positions that do not exist:
        // with 40 flags the last word becomes 0xFF000000.
        m_words[words - 1] = ~(0xFFFFFFFFu >> (m_size % 32));
    }
    // Every word now holds a bit, the last one too.
    uint32 const summary = wordsFor(words);
    for (uint32 s = 0; s < summary; ++s) {
        m_summary[s] = 0xFFFFFFFFu;
    }
    if (words % 32 != 0) {
        m_summary[summary - 1] = ~(0xFFFFFFFFu >> (words % 32));
    }
    m_count = m_size;
    return PDB_OK;
}

uint32 FlagArray::clearAllFlags() {
    uint32 const words = wordsFor(m_size);
    uint32 const r = hlib_memset(m_words, 0, (words + wordsFor(words)) * 4);
    if (r != 0) {
        return r;
    }
    m_count = 0;
    return PDB_OK;
}

// A hit at position itself counts, so a caller must step position on by one before the next call
// or it gets the same flag again.
uint32 FlagArray::findNextFlag(unsigned int& position) const {
    if (m_count == 0) {
        return PDB_S_NOMORE;
    }
    if (position >= m_size) {
        return PDB_E_SEARCHEND;
    }
    uint32 const words = wordsFor(m_size);
    uint32 const w = position / 32;
    // The bits of the first word from position on.
    uint32 const bits = m_words[w] & (0xFFFFFFFFu >> (position % 32));
    if (bits != 0) {
        position = w * 32 + static_cast<uint32>(__builtin_clz(bits));
        return PDB_OK;
    }
    // The first word after it that holds a bit, from the summary.
    uint32 const next = w + 1;
    uint32 const summary = wordsFor(words);
    // With flags 5 and 70 set and a start at 6, word 0 has nothing left; the summary 0xA0000000
    // without its first bit leads to word 2, whose bit 6 gives 70.
    for (uint32 s = next / 32; next < words && s < summary; ++s) {
        uint32 held = m_summary[s];
        if (s == next / 32) {
            held &= 0xFFFFFFFFu >> (next % 32);
        }
        if (held != 0) {
            uint32 const hit = s * 32 + static_cast<uint32>(__builtin_clz(held));
            // Needs a word that is not 0, since __builtin_clz is undefined for 0; the summary
            // guarantees it.
            position = hit * 32 + static_cast<uint32>(__builtin_clz(m_words[hit]));
            return PDB_OK;
        }
    }
    // Only reached with bits set before the start.
    position = words * 32;
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_S_NOMORE;
}

DummyFlagArray& DummyFlagArray::getInstance() {
    // Never deleted, so the shared instance can still be used while other static objects are being
    // destroyed.
    static DummyFlagArray* const instance = new DummyFlagArray();
    return *instance;
}

uint32 DummyFlagArray::findNextFlag(unsigned int&) const {
    return PDB_S_NOMORE;
}

}  // namespace PDB
