// Typed value storage of one address: contiguous elements of one type code, converted to and
// from HVariant and the plain typed accessors, block copies from storages and raw images.
#ifndef PDB_RAWARRAY_H
#define PDB_RAWARRAY_H

#include "hlib_HHeapManager.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_Defs.h"

namespace PDB {

// Positions are element indices and are not checked: the owning parameter array checks them.
class IRawArray {
public:
    // Storages are handed out as IRawArray pointers, so destruction through the interface has to
    // reach the subclass, which may own a memory block.
    virtual ~IRawArray() {}
    virtual uint32 clear() = 0;
    // The code that copies compare before moving bytes; the byte item storages refuse a source or
    // image whose code differs from their own.
    virtual uint8 type() const = 0;
    // For a storage of bits this is the byte that holds the element, so the address alone does not
    // identify one there.
    virtual void* dataPtr(uint32 pos) = 0;
    virtual void const* dataPtr(uint32 pos) const = 0;
    // Size of one value without padding, so itemSize() * totalNum() can be less than totalSize():
    // three binary items of 5 bytes report 5, 3 and 24.
    virtual uint32 itemSize() const = 0;
    virtual uint32 totalSize() const = 0;
    virtual uint32 totalNum() const = 0;
    // False while no memory is attached. Element access needs a valid storage as well as a
    // position in range, because dataPtr() does plain pointer arithmetic on the base address.
    virtual bool isValid() const = 0;
    virtual uint32 getVariant(HVariant& out, uint32 pos) const = 0;
    // The numeric getters return the value itself and leave no room for a status, so a 0 can be a
    // stored zero or the answer of a storage that does not support the call.
    virtual uint32 getUInt32(uint32 pos) const = 0;
    virtual uint16 getUInt16(uint32 pos) const = 0;
    virtual uint8 getUInt8(uint32 pos) const = 0;
    virtual int32 getSInt32(uint32 pos) const = 0;
    virtual int16 getSInt16(uint32 pos) const = 0;
    virtual int8 getSInt8(uint32 pos) const = 0;
    virtual float getFloat(uint32 pos) const = 0;
    virtual bool getBool(uint32 pos) const = 0;
    virtual uint32 getString(uint32 pos, char* buf, uint32 size) const = 0;
    virtual uint32 getBinary(uint32 pos, void* buf, uint32 size) const = 0;
    // Setters, unlike the numeric getters, return a status. For byte items that includes
    // PDB_S_PARTIAL, which means the value was stored but cut to the item size.
    virtual uint32 setVariant(uint32 pos, HVariant const& value) = 0;
    virtual uint32 setUInt32(uint32 pos, uint32 value) = 0;
    virtual uint32 setUInt16(uint32 pos, uint16 value) = 0;
    virtual uint32 setUInt8(uint32 pos, uint8 value) = 0;
    virtual uint32 setSInt32(uint32 pos, int32 value) = 0;
    virtual uint32 setSInt16(uint32 pos, int16 value) = 0;
    virtual uint32 setSInt8(uint32 pos, int8 value) = 0;
    virtual uint32 setFloat(uint32 pos, float value) = 0;
    virtual uint32 setBool(uint32 pos, bool value) = 0;
    virtual uint32 setString(uint32 pos, char const* text) = 0;
    virtual uint32 setBinary(uint32 pos, void const* data, uint32 size) = 0;
    // Takes over the shape of the source as well as its contents in the byte item storages, while
    // the recall overloads keep the destination's count and item size and copy only what fits.
    virtual uint32 duplicate(IRawArray const& src, HLIB::HeapId heap) = 0;
    virtual uint32 recall(IRawArray const& src) = 0;
    // Source and destination positions are independent here, so a block can be moved to another
    // place in the array.
    virtual uint32 recall(IRawArray const& src, uint32 dstPos, uint32 srcPos, uint32 num) = 0;
    virtual uint32 recall(void const* data, uint32 size, uint8 type, uint32 itemSize) = 0;
    // An image has a single start position that applies to both sides: element start of the image
    // goes to element start of the storage.
    virtual uint32 recall(void const* data, uint32 size, uint8 type, uint32 itemSize, uint32 start,
                          uint32 num) = 0;
    virtual uint32 print() const = 0;
};

// Storage of a fixed-width numeric type T.
template <typename T> class RawArray : public IRawArray {
public:
    // Declared without a value, so each supported T needs its own definition outside the class;
    // type() returns it.
    static uint8 const kType;

    // Leaves the storage empty: isValid() is false and totalNum() is 0, and one of the initialize
    // functions has to succeed before elements are accessed.
    RawArray() : m_data(nullptr), m_count(0), m_owns(false) {}
    // Explicit, so that a plain number passed where a storage is expected does not silently become
    // an array of that many elements.
    explicit RawArray(uint32 count);
    RawArray(RawArray const& other);
    RawArray(RawArray&& other) noexcept;
    RawArray& operator=(RawArray const& other);
    RawArray& operator=(RawArray&& other) noexcept;
    ~RawArray() override;

    // The result must not be dropped, as a failure is reported only through it and through
    // isValid().
    HLIB_NODISCARD uint32 initialize(uint32 count);
    HLIB_NODISCARD uint32 initialize(uint32 count, void const* data, uint32 size);
    // The memory is used as it is and never freed here.
    HLIB_NODISCARD uint32 initializeWithExistMemory(uint32 count, void* mem, uint32 size);
    // No rounding to four bytes takes place for numeric elements: three 16-bit values take 6
    // bytes, where three 2-byte binary items take 12.
    static uint32 _calcByteSize(uint32 count) { return count * static_cast<uint32>(sizeof(T)); }

    uint32 clear() override;
    uint8 type() const override { return kType; }
    // The pointer is typed, so pos counts whole elements: position 3 of a float storage is 12
    // bytes into the block.
    void* dataPtr(uint32 pos) override { return m_data + pos; }
    void const* dataPtr(uint32 pos) const override { return m_data + pos; }
    uint32 itemSize() const override { return static_cast<uint32>(sizeof(T)); }
    uint32 totalSize() const override { return _calcByteSize(m_count); }
    uint32 totalNum() const override { return m_count; }
    bool isValid() const override { return m_data != nullptr; }
    uint32 getVariant(HVariant& out, uint32 pos) const override;
    uint32 getUInt32(uint32 pos) const override;
    uint16 getUInt16(uint32 pos) const override;
    uint8 getUInt8(uint32 pos) const override;
    int32 getSInt32(uint32 pos) const override;
    int16 getSInt16(uint32 pos) const override;
    int8 getSInt8(uint32 pos) const override;
    float getFloat(uint32 pos) const override;
    bool getBool(uint32 pos) const override;
    uint32 getString(uint32 pos, char* buf, uint32 size) const override;
    uint32 getBinary(uint32 pos, void* buf, uint32 size) const override;
    uint32 setVariant(uint32 pos, HVariant const& value) override;
    uint32 setUInt32(uint32 pos, uint32 value) override;
    uint32 setUInt16(uint32 pos, uint16 value) override;
    uint32 setUInt8(uint32 pos, uint8 value) override;
    uint32 setSInt32(uint32 pos, int32 value) override;
    uint32 setSInt16(uint32 pos, int16 value) override;
    uint32 setSInt8(uint32 pos, int8 value) override;
    uint32 setFloat(uint32 pos, float value) override;
    uint32 setBool(uint32 pos, bool value) override;
    uint32 setString(uint32 pos, char const* text) override;
    uint32 setBinary(uint32 pos, void const* data, uint32 size) override;
    uint32 duplicate(IRawArray const& src, HLIB::HeapId heap) override;
    // The number requested is this storage's own element count, not the source's, so a source of
    // another length is left to the four-argument overload to deal with.
    uint32 recall(IRawArray const& src) override { return recall(src, 0, 0, totalNum()); }
    uint32 recall(IRawArray const& src, uint32 dstPos, uint32 srcPos, uint32 num) override;
    // Starts at element 0 and asks for as many elements as this storage holds, whatever the size
    // of the image.
    uint32 recall(void const* data, uint32 size, uint8 type, uint32 itemSize) override {
        return recall(data, size, type, itemSize, 0, totalNum());
    }
    uint32 recall(void const* data, uint32 size, uint8 type, uint32 itemSize, uint32 start, uint32 num) override;
    uint32 print() const override;

private:
    T* m_data;
    uint32 m_count;
    // Starts as false, so a storage that never received memory has nothing to release.
    bool m_owns;
};

// Including files do not instantiate the members themselves, so the link needs one explicit
// instantiation for each type in this list. Another T needs that instantiation and a kType
// definition too.
extern template class RawArray<unsigned char>;
extern template class RawArray<unsigned short>;
extern template class RawArray<unsigned int>;
extern template class RawArray<signed char>;
extern template class RawArray<short>;
extern template class RawArray<int>;
extern template class RawArray<float>;

// One bit per element, most significant bit of each byte first; memory roundUp4(ceil(count / 8)).
class RawArrayBool : public IRawArray {
public:
    // Has the same empty state as the numeric storages; bit() would read through a null pointer
    // before a successful initialize.
    RawArrayBool() : m_data(nullptr), m_count(0), m_owns(false) {}
    explicit RawArrayBool(uint32 count);
    RawArrayBool(RawArrayBool const& other);
    RawArrayBool(RawArrayBool&& other) noexcept;
    RawArrayBool& operator=(RawArrayBool const& other);
    RawArrayBool& operator=(RawArrayBool&& other) noexcept;
    ~RawArrayBool() override;

