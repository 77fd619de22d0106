/*
 * Stores named, typed parameters, each with a value and a changed flag per index, and merges one
 * set into another. A registration row becomes a SystemInfoParamAttr, from which addParams builds
 * a map node; setParam then goes through storeValue, which fits a value to the type and range kept
 * there. Reads and writes of values lock the owner's mutex, so initialize has to come before
 * addParams, and the private helpers rely on their caller's lock. SystemInfoLocalData collects
 * changes in a plain list until overwrite applies them. LineWriter lays out what output sends to
 * the log.
 */
#include "tms_SystemInfo.h"

#include "hlib_HHeapManager.h"
#include "hlib_snprintf.h"
#include "hlib_string.h"
#include "hlib_strntol.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <cstring>

namespace TMS {

namespace {

constexpr uint32 kMaxCount = 0xFFFFFF;
constexpr uint32 kTextLimit = 1024;
constexpr uint32 kLineSize = 128;
// A line is closed once fewer than this many of its kLineSize characters are left: at length 88
// there are still 40, at 89 only 39.
constexpr uint32 kLineReserve = 40;

// Null text gives 0, so a row may leave a number out.
int32 parseSigned(const char* text) {
    int32 v = 0;
    if (text) (void)hlib_strntol(&v, text, nullptr, 0, 0xFFFFFFFFu);
    return v;
}

uint32 parseUnsigned(const char* text) {
    uint32 v = 0;
    if (text) (void)hlib_strntoul(&v, text, nullptr, 0, 0xFFFFFFFFu);
    return v;
}

std::vector<HVariant> elementsOf(const HVariantArray& array) {
    std::vector<HVariant> out(array.getLength());
    for (uint32 k = 0; k < out.size(); ++k) (void)array.getValue(&out[k], k);
    return out;
}

// A null pointer counts as an empty text, so two nulls are equal and neither reaches the
// comparison.
bool sameText(const char* a, const char* b) {
    return hlib_strncmp(a ? a : "", b ? b : "", 0xFFFFFFFFu) == HLIB_CMP_EQUAL;
}

}  // namespace

// ---- attributes

SystemInfoParamAttr::SystemInfoParamAttr() : name(nullptr), count(0), attr(0), type(0) {}

uint32 SystemInfoParamAttr::clear() {
    name = nullptr;
    count = attr = type = 0;
    minimum.clear();
    maximum.clear();
    defaultValue.clear();
    return HLIB_OK;
}

// Turns the row's texts into variants of the parameter's own type, so that storeValue can clamp
// later without parsing. The name is kept as a pointer and has to outlive this object.
uint32 SystemInfoParamAttr::set(const SystemInfoNodeStruct& row) {
    if (row.type == 0) return TMS_E_ARG;
    name = row.name;
    count = row.count;
    attr = row.attr;
    type = row.type;
    switch (row.type) {
    case SYSINFO_SIGNED:
        minimum.setInt32(parseSigned(row.minimum));
        maximum.setInt32(parseSigned(row.maximum));
        defaultValue.setInt32(parseSigned(row.defaultValue));
        return HLIB_OK;
    case SYSINFO_UNSIGNED:
        minimum.setUInt32(parseUnsigned(row.minimum));
        maximum.setUInt32(parseUnsigned(row.maximum));
        defaultValue.setUInt32(parseUnsigned(row.defaultValue));
        return HLIB_OK;
    case SYSINFO_TEXT: {
        // For text the maximum column holds a length. It is read first because the default value
        // is stored under the same limit.
        uint32 maxLen = parseUnsigned(row.maximum);
        minimum.setInt32(0);
        maximum.setUInt32(maxLen);
        if (HLIB_FAILED(defaultValue.setString(row.defaultValue, maxLen))) defaultValue.clear();
        return HLIB_OK;
    }
    default:
        // The plain fields were filled before the switch; wiping them leaves nothing of a refused
        // row behind.
        clear();
        return TMS_E_ARG;
    }
}

bool operator==(const SystemInfoParamAttr& a, const SystemInfoParamAttr& b) {
    // Names are compared as text, so the same parameter registered from two different tables still
    // matches. overwrite merges values only where this comparison holds.
    return sameText(a.name, b.name) && a.count == b.count && a.attr == b.attr && a.type == b.type &&
           a.minimum == b.minimum && a.maximum == b.maximum && a.defaultValue == b.defaultValue;
}

// ---- local changes

SystemInfoLocalData::SystemInfoLocalData() = default;
SystemInfoLocalData::~SystemInfoLocalData() = default;

uint32 SystemInfoLocalData::setParam(const char* name, uint32 index, const HVariant& value) {
    if (!name) return TMS_E_ARG;
    // Changing the item in place keeps one item per name and index and leaves its position in the
    // order alone.
    if (SystemInfoLocalItem* item = find(name, index)) {
        item->value = value;
        return HLIB_OK;
    }
    // Only the pointer to the name is stored, so the text must live as long as the item does.
    m_items.push_back(SystemInfoLocalItem{name, index, value});
    return HLIB_OK;
}

uint32 SystemInfoLocalData::setParam(const char* name, uint32 index, const char* text) {
    return setParam(name, index, HVariant(text, kTextLimit));
}

uint32 SystemInfoLocalData::setParamArray(const char* name, uint32 start, const HVariant* values, uint32 n) {
    // Catches n of 0 and a range that wraps past 32 bits: start 0xFFFFFFFE with n of 3 sums to 1.
    // Both store nothing and count as success.
    if (start + n <= start) return HLIB_OK;
    if (!values) return TMS_E_ARG;
    uint32 r = HLIB_OK;
    // Goes on after a failure. The single failure of setParam is TMS_E_ARG for a null name, which
    // meets every value alike, so the combined result is that same code.
    for (uint32 k = 0; k < n; ++k) r |= setParam(name, start + k, values[k]);
    return r;
}

uint32 SystemInfoLocalData::setParamArray(const char* name, uint32 start, const HVariantArray& values) {
    std::vector<HVariant> v = elementsOf(values);
    return v.empty() ? HLIB_OK : setParamArray(name, start, v.data(), (uint32)v.size());
}

uint32 SystemInfoLocalData::getParam(HVariant& value, const char* name, uint32 index) const {
    value.clear();
    const SystemInfoLocalItem* item = find(name, index);
    if (!item) return TMS_E_MISSING;
    value = item->value;
    return HLIB_OK;
}

// The pointer leads into the vector: a setParam that adds an item, or clear(), makes it invalid.
const SystemInfoLocalItem* SystemInfoLocalData::getParam(uint32 i) const {
    return i < m_items.size() ? &m_items[i] : nullptr;
}

SystemInfoLocalItem* SystemInfoLocalData::find(const char* name, uint32 index) {
    if (!name) return nullptr;
    for (SystemInfoLocalItem& item : m_items)
        if (item.index == index && sameText(item.name, name)) return &item;
    return nullptr;
}

const SystemInfoLocalItem* SystemInfoLocalData::find(const char* name, uint32 index) const {
    // The cast lets both overloads share one search, which itself changes nothing.
    return const_cast<SystemInfoLocalData*>(this)->find(name, index);
}

uint32 SystemInfoLocalData::clear() {
    m_items.clear();
    return HLIB_OK;
}

// ---- one copy

SystemInfo::Node::~Node() {
    // Each array is tested by itself, because allocate may have obtained both, one or neither.
    if (values) (void)HLIB::HDelete(values);
    if (dirty) (void)HLIB::HDelete(dirty);
}

bool SystemInfo::Node::allocate(uint32 count) {
    // Refused before anything is allocated, so both pointers stay null.
    if (count == 0 || count > kMaxCount) return false;
    values = HLIB::HNew<HVariant>(0, "SystemInfoItem", count);
    dirty = HLIB::HNew<uint8>(0, "SystemInfoDirty", count);
    if (dirty) std::memset(dirty, 0, count);
    // When only one array was obtained it stays in the node, and the node's destructor frees it.
    return values && dirty;
}

SystemInfo::SystemInfo() : m_valid(false), m_mutex(nullptr) {}

SystemInfo::~SystemInfo() {
    // release() gives up without a valid mutex; the second call empties the map in that case too.
    // After a successful release it finds nothing left to do.
    release();
    releaseLocked();
}

uint32 SystemInfo::initialize(const TMSMutex& mutex) {
    // Only the address is kept, so the mutex must outlive this object. It is set before release(),
    // which locks it.
    m_mutex = &mutex;
    release();
    return HLIB_OK;
}

// The caller holds the mutex, except in the destructor. Clearing the map runs the Node
// destructors, so pointers obtained from findNode are dead afterwards.
void SystemInfo::releaseLocked() {
    m_valid = false;
    m_params.clear();
}

uint32 SystemInfo::release() {
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    releaseLocked();
    return HLIB_OK;
}

bool SystemInfo::isValid() const {
    if (!mutexValid()) return m_valid;
    TMSScopedLock lock(m_mutex);
    return m_valid;
}

uint32 SystemInfo::paramCount() const {
    if (!mutexValid()) return (uint32)m_params.size();
    TMSScopedLock lock(m_mutex);
    return (uint32)m_params.size();
}

SystemInfo::Node* SystemInfo::findNode(const char* name) {
    // The caller holds the mutex if there is one. Adding other parameters does not move a std::map
    // node, so the pointer stays good until the map is cleared.
    auto it = m_params.find(name);
    return it == m_params.end() ? nullptr : &it->second;
}

const SystemInfo::Node* SystemInfo::findNode(const char* name) const {
    auto it = m_params.find(name);
    return it == m_params.end() ? nullptr : &it->second;
}

uint32 SystemInfo::precheck(const char* name) const {
    // The order decides which error wins: a copy that is not valid answers TMS_E_FAIL even for a
    // null name. With an unusable mutex one of the three tests must fail, so callers can return
    // the result directly as their error.
    if (!m_valid) return TMS_E_FAIL;
    if (!name) return TMS_E_ARG;
    if (!mutexValid()) return TMS_E_RESOURCE;
    return HLIB_OK;
}

uint32 SystemInfo::addParams(const SystemInfoNodeStruct* table, uint32 rows) {
    if (!table || rows == 0) return TMS_E_ARG;
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    for (uint32 i = 0; i < rows; ++i) {
        SystemInfoParamAttr attr;
        // Tested before the name lookup, so a bad row is refused even if its name is present
        // already. m_valid stays as it was: after a first table that fails here, the earlier rows
        // are stored but reads still answer TMS_E_FAIL.
        if (HLIB_FAILED(attr.set(table[i]))) return TMS_E_ARG;
        if (findNode(table[i].name)) continue;
        // Builds the node inside the map, since a Node cannot be copied.
        auto inserted = m_params.try_emplace(table[i].name);
        Node& node = inserted.first->second;
        node.attr = attr;
        if (!node.allocate(attr.count)) {
            // A node without its arrays must not stay, because the reads index them without a null
            // test.
            releaseLocked();
            return TMS_E_RESOURCE;
        }
        // Written directly and not through storeValue, so the flags stay 0 and a default does not
        // count as a change.
        for (uint32 k = 0; k < attr.count; ++k) node.values[k] = attr.defaultValue;
    }
    m_valid = true;
    return HLIB_OK;
}

uint32 SystemInfo::getParam(HVariant& value, const char* name, uint32 index) const {
    value.clear();
    if (!mutexValid()) return precheck(name);
    TMSScopedLock lock(m_mutex);
    // Tested under the lock, since another thread may have released the copy before the lock was
    // obtained.
    if (uint32 r = precheck(name)) return r;
    const Node* node = findNode(name);
    if (!node || index >= node->attr.count) return TMS_E_MISSING;
    value = node->values[index];
    return HLIB_OK;
}

uint32 SystemInfo::getParamAttr(SystemInfoParamAttr& attr, const char* name) const {
    attr.clear();
    if (!mutexValid()) return precheck(name);
    TMSScopedLock lock(m_mutex);
    if (uint32 r = precheck(name)) return r;
    const Node* node = findNode(name);
    if (!node) return TMS_E_MISSING;
    attr = node->attr;
    return HLIB_OK;
}

// The caller holds the mutex and has checked that index is below the count. A refused value
// returns before the flag is touched.
uint32 SystemInfo::storeValue(Node& node, uint32 index, const HVariant& value) {
    const SystemInfoParamAttr& a = node.attr;
    const int vt = value.getType();
    HVariant& slot = node.values[index];
    switch (a.type) {
    case SYSINFO_SIGNED: {
        if (vt != HVariant::SINT && vt != HVariant::UINT) return TMS_E_ARG;
        int32 v = value.toInt32();
        int32 lo = a.minimum.toInt32(), hi = a.maximum.toInt32();
        // With a range of 10 to 50, a 7 is stored as 10 and an 80 as 50; the write still succeeds.
        if (v < lo) v = lo;
        if (v > hi) v = hi;
        slot.setInt32(v);
        break;
    }
    case SYSINFO_UNSIGNED: {
        if (vt != HVariant::SINT && vt != HVariant::UINT) return TMS_E_ARG;
        uint32 v = value.toUInt32();
        uint32 lo = a.minimum.toUInt32(), hi = a.maximum.toUInt32();
        if (v < lo) v = lo;
        if (v > hi) v = hi;
        slot.setUInt32(v);
        break;
    }
    case SYSINFO_TEXT: {
        if (vt != HVariant::STR) return TMS_E_ARG;
        if (HLIB_FAILED(slot.setString(value.toString(), a.maximum.toUInt32()))) return TMS_E_FAIL;
        break;
    }
    default:
        return TMS_E_ARG;
    }
    // Set without comparing old and new, so writing the same value again flags it again. The
    // overwrite methods flag only values that differ.
    node.dirty[index] = 1;
    return HLIB_OK;
}

uint32 SystemInfo::setParam(const char* name, uint32 index, const HVariant& value) {
    if (!mutexValid()) return precheck(name);
    TMSScopedLock lock(m_mutex);
    if (uint32 r = precheck(name)) return r;
    Node* node = findNode(name);
    if (!node || index >= node->attr.count) return TMS_E_MISSING;
    return storeValue(*node, index, value);
}

uint32 SystemInfo::setParam(const char* name, uint32 index, const char* text) {
    return setParam(name, index, HVariant(text, kTextLimit));
}

uint32 SystemInfo::setParamArray(const char* name, uint32 start, const HVariant* values, uint32 n) {
    // A null array is reported here only for a valid copy and a given name; otherwise the errors
    // of precheck come first.
    if (!values && m_valid && name) return TMS_E_ARG;
    if (!mutexValid()) return precheck(name);
    TMSScopedLock lock(m_mutex);
    if (uint32 r = precheck(name)) return r;
    if (!values) return TMS_E_ARG;
    Node* node = findNode(name);
    if (!node || start + n <= start) return TMS_E_MISSING;
    // Stands when no index is in range. With a count of 4, start 2 and n 4, indexes 2 and 3 are
    // stored, 4 and 5 are skipped, and the code for index 3 is returned.
    uint32 r = TMS_E_MISSING;
    for (uint32 k = 0; k < n; ++k) {
        uint32 index = start + k;
        if (index >= node->attr.count) continue;
        r = storeValue(*node, index, values[k]);
    }
    return r;
}

uint32 SystemInfo::setParamArray(const char* name, uint32 start, const HVariantArray& values) {
    std::vector<HVariant> v = elementsOf(values);
    static const HVariant none;
    // An empty array still goes through the checks; it ends as a missing range.
    return setParamArray(name, start, v.empty() ? &none : v.data(), (uint32)v.size());
}

bool SystemInfo::isChanged(const char* name, uint32 index, bool clear) {
    HVariant ignored;
    return isChanged(ignored, name, index, clear);
}

bool SystemInfo::isChanged(HVariant& value, const char* name, uint32 index, bool clear) {
    value.clear();
    if (!name || !mutexValid()) return false;
    TMSScopedLock lock(m_mutex);
    if (!m_valid) return false;
    Node* node = findNode(name);
    if (!node || index >= node->attr.count) return true;
    // Value and flag are read, and the flag cleared, under one lock, so a write from another
    // thread falls wholly before or after and its flag is not lost.
    value = node->values[index];
    bool changed = node->dirty[index] != 0;
    if (clear) node->dirty[index] = 0;
    return changed;
}

uint32 SystemInfo::clearDirty() {
    if (!mutexValid()) return m_valid ? TMS_E_RESOURCE : TMS_E_FAIL;
    TMSScopedLock lock(m_mutex);
    if (!m_valid) return TMS_E_FAIL;
    for (auto& p : m_params) std::memset(p.second.dirty, 0, p.second.attr.count);
    return HLIB_OK;
}

uint32 SystemInfo::clearDirty(const char* name) {
    if (!mutexValid()) return m_valid ? TMS_E_RESOURCE : TMS_E_FAIL;
    TMSScopedLock lock(m_mutex);
    if (!m_valid) return TMS_E_FAIL;
    // An unknown name changes nothing and still ends as success.
    if (Node* node = findNode(name)) std::memset(node->dirty, 0, node->attr.count);
    return HLIB_OK;
}

uint32 SystemInfo::overwrite(const SystemInfo& source) {
    // Merging a copy into itself would take the same mutex twice below.
    if (&source == this) return TMS_E_ARG;
    if (!mutexValid() || !source.mutexValid()) return source.m_valid ? TMS_E_RESOURCE : TMS_E_BUSY;
    // Own mutex first, then the source's: the order every merge keeps.
    TMSScopedLock own(m_mutex);
    TMSScopedLock src(source.m_mutex);
    if (!source.m_valid) return TMS_E_BUSY;
    // Set again at the end only if no shared parameter had different attributes. One mismatch
    // leaves the others merged but the copy not valid, and reads answer TMS_E_FAIL until a later
    // addParams or overwrite succeeds.
    m_valid = false;
    uint32 result = HLIB_OK;
    for (const auto& p : source.m_params) {
        const Node& from = p.second;
        if (Node* to = findNode(p.first)) {
            // The value held here is kept, since one that fits the source's type and range need
            // not fit this one's.
            if (!(to->attr == from.attr)) {
                result = TMS_E_ARG;
                continue;
            }
            for (uint32 k = 0; k < from.attr.count; ++k) {
                // The source's flags are not looked at: changed means different from what this
                // copy held. Flags set earlier stay set.
                if (to->values[k] != from.values[k]) {
                    to->values[k] = from.values[k];
                    to->dirty[k] = 1;
                }
            }
            continue;
        }
        auto inserted = m_params.try_emplace(p.first);
        Node& node = inserted.first->second;
        node.attr = from.attr;
        if (!node.allocate(from.attr.count)) {
            releaseLocked();
            return TMS_E_RESOURCE;
        }
        // There is no earlier value here to compare with, so every index of an added parameter is
        // flagged, even one at its default.
        for (uint32 k = 0; k < from.attr.count; ++k) {
            node.values[k] = from.values[k];
            node.dirty[k] = 1;
        }
    }
    m_valid = !HLIB_FAILED(result);
    return result;
}

uint32 SystemInfo::overwrite(const SystemInfoLocalData& changes) {
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    uint32 result = HLIB_OK;
    for (uint32 i = 0; i < changes.getParamNum(); ++i) {
        const SystemInfoLocalItem* item = changes.getParam(i);
        Node* node = findNode(item->name);
        if (!node || item->index >= node->attr.count) {
            // An unknown item only sets the result; the items after it are still applied.
            result = TMS_E_ARG;
            continue;
        }
        if (node->values[item->index] != item->value) {
            node->values[item->index] = item->value;
            node->dirty[item->index] = 1;
        }
    }
    return result;
}

namespace {

// Builds the lines of one parameter and hands each finished one to the thread's log.
class LineWriter {
public:
    explicit LineWriter(AbstractThread& thread) : m_thread(thread) {}

