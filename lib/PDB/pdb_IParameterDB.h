// Interface of every parameter database: lock, identity, subscriptions and dirty flags,
// components and their look-ups, typed access by indexes and by address, recall and images.
#ifndef PDB_IPARAMETERDB_H
#define PDB_IPARAMETERDB_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_Attributes.h"
#include "pdb_ComponentInfo.h"
#include "pdb_IComponent.h"
#include "pdb_IParameterArray.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCallback.h"
#include "pdb_ParameterInfo.h"
#include "pdb_ThreadId.h"
#include "pdb_UniqId.h"

#include <list>
#include <string>

namespace PDB {

// c is a component index, a an address index, (x, y) a position in the address's array; the last
// unsigned char of a write is its factor. The slot order is shared with component libraries.
class IParameterDB : public IMutex {
public:
    virtual uint32 finalize() = 0;
    virtual uint32 clear() = 0;
    virtual bool isValid() const = 0;
    virtual uint32 instanceId() const = 0;
    // Returned by reference, so a caller that needs the text for longer than the database lives
    // must copy it.
    virtual std::string const& name() const = 0;

    // A subscription is made under a subscriberId, while capturing, walking and clearing take a
    // flagIndex. Both are plain integers, so the compiler does not notice when one is passed for
    // the other.
    virtual uint32 addDirtyFlag(unsigned int subscriberId, IParameterDBCallback* callback,
                                SubscribeAttr const& attr) = 0;
    virtual uint32 getDirtyFlagSet(unsigned int subscriberId) const = 0;
    virtual uint32 captureDirtyFlag(int flagIndex) = 0;
    // c, a, x and y are the cursor: the caller keeps the four variables between calls and must not
    // alter them during a walk.
    virtual uint32 checkNextDirty(int flagIndex, unsigned int& c, unsigned int& a, unsigned int& x, unsigned int& y,
                                  bool withinComponent) = 0;
    // checkNextDirty over every component, up to max answers under one read lock: the positions
    // go to out, count says how many. PDB_OK when max were taken (the cursor on the last of
    // them), otherwise the answer that ended the run (PDB_S_NOMORE or a failure).
    struct DirtyPosition {
        // Same order as the cursor arguments. All four share one type, so a swapped pair compiles
        // without complaint.
        unsigned int c, a, x, y;
    };
    // Handle the first count entries of out before judging the return code. With max 64 and 10
    // positions left, the answer is PDB_S_NOMORE with count 10, and those 10 are valid. With 64 or
    // more left it is PDB_OK with count 64, and the next call goes on from the same cursor.
    virtual uint32 checkNextDirties(int flagIndex, unsigned int& c, unsigned int& a, unsigned int& x, unsigned int& y,
                                    DirtyPosition* out, uint32 max, uint32& count) = 0;
    virtual uint32 clearAllDirty(int flagIndex) = 0;
    virtual uint32 reevaluate(unsigned char factor) = 0;

    // Const, so it adds no component; the id becomes a component's identity when it is passed to
    // addComponent.
    virtual UniqId makeNewId() const = 0;
    virtual uint32 addComponent(UniqId const& uid, char const* typeName, unsigned int version, unsigned int xSize,
                                unsigned int ySize, short generation) = 0;
    // The sizes and the generation are not passed here because a ComponentInfo carries them
    // itself; the overload above takes them one by one beside the type name and version.
    virtual uint32 addComponent(UniqId const& uid, ComponentInfo const& type) = 0;
    virtual uint32 reqRemoveComponent(UniqId const& uid) = 0;
    virtual uint32 useComponent(UniqId const& uid) = 0;
    virtual uint32 useComponent() = 0;
    virtual uint32 releaseComponent(UniqId const& uid, bool remove) = 0;
    virtual uint32 releaseComponent(bool remove) = 0;
    virtual bool isComponentUsed(UniqId const& uid) const = 0;
    virtual bool isComponentUsed() const = 0;
    // The list is filled through the reference, which leaves the return value free for the status.
    virtual uint32 newComponentList(std::list<UniqId>& out) const = 0;
    virtual uint32 removingComponentList(std::list<UniqId>& out) const = 0;

