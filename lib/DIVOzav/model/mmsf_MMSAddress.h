// The application-side handle of one node of a parameter memory: field, root, fast address of up
// to five levels with one channel (or the wildcard) per level, and the node's cached attributes.
#ifndef MMSF_MMSADDRESS_H
#define MMSF_MMSADDRESS_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <vector>

namespace MMS {
class IField;
}

namespace DIVOZAV {

class FieldCollection;

using HVariantList = std::vector<HVariant>;

// Results: 0 success, E_FAIL failure, unless a line says otherwise.
//
// The root text is not copied: the address keeps the caller's pointer, so the text must outlive the
// address and every copy of it. A copy shares the field and the root pointer. One thread at a time.
class MMSAddress {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;
    // The wildcard channel: reads and writes visit every channel of that level.
    static constexpr uint32 CH_ANY = 0xFFFFFFFFu;
    static constexpr uint32 MAX_DEPTH = 5;

    // What a read returns.
    enum GetOpeType : uint32 {
        OPE_VALUE = 0,
        OPE_DEFAULT = 1,
        OPE_MINIMUM = 2,
        OPE_MAXIMUM = 3,
    };

    MMSAddress();
    // Bind as the setAddress form with the same arguments; an address that form would refuse stays
    // empty.
    MMSAddress(FieldCollection* collection, unsigned int fieldIndex, const char* root, const char* address);
    MMSAddress(MMS::IField* field, const char* root, const char* address);
    MMSAddress(FieldCollection* collection, unsigned int fieldIndex, const char* root,
               const unsigned int* fastAddress, unsigned int depth);
    MMSAddress(MMS::IField* field, const char* root, const unsigned int* fastAddress, unsigned int depth);
    MMSAddress(const MMSAddress&) = default;
    MMSAddress& operator=(const MMSAddress&) = default;
    virtual ~MMSAddress();

    // ---- binding: after each success every channel is 0 and the attributes are cached anew.
    // A failed text conversion leaves the address bound but unresolved (depth 0) and answers E_FAIL.
    uint32 setAddress(FieldCollection* collection, unsigned int fieldIndex, const char* root,
                      const char* address);
    uint32 setAddress(MMS::IField* field, const char* root, const char* address);
    // The fast address is not checked against the field; depth above 5 is refused.
    uint32 setAddress(FieldCollection* collection, unsigned int fieldIndex, const char* root,
                      const unsigned int* fastAddress, unsigned int depth);
    uint32 setAddress(MMS::IField* field, const char* root, const unsigned int* fastAddress,
                      unsigned int depth);
    // Re-target within the bound field and root.
    uint32 setAddress(const char* address);
    uint32 setAddress(const unsigned int* fastAddress, unsigned int depth);
    // Back to the empty address. 0.
    uint32 clear();

    // ---- the address itself
    [[nodiscard]] MMS::IField* field() const { return m_field; }
    [[nodiscard]] const char* root() const { return m_root; }
    // 0: not resolved.
    [[nodiscard]] uint32 depth() const { return m_depth; }
    [[nodiscard]] const uint32* fastAddress() const { return m_fastAddress; }
    [[nodiscard]] const uint32* channels() const { return m_channels; }
    // The string address, without the root name.
    uint32 getAddress(char* buffer, unsigned int size) const;
    // 0 without a field or when the field fails.
    [[nodiscard]] unsigned int getAddressBuffSize() const;
    [[nodiscard]] unsigned int getChildNodeNum() const;
    // One level more, channel 0 there, attributes cached again; empty when there is no such child
    // or this address already has 5 levels.
    [[nodiscard]] MMSAddress getChildAddress(unsigned int index) const;

    // ---- channels (levels count from 0; beyond the depth a level has no channels)
    [[nodiscard]] unsigned int getCh(unsigned int level) const;
    [[nodiscard]] virtual unsigned int getChMin(unsigned int level) const;
    [[nodiscard]] virtual unsigned int getChMax(unsigned int level) const;
    [[nodiscard]] unsigned int getChNum(unsigned int level) const;
    // A level at or beyond 5 lies outside the channel vector: E_FAIL, nothing stored.
    uint32 setCh(unsigned int level, unsigned int channel);
    uint32 setChVector(unsigned int c0, unsigned int c1, unsigned int c2, unsigned int c3, unsigned int c4);
    // Levels past count (or every level for a null array) take channel 0.
    uint32 setChVector(const unsigned int* channels, unsigned int count);
    uint32 setAnyCh(unsigned int level);
    uint32 setAnyChAll();
    [[nodiscard]] bool isAnyCh(unsigned int level) const;
    [[nodiscard]] bool isAnyCh() const;
    // Whether this address (its wildcards included) covers other: same node or one below it.
    [[nodiscard]] bool match(const MMSAddress& other) const;

