// The shared null database that every failed database look-up hands out: it changes nothing,
// refuses every write and answers every read with an empty value.
#ifndef PDB_PARAMETERDBNULL_H
#define PDB_PARAMETERDBNULL_H

#include "hlib_defs.h"
#include "pdb_Defs.h"
#include "pdb_IParameterDB.h"

namespace PDB {

// A write that reaches no database did not happen: writes answer PDB_E_STATE. Scans end at once.
class ParameterDBNULL : public IParameterDB {
public:
    // Returns the same object on each call, so comparing addresses tells whether a look-up failed;
    // ParameterDBCollection recognises its empty slots this way.
    static ParameterDBNULL& getNullObject();

    // Locking reports success without taking anything, so code that locks, reads and unlocks runs
    // unchanged. It gives no exclusion between threads.
    uint32 readLock() const override { return 0; }
    uint32 readUnlock() const override { return 0; }
    uint32 writeLock() override { return 0; }
    uint32 writeUnlock() override { return 0; }

    // Nothing is torn down or emptied: the object is shared, and it must go on answering other
    // callers after one of them calls these.
    uint32 finalize() override { return 0; }
    uint32 clear() override { return 0; }
    // Together with the object's address this tells the null database from a real one;
    // instanceId() cannot.
    bool isValid() const override { return false; }
    // 0 is also a valid slot of ParameterDBCollection, so this id must not be used to detect the
    // null database.
    uint32 instanceId() const override { return 0; }
    std::string const& name() const override;

    // The subscription is accepted with 0, but the callback pointer is not kept, so no event will
    // come from here.
    uint32 addDirtyFlag(unsigned int, IParameterDBCallback*, SubscribeAttr const&) override { return 0; }
    // The same value as the failed index look-ups below return, not a usable index.
    uint32 getDirtyFlagSet(unsigned int) const override { return 0xFFFFFFFFu; }
    // Succeeds with nothing captured; a scan started after it ends at the first checkNextDirty.
    uint32 captureDirtyFlag(int) override { return 0; }
    // The four position references are left as the caller set them, so they hold no found position
    // after PDB_S_NOMORE.
    uint32 checkNextDirty(int, unsigned int&, unsigned int&, unsigned int&, unsigned int&, bool) override {
        return PDB_S_NOMORE;
    }
    // Built on checkNextDirty, so a double that scripts only that answers runs as it answers one by one.
    uint32 checkNextDirties(int flagIndex, unsigned int& c, unsigned int& a, unsigned int& x, unsigned int& y,
                            DirtyPosition* out, uint32 max, uint32& count) override {
        // Set before the first call, so count is valid on each return path, also when max is 0 and
        // nothing is asked.
        count = 0;
        while (count < max) {
            // c, a, x and y carry the scan from one call to the next and keep their last values
            // for the caller's next batch.
            uint32 const r = checkNextDirty(flagIndex, c, a, x, y, false);
            // The end of the scan may come with positions already stored: answers of PDB_OK, then
            // PDB_S_NOMORE give count 1 and PDB_S_NOMORE, so the caller must handle count entries
            // before it looks at the result.
            if (r == PDB_S_NOMORE || HLIB_FAILED(r)) return r;
            // Another successful answer stores nothing and asks again, so an override has to reach
            // PDB_OK, PDB_S_NOMORE or a failure in the end.
            if (r == PDB_OK) out[count++] = DirtyPosition{c, a, x, y};
        }
        // The batch is full, which says nothing about whether more positions follow; only
        // PDB_S_NOMORE ends the scan.
        return PDB_OK;
    }
    uint32 clearAllDirty(int) override { return 0; }
    uint32 reevaluate(unsigned char) override { return PDB_E_STATE; }

