// The ADM-OSC server's view of the application's parameters: the model base with do-nothing
// defaults, the callback the server offers it, and the address and snapshot descriptions.
#ifndef ADMOSC_ADMOSCPARAMETER_H
#define ADMOSC_ADMOSCPARAMETER_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace ADMOSC {

class IAdmOscParameterCallback {
public:
    enum SSChangeReason : uint32 { SS_RECALLED = 1, SS_STORED = 2 };

    virtual uint32 onParameterChanged(uint8 clientNo, uint32 index, uint32 x, uint32 y) = 0;
    virtual uint32 onFoundDirty(uint8 clientNo, uint32 index, uint32 x, uint32 y) = 0;
    virtual uint32 onFoundDirtyWithTarget(uint8 clientNo, uint32 index, uint32 x, uint32 y) = 0;
    virtual uint32 onSnapshotChanged(uint8 clientNo, std::string const& category, uint32 index,
                                     SSChangeReason reason) = 0;
    virtual uint32 onSnapshotChanged(uint8 clientNo, std::string const& category, std::string const& name,
                                     SSChangeReason reason) = 0;
    virtual ~IAdmOscParameterCallback() {}
};

struct AdmOscAddressAttrib {
    enum Type : uint32 { TYPE_INTEGER, TYPE_FREQ, TYPE_BINARY, TYPE_STRING, TYPE_ANY };
    enum UiType : uint32 { UI_ANY, UI_FADER, UI_LATCHSW, UI_UNLATCHSW, UI_LIST, UI_KNOB };
    enum Access : uint32 { ACCESS_RW, ACCESS_R, ACCESS_W };

    AdmOscAddressAttrib() { clear(); }
    void clear();

    // The word of the code, "?" beyond the list.
    [[nodiscard]] char const* typeToString() const;
    [[nodiscard]] char const* uiTypeToString() const;
    [[nodiscard]] char const* accessToString() const;
    // Exact, case-sensitive words; any other word leaves the code 0 and answers 0x80000000.
    [[nodiscard]] uint32 stringToType(char const* word);
    [[nodiscard]] uint32 stringToUiType(char const* word);
    [[nodiscard]] uint32 stringToAccess(char const* word);

    std::string address;
    int32 xnum;
    int32 ynum;
    int32 min;
    int32 max;
    HVariant defaultValue;
    char const* unit;
    uint32 type;
    uint32 uiType;
    uint32 access;
    uint32 scaling;
};

struct AdmOscSnapshotAttrib {
    enum Attrib : uint32 { ATTRIB_EMPTY, ATTRIB_USER, ATTRIB_PREINST, ATTRIB_RESERVE };

    AdmOscSnapshotAttrib() : attrib(ATTRIB_EMPTY) {}
    void clear();
    [[nodiscard]] char const* attribToString() const;
    [[nodiscard]] uint32 stringToAttrib(char const* word);

    std::string numtext;
    std::string title;
    std::string comment;
    uint32 attrib;
};

// Puts the elements a write replaces into a list of every element of the parameter (the kept ones
// as read, the replaced ones in their stored type): 0 to write the list, else the answer, with
// nothing written. Borrowed: the callable outlives the call it is passed to.
class AdmOscElementFill {
public:
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, AdmOscElementFill>>>
    explicit AdmOscElementFill(F& f) noexcept
        : m_callable(const_cast<void*>(static_cast<void const*>(std::addressof(f)))),
          m_call([](void* callable, std::vector<HVariant>& values) -> uint32 {
              return (*static_cast<F*>(callable))(values);
          }) {}

    uint32 operator()(std::vector<HVariant>& values) const { return m_call(m_callable, values); }

private:
    void* m_callable;
    uint32 (*m_call)(void*, std::vector<HVariant>&);
};

// Every operation succeeds and changes nothing unless the application overrides it.
class AdmOscParameter {
public:
    AdmOscParameter() : m_callback(nullptr) {}
    virtual ~AdmOscParameter() {}

