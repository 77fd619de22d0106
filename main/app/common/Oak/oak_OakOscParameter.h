// The object component's parameters by memory index: the parameter item table (names, text
// rules, notification) and the memory item table (elements, post-fix, pair flag, OSC protection).
#ifndef OAK_OAKOSCPARAMETER_H
#define OAK_OAKOSCPARAMETER_H

#include "hlib_defs.h"
#include "hosc_OscAttrib.h"
#include "hosc_OscParameter.h"
#include "oak_OakExpression.h"

#include <string>
#include <string_view>
#include <vector>

namespace OAK {

// Row number of both tables, 0 to 208.
enum MemoryIndex : uint32 {};

constexpr uint32 kMemoryIndexCount = 209;

struct ParameterItem {
    // OSC parameter name and base address in the component database. Empty only for the unused
    // row 190.
    char const* name;
    MemoryIndex index;
    IExpression const* expression;
    // 0: changes reach OSC clients only while every change is to be notified.
    uint8 visible;
};

struct MemoryItem {
    uint32 index;
    uint32 elements;
    // 1: writes carry one value more than elements, the pair flag.
    uint32 hasPairFlag;
    // "" for a scalar, else one character per element ("xy", "xyz", "LMH").
    char const* postFix;
    uint8 oscReadOnly;
    uint8 testSampleText;
};

extern ParameterItem const sParameterItemTable[kMemoryIndexCount];
// One further all-zero row ends it.
extern MemoryItem const sMemoryItemTable[kMemoryIndexCount + 1];

// Empty above 208.
std::string getParameterName(MemoryIndex i);
// The name of the first row whose index is i; empty when none is.
std::string getParameterNameByMemoryIndex(MemoryIndex i);
// Null above 208 and for rows without a rule.
IExpression const* getExpression(MemoryIndex i);
// The database address is the name itself; elements of a vector add their part to it.
std::string getPdbAddressFromMemoryIndex(MemoryIndex i);

// The row of a name, by exact case-sensitive match in constant time; false for an unknown or
// empty name (out untouched).
bool findMemoryIndexByName(std::string_view name, MemoryIndex& out);

// The object component's parameter model for its OSC control server: addresses to table rows,
// values set and read through the parameter memory service, scenes through the OSC thread.
class OakOscParameter : public HOSC::OscParameter {
public:
    OakOscParameter() = default;
    ~OakOscParameter() override = default;

    uint32 getIndexFromAddress(uint32& index, std::string const& address) const override;
    uint32 getIndexListFromAddress(std::vector<uint32>& indices, std::string const& address) const override;
    using HOSC::OscParameter::getAddress;
    uint32 getAddress(std::string& address, uint32 index) const override;
    uint32 getAddressNum() const override;

    uint32 setValue(uint8 factor, uint32 index, uint32 x, uint32 y,
                    std::vector<HVariant> const& values) override;
    uint32 setRatio(uint8 factor, uint32 index, uint32 x, uint32 y, std::vector<HVariant> const& ratios,
                    uint32 resolution) override;
    uint32 incDec(uint8 factor, uint32 index, uint32 x, uint32 y, std::vector<HVariant> const& steps, uint32,
                  uint32) override;
    uint32 setText(uint8 factor, uint32 index, uint32 x, uint32 y,
                   std::vector<HVariant> const& texts) override;
    uint32 setAttrib(std::vector<HOSC::OscAddressAttrib>& attribs, uint32 index) override;
    uint32 getValue(std::vector<HVariant>& values, uint8 factor, uint32 index, uint32 x,
                    uint32 y) const override;
    uint32 getRatio(std::vector<HVariant>& values, uint32 resolution, uint8 factor, uint32 index, uint32 x,
                    uint32 y) const override;
    uint32 getText(std::vector<HVariant>& values, uint8 factor, uint32 index, uint32 x,
                   uint32 y) const override;
    uint32 getAttrib(std::vector<HOSC::OscAddressAttrib>& attribs, uint32 index) const override;

    using HOSC::OscParameter::getCurrentSnapshot;
    using HOSC::OscParameter::getSnapshotAttrib;
    using HOSC::OscParameter::recallSnapshot;
    using HOSC::OscParameter::updateSnapshot;
    uint32 getSnapshotNum(std::string const& category) const override;
    uint32 getSnapshotAttrib(HOSC::OscSnapshotAttrib& attrib, std::string const& category,
                             uint32 index) const override;
    uint32 getSnapshotAttrib(HOSC::OscSnapshotAttrib& attrib, std::string const& category,
                             std::string const& name) const override;
    uint32 getCurrentSnapshot(std::string& name, bool& modified, std::string const& category) const override;
    uint32 recallSnapshot(uint8 factor, std::string const& category, std::string const& name) override;
    uint32 updateSnapshot(uint8 factor, std::string const& category, std::string const& name) override;

    // By memory index with the component id in the upper 16 bits (the ADM-OSC binding's way in).
    uint32 setValueByMemoryIndex(uint8 factor, uint32 memoryIndex, uint32 x, uint32 y,
                                 std::vector<HVariant> const& values);
    uint32 getValueByMemoryIndex(std::vector<HVariant>& values, uint8 factor, uint32 memoryIndex, uint32 x,
                                 uint32 y) const;
    // getValueByMemoryIndex's answer for a write of elements [first, first + count) that keeps the
    // others: the replaced elements come only in their stored type, their values unread.
    uint32 getValueForWriteByMemoryIndex(std::vector<HVariant>& values, uint8 factor, uint32 memoryIndex, uint32 x,
                                         uint32 y, uint32 first, uint32 count) const;
    // Puts a write's own elements into the list of every element; 0, or the answer with nothing
    // written. Called under the database's write lock when the pass below is taken.
    struct ValueFill {
        uint32 (*call)(void* context, std::vector<HVariant>& values);
        void* context;
    };
    // getValueForWriteByMemoryIndex into values (empty on entry), fill, then setValueByMemoryIndex,
    // each failure answered as it comes; in one hold of the database where the parameter allows.
    uint32 setValueFilledByMemoryIndex(std::vector<HVariant>& values, uint8 factor, uint32 memoryIndex, uint32 x,
                                       uint32 y, uint32 first, uint32 count, ValueFill const& fill);

    // A changed database address of a component: the server is told which OSC index changed.
    uint32 parameterChanged(uint32 componentId, std::string const& address, uint32 x, uint32 y, uint8 factor);
    // Whether parameterChanged can reach anybody: a server is bound and has a listener.
    bool hasChangeListener() const {
        HOSC::IOscParameterCallback const* server = callback();
        return server != nullptr && server->hasChangeListener();
    }

private:
    // kind: the parameter's value kind, which every element shares.
    uint32 write(uint8 factor, uint32 componentId, uint32 row, uint32 x, uint32 y,
                 std::vector<HVariant> const& values, uint32 kind);
    uint32 read(std::vector<HVariant>& values, uint8 factor, uint32 componentId, uint32 row, uint32 x,
                uint32 y) const;
};

} // namespace OAK

#endif // OAK_OAKOSCPARAMETER_H