    // No id is generated; a default-constructed one comes back, and addComponent refuses it like
    // any other.
    UniqId makeNewId() const override { return UniqId(); }
    uint32 addComponent(UniqId const&, char const*, unsigned int, unsigned int, unsigned int, short) override {
        return PDB_E_STATE;
    }
    uint32 addComponent(UniqId const&, ComponentInfo const&) override { return PDB_E_STATE; }
    uint32 reqRemoveComponent(UniqId const&) override { return PDB_E_STATE; }
    // Use and release answer 0 but count nothing, so isComponentUsed() stays false even between
    // the two calls.
    uint32 useComponent(UniqId const&) override { return 0; }
    uint32 useComponent() override { return 0; }
    uint32 releaseComponent(UniqId const&, bool) override { return 0; }
    uint32 releaseComponent(bool) override { return 0; }
    bool isComponentUsed(UniqId const&) const override { return false; }
    bool isComponentUsed() const override { return false; }
    uint32 newComponentList(std::list<UniqId>& out) const override;
    uint32 removingComponentList(std::list<UniqId>& out) const override;

    // The default AddressId is also what ParameterDBCollection::getAddressId returns for a path
    // without a slash, so a caller sees an unknown database and a malformed path alike.
    AddressId getAddressId(char const*) const override { return AddressId(); }
    AddressId getAddressId(UniqId const&, char const*) const override { return AddressId(); }
    AddressId getAddressId(unsigned int, unsigned int) const override { return AddressId(); }
    // 0xFFFFFFFF is the "not found" value that ParameterDBCollection::_instanceId uses too; 0
    // would look like the first component.
    uint32 getComponentIndex(UniqId const&) const override { return 0xFFFFFFFFu; }
    uint32 getAddressIndex(UniqId const&, char const*) const override { return 0xFFFFFFFFu; }
    // With both counts at 0, a loop over the components or their indices does not run.
    uint32 componentNum() const override { return 0; }
    uint32 componentIndexNum() const override { return 0; }

    uint32 setUserName(unsigned int, std::string const&) override { return PDB_E_STATE; }
    uint32 setAttribute(unsigned int, unsigned int) override { return PDB_E_STATE; }
    uint32 resizeComponent(unsigned int, unsigned int, unsigned int, bool, unsigned char) override {
        return PDB_E_STATE;
    }
    // Returned by reference, so a shared empty object is needed here rather than a temporary. The
    // index is not checked, since no index is valid.
    ComponentInfo const& componentInfo(unsigned int) const override { return ComponentInfo::getEmptyObject(); }
    std::string const& componentName(unsigned int) const override;
    uint32 componentVersion(unsigned int) const override { return 0; }
    int16 generation(unsigned int) const override { return 0; }
    UniqId uniqId(unsigned int) const override { return UniqId(); }
    std::string const& userName(unsigned int) const override;
    uint32 attribute(unsigned int) const override { return 0; }
    // 0 for whatever component is asked, so a loop over its addresses ends before it reaches
    // paramInfo().
    uint32 addressNum(unsigned int) const override { return 0; }
    ParameterInfo const& paramInfo(unsigned int, unsigned int) const override {
        return ParameterInfo::getEmptyObject();
    }

