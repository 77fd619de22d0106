// Fixed-size bit sets with a running count and a search for the next set bit that visits only the
// words holding one.
#ifndef PDB_FLAGARRAY_H
#define PDB_FLAGARRAY_H

#include "hlib_defs.h"

namespace PDB {

class IFlagArray {
public:
    virtual ~IFlagArray() {}
    virtual uint32 flagCount() const = 0;
    virtual uint32 totalNum() const = 0;
    virtual uint32 setFlag(unsigned int i) = 0;
    virtual uint32 clearFlag(unsigned int i) = 0;
    virtual bool getFlag(unsigned int i) const = 0;
    virtual uint32 setAllFlags() = 0;
    virtual uint32 clearAllFlags() = 0;
    virtual bool hasFlag() const = 0;
    // The first set bit at or after position: 0, PDB_S_NOMORE past the last set bit,
    // PDB_E_SEARCHEND when position starts beyond the end.
    virtual uint32 findNextFlag(unsigned int& position) const = 0;
};

// Bit i is in word i / 32 under 0x80000000 >> (i % 32): the first bit of a word is its top bit.
// A summary beside the words holds one bit per word, in the same layout, set while the word is not
// 0: a search steps over 32 empty words with one test of the summary, so that scanning a sparse
// array costs what is set in it rather than its size.
class FlagArray : public IFlagArray {
public:
    FlagArray() : m_words(nullptr), m_summary(nullptr), m_size(0), m_count(0) {}
    FlagArray(FlagArray const& other);
    FlagArray& operator=(FlagArray const& other);
    ~FlagArray() override;

    HLIB_NODISCARD uint32 initialize(unsigned int n);
    // All flags are lost; 0 bits finalizes.
    HLIB_NODISCARD uint32 resize(unsigned int n);
    uint32 finalize();

    uint32 flagCount() const override { return m_count; }
    uint32 totalNum() const override { return m_size; }
    uint32 setFlag(unsigned int i) override;
    uint32 clearFlag(unsigned int i) override;
    bool getFlag(unsigned int i) const override;
    uint32 setAllFlags() override;
    uint32 clearAllFlags() override;
    bool hasFlag() const override { return m_count != 0; }
    uint32 findNextFlag(unsigned int& position) const override;

    // The words, for tests of the bit layout; null when empty.
    uint32 const* words() const { return m_words; }
    uint32 wordCount() const { return wordsFor(m_size); }

private:
    static uint32 wordsFor(uint32 bits) { return static_cast<uint32>((uint64(bits) + 31) / 32); }
    void noteWord(uint32 w) { m_summary[w / 32] |= 0x80000000u >> (w % 32); }

    uint32* m_words;
    // After the words, in the same allocation.
    uint32* m_summary;
    uint32 m_size;
    uint32 m_count;
};

// Always empty; passed where no flags apply.
class DummyFlagArray : public IFlagArray {
public:
    static DummyFlagArray& getInstance();

    DummyFlagArray() {}
    DummyFlagArray(DummyFlagArray const&) {}
    DummyFlagArray& operator=(DummyFlagArray const&) { return *this; }

    uint32 flagCount() const override { return 0; }
    uint32 totalNum() const override { return 0; }
    uint32 setFlag(unsigned int) override { return 0; }
    uint32 clearFlag(unsigned int) override { return 0; }
    bool getFlag(unsigned int) const override { return false; }
    uint32 setAllFlags() override { return 0; }
    uint32 clearAllFlags() override { return 0; }
    bool hasFlag() const override { return false; }
    uint32 findNextFlag(unsigned int&) const override;
};

}  // namespace PDB

#endif  // PDB_FLAGARRAY_H