    virtual uint32 initialize(IAdmOscParameterCallback* callback);
    virtual uint32 getIndexFromAddress(uint32& index, std::string const& address) const;
    virtual uint32 getAddress(std::string& address, uint32 index) const;
    virtual uint32 getAddressNum() const;
    virtual uint32 setAddressNum(int count);
    virtual uint32 setValue(uint8 clientNo, uint32 index, uint32 x, uint32 y,
                            std::vector<HVariant> const& values);
    virtual uint32 setRatio(uint8 clientNo, uint32 index, uint32 x, uint32 y,
                            std::vector<HVariant> const& values, uint32 resolution);
    virtual uint32 incDec(uint8 clientNo, uint32 index, uint32 x, uint32 y,
                          std::vector<HVariant> const& values, uint32, uint32);
    virtual uint32 setText(uint8 clientNo, uint32 index, uint32 x, uint32 y,
                           std::vector<HVariant> const& values);
    virtual uint32 setAttrib(std::vector<AdmOscAddressAttrib>& attribs, uint32 index);
    // Appends every element of the parameter at (index, x, y); the default leaves the list.
    virtual uint32 getValue(std::vector<HVariant>& values, uint8 clientNo, uint32 index, uint32 x,
                            uint32 y) const;
    // What getValue appends, for a write of count elements from first on that keeps the others: a
    // model may give the replaced elements in their type only, without reading them. The default
    // reads them all.
    virtual uint32 getValueForWrite(std::vector<HVariant>& values, uint8 clientNo, uint32 index, uint32 x,
                                    uint32 y, uint32 first, uint32 count) const;
    // A write of count elements from first on that keeps the others, into values (empty on entry):
    // getValueForWrite, then fill, then setValue, each failure answered as it comes. A model may
    // take the three steps in one hold of its store; fill must then not call back into the model.
    virtual uint32 setValueFilled(std::vector<HVariant>& values, uint8 clientNo, uint32 index, uint32 x, uint32 y,
                                  uint32 first, uint32 count, AdmOscElementFill const& fill);
    virtual uint32 getRatio(std::vector<HVariant>& values, uint32 resolution, uint8 clientNo, uint32 index,
                            uint32 x, uint32 y) const;
    virtual uint32 getText(std::vector<HVariant>& values, uint8 clientNo, uint32 index, uint32 x,
                           uint32 y) const;
    virtual uint32 getAttrib(std::vector<AdmOscAddressAttrib>& attribs, uint32 index) const;
    virtual uint32 checkDirty(uint32& index);
    virtual uint32 getSnapshotNum(std::string const& category) const;
    virtual uint32 setSnapshotNum(std::string const& category, uint32 count);
    virtual uint32 getSnapshotAttrib(AdmOscSnapshotAttrib& attrib, std::string const& category,
                                     uint32 index) const;
    virtual uint32 setSnapshotAttrib(AdmOscSnapshotAttrib& attrib, std::string const& category, uint32 index);
    virtual uint32 getCurrentSnapshot(uint32& index, bool& modified, std::string const& category) const;
    virtual uint32 setCurrentSnapshot(uint32& index, bool modified, uint8 clientNo,
                                      std::string const& category);
    virtual uint32 recallSnapshot(uint8 clientNo, std::string const& category, uint32 index);
    virtual uint32 updateSnapshot(uint8 clientNo, std::string const& category, uint32 index);
    // The default leaves the id as it was given.
    virtual uint32 getVelumComponentId(uint32& componentId) const;
    virtual uint32 onChangeAudioComponentConfig();
    virtual uint32 getSnapshotAttrib(AdmOscSnapshotAttrib& attrib, std::string const& category,
                                     std::string const& name) const;
    virtual uint32 setSnapshotAttrib(AdmOscSnapshotAttrib& attrib, std::string const& category,
                                     std::string const& name);
    virtual uint32 getCurrentSnapshot(std::string& name, bool& modified, std::string const& category) const;
    virtual uint32 setCurrentSnapshot(std::string& name, bool modified, uint8 clientNo,
                                      std::string const& category);
    virtual uint32 recallSnapshot(uint8 clientNo, std::string const& category, std::string const& name);
    virtual uint32 updateSnapshot(uint8 clientNo, std::string const& category, std::string const& name);

    // Around a run of object sets within one receive pass: the model may take at the first set
    // what each set would take and give back on its own, and give it back at the end, so that the
    // run holds its locks once instead of once a set. Only sets, and what they read, are asked of
    // the model meanwhile.
    virtual void beginSets() {}
    virtual void endSets() {}

    IAdmOscParameterCallback* callback() const { return m_callback; }

private:
    IAdmOscParameterCallback* m_callback;
};

} // namespace ADMOSC

#endif // ADMOSC_ADMOSCPARAMETER_H
