// The ADM-OSC object commands: each knows its argument types, the object parameter it drives
// (by memory index and first element) and its OSC range, and converts between the two.
#ifndef ADMOSC_ADMOSCSERVERCOMMANDBASIC_H
#define ADMOSC_ADMOSCSERVERCOMMANDBASIC_H

#include "admosc_AdmOscParameter.h"
#include "admosc_AdmOscVariant.h"
#include "hlib_defs.h"
#include "oak_OakOscParameter.h"

#include <mutex>
#include <string>
#include <vector>

namespace ADMOSC {

class AdmOscSessionData;

// What the server hands to a command.
struct AdmOscInfoAccessor {
    AdmOscParameter* parameter;
    AdmOscSessionData* session;
    uint8 flag;
};

// One received OSC argument as its type tag, its number and, for 's', its text.
struct OscArgument {
    char tag;
    double number;
    std::string text;
};

class AdmOscServerCommandBasic {
public:
    // A type list of another length than argumentCount is reported through the debug-break hook.
    AdmOscServerCommandBasic(uint64 argumentCount, std::vector<DataType> types, OAK::MemoryIndex memoryIndex,
                             uint64 element, double minimum, double maximum);
    virtual ~AdmOscServerCommandBasic() {}

    // Both use the command's own memory index; changed is cleared and never set.
    virtual uint32 setParameter(uint8 clientNo, uint32 objectIndex, uint32 elementBase,
                                AdmOscVariantList const& arguments, AdmOscInfoAccessor& info, bool& changed);
    virtual uint32 getParameter(uint8 clientNo, uint32 objectIndex, uint32 elementBase,
                                AdmOscVariantList& values, AdmOscInfoAccessor& info);
    virtual uint32 setParameter(uint8 clientNo, OAK::MemoryIndex memoryIndex, uint32 objectIndex,
                                uint32 elementBase, AdmOscVariantList const& arguments,
                                AdmOscInfoAccessor& info, bool& changed);
    virtual uint32 getParameter(uint8 clientNo, OAK::MemoryIndex memoryIndex, uint32 objectIndex,
                                uint32 elementBase, AdmOscVariantList& values, AdmOscInfoAccessor& info);

    // Whether a set of this command only stores its arguments into its own elements, so that it
    // can share one write with the sets next to it.
    virtual bool joinsWrites() const { return true; }
    // One set of a shared write.
    struct JoinedSet {
        AdmOscServerCommandBasic const* command;
        AdmOscVariantList const* arguments;
    };
    static constexpr size_t kMaxJoinedSets = 8;
    // Sets of one parameter of one object, whose elements together make one unbroken span, as
    // one write that leaves what the sets one after another leave. Fails where any of them would
    // fail alone, and then the caller sets them one by one.
    [[nodiscard]] static uint32 setJoined(uint8 clientNo, uint32 objectIndex, uint32 elementBase,
                                          JoinedSet const* sets, size_t count, AdmOscInfoAccessor& info);
    // From the source range to the destination range as rescaleNumber moves it, the result in the
    // value's own type: integers round half away from zero and saturate. Texts, chars, bools,
    // empty or equal ranges are left alone. 0x80000000 for what rescaleNumber refuses.
    uint32 rescaleValue(AdmOscVariant& value, double sourceMin, double sourceMax, double destMin,
                        double destMax) const;

    // The received arguments in the declared types: an argument beyond the declared count, or a
    // NaN bound for an integer, char or bool, fails; a char that is not printable and a
    // non-text for a text are left out.
    [[nodiscard]] uint32 convertArguments(std::vector<OscArgument> const& in, AdmOscVariantList& out) const;
    // Exactly the argument count, each of its declared type or both numeric.
    [[nodiscard]] bool validArguments(AdmOscVariantList const& arguments) const;