    // The setters ignore position, value and factor and fail even for arguments a real database
    // would take. Callers that drop the result lose the write without notice.
    uint32 setVariant(unsigned int, unsigned int, unsigned int, unsigned int, HVariant const&,
                      unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 setVariants(unsigned int, unsigned int, IParameterArray const&, unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 setUInt32(unsigned int, unsigned int, unsigned int, unsigned int, unsigned int, unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 setSInt32(unsigned int, unsigned int, unsigned int, unsigned int, int, unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 setFloat(unsigned int, unsigned int, unsigned int, unsigned int, float, unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 setBool(unsigned int, unsigned int, unsigned int, unsigned int, bool, unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 setString(unsigned int, unsigned int, unsigned int, unsigned int, char const*, unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 setBinary(unsigned int, unsigned int, unsigned int, unsigned int, unsigned char const*, unsigned int,
                     unsigned char) override {
        return PDB_E_STATE;
    }
    // Resetting to defaults counts as a write at each of its three scopes, and is refused like
    // one.
    uint32 setDefault(unsigned int, unsigned int, unsigned int, unsigned int, unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 setDefault(unsigned int, unsigned int, unsigned char) override { return PDB_E_STATE; }
    uint32 setDefault(unsigned int, unsigned char) override { return PDB_E_STATE; }
    // The reads with outputs are defined in the source file, where they clear the value and fill
    // the optional outputs.
    uint32 getVariant(HVariant& out, unsigned int, unsigned int, unsigned int, unsigned int, unsigned char* factor,
                      unsigned int) const override;
    // Unlike getVariant, this returns 0 without touching the array, so what the caller put there
    // before is still in it.
    uint32 getVariants(IParameterArray&, unsigned int, unsigned int, unsigned int) const override { return 0; }
    uint32 getUInt32(unsigned int, unsigned int, unsigned int, unsigned int, unsigned char* factor, unsigned int,
                     unsigned int* result) const override;
    int32 getSInt32(unsigned int, unsigned int, unsigned int, unsigned int, unsigned char* factor, unsigned int,
                    unsigned int* result) const override;
    float getFloat(unsigned int, unsigned int, unsigned int, unsigned int, unsigned char* factor, unsigned int,
                   unsigned int* result) const override;
    bool getBool(unsigned int, unsigned int, unsigned int, unsigned int, unsigned char* factor, unsigned int,
                 unsigned int* result) const override;
    uint32 getDefault(HVariant& out, unsigned int, unsigned int, unsigned int, unsigned int) const override;
    uint32 getRange(HVariant& min, HVariant& max, unsigned int, unsigned int, unsigned int,
                    unsigned int) const override;
    // Refused, in line with getDirty() below, which reports false for each position and flag.
    uint32 setDirty(unsigned int, unsigned int, unsigned int, unsigned int, unsigned char) override {
        return PDB_E_STATE;
    }
    bool getDirty(int, unsigned int, unsigned int, unsigned int, unsigned int) const override { return false; }
    // The same 255 that the reads store through their factor pointer, so both ways of asking
    // agree.
    uint8 getFactor(unsigned int, unsigned int, unsigned int, unsigned int) const override { return 255; }
    // False even for position 0, 0, 0, 0: a caller that checks the range first does not get as far
    // as reading or writing.
    bool checkPosRange(unsigned int, unsigned int, unsigned int, unsigned int) const override { return false; }

    // The AddressId overloads mirror the index overloads above and must be kept in step with them,
    // so that a failed look-up behaves the same however the value is addressed.
    ParameterInfo const& paramInfo(AddressId const&) const override { return ParameterInfo::getEmptyObject(); }
    uint32 setVariant(AddressId const&, unsigned int, unsigned int, HVariant const&, unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 setVariants(AddressId const&, IParameterArray const&, unsigned char) override { return PDB_E_STATE; }
    uint32 setUInt32(AddressId const&, unsigned int, unsigned int, unsigned int, unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 setSInt32(AddressId const&, unsigned int, unsigned int, int, unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 setFloat(AddressId const&, unsigned int, unsigned int, float, unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 setBool(AddressId const&, unsigned int, unsigned int, bool, unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 setString(AddressId const&, unsigned int, unsigned int, char const*, unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 setBinary(AddressId const&, unsigned int, unsigned int, unsigned char const*, unsigned int,
                     unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 setDefault(AddressId const&, unsigned int, unsigned int, unsigned char) override { return PDB_E_STATE; }
    uint32 setDefault(AddressId const&, unsigned char) override { return PDB_E_STATE; }
    uint32 getVariant(HVariant& out, AddressId const&, unsigned int, unsigned int, unsigned char* factor,
                      unsigned int) const override;
    // Leaves the array untouched, as the index overload does.
    uint32 getVariants(IParameterArray&, AddressId const&, unsigned int) const override { return 0; }
    uint32 getUInt32(AddressId const&, unsigned int, unsigned int, unsigned char* factor, unsigned int,
                     unsigned int* result) const override;
    int32 getSInt32(AddressId const&, unsigned int, unsigned int, unsigned char* factor, unsigned int,
                    unsigned int* result) const override;
    float getFloat(AddressId const&, unsigned int, unsigned int, unsigned char* factor, unsigned int,
                   unsigned int* result) const override;
    bool getBool(AddressId const&, unsigned int, unsigned int, unsigned char* factor, unsigned int,
                 unsigned int* result) const override;
    uint32 getDefault(HVariant& out, AddressId const&, unsigned int, unsigned int) const override;
    uint32 getRange(HVariant& min, HVariant& max, AddressId const&, unsigned int, unsigned int) const override;
    uint32 setDirty(AddressId const&, unsigned int, unsigned int, unsigned char) override { return PDB_E_STATE; }
    bool getDirty(int, AddressId const&, unsigned int, unsigned int) const override { return false; }
    uint8 getFactor(AddressId const&, unsigned int, unsigned int) const override { return 255; }
    bool checkPosRange(AddressId const&, unsigned int, unsigned int) const override { return false; }

    // Refused at each scope, from the whole database to one address; the source database is not
    // looked at.
    uint32 recall(IParameterDB const&, ImportAttr const&, unsigned char) override { return PDB_E_STATE; }
    uint32 recall(unsigned int, IParameterDB const&, ImportAttr const&, unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 recall(unsigned int, unsigned int, IParameterDB const&, ImportAttr const&, unsigned char) override {
        return PDB_E_STATE;
    }
    uint32 recall(AddressId const&, IParameterDB const&, ImportAttr const&, unsigned char) override {
        return PDB_E_STATE;
    }
    // The buffer is not written. It agrees with exportBinarySize(), which answers 0, so a caller
    // that sizes its buffer first has nothing to allocate.
    uint32 exportBinary(void*, unsigned int, unsigned int) const override { return 0; }
    uint32 exportBinarySize() const override { return 0; }
    uint32 exportBinary(void*, unsigned int, unsigned int, std::list<UniqId> const&) const override { return 0; }
    uint32 exportBinarySize(std::list<UniqId> const&) const override { return 0; }
    uint32 exportBinary(void*, unsigned int, unsigned int, std::list<unsigned int> const&) const override {
        return 0;
    }
    uint32 exportBinarySize(std::list<unsigned int> const&) const override { return 0; }
    // Fails before looking at the data, so even an empty image is refused.
    uint32 importBinary(void const*, unsigned int, ImportAttr const&, unsigned char) override {
        return PDB_E_STATE;
    }

    // The thread id is not kept; 0 only says that the call was accepted.
    uint32 registerManualCallbackSetPDBParameter(ThreadId const&) override { return 0; }
    uint32 _SuppressLink() override { return 0; }
    uint32 _UnsuppressLink() override { return 0; }
    bool _IsLinkSuppressed() const override { return false; }
    // Begin and end keep no state, so _IsRecalling() is false between them too, just as
    // _IsLinkSuppressed() stays false after _SuppressLink().
    uint32 _BeginRecall() override { return 0; }
    uint32 _EndRecall() override { return 0; }
    bool _IsRecalling() const override { return false; }

    // Gives the null component for any index, so a failed database look-up can be followed by a
    // component call without a check in between.
    IComponent& _getComponent(unsigned int) override;
    IComponent const& _getComponent(unsigned int) const override;

protected:
    // Stand-ins for tests derive from the null database and answer what they observe.
    ParameterDBNULL() {}
};

}  // namespace PDB

#endif  // PDB_PARAMETERDBNULL_H