    HLIB_NODISCARD uint32 initialize(uint32 count);
    HLIB_NODISCARD uint32 initialize(uint32 count, void const* data, uint32 size);
    HLIB_NODISCARD uint32 initializeWithExistMemory(uint32 count, void* mem, uint32 size);

    uint32 clear() override;
    uint8 type() const override { return PDB_TYPE_BOOL; }
    // Eight neighbouring elements share one address: positions 8 to 15 all give byte 1. A caller
    // that wants a single element still has to pick out the bit, as bit() does.
    void* dataPtr(uint32 pos) override { return m_data + pos / 8; }
    void const* dataPtr(uint32 pos) const override { return m_data + pos / 8; }
    uint32 itemSize() const override;
    uint32 totalSize() const override;
    uint32 totalNum() const override { return m_count; }
    bool isValid() const override { return m_data != nullptr; }
    uint32 getVariant(HVariant& out, uint32 pos) const override;
    // The numeric getters widen the same single bit, so they return only 0 or 1 whatever value was
    // passed to the setter.
    uint32 getUInt32(uint32 pos) const override { return bit(pos); }
    uint16 getUInt16(uint32 pos) const override { return bit(pos); }
    uint8 getUInt8(uint32 pos) const override { return bit(pos); }
    int32 getSInt32(uint32 pos) const override { return bit(pos); }
    int16 getSInt16(uint32 pos) const override { return bit(pos); }
    int8 getSInt8(uint32 pos) const override { return static_cast<int8>(bit(pos)); }
    float getFloat(uint32 pos) const override { return bit(pos) != 0 ? 1.0f : 0.0f; }
    bool getBool(uint32 pos) const override { return bit(pos) != 0; }
    uint32 getString(uint32 pos, char* buf, uint32 size) const override;
    uint32 getBinary(uint32 pos, void* buf, uint32 size) const override;
    uint32 setVariant(uint32 pos, HVariant const& value) override;
    // Compares the full value with zero before anything is narrowed, so 256 sets the bit although
    // its low byte is 0.
    uint32 setUInt32(uint32 pos, uint32 value) override { return setBit(pos, value != 0); }
    uint32 setUInt16(uint32 pos, uint16 value) override { return setBit(pos, value != 0); }
    uint32 setUInt8(uint32 pos, uint8 value) override { return setBit(pos, value != 0); }
    // Negative values count as set too, since only zero clears the bit.
    uint32 setSInt32(uint32 pos, int32 value) override { return setBit(pos, value != 0); }
    uint32 setSInt16(uint32 pos, int16 value) override { return setBit(pos, value != 0); }
    uint32 setSInt8(uint32 pos, int8 value) override { return setBit(pos, value != 0); }
    uint32 setFloat(uint32 pos, float value) override;
    uint32 setBool(uint32 pos, bool value) override { return setBit(pos, value); }
    uint32 setString(uint32 pos, char const* text) override;
    uint32 setBinary(uint32 pos, void const* data, uint32 size) override;
    uint32 duplicate(IRawArray const& src, HLIB::HeapId heap) override;
    // Here the count is in bits, as totalNum() returns elements and not bytes.
    uint32 recall(IRawArray const& src) override { return recall(src, 0, 0, totalNum()); }
    uint32 recall(IRawArray const& src, uint32 dstPos, uint32 srcPos, uint32 num) override;
    uint32 recall(void const* data, uint32 size, uint8 type, uint32 itemSize) override {
        return recall(data, size, type, itemSize, 0, totalNum());
    }
    uint32 recall(void const* data, uint32 size, uint8 type, uint32 itemSize, uint32 start, uint32 num) override;
    uint32 print() const override;

private:
    // Position 10 is in byte 1 (10 / 8) and is shifted down by 5 (7 - 10 % 8), so it is the bit
    // with mask 0x20. Writers have to use the same order, or values come back at mirrored
    // positions within the byte.
    uint8 bit(uint32 pos) const { return (m_data[pos / 8] >> (7 - pos % 8)) & 1u; }
    // The integer and bool setters return its result unchanged, so its status is what their
    // callers see.
    uint32 setBit(uint32 pos, bool on);