    uint64 argumentCount() const { return m_argumentCount; }
    std::vector<DataType> const& declaredTypes() const { return m_types; }
    OAK::MemoryIndex memoryIndex() const { return m_memoryIndex; }
    uint64 element() const { return m_element; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }

protected:
    // The number v moved between two real, different ranges: linear, the source bounds holding v
    // first. 0x80000000 for NaN.
    [[nodiscard]] virtual uint32 rescaleNumber(double v, double sourceMin, double sourceMax, double destMin,
                                               double destMax, double& r) const;
    // The parameter's range from the component database, for the command's own memory index and
    // element.
    [[nodiscard]] uint32 getRange(AdmOscInfoAccessor& info, double& minimum, double& maximum) const;
    // The arguments rescaled into elements [element, element + count) of values, which holds them all.
    [[nodiscard]] uint32 storeArguments(AdmOscVariantList const& arguments, std::vector<HVariant>& values,
                                        double pmin, double pmax) const;
    // The stored values and the range; a negative result of the model is passed on. For a write
    // the elements it replaces are not read: they come in their type only.
    [[nodiscard]] uint32 readWithRange(uint8 clientNo, OAK::MemoryIndex memoryIndex, uint32 objectIndex,
                                       uint32 elementBase, AdmOscInfoAccessor& info,
                                       std::vector<HVariant>& values, double& minimum, double& maximum,
                                       bool forWrite = false) const;

private:
    // Where the range was last found: the look-up by address costs more than the write it serves.
    // While the database's layout is the one it was found in, the range itself is still good.
    struct RangeCache {
        bool valid = false;
        const void* database = nullptr;
        uint32 componentId = 0;
        uint32 componentIndex = 0;
        uint32 addressIndex = 0;
        std::string address;
        uint64 layout = 0;
        double minimum = 0.0;
        double maximum = 0.0;
    };

    uint64 m_argumentCount;
    std::vector<DataType> m_types;
    OAK::MemoryIndex m_memoryIndex;
    uint64 m_element;
    double m_minimum;
    double m_maximum;
    mutable std::mutex m_rangeMutex;
    mutable RangeCache m_range;
};

// Linear gain 0 … 1 to level in hundredths of a decibel and back.
class AdmOscServerCommandObjGain : public AdmOscServerCommandBasic {
public:
    using AdmOscServerCommandBasic::AdmOscServerCommandBasic;

protected:
    [[nodiscard]] uint32 rescaleNumber(double v, double sourceMin, double sourceMax, double destMin,
                                       double destMax, double& r) const override;
};

// Mute on the wire is the inverse of the object's on-switch.
class AdmOscServerCommandObjMute : public AdmOscServerCommandBasic {
public:
    using AdmOscServerCommandBasic::AdmOscServerCommandBasic;
    using AdmOscServerCommandBasic::getParameter;
    using AdmOscServerCommandBasic::setParameter;
    bool joinsWrites() const override { return false; }
    uint32 setParameter(uint8 clientNo, uint32 objectIndex, uint32 elementBase,
                        AdmOscVariantList const& arguments, AdmOscInfoAccessor& info, bool& changed) override;
    uint32 getParameter(uint8 clientNo, uint32 objectIndex, uint32 elementBase, AdmOscVariantList& values,
                        AdmOscInfoAccessor& info) override;
};

// Width drives the horizontal and the vertical size together; a query reports the larger.
class AdmOscServerCommandObjW : public AdmOscServerCommandBasic {
public:
    AdmOscServerCommandObjW(uint64 argumentCount, std::vector<DataType> types, OAK::MemoryIndex memoryIndex,
                            OAK::MemoryIndex secondIndex, uint64 element, double minimum, double maximum);
    using AdmOscServerCommandBasic::getParameter;
    using AdmOscServerCommandBasic::setParameter;
    bool joinsWrites() const override { return false; }
    uint32 setParameter(uint8 clientNo, uint32 objectIndex, uint32 elementBase,
                        AdmOscVariantList const& arguments, AdmOscInfoAccessor& info, bool& changed) override;
    uint32 getParameter(uint8 clientNo, uint32 objectIndex, uint32 elementBase, AdmOscVariantList& values,
                        AdmOscInfoAccessor& info) override;

    OAK::MemoryIndex secondIndex() const { return m_secondIndex; }

private:
    OAK::MemoryIndex m_secondIndex;
};

enum CommandCategoryType : uint32 { CATEGORY_OBJ = 0, CATEGORY_ENV = 1, CATEGORY_LIS = 2 };

enum CommandType : uint32 {
    COMMAND_W = 4,
    COMMAND_X = 5,
    COMMAND_Y = 6,
    COMMAND_Z = 7,
    COMMAND_XY = 8,
    COMMAND_XYZ = 9,
    COMMAND_GAIN = 10,
    COMMAND_MUTE = 13,
    COMMAND_NAME = 14,
};

struct CommandInfo {
    CommandCategoryType category;
    char const* name;
    CommandType type;
    AdmOscServerCommandBasic* command;
};

// The nine object commands, in table order; built on first use.
[[nodiscard]] std::vector<CommandInfo> const& serverCommmandInfoTable();
// Null when no row has that category and exactly that name.
[[nodiscard]] CommandInfo const* getServerCommandInfo(uint32 category, std::string_view name);
[[nodiscard]] CommandInfo const* getServerCommandInfo(uint32 type);

} // namespace ADMOSC

#endif // ADMOSC_ADMOSCSERVERCOMMANDBASIC_H