    void start(const char* name) {
        m_len = 0;
        m_line[0] = '\0';
        put("    [");
        put(name);
        put("] =");
        // Continuation lines are indented to the first value. For a name of 4 characters that is 5
        // + 4 + 3 = 12 blanks.
        m_indent = m_len;
        m_justFlushed = false;
    }
    void signedValue(int32 v, bool changed) {
        // The longest text, " -2147483648", takes 12 characters and the terminator.
        char buf[16];
        (void)hlib_snprintf(buf, sizeof buf, nullptr, " %d", v);
        endValue(buf, changed);
    }
    void unsignedValue(uint32 v, bool changed) {
        char buf[16];
        (void)hlib_snprintf(buf, sizeof buf, nullptr, " %u", v);
        endValue(buf, changed);
    }
    void textValue(const char* text, bool changed) {
        put(" \"");
        put(text);
        endValue("\"", changed);
    }
    void finish() {
        // After a wrap the buffer holds only the indent, which would be logged as a blank line if
        // the last value caused the wrap.
        if (!m_justFlushed) flush();
    }

private:
    // Fills at most 127 characters and keeps the last place for the terminator; what does not fit
    // is cut.
    void put(const char* text) {
        while (*text && m_len + 1 < kLineSize) m_line[m_len++] = *text++;
        m_line[m_len] = '\0';
    }
    void endValue(const char* tail, bool changed) {
        put(tail);
        if (changed) put("*");
        m_justFlushed = false;
        if (kLineSize - m_len < kLineReserve) {
            flush();
            m_len = 0;
            while (m_len < m_indent) m_line[m_len++] = ' ';
            m_line[m_len] = '\0';
            m_justFlushed = true;
        }
    }
    void flush() {
        if (m_len + 1 >= kLineSize) m_len = kLineSize - 2;  // keep room for the line end
        m_line[m_len++] = '\n';
        m_line[m_len] = '\0';
        // Passing the line as an argument keeps a percent sign in a text value from being read as
        // a format.
        m_thread.outputLog("%s", m_line);
    }