    uint8* m_data;
    // Counts bits, not bytes: 33 elements need 5 bytes, which the rounding turns into 8.
    uint32 m_count;
    bool m_owns;
};

// The storage of type code 0: always empty, every operation succeeds without effect.
class RawArrayNull : public IRawArray {
public:
    // Returns a shared object by reference. The storage has no fields, so one instance can stand
    // for every empty one, and callers must not delete it.
    static RawArrayNull& getNullObject();

    uint32 clear() override { return 0; }
    uint8 type() const override { return PDB_TYPE_NULL; }
    // Null for each position, so code working through IRawArray has to look at isValid() or
    // totalNum() before it dereferences the result.
    void* dataPtr(uint32) override { return nullptr; }
    void const* dataPtr(uint32) const override { return nullptr; }
    uint32 itemSize() const override { return 0; }
    uint32 totalSize() const override { return 0; }
    uint32 totalNum() const override { return 0; }
    // Being invalid makes this storage unusable as a copy source: the byte item storages answer it
    // with PDB_E_ARG before they compare types.
    bool isValid() const override { return false; }
    uint32 getVariant(HVariant& out, uint32) const override;
    uint32 getUInt32(uint32) const override { return 0; }
    uint16 getUInt16(uint32) const override { return 0; }
    uint8 getUInt8(uint32) const override { return 0; }
    int32 getSInt32(uint32) const override { return 0; }
    int16 getSInt16(uint32) const override { return 0; }
    int8 getSInt8(uint32) const override { return 0; }
    float getFloat(uint32) const override { return 0.0f; }
    bool getBool(uint32) const override { return false; }
    uint32 getString(uint32, char* buf, uint32 size) const override;
    uint32 getBinary(uint32, void* buf, uint32 size) const override;
    // The setters drop the value and return 0, so a caller cannot tell from the status that
    // nothing was kept.
    uint32 setVariant(uint32, HVariant const&) override { return 0; }
    uint32 setUInt32(uint32, uint32) override { return 0; }
    uint32 setUInt16(uint32, uint16) override { return 0; }
    uint32 setUInt8(uint32, uint8) override { return 0; }
    uint32 setSInt32(uint32, int32) override { return 0; }
    uint32 setSInt16(uint32, int16) override { return 0; }
    uint32 setSInt8(uint32, int8) override { return 0; }
    uint32 setFloat(uint32, float) override { return 0; }
    uint32 setBool(uint32, bool) override { return 0; }
    uint32 setString(uint32, char const*) override { return 0; }
    uint32 setBinary(uint32, void const*, uint32) override { return 0; }
    // Copies into this storage are ignored without looking at the source, so it stays empty even
    // after a duplicate of a filled one.
    uint32 duplicate(IRawArray const&, HLIB::HeapId) override { return 0; }
    uint32 recall(IRawArray const&) override { return 0; }
    uint32 recall(IRawArray const&, uint32, uint32, uint32) override { return 0; }
    uint32 recall(void const*, uint32, uint8, uint32) override { return 0; }
    uint32 recall(void const*, uint32, uint8, uint32, uint32, uint32) override { return 0; }
    uint32 print() const override;

private:
    // Private, so that users go through getNullObject() instead of building their own.
    RawArrayNull() {}
};

// Items of itemSize bytes at a stride of roundUp4(itemSize), the rest of each stride zero.
class RawArrayAbstractByteData : public IRawArray {
public:
    // Gives all four fields a defined value, which the other constructors rely on when they
    // delegate here before calling code that reads m_owns.
    RawArrayAbstractByteData() : m_data(nullptr), m_itemSize(0), m_count(0), m_owns(false) {}
    RawArrayAbstractByteData(uint32 count, uint32 itemSize);
    // The copy gets memory of its own even when the source only points to memory supplied by a
    // caller.
    RawArrayAbstractByteData(RawArrayAbstractByteData const& other);
    RawArrayAbstractByteData(RawArrayAbstractByteData&& other) noexcept;
    RawArrayAbstractByteData& operator=(RawArrayAbstractByteData const& other);
    RawArrayAbstractByteData& operator=(RawArrayAbstractByteData&& other) noexcept;
    ~RawArrayAbstractByteData() override;

