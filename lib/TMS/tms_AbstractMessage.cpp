/*
 * Builds the messages that threads send each other and hands them to the receiving thread. An
 * initialize call sets type, id and source and empties the rest, then addData fills the map, and a
 * send operation records the destination and passes the message to the thread or to whatever the
 * name lookup returns. Type MESSAGE_NONE marks an invalid message, which addData and deleteData
 * refuse. Lookups that fail return references to shared or per-thread spare objects, so callers
 * always get a usable reference.
 */
#include "tms_AbstractMessage.h"

#include "hlib_cfg.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <new>

namespace TMS {

namespace {

constexpr const char* kFile = "lib/TMS/AbstractMessage";
constexpr unsigned kLineInsertFailed = 222;
constexpr unsigned kLineConstMissing = 238;
constexpr const char* kNoSource = "Dummy";
constexpr uint32 kTextLimit = 1024;

}  // namespace

// The other constructors delegate here first, so the fields have defined values even when their
// initialize() call refuses the type.
AbstractMessage::AbstractMessage() : m_source(kNoSource), m_type(MESSAGE_NONE), m_id(0) {}

AbstractMessage::AbstractMessage(MessageType type, uint32 id) : AbstractMessage() { initialize(type, id); }

AbstractMessage::AbstractMessage(uint32 id) : AbstractMessage() { initialize(id); }

AbstractMessage::~AbstractMessage() = default;

void AbstractMessage::makeEmpty() {
    m_source = kNoSource;
    m_destination.clear();
    m_type = MESSAGE_NONE;
    m_id = 0;
    m_data.clear();
}

void AbstractMessage::setFields(const char* source, MessageType type, uint32 id, const DataMap& data) {
    // The source pointer is kept, not its text, so the string must outlive the message.
    m_source = source;
    m_destination.clear();
    m_type = type;
    m_id = id;
    m_data = data;
}

uint32 AbstractMessage::initialize(MessageType type, uint32 id) {
    if (type > MESSAGE_USER) {
        makeEmpty();
        return TMS_E_FAIL;
    }
    // A calling thread without a name gives a null pointer; the fixed text takes its place so that
    // fromWhere() does not return null.
    const char* source = getCurrentThread().name();
    m_source = source ? source : kNoSource;
    m_type = type;
    m_id = id;
    m_destination.clear();
    m_data.clear();
    return HLIB_OK;
}

uint32 AbstractMessage::initialize(uint32 id) { return initialize(MESSAGE_USER, id); }

uint32 AbstractMessage::initialize(const char* destination, MessageType type, uint32 id) {
    // Must come first, since initialize() clears the destination and would undo one set earlier.
    uint32 r = initialize(type, id);
    setDestination(destination);
    return r;
}

uint32 AbstractMessage::initialize(const char* destination, uint32 id) {
    return initialize(destination, MESSAGE_USER, id);
}

uint32 AbstractMessage::initialize(AbstractThread& destination, MessageType type, uint32 id) {
    // A thread that is not initialized has a null name, which leaves the destination empty.
    return initialize(destination.name(), type, id);
}

uint32 AbstractMessage::initialize(AbstractThread& destination, uint32 id) {
    return initialize(destination.name(), MESSAGE_USER, id);
}

uint32 AbstractMessage::clear() {
    makeEmpty();
    return HLIB_OK;
}

uint32 AbstractMessage::setDestination(const char* name) const {
    // Works on a constant message because m_destination is mutable.
    if (name) m_destination.assign(name); else m_destination.clear();
    return HLIB_OK;
}

uint32 AbstractMessage::addData(const char* key, uint32 value) {
    if (!isValid()) return TMS_E_FAIL;
    if (!key) return TMS_E_ARG;
    // Creates the entry or overwrites one under the same key, whatever type it held before.
    m_data[key].setUInt32(value);
    return HLIB_OK;
}

uint32 AbstractMessage::addData(const char* key, int32 value) {
    if (!isValid()) return TMS_E_FAIL;
    if (!key) return TMS_E_ARG;
    m_data[key].setInt32(value);
    return HLIB_OK;
}

uint32 AbstractMessage::addData(const char* key, float value) {
    if (!isValid()) return TMS_E_FAIL;
    if (!key) return TMS_E_ARG;
    m_data[key].setFloat(value);
    return HLIB_OK;
}

uint32 AbstractMessage::addData(const char* key, const char* text) {
    if (!isValid()) return TMS_E_FAIL;
    if (!key) return TMS_E_ARG;
    return HLIB_FAILED(m_data[key].setString(text, kTextLimit)) ? TMS_E_FAIL : HLIB_OK;
}

uint32 AbstractMessage::addData(const char* key, const uint8* data, uint32 length) {
    if (!isValid()) return TMS_E_FAIL;
    if (!key || !data || length == 0 || length >= HVariant::kBinaryLimit) return TMS_E_ARG;
    // Built aside first, so a failed setBinary() leaves the map and an older value under this key
    // untouched.
    HVariant value;
    if (HLIB_FAILED(value.setBinary(data, length))) return TMS_E_FAIL;
    m_data[key] = std::move(value);
    return HLIB_OK;
}

uint32 AbstractMessage::deleteData(const char* key) {
    if (!isValid()) return TMS_E_FAIL;
    if (!key) return TMS_E_ARG;
    return m_data.erase(key) ? HLIB_OK : TMS_E_FAIL;
}

HVariant& AbstractMessage::operator[](const char* key) {
    if (key) {
        try {
            return m_data[key];
        } catch (const std::bad_alloc&) {
        }
    }
    hlib_cfg_dbgbrk(kFile, kLineInsertFailed);
    // Each thread gets its own spare so that a failure on one cannot disturb another.
    static thread_local HVariant spare;
    // Emptied on each failure, so a value written to the spare earlier does not show up as this
    // key's value. The reference is shared by later failures on the same thread, so it should not
    // be kept.
    spare.clear();
    return spare;
}

const HVariant& AbstractMessage::operator[](const char* key) const {
    // Unlike data(), this form does not look at the validity of the message.
    auto it = m_data.find(key);
    if (it != m_data.end()) return it->second;
    hlib_cfg_dbgbrk(kFile, kLineConstMissing);
    static const HVariant empty;
    return empty;
}

const HVariant& AbstractMessage::data(const char* key) const {
    if (!isValid() || !key) return getNullVariant();
    auto it = m_data.find(key);
    return it != m_data.end() ? it->second : getNullVariant();
}

bool AbstractMessage::hasTag(const char* key) const { return key && m_data.count(key) != 0; }

const DataMap& AbstractMessage::arguments() const { return isValid() ? m_data : getNullDataMap(); }

uint32 AbstractMessage::send(const char* name) const {
    // Set before sending so that the message handed to the receiver already carries its
    // destination.
    setDestination(name);
    return getThreadByName(name).sendMessage(*this);
}

uint32 AbstractMessage::sendWithWaiting(const char* name) const {
    setDestination(name);
    return getThreadByName(name).sendMessageWithWaiting(*this);
}

uint32 AbstractMessage::send(AbstractThread& thread) const {
    setDestination(thread.name());
    return thread.sendMessage(*this);
}

uint32 AbstractMessage::sendWithWaiting(AbstractThread& thread) const {
    setDestination(thread.name());
    return thread.sendMessageWithWaiting(*this);
}

// Uses the destination set earlier; after initialize() without one, the lookup gets an empty name.
uint32 AbstractMessage::send() const { return getThreadByName(m_destination.c_str()).sendMessage(*this); }

uint32 AbstractMessage::sendWithWaiting() const {
    return getThreadByName(m_destination.c_str()).sendMessageWithWaiting(*this);
}

const DataMap& AbstractMessage::getNullDataMap() {
    static const DataMap empty;
    return empty;
}

const HVariant& AbstractMessage::getNullVariant() {
    static const HVariant invalid;
    return invalid;
}

SystemMessage::SystemMessage(SysMessageId id, const DataMap& arguments) {
    // Returning early leaves the state of the default constructor, which sendMessage() rejects
    // with TMS_E_INVALIDMSG.
    if (id > SYSMSG_RELEASE) return;
    // Bypasses initialize(), so the source is the fixed text and not the name of the requesting
    // thread.
    setFields("Dummy", MESSAGE_SYSTEM, id, arguments);
}

}  // namespace TMS
