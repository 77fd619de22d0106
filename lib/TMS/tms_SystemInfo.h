// System information: named, typed parameters that every thread holds a copy of.
#ifndef TMS_SYSTEMINFO_H
#define TMS_SYSTEMINFO_H

#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"
#include "hlib_defs.h"
#include "tms_Defs.h"
#include "tms_TMSMutex.h"

#include <map>
#include <vector>

namespace TMS {

// Parameter types of a registration row.
constexpr uint32 SYSINFO_SIGNED = 1;
constexpr uint32 SYSINFO_UNSIGNED = 2;
constexpr uint32 SYSINFO_TEXT = 3;

// One row of a registration table, kept by its owner for the life of the process.
struct SystemInfoNodeStruct {
    const char* name;          // stored, not copied
    uint32 count;              // number of indexes, 1 to 0xFFFFFF
    uint32 attr;               // compared with the other attributes only
    uint32 type;               // SYSINFO_SIGNED, SYSINFO_UNSIGNED or SYSINFO_TEXT
    const char* minimum;       // not read for text
    const char* maximum;       // for text: the maximum length
    const char* defaultValue;  // initial value of every index
};

class SystemInfoParamAttr {
public:
    SystemInfoParamAttr();
    uint32 clear();
    // TMS_E_ARG (and cleared) for an unsupported type.
    uint32 set(const SystemInfoNodeStruct& row);

    const char* name;
    uint32 count;
    uint32 attr;
    uint32 type;
    HVariant minimum;
    HVariant maximum;
    HVariant defaultValue;
};

bool operator==(const SystemInfoParamAttr& a, const SystemInfoParamAttr& b);

struct SystemInfoLocalItem {
    const char* name;
    uint32 index;
    HVariant value;
};

// Pending local changes of one thread: at most one item per name text and index, in the order
// first made. No lock: only the owning thread touches it.
class SystemInfoLocalData {
public:
    SystemInfoLocalData();
    virtual ~SystemInfoLocalData();

    uint32 setParam(const char* name, uint32 index, const HVariant& value);
    uint32 setParam(const char* name, uint32 index, const char* text);
    uint32 setParamArray(const char* name, uint32 start, const HVariant* values, uint32 n);
    uint32 setParamArray(const char* name, uint32 start, const HVariantArray& values);
    uint32 getParam(HVariant& value, const char* name, uint32 index) const;
    const SystemInfoLocalItem* getParam(uint32 i) const;
    uint32 getParamNum() const { return (uint32)m_items.size(); }
    SystemInfoLocalItem* find(const char* name, uint32 index);
    const SystemInfoLocalItem* find(const char* name, uint32 index) const;
    uint32 clear();

private:
    std::vector<SystemInfoLocalItem> m_items;
};

// One copy of the system information, guarded by its owner's thread mutex.
class SystemInfo {
public:
    SystemInfo();
    virtual ~SystemInfo();

    SystemInfo(const SystemInfo&) = delete;
    SystemInfo& operator=(const SystemInfo&) = delete;

    uint32 initialize(const TMSMutex& mutex);
    uint32 release();
    // Rows in order; a name present already is skipped. TMS_E_ARG for a bad row (earlier rows
    // stay); TMS_E_RESOURCE when storage fails (the whole copy is released).
    uint32 addParams(const SystemInfoNodeStruct* table, uint32 rows);

    uint32 getParam(HVariant& value, const char* name, uint32 index) const;
    uint32 getParamAttr(SystemInfoParamAttr& attr, const char* name) const;
    // Integers are clamped to the range, texts cut to the maximum length; another value type
    // gives TMS_E_ARG. A stored value always marks its index changed.
    uint32 setParam(const char* name, uint32 index, const HVariant& value);
    uint32 setParam(const char* name, uint32 index, const char* text);
    uint32 setParamArray(const char* name, uint32 start, const HVariant* values, uint32 n);
    uint32 setParamArray(const char* name, uint32 start, const HVariantArray& values);
    // True for a missing name or index; false when not valid.
    bool isChanged(const char* name, uint32 index, bool clear);
    bool isChanged(HVariant& value, const char* name, uint32 index, bool clear);
    uint32 clearDirty();
    uint32 clearDirty(const char* name);
    // Merges another copy: differing values are copied and flagged, missing parameters added.
    uint32 overwrite(const SystemInfo& source);
    // Applies local changes as they are (no type test); unknown names or indexes give TMS_E_ARG.
    uint32 overwrite(const SystemInfoLocalData& changes);
    // Writes the parameters (or only the changed ones) to the calling thread's log.
    uint32 output(bool onlyChanged);

    bool isValid() const;
    uint32 paramCount() const;

private:
    struct Node {
        SystemInfoParamAttr attr;
        HVariant* values = nullptr;
        uint8* dirty = nullptr;
        Node() = default;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        ~Node();
        bool allocate(uint32 count);
    };
    typedef std::map<const char*, Node, cmp_str> ParamMap;

    bool mutexValid() const { return m_mutex && m_mutex->isValid(); }
    void releaseLocked();
    Node* findNode(const char* name);
    const Node* findNode(const char* name) const;
    uint32 storeValue(Node& node, uint32 index, const HVariant& value);
    // Applies the checks shared by the reads and writes, in their order; 0 when they pass.
    uint32 precheck(const char* name) const;

    bool m_valid;
    ParamMap m_params;
    const TMSMutex* m_mutex;
};

}  // namespace TMS

#endif  // TMS_SYSTEMINFO_H