    uint32 clear() override;
    // A placeholder that the text and binary subclasses replace. duplicate and recall compare
    // type(), so a new subclass without its own code would be taken for type code 0.
    uint8 type() const override { return PDB_TYPE_NULL; }
    // The product is formed in size_t, and steps by the stride rather than the item size: with
    // 5-byte items, position 2 is at byte 16, not 10.
    void* dataPtr(uint32 pos) override { return m_data + size_t(pos) * stride(); }
    void const* dataPtr(uint32 pos) const override { return m_data + size_t(pos) * stride(); }
    uint32 itemSize() const override { return m_itemSize; }
    // Fits 32 bits because both ways of attaching memory compute the same product in 64 bits first
    // and refuse one that is larger.
    uint32 totalSize() const override { return stride() * m_count; }
    uint32 totalNum() const override { return m_count; }
    bool isValid() const override { return m_data != nullptr; }
    uint32 getVariant(HVariant& out, uint32 pos) const override;
    uint32 getUInt32(uint32 pos) const override;
    uint16 getUInt16(uint32 pos) const override;
    uint8 getUInt8(uint32 pos) const override;
    int32 getSInt32(uint32 pos) const override;
    int16 getSInt16(uint32 pos) const override;
    int8 getSInt8(uint32 pos) const override;
    float getFloat(uint32 pos) const override;
    bool getBool(uint32 pos) const override;
    uint32 getString(uint32 pos, char* buf, uint32 size) const override;
    uint32 getBinary(uint32 pos, void* buf, uint32 size) const override;
    uint32 setVariant(uint32 pos, HVariant const& value) override;
    uint32 setUInt32(uint32 pos, uint32 value) override;
    uint32 setUInt16(uint32 pos, uint16 value) override;
    uint32 setUInt8(uint32 pos, uint8 value) override;
    uint32 setSInt32(uint32 pos, int32 value) override;
    uint32 setSInt16(uint32 pos, int16 value) override;
    uint32 setSInt8(uint32 pos, int8 value) override;
    uint32 setFloat(uint32 pos, float value) override;
    uint32 setBool(uint32 pos, bool value) override;
    uint32 setString(uint32 pos, char const* text) override;
    uint32 setBinary(uint32 pos, void const* data, uint32 size) override;
    uint32 duplicate(IRawArray const& src, HLIB::HeapId heap) override;
    // Requests this storage's own item count; a shorter source is handled by the clipping in the
    // full overload.
    uint32 recall(IRawArray const& src) override { return recall(src, 0, 0, totalNum()); }
    uint32 recall(IRawArray const& src, uint32 dstPos, uint32 srcPos, uint32 num) override;
    uint32 recall(void const* data, uint32 size, uint8 type, uint32 itemSize) override {
        return recall(data, size, type, itemSize, 0, totalNum());
    }
    uint32 recall(void const* data, uint32 size, uint8 type, uint32 itemSize, uint32 start, uint32 num) override;
    uint32 print() const override;

