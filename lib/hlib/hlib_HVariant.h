// HVariant: the value type of the system (signed/unsigned 32-bit, float, text, byte string).
#ifndef HLIB_HVARIANT_H
#define HLIB_HVARIANT_H

#include "hlib_defs.h"

#include <string>

// Result of a setter that could not allocate its buffer.
#define HVARIANT_E_NOMEM ((uint32)0x80000002u)

// Owns at most one heap buffer, referenced by m_value.p when the tag is STR or BIN; the other tags
// keep their data in the slot. m_type and m_value must change together, since release() decides by
// the tag whether to delete the pointer.
class HVariant {
public:
    // The values serve as indexes into kTypeNames, and the move assignment treats SINT to BIN as
    // the range of tags that carry a value, so renumbering affects both.
    enum Type {
        SINT = 0,
        UINT = 1,
        STR = 2,
        FLT = 3,
        BIN = 4,
        INVALID = 5,
    };

    // Texts are counted and copied up to this many bytes by copies, comparisons and lengths.
    static constexpr uint32 kTextLimit = 1024;
    // Byte strings hold at least 1 and fewer than this many bytes.
    static constexpr uint32 kBinaryLimit = 0xFFFFFFFCu;

    // Numbers live inside the object: these never allocate.
    HVariant() : m_type(INVALID) { m_value.raw = 0; }
    HVariant(int v) : m_type(SINT) { setSlot((int32)v); }
    HVariant(long v) : m_type(SINT) { setSlot((int32)v); }
    HVariant(short v) : m_type(SINT) { setSlot((int32)v); }
    HVariant(signed char v) : m_type(SINT) { setSlot((int32)v); }
    // The cast to int32 just fits setSlot's parameter; the 32 bits stay the same, so 4000000000 is
    // stored as -294967296 in i and read back as 4000000000 through u.
    HVariant(unsigned int v) : m_type(UINT) { setSlot((int32)(uint32)v); }
    HVariant(unsigned long v) : m_type(UINT) { setSlot((int32)(uint32)v); }
    HVariant(unsigned short v) : m_type(UINT) { setSlot((int32)(uint32)v); }
    HVariant(unsigned char v) : m_type(UINT) { setSlot((int32)(uint32)v); }
    HVariant(float v) : m_type(FLT) {
        m_value.raw = 0;
        m_value.f = v;
    }
    HVariant(char const* s, unsigned int n);
    HVariant(std::string const& s);
    HVariant(unsigned char const* p, unsigned int n);
    HVariant(HVariant const& other);
    HVariant(HVariant&& other) noexcept;

    virtual ~HVariant();

    virtual HVariant& operator=(HVariant const& other);
    virtual HVariant& operator=(int v);
    virtual HVariant& operator=(long v);
    virtual HVariant& operator=(short v);
    virtual HVariant& operator=(signed char v);
    virtual HVariant& operator=(unsigned int v);
    virtual HVariant& operator=(unsigned long v);
    virtual HVariant& operator=(unsigned short v);
    virtual HVariant& operator=(unsigned char v);
    virtual HVariant& operator=(float v);
    virtual HVariant& operator=(char const* s);
    virtual HVariant& operator=(std::string const& s);
    virtual bool operator==(HVariant const& other) const;
    virtual bool operator!=(HVariant const& other) const;
    virtual bool operator==(char const* s) const;
    virtual bool operator!=(char const* s) const;
    virtual bool operator==(std::string const& s) const;
    virtual bool operator!=(std::string const& s) const;

    // Unlike the assignments above this one is not virtual, so a call through HVariant& runs this
    // body even for a derived object.
    HVariant& operator=(HVariant&& other) noexcept;

    uint32 setInt32(int v);
    uint32 setUInt32(unsigned int v);
    uint32 setFloat(float v);
    // The caller must look at the status: after HVARIANT_E_NOMEM the old text is gone and the
    // variant is INVALID.
    HLIB_NODISCARD uint32 setString(char const* s, unsigned int n);
    HLIB_NODISCARD uint32 setString(std::string const& s);
    HLIB_NODISCARD uint32 setBinary(unsigned char const* p, unsigned int n);
    uint32 clear();

    int getType() const { return m_type; }
    bool isValid() const { return m_type != INVALID; }
    char const* getTypeString() const;

    // Inline: every checked parameter write reads its number here.
    int32 toInt32(bool* ok = nullptr) const {
        // Either integer tag is accepted and the bits are returned as they are, so UINT 4294967295
        // reads as -1. A float is not converted and gives 0 with ok false.
        bool const isInt = m_type == SINT || m_type == UINT;
        if (ok != nullptr) {
            *ok = isInt;
        }
        return isInt ? m_value.i : 0;
    }
    uint32 toUInt32(bool* ok = nullptr) const {
        bool const isInt = m_type == SINT || m_type == UINT;
        if (ok != nullptr) {
            *ok = isInt;
        }
        return isInt ? m_value.u : 0;
    }
    float toFloat(bool* ok = nullptr) const;
    double toDouble(bool* ok = nullptr) const;
    char const* toString(bool* ok = nullptr) const;
    std::string toStdString(bool* ok = nullptr) const;
    uint32 getStringLength(bool* ok = nullptr, bool withTerminator = false) const;
    unsigned char const* toBinary(bool* ok = nullptr) const;
    uint32 getBinaryLength(bool* ok = nullptr) const;
    bool equal(HVariant const& other) const;

private:
    // The tag picks the member: i for SINT, u for UINT, f for FLT, p for STR and BIN. raw covers 8
    // bytes, so writing 0 to it clears the slot, pointer included.
    union Slot {
        int32 i;
        uint32 u;
        float f;
        uint8* p;
        uint64 raw;
    };

    void setSlot(int32 v) {
        m_value.raw = 0;
        m_value.i = v;
    }
    // Must run before the slot is overwritten, or an owned buffer would leak.
    void release();
    void setSigned(int32 v);
    void setUnsigned(uint32 v);
    // Makes an owned text of len bytes plus terminator; false (variant invalid) when out of memory.
    bool allocText(char const* s, size_t len);
    bool allocBinary(uint8 const* p, uint32 len);
    void copyFrom(HVariant const& other);
    // Measured by scanning on each call, because a text has no stored length, unlike a byte
    // string.
    uint32 textLength() const;
    uint32 storedBinaryLength() const;
    bool textEquals(char const* s) const;

    Slot m_value;
    int m_type;
};

#endif  // HLIB_HVARIANT_H