    virtual AddressId getAddressId(char const* path) const = 0;
    virtual AddressId getAddressId(UniqId const& uid, char const* address) const = 0;
    // Turns an index pair into the AddressId that the by-address methods take, so code walking by
    // index can switch to them without building a path.
    virtual AddressId getAddressId(unsigned int c, unsigned int a) const = 0;
    // Index and failure share one return value, so check it before using it as c. _getComponent
    // still answers an unknown index, but with the null component.
    virtual uint32 getComponentIndex(UniqId const& uid) const = 0;
    virtual uint32 getAddressIndex(UniqId const& uid, char const* address) const = 0;
    virtual uint32 componentNum() const = 0;
    // An index can be free, so the number of components is no bound for a loop over c. With
    // components at 0 and 2 and index 1 free there are two components, yet c has to reach 2.
    virtual uint32 componentIndexNum() const = 0;

    virtual uint32 setUserName(unsigned int c, std::string const& name) = 0;
    virtual uint32 setAttribute(unsigned int c, unsigned int attribute) = 0;
    // A resize in Y moves elements to other flat positions, because a position is x × Y + y.
    // Element (1, 0) is at position 4 when Y is 4 and at position 6 when Y is 6, so keep (x, y)
    // rather than a position across this call.
    virtual uint32 resizeComponent(unsigned int c, unsigned int xSize, unsigned int ySize, bool keep,
                                   unsigned char factor) = 0;
    // A reference, not a snapshot. Code that compares the description before and after a resize
    // has to copy it first, as LocalParameterArray::resize does with its own.
    virtual ComponentInfo const& componentInfo(unsigned int c) const = 0;
    virtual std::string const& componentName(unsigned int c) const = 0;
    virtual uint32 componentVersion(unsigned int c) const = 0;
    // LocalComponent raises the generation by one per accepted resize and casts it to 16 bits, so
    // 32767 is followed by -32768. Compare generations for equality, not for greater or less.
    virtual int16 generation(unsigned int c) const = 0;
    virtual UniqId uniqId(unsigned int c) const = 0;
    virtual std::string const& userName(unsigned int c) const = 0;
    virtual uint32 attribute(unsigned int c) const = 0;
    virtual uint32 addressNum(unsigned int c) const = 0;
    virtual ParameterInfo const& paramInfo(unsigned int c, unsigned int a) const = 0;