    // Item sizes of 0, and those whose stride would not fit 32 bits, are refused.
    virtual uint32 initialize(uint32 count, uint32 itemSize);
    // The raw bytes have to be laid out with the stride, not packed: two items of 5 bytes are read
    // from offsets 0 and 8.
    virtual uint32 initialize(uint32 count, uint32 itemSize, void const* data, uint32 size);
    // The memory is used as it is and never freed here.
    virtual uint32 initializeWithExistMemory(uint32 count, uint32 itemSize, void* mem, uint32 size);

protected:
    // Item sizes 5 to 8 all give 8. The sum would wrap for sizes above 0xFFFFFFFC, which cannot
    // get into m_itemSize because the initialize functions check the stride in 64 bits.
    uint32 stride() const { return (m_itemSize + 3u) & ~3u; }
    // Copies len value bytes into item pos (at most the item size) and zeroes the rest of its stride;
    // PDB_S_PARTIAL when len was longer than the item.
    uint32 storeItem(uint32 pos, uint8 const* bytes, uint32 len);

    // Either a block from new[] or memory supplied by the caller; m_owns tells which. Null exactly
    // when the storage is empty.
    uint8* m_data;
    // The size as requested, without rounding. Values are cut to this length, and the padding up
    // to the stride never counts as content.
    uint32 m_itemSize;
    uint32 m_count;
    // True only after initialize has allocated the block. It has to travel with m_data in a move,
    // since clear() decides by it whether to call delete[].
    bool m_owns;
};

// Text items of up to itemSize characters, without a terminator when full.
class RawArrayString : public RawArrayAbstractByteData {
public:
    RawArrayString() {}
    // Failure is not reported by the constructor, so isValid() has to be checked afterwards.
    RawArrayString(uint32 count, uint32 itemSize) : RawArrayAbstractByteData(count, itemSize) {}

