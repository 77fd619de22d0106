// The parameter memory service: sets, reads back and describes the object component's
// parameters by memory index, for the OSC face and the ADM-OSC binding.
#ifndef OAK_OAKXWPROTOMEMORY_H
#define OAK_OAKXWPROTOMEMORY_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "oak_OakExpression.h"
#include "oak_OakOscParameter.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace PDB {
class AddressId;
class IParameterDB;
class ParameterDB;
} // namespace PDB

namespace TMS {
class TMSMutex;
}

namespace OAK {

struct ResolvedParameter;

enum CATEGORY_OF_SetType : uint32 {};

// Memory index to its row of the memory item table; built once, then read without a lock.
typedef std::map<MemoryIndex, MemoryItem const*> MemoryItemMap;
extern MemoryItemMap g_MemoryItemMap;

// Value kinds of MemoryAttribute::valueType.
enum : uint32 { kValueInteger = 0, kValueText = 1, kValueFloat = 2, kValueUnknown = 3 };

struct MemoryAttribute {
    uint32 elements = 0;
    uint32 numX = 0;
    uint32 numY = 0;
    uint32 valueType = kValueUnknown;
    // 0 for a float limit.
    int32 min = 0;
    int32 max = 0;
    uint32 scaling = 0;
    uint8 oscReadOnly = 0;
    // The limits as the database holds them, also those of a float parameter.
    double minValue = 0;
    double maxValue = 0;
};

class OakXwProtoMemory {
public:
    static OakXwProtoMemory* getInstance();

    // Creates the "ProtoMemory" mutex and the map once; later calls, from any thread, answer 0 and
    // change nothing. 0x80000000 when the mutex cannot be made.
    uint32 initialize();
    uint32 createMap();
    // Empties the map and drops the mutex; a later initialize builds them again.
    uint32 finalize();

    uint32 isValidComponentID(uint32 componentId);
    std::string getParameterPostFixByMemoryIndex(MemoryIndex i) const;
    // The default record (valueType 3, all else 0) for an unknown index, an element past the
    // parameter's, or an address the database does not hold.
    MemoryAttribute getMemoryAttribute(MemoryIndex i, uint32 componentId, unsigned long element) const;
    // 0, or 0x80000005 when (x, y) lies outside element 0.
    uint32 isValidXYRange(MemoryIndex i, uint32 componentId, uint32 x, uint32 y);

    // 0: the parameter now holds values; 1: it holds others; negative: the request was refused.
    // A pair-flag parameter takes a trailing "Pair" (or anything else, for no pair).
    uint32 setValues(uint8 factor, MemoryIndex i, uint32 componentId, std::string const& name, uint32 x,
                     uint32 y, std::vector<HVariant> const& values, IExpression const* expression);
    // The same for a caller that holds the name as a table text: no copy of it is made.
    uint32 setValues(uint8 factor, MemoryIndex i, uint32 componentId, std::string_view name, uint32 x, uint32 y,
                     std::vector<HVariant> const& values, IExpression const* expression);
    uint32 setValues(uint8 factor, MemoryIndex i, uint32 componentId, char const* name, uint32 x, uint32 y,
                     std::vector<HVariant> const& values, IExpression const* expression) {
        return setValues(factor, i, componentId, textOf(name), x, y, values, expression);
    }
    uint32 setValuesInternal(uint8 factor, MemoryIndex i, uint32 componentId, std::string const& name,
                             uint32 x, uint32 y, std::vector<HVariant> const& values);
    // 0 when the stored values match expected, 1 when not.
    uint32 validateValues(MemoryIndex i, uint32 componentId, std::string const& name, uint32 x, uint32 y,
                          std::vector<HVariant> const& expected, IExpression const* expression);
    // Appends every element at (x, y) to out.
    uint32 getValues(std::vector<HVariant>& out, uint8 factor, MemoryIndex i, uint32 componentId,
                     std::string const& name, uint32 x, uint32 y) const;
    uint32 getValues(std::vector<HVariant>& out, uint8 factor, MemoryIndex i, uint32 componentId,
                     std::string_view name, uint32 x, uint32 y) const;
    uint32 getValues(std::vector<HVariant>& out, uint8 factor, MemoryIndex i, uint32 componentId,
                     char const* name, uint32 x, uint32 y) const {
        return getValues(out, factor, i, componentId, textOf(name), x, y);
    }
    // What a successful getValues appends, for a write that replaces elements [first, first + count)
    // and keeps the others: the kept ones read, the replaced ones only in the type they are stored
    // in (their values are not read). False, with nothing appended, wherever getValues would fail or
    // this cannot be told without it: the caller then reads as before.
    bool getValuesForWrite(std::vector<HVariant>& out, MemoryIndex i, uint32 componentId, std::string_view name,
                           uint32 x, uint32 y, uint32 first, uint32 count) const;