    // By component index, address index and position.
    virtual uint32 setVariant(unsigned int c, unsigned int a, unsigned int x, unsigned int y, HVariant const& value,
                              unsigned char factor) = 0;
    virtual uint32 setVariants(unsigned int c, unsigned int a, IParameterArray const& values,
                               unsigned char factor) = 0;
    // The typed setters differ in name and not just in argument type, so a literal such as 1
    // cannot silently select another value type.
    virtual uint32 setUInt32(unsigned int c, unsigned int a, unsigned int x, unsigned int y, unsigned int value,
                             unsigned char factor) = 0;
    virtual uint32 setSInt32(unsigned int c, unsigned int a, unsigned int x, unsigned int y, int value,
                             unsigned char factor) = 0;
    virtual uint32 setFloat(unsigned int c, unsigned int a, unsigned int x, unsigned int y, float value,
                            unsigned char factor) = 0;
    virtual uint32 setBool(unsigned int c, unsigned int a, unsigned int x, unsigned int y, bool value,
                           unsigned char factor) = 0;
    virtual uint32 setString(unsigned int c, unsigned int a, unsigned int x, unsigned int y, char const* text,
                             unsigned char factor) = 0;
    // The byte count is explicit because binary data may contain zero bytes, whereas setString
    // gets no length with its text.
    virtual uint32 setBinary(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                             unsigned char const* data, unsigned int size, unsigned char factor) = 0;
    virtual uint32 setDefault(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                              unsigned char factor) = 0;
    // The number of arguments decides the reach, and integers convert to unsigned char silently.
    // setDefault(2, 0, 255) addresses all of address 0 in component 2; leaving out the 0 gives
    // setDefault(2, 255), which addresses the whole component.
    virtual uint32 setDefault(unsigned int c, unsigned int a, unsigned char factor) = 0;
    virtual uint32 setDefault(unsigned int c, unsigned char factor) = 0;
    // The value goes to out and the status is returned, the reverse of the typed getters below.
    // For a detached array the factor reads as 255, since it stores none.
    virtual uint32 getVariant(HVariant& out, unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                              unsigned char* factor, unsigned int proxy) const = 0;
    virtual uint32 getVariants(IParameterArray& out, unsigned int c, unsigned int a, unsigned int proxy) const = 0;
    // The status goes through result because the return value is the number. Callers for whom 0 is
    // a legal value need it to recognise a failed read.
    virtual uint32 getUInt32(unsigned int c, unsigned int a, unsigned int x, unsigned int y, unsigned char* factor,
                             unsigned int proxy, unsigned int* result) const = 0;
    virtual int32 getSInt32(unsigned int c, unsigned int a, unsigned int x, unsigned int y, unsigned char* factor,
                            unsigned int proxy, unsigned int* result) const = 0;
    virtual float getFloat(unsigned int c, unsigned int a, unsigned int x, unsigned int y, unsigned char* factor,
                           unsigned int proxy, unsigned int* result) const = 0;
    virtual bool getBool(unsigned int c, unsigned int a, unsigned int x, unsigned int y, unsigned char* factor,
                         unsigned int proxy, unsigned int* result) const = 0;
    virtual uint32 getDefault(HVariant& out, unsigned int c, unsigned int a, unsigned int x,
                              unsigned int y) const = 0;
    virtual uint32 getRange(HVariant& min, HVariant& max, unsigned int c, unsigned int a, unsigned int x,
                            unsigned int y) const = 0;
    // Takes no value: it concerns the dirty state of the position, not its content.
    virtual uint32 setDirty(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                            unsigned char factor) = 0;
    // Flags are kept per subscriber, so one position can be dirty under one flagIndex and already
    // cleared under another.
    virtual bool getDirty(int flagIndex, unsigned int c, unsigned int a, unsigned int x, unsigned int y) const = 0;
    virtual uint8 getFactor(unsigned int c, unsigned int a, unsigned int x, unsigned int y) const = 0;
    virtual bool checkPosRange(unsigned int c, unsigned int a, unsigned int x, unsigned int y) const = 0;

    // By address.
    virtual ParameterInfo const& paramInfo(AddressId const& id) const = 0;
    // From here on one AddressId stands in for the pair (c, a); x, y, value and factor keep their
    // order and meaning.
    virtual uint32 setVariant(AddressId const& id, unsigned int x, unsigned int y, HVariant const& value,
                              unsigned char factor) = 0;
    virtual uint32 setVariants(AddressId const& id, IParameterArray const& values, unsigned char factor) = 0;
    virtual uint32 setUInt32(AddressId const& id, unsigned int x, unsigned int y, unsigned int value,
                             unsigned char factor) = 0;
    virtual uint32 setSInt32(AddressId const& id, unsigned int x, unsigned int y, int value,
                             unsigned char factor) = 0;
    virtual uint32 setFloat(AddressId const& id, unsigned int x, unsigned int y, float value,
                            unsigned char factor) = 0;
    virtual uint32 setBool(AddressId const& id, unsigned int x, unsigned int y, bool value,
                           unsigned char factor) = 0;
    virtual uint32 setString(AddressId const& id, unsigned int x, unsigned int y, char const* text,
                             unsigned char factor) = 0;
    virtual uint32 setBinary(AddressId const& id, unsigned int x, unsigned int y, unsigned char const* data,
                             unsigned int size, unsigned char factor) = 0;
    virtual uint32 setDefault(AddressId const& id, unsigned int x, unsigned int y, unsigned char factor) = 0;
    // There is no form for a whole component in this group, because an AddressId names a single
    // address. Use setDefault(c, factor) for that.
    virtual uint32 setDefault(AddressId const& id, unsigned char factor) = 0;
    virtual uint32 getVariant(HVariant& out, AddressId const& id, unsigned int x, unsigned int y,
                              unsigned char* factor, unsigned int proxy) const = 0;
    virtual uint32 getVariants(IParameterArray& out, AddressId const& id, unsigned int proxy) const = 0;
    virtual uint32 getUInt32(AddressId const& id, unsigned int x, unsigned int y, unsigned char* factor,
                             unsigned int proxy, unsigned int* result) const = 0;
    virtual int32 getSInt32(AddressId const& id, unsigned int x, unsigned int y, unsigned char* factor,
                            unsigned int proxy, unsigned int* result) const = 0;
    virtual float getFloat(AddressId const& id, unsigned int x, unsigned int y, unsigned char* factor,
                           unsigned int proxy, unsigned int* result) const = 0;
    virtual bool getBool(AddressId const& id, unsigned int x, unsigned int y, unsigned char* factor,
                         unsigned int proxy, unsigned int* result) const = 0;
    virtual uint32 getDefault(HVariant& out, AddressId const& id, unsigned int x, unsigned int y) const = 0;
    virtual uint32 getRange(HVariant& min, HVariant& max, AddressId const& id, unsigned int x,
                            unsigned int y) const = 0;
    virtual uint32 setDirty(AddressId const& id, unsigned int x, unsigned int y, unsigned char factor) = 0;
    virtual bool getDirty(int flagIndex, AddressId const& id, unsigned int x, unsigned int y) const = 0;
    virtual uint8 getFactor(AddressId const& id, unsigned int x, unsigned int y) const = 0;
    virtual bool checkPosRange(AddressId const& id, unsigned int x, unsigned int y) const = 0;