    uint8 type() const override { return PDB_TYPE_STRING; }
    // The overrides cover the text and variant access only; binary and numeric calls fall through
    // to the base class, which refuses them with a debug break.
    uint32 getVariant(HVariant& out, uint32 pos) const override;
    uint32 getString(uint32 pos, char* buf, uint32 size) const override;
    uint32 setVariant(uint32 pos, HVariant const& value) override;
    uint32 setString(uint32 pos, char const* text) override;
    uint32 print() const override;

private:
    // Number of characters before the first terminator, or the full item size if there is none.
    // Reads of an item go through it, because a full item cannot be treated as a C string.
    uint32 textLength(uint32 pos) const;
};

// Byte items of exactly itemSize bytes; a shorter value reads back zero-padded.
class RawArrayBinary : public RawArrayAbstractByteData {
public:
    RawArrayBinary() {}
    RawArrayBinary(uint32 count, uint32 itemSize) : RawArrayAbstractByteData(count, itemSize) {}

    uint8 type() const override { return PDB_TYPE_BINARY; }
    // Always hands out the full item size. The length of the value originally stored is not
    // recorded, so a 3-byte value in a 5-byte item returns as 5 bytes.
    uint32 getVariant(HVariant& out, uint32 pos) const override;
    uint32 getBinary(uint32 pos, void* buf, uint32 size) const override;
    uint32 setVariant(uint32 pos, HVariant const& value) override;
    uint32 setBinary(uint32 pos, void const* data, uint32 size) override;
    uint32 print() const override;
};

// (n + 3) with the two low bits cleared, in 32 bits as the image formats define it.
inline uint32 roundUp4(uint32 n) { return (n + 3u) & ~3u; }

// Bytes of an exported image of such a storage; 0 after a debug break for an unknown code or a
// size that does not fit 32 bits.
uint32 calcTotalSize(uint8 type, uint32 itemSize, uint32 count);
// The same in 64 bits, for sizes taken from outside: 0 for an unknown code, never a debug break.
uint64 calcTotalSize64(uint8 type, uint64 itemSize, uint64 count);

// The new storage is delivered through out and the status through the return value, which must be
// checked before out is used.
HLIB_NODISCARD uint32 createRawArray(IRawArray*& out, uint8 type, uint32 itemSize, uint32 count,
                                     HLIB::HeapId heap);
HLIB_NODISCARD uint32 createRawArray(IRawArray*& out, uint8 type, uint32 itemSize, uint32 count,
                                     void const* data, uint32 size, HLIB::HeapId heap);
// The storage works directly on mem, so the memory has to stay alive and in place for as long as
// the storage is used.
HLIB_NODISCARD uint32 createRawArrayWithExistingMemory(IRawArray*& out, uint8 type, uint32 itemSize,
                                                       uint32 count, void* mem, uint32 size);

}  // namespace PDB

#endif  // PDB_RAWARRAY_H