    AbstractThread& m_thread;
    char m_line[kLineSize];
    uint32 m_len = 0;
    uint32 m_indent = 0;
    bool m_justFlushed = false;
};

}  // namespace

uint32 SystemInfo::output(bool onlyChanged) {
    if (!mutexValid()) return m_valid ? TMS_E_RESOURCE : TMS_E_FAIL;
    TMSScopedLock lock(m_mutex);
    if (!m_valid) return TMS_E_FAIL;
    // The log is written with the lock held, so all lines show the same state of the copy.
    LineWriter writer(getCurrentThread());
    for (const auto& p : m_params) {
        const Node& node = p.second;
        bool any = false;
        for (uint32 k = 0; k < node.attr.count && !any; ++k) any = node.dirty[k] != 0;
        // One changed index is enough to write the whole parameter; a star marks the changed
        // values. The flags are left as they are.
        if (onlyChanged && !any) continue;
        writer.start(p.first);
        for (uint32 k = 0; k < node.attr.count; ++k) {
            const HVariant& v = node.values[k];
            bool changed = node.dirty[k] != 0;
            if (node.attr.type == SYSINFO_TEXT) {
                const char* text = v.toString();
                writer.textValue(text ? text : "", changed);
            } else if (node.attr.type == SYSINFO_SIGNED) {
                writer.signedValue(v.toInt32(), changed);
            } else {
                writer.unsignedValue(v.toUInt32(), changed);
            }
        }
        writer.finish();
    }
    return HLIB_OK;
}

}  // namespace TMS