    // Recall and images.
    virtual uint32 recall(IParameterDB const& source, ImportAttr const& attr, unsigned char factor) = 0;
    // The overloads narrow the target from the database to a component to one address. PDB_OK does
    // not prove that a value changed: LocalParameterArray::recall, for one, returns it without
    // copying when attr does not admit the parameter.
    virtual uint32 recall(unsigned int c, IParameterDB const& source, ImportAttr const& attr,
                          unsigned char factor) = 0;
    virtual uint32 recall(unsigned int c, unsigned int a, IParameterDB const& source, ImportAttr const& attr,
                          unsigned char factor) = 0;
    virtual uint32 recall(AddressId const& id, IParameterDB const& source, ImportAttr const& attr,
                          unsigned char factor) = 0;
    virtual uint32 exportBinary(void* buffer, unsigned int size, unsigned int tag) const = 0;
    // The size fits only the state it was computed from. Adding, removing or resizing a component
    // before the export can make the buffer too small, so keep writers out between the two calls.
    virtual uint32 exportBinarySize() const = 0;
    virtual uint32 exportBinary(void* buffer, unsigned int size, unsigned int tag,
                                std::list<UniqId> const& uids) const = 0;
    // Pass the same list to the size call and to the export, otherwise the size describes another
    // selection.
    virtual uint32 exportBinarySize(std::list<UniqId> const& uids) const = 0;
    virtual uint32 exportBinary(void* buffer, unsigned int size, unsigned int tag,
                                std::list<unsigned int> const& indexes) const = 0;
    virtual uint32 exportBinarySize(std::list<unsigned int> const& indexes) const = 0;
    virtual uint32 importBinary(void const* data, unsigned int size, ImportAttr const& attr,
                                unsigned char factor) = 0;

    // Subscriber callbacks on the writing thread, link suppression and recall state.
    virtual uint32 registerManualCallbackSetPDBParameter(ThreadId const& thread) = 0;
    // Suppression is switched on and off by separate calls and not by a scope object, so each path
    // out of the caller, early returns on failure included, has to reach _UnsuppressLink.
    virtual uint32 _SuppressLink() = 0;
    virtual uint32 _UnsuppressLink() = 0;
    virtual bool _IsLinkSuppressed() const = 0;
    // Needs its _EndRecall in the same way. Dirty notifications distinguish recalls from ordinary
    // writes through the byRecall argument of onNeedToSetDirty.
    virtual uint32 _BeginRecall() = 0;
    virtual uint32 _EndRecall() = 0;
    virtual bool _IsRecalling() const = 0;

    // Never null: the null component for a free or unknown index.
    virtual IComponent& _getComponent(unsigned int c) = 0;
    // The overload reached through a const database, such as the source of a recall; it gives read
    // access only.
    virtual IComponent const& _getComponent(unsigned int c) const = 0;
};

}  // namespace PDB

#endif  // PDB_IPARAMETERDB_H