    // ---- attributes: E_FAIL without a field or with depth 0
    virtual uint32 getMinimum(HVariant& value) const;
    virtual uint32 getMaximum(HVariant& value) const;
    virtual uint32 getDefault(HVariant& value) const;
    virtual uint32 getNominal(HVariant& value) const;
    // The output is 1 unless the cached scale is given.
    virtual uint32 getScale(unsigned int& scale) const;
    virtual uint32 getStep(HVariant& value) const;
    // On success answers the kind itself.
    virtual uint32 getKind(unsigned int& kind) const;
    // The output is 0 unless the cached type is given.
    uint32 getType(unsigned int& type) const;
    // Forms that answer the value and put the result code into the optional pointer.
    [[nodiscard]] unsigned int getType(unsigned int* result) const;
    [[nodiscard]] HVariant getMinimum(unsigned int* result) const;
    [[nodiscard]] HVariant getMaximum(unsigned int* result) const;
    [[nodiscard]] HVariant getDefault(unsigned int* result) const;
    [[nodiscard]] HVariant getNominal(unsigned int* result) const;
    [[nodiscard]] unsigned int getScale(unsigned int* result) const;
    [[nodiscard]] HVariant getStep(unsigned int* result) const;
    [[nodiscard]] unsigned int getKind(unsigned int* result) const;

    // ---- values: the arguments after the value go to the field's getPrmFast / setPrmFast.
    // Fails on a wildcard address without calling the field.
    virtual uint32 getValue(HVariant& value, unsigned char* factor, unsigned char clear,
                            unsigned int subscriberId) const;
    [[nodiscard]] HVariant getValue(unsigned int* result, unsigned char* factor, unsigned char clear,
                                    unsigned int subscriberId) const;
    // One value per addressed instance, depth-first, the first wildcard level varying slowest.
    virtual uint32 getValues(GetOpeType type, HVariantList& values, unsigned char* factor,
                             unsigned char clear, unsigned int subscriberId) const;
    // Over a wildcard address only the first instance is written.
    virtual uint32 setValue(const HVariant& value, unsigned char factor, unsigned char notifySetter,
                            unsigned short checkMode, unsigned char option, unsigned int setterId);
    virtual uint32 setValueStr(const char* text, unsigned char factor, unsigned char notifySetter,
                               unsigned short checkMode, unsigned char option, unsigned int setterId);
    // The values in order to the instances in visiting order; instances past the list stay unwritten.
    virtual uint32 setValues(const HVariantList& values, unsigned char factor, unsigned char notifySetter,
                             unsigned short checkMode, unsigned char option, unsigned int setterId);
    // False over a wildcard (after a debug break) and without a field.
    [[nodiscard]] bool isChanged(bool clear, unsigned int subscriberId) const;

    // Counts per level and the attribute record, under the field's control and read locks.
    virtual uint32 cacheAttribute();
    virtual bool isValidCh(unsigned int level, unsigned int channel) const;

protected:
    // Run after every successful binding (not for child addresses). 0.
    virtual uint32 onSetAddress();

private:
    uint32 bindText(MMS::IField* field, const char* root, const char* address);
    uint32 bindFast(MMS::IField* field, const char* root, const unsigned int* fastAddress,
                    unsigned int depth);
    void clearVectors();
    // Minimum, maximum or default, read from the field now.
    uint32 readAttribute(GetOpeType type, HVariant& value) const;
    uint32 walkRead(GetOpeType type, HVariantList& values, unsigned char* factor, unsigned char clear,
                    unsigned int subscriberId, unsigned int level) const;
    uint32 walkWrite(const HVariantList& values, size_t& next, unsigned char factor,
                     unsigned char notifySetter, unsigned short checkMode, unsigned char option,
                     unsigned int setterId, unsigned int level);

    MMS::IField* m_field = nullptr;
    const char* m_root = nullptr;
    uint32 m_depth = 0;
    uint32 m_fastAddress[MAX_DEPTH] = {};
    uint32 m_channels[MAX_DEPTH] = {};
    uint32 m_chNum[MAX_DEPTH] = {};
    uint32 m_type = 0;
    HVariant m_minimum;
    HVariant m_maximum;
    HVariant m_step;
    HVariant m_nominal;
    uint32 m_scale = 0;
    uint32 m_kind = 0;
};

// The one read primitive of every address read: one field call with the address's root, fast
// address (and channels, for value and default) and depth; its code is answered unchanged.
// E_FAIL for a type above 3.
uint32 getMMSValueDeligate(MMSAddress::GetOpeType type, HVariant& value, const MMSAddress& address,
                           unsigned char* factor, unsigned char clear, unsigned int subscriberId);

} // namespace DIVOZAV

#endif // MMSF_MMSADDRESS_H