    // Puts the elements a write replaces into the list of every element (the kept ones read, the
    // replaced ones in their stored type); kind is element 0's value kind. 0 to write the list,
    // else the answer, with nothing written. Called under the database's write lock: it must not
    // call into a database.
    struct ElementFill {
        uint32 (*call)(void* context, std::vector<HVariant>& values, uint32 kind);
        void* context;
    };
    // getValuesForWrite, fill and setValues under one hold of the database's write lock. False,
    // with values as given, nothing written and fill not called, wherever the separate steps must
    // answer instead. refused: result is fill's answer.
    bool setValuesFilled(uint32& result, bool& refused, std::vector<HVariant>& values, uint8 factor, MemoryIndex i,
                         uint32 componentId, std::string_view name, uint32 x, uint32 y, uint32 first, uint32 count,
                         IExpression const* expression, ElementFill const& fill);

    // Kept for callers of the device's own memory; they do nothing.
    uint32 showAllValues(char const* name);
    uint32 setAllValues(CATEGORY_OF_SetType type, uint8 factor);
    uint32 setValuesFromPDB(uint8 factor, MemoryIndex i, std::string const& name, uint32 x, uint32 y,
                            std::vector<HVariant> const& values);
    uint32 updateMemory(uint8 factor, std::string const& name, int value);
    void setParametersInitialize(unsigned long flags);
    uint32 restorePluginFromMemory();
    uint32 restoreMemoryFromPlugin();
    uint32 setSystemName(std::string const& name);
    uint32 setOBANum(uint32 count);

    // The "ProtoMemory" mutex; null outside initialize and finalize.
    TMS::TMSMutex const* protoMutex() const { return m_mutex.load(std::memory_order_acquire); }

    OakXwProtoMemory(OakXwProtoMemory const&) = delete;
    OakXwProtoMemory& operator=(OakXwProtoMemory const&) = delete;

private:
    OakXwProtoMemory() = default;
    ~OakXwProtoMemory() = default;

    static std::string_view textOf(char const* name) {
        return name != nullptr ? std::string_view(name) : std::string_view();
    }
    // The item of a mapped row with a parameter behind it; null otherwise.
    static MemoryItem const* findItem(MemoryIndex i);
    // The common case of setValues and getValues under one hold of the database's lock; false
    // when the general steps must answer instead (nothing written or appended then).
    bool setValuesHeld(uint32& result, uint8 factor, MemoryItem const* item, uint32 componentId,
                       std::string_view name, uint32 x, uint32 y, std::vector<HVariant> const& values,
                       IExpression const* expression);
    // setValues's steps before the database, into copy: 1 answered (result set), 0 to write
    // copy, -1 when the general steps must answer.
    static int prepareHeld(uint32& result, std::vector<HVariant>& copy, MemoryItem const* item,
                           std::vector<HVariant> const& values, IExpression const* expression);
    // Writes copy at e under the held write lock, releases it, and answers from the read-back.
    uint32 writeHeld(PDB::ParameterDB& db, ResolvedParameter& e, uint8 factor, MemoryItem const* item,
                     uint32 componentId, std::string_view name, uint32 x, uint32 y, std::vector<HVariant> const& copy,
                     std::vector<HVariant> const& values, IExpression const* expression);
    // Elements [typedFirst, typedFirst + typedCount) come only in their stored type, unread.
    static bool getValuesHeld(uint32& result, std::vector<HVariant>& out, MemoryItem const* item,
                              uint32 componentId, std::string_view name, uint32 x, uint32 y, uint32 typedFirst = 0,
                              uint32 typedCount = 0);
    // What getValuesHeld gives a write of every element, without a lock, from what the calling
    // thread resolved in the database's current layout; false when it has nothing current.
    static bool typesForWrite(std::vector<HVariant>& out, MemoryItem const* item, uint32 componentId,
                              std::string_view name, uint32 x, uint32 y);
    // The read-back's verdict: stored (converted in place by the expression) against expected.
    static uint32 compareStored(std::vector<HVariant>& stored, std::vector<HVariant> const& expected,
                                IExpression const* expression);
    // The calling thread's id of the item's element in the component, resolved by name the first
    // time; the caller checks that it is still current.
    static PDB::AddressId& resolvedAddress(PDB::IParameterDB& db, MemoryItem const* item, uint32 componentId,
                                           unsigned long element);

    // Orders initialize and finalize among the service threads.
    std::mutex m_lifecycle;
    std::atomic<TMS::TMSMutex*> m_mutex{nullptr};
};

// v to the nearest multiple of 0.005, halves away from zero, in single precision.
float round_n(float v);
// Rounds every float of values; 0.
uint32 round_n_forHVariantList(std::vector<HVariant>& values);
// Value kind of a database type code; an unknown code breaks and gives 0.
uint32 toOAKValueType(uint8 typeCode);
// The number between the first "i" and the next "X"; 0 without either or without digits.
uint32 nameToOBANum(std::string const& name);

} // namespace OAK

#endif // OAK_OAKXWPROTOMEMORY_H
