/*
 * Holds transfer commands in an array of slots and moves each one through states that its owner
 * and the communicator change in turn. An owner places a command in one step through _add, or in
 * two through _takeContents and then _drive; both queue the slot's index and wake the
 * communicator. The communicator takes the index with _next, reports through _start and _update,
 * and ends with completion, _fail or _release. Completion and failure wake the owner, who finds
 * finished slots with _search and frees them. The public operations wrap the underscore versions
 * in the mutex; initialize must succeed first.
 */
#include "transfercommands_CommandRepository.h"

#include "hlib_string_obsolete.h"

#include <cstring>
#include <new>

namespace TCM {

namespace {

constexpr char const* kTableName = "TCM";
// Highest failure code that _fail stores unchanged; anything above it is replaced by
// kCodeOutOfRange.
constexpr uint32 kLastCode = 22;
constexpr uint32 kCodeOutOfRange = 3;

netc_addr const kNoAddress = {};

// Relies on the action values from send file to cancel being contiguous. _cancel tests a narrower
// range that stops at receive hash.
bool isAction(uint32 action) {
    return action >= TCM_ACTION_SEND_FILE && action <= TCM_ACTION_CANCEL;
}

// Keeps the mutex for the lifetime of a scope, so each return path unlocks it. A null mutex turns
// both ends into no-ops, which is how a repository created without one runs unlocked.
class Hold {
public:
    explicit Hold(IMutex* mutex) : m_mutex(mutex) {
        if (m_mutex != nullptr) {
            m_mutex->lock();
        }
    }
    ~Hold() {
        if (m_mutex != nullptr) {
            m_mutex->unlock();
        }
    }
    // A copy would unlock the same mutex a second time when it is destroyed.
    Hold(Hold const&) = delete;
    Hold& operator=(Hold const&) = delete;

private:
    IMutex* m_mutex;
};

} // namespace

CommandRepository::CommandRepository()
    : m_initialized(false), m_trigger(nullptr), m_mutex(nullptr), m_count(0), m_slots(nullptr), m_core(nullptr),
      m_notifier(nullptr) {}

// Also valid when initialize was not called or failed: the pointers are then still null, and
// deleting null does nothing.
CommandRepository::~CommandRepository() {
    delete[] m_slots;
    // The notifier points into the core's memory.
    if (m_notifier != nullptr) {
        (void)m_notifier->release();
    }
    delete m_core;
}

// Takes no lock itself, since the mutex is only being handed over here, so it has to finish before
// other threads use the object.
uint32 CommandRepository::initialize(unsigned int count, ITrigger* trigger, IMutex* mutex) {
    if (m_initialized) {
        return TCM_E_INIT;
    }
    if (count == 0) {
        return TCM_E_NOMEM;
    }
    // The trailing parentheses value-initialise the slots, the same content that clear later
    // restores.
    auto* slots = new (std::nothrow) T_REPOSITORY_ITEM[count]();
    if (slots == nullptr) {
        return TCM_E_NOMEM;
    }
    // The table must be created before a notifier for it can be requested. A failure at any of the
    // three steps leaves notifier null, so the single test below covers them all.
    auto* core = new (std::nothrow) OrderedNotify::OrderedNotifyCore(0, nullptr);
    OrderedNotify::ISetOrderedNotify* notifier = nullptr;
    if (core != nullptr && core->create(kTableName, count) == 0) {
        notifier = core->setOrderNotifyFactory(kTableName);
    }
    if (notifier == nullptr) {
        delete core;
        delete[] slots;
        return TCM_E_NOMEM;
    }
    // Members are set only once everything has been obtained, so a failed call leaves the object
    // as constructed and initialize may be tried again.
    m_slots = slots;
    m_count = count;
    m_core = core;
    m_notifier = notifier;
    m_trigger = trigger;
    m_mutex = mutex;
    m_initialized = true;
    return TCM_OK;
}

// Runs op under the mutex and passes its answer through. The initialised test comes first because
// m_mutex is set only by initialize. An op must call the underscore versions, as a public
// operation would lock the mutex again while it is held.
template <class Op> uint32 CommandRepository::locked(Op op) const {
    if (!m_initialized) {
        return TCM_E_INIT;
    }
    Hold hold(m_mutex);
    return op();
}

// ---- helpers without the mutex

bool CommandRepository::find(ISearchCondition const& condition, unsigned int* index) const {
    // Scans from slot 0, so the lowest matching index wins. Without a match, *index is left
    // untouched.
    for (uint32 i = 0; i < m_count; ++i) {
        if (condition.match(m_slots[i])) {
            *index = i;
            return true;
        }
    }
    return false;
}

// Fills an empty slot but does not queue it; _add does that after a successful answer. path must
// not be null here, whereas a null name just skips the name copy.
uint32 CommandRepository::write(unsigned int index, CATEGORY_TCM_ACTION action, unsigned int value,
                                char const* name, char const* path, unsigned int owner, unsigned short port,
                                netc_addr const& address, bool flag) {
    T_REPOSITORY_ITEM& slot = m_slots[index];
    if (!EmptyCondition().match(slot)) {
        return TCM_E_SLOT;
    }
    if (!isAction(action) || owner == 0) {
        return TCM_E_PARAM;
    }
    T_COMMAND_CONTENTS& contents = slot.info.contents;
    uint32 copied = TCM_OK;
    if (name != nullptr) {
        copied = hlib_strncpy(contents.name, name, TCM_NAME_CHARS);
    }
    // The path is copied only if the name went well. Texts come before the other fields, so on
    // failure wiping the two texts is enough: owner, action and progress have not been touched
    // yet.
    uint32 const pathCopied = HLIB_FAILED(copied) ? copied : hlib_strncpy(contents.path, path, TCM_PATH_CHARS);
    if (HLIB_FAILED(pathCopied)) {
        std::memset(contents.name, 0, sizeof contents.name);
        std::memset(contents.path, 0, sizeof contents.path);
        return TCM_E_TEXT;
    }
    // The copy helper also counts a text that fills its field exactly as cut.
    bool const cut = copied == HLIB_S_STRNCPY_FULL || pathCopied == HLIB_S_STRNCPY_FULL;
    slot.info.port = port;
    slot.info.address = address;
    slot.owner = owner;
    slot.info.action = action;
    slot.info.flag = flag ? 1 : 0;
    contents.value = value;
    slot.progress = {TCM_STATE_QUEUED, 0, 0, 0};
    // TCM_S_CUT is still a success: the command is placed with the shortened text.
    return cut ? TCM_S_CUT : TCM_OK;
}

// Pointers given out earlier by _refer, _watch or _takeContents still point into this slot and see
// the reset values, then those of the next command placed here.
void CommandRepository::clear(unsigned int index) {
    m_slots[index] = T_REPOSITORY_ITEM{};
}

void CommandRepository::queue(unsigned int index) {
    // Cannot fail: the table has one entry per slot.
    (void)m_notifier->notify(index);
}

// Reached from _update. Answers TCM_S_COMPLETE rather than TCM_OK, which tells the communicator
// that this update finished the command.
uint32 CommandRepository::complete(unsigned int index) {
    T_REPOSITORY_ITEM& slot = m_slots[index];
    if (slot.progress.state != TCM_STATE_RUNNING || slot.progress.done < slot.progress.total) {
        return TCM_E_SLOT;
    }
    slot.progress.state = TCM_STATE_COMPLETE;
    slot.progress.code = 0;
    (void)triggerTask(slot.owner);
    return TCM_S_COMPLETE;
}

// The trigger's own result is dropped, so a failed wake-up does not turn a placed command into an
// error.
uint32 CommandRepository::triggerCommunication(unsigned int owner) {
    if (m_trigger != nullptr) {
        (void)m_trigger->triggerCommunication(owner);
    }
    return TCM_OK;
}

uint32 CommandRepository::triggerTask(unsigned int owner) {
    if (owner == 0) {
        return TCM_E_PARAM;
    }
    if (m_trigger != nullptr) {
        (void)m_trigger->triggerTask(owner);
    }
    return TCM_OK;
}

// ---- operations without the mutex

uint32 CommandRepository::_refer(T_COMMAND_INFO const** info, unsigned int index) const {
    if (info == nullptr || index >= m_count) {
        return TCM_E_PARAM;
    }
    *info = &m_slots[index].info;
    return TCM_OK;
}

uint32 CommandRepository::_watch(T_COMMAND_PROGRESS const** progress, unsigned int index) const {
    if (progress == nullptr || index >= m_count) {
        return TCM_E_PARAM;
    }
    *progress = &m_slots[index].progress;
    return TCM_OK;
}

// First half of a two-step placement: the slot is reserved for owner, who writes name, path and
// value through *contents. _drive then queues it, or _abort gives it back.
uint32 CommandRepository::_takeContents(unsigned int* index, T_COMMAND_CONTENTS** contents, unsigned int owner) {
    if (index == nullptr || contents == nullptr || owner == 0) {
        return TCM_E_PARAM;
    }
    unsigned int found = 0;
    if (!find(EmptyCondition(), &found)) {
        return TCM_E_NOENT;
    }
    T_REPOSITORY_ITEM& slot = m_slots[found];
    slot.owner = owner;
    slot.progress.state = TCM_STATE_TAKEN;
    *index = found;
    *contents = &slot.info.contents;
    return TCM_OK;
}

uint32 CommandRepository::_drive(CATEGORY_TCM_ACTION action, unsigned int index, unsigned int owner, bool flag) {
    if (!isAction(action) || owner == 0 || index >= m_count) {
        return TCM_E_PARAM;
    }
    T_REPOSITORY_ITEM& slot = m_slots[index];
    // Only the owner that took the slot may drive it, and only once, because the state leaves
    // TCM_STATE_TAKEN below.
    if (slot.owner != owner || slot.progress.state != TCM_STATE_TAKEN) {
        return TCM_E_SLOT;
    }
    slot.info.action = action;
    slot.info.flag = flag ? 1 : 0;
    slot.progress = {TCM_STATE_QUEUED, 0, 0, 0};
    // Queued before the communicator is woken, so that the entry is already there when it asks for
    // the next command.
    queue(index);
    (void)triggerCommunication(owner);
    return TCM_OK;
}

// Covers only slots that are taken but not yet driven; a queued or running command is withdrawn
// with _cancel.
uint32 CommandRepository::_abort(unsigned int index, unsigned int owner) {
    if (owner == 0 || index >= m_count) {
        return TCM_E_PARAM;
    }
    T_REPOSITORY_ITEM const& slot = m_slots[index];
    if (slot.owner != owner || slot.progress.state != TCM_STATE_TAKEN) {
        return TCM_E_SLOT;
    }
    clear(index);
    return TCM_OK;
}

uint32 CommandRepository::_add(CATEGORY_TCM_ACTION action, unsigned int value, char const* name, char const* path,
                               unsigned int owner, unsigned short port, netc_addr const& address,
                               unsigned int* index, bool flag) {
    if (m_count == 0 || m_slots == nullptr) {
        return TCM_E_NOSLOTS;
    }
    // The search works on a local, so the caller's index is written only when the command has
    // really been placed.
    unsigned int found = 0;
    if (!find(EmptyCondition(), &found)) {
        return TCM_E_NOENT;
    }
    uint32 const written = write(found, action, value, name, path, owner, port, address, flag);
    // A command that could not be placed is not queued and wakes nobody.
    if (written != TCM_OK && written != TCM_S_CUT) {
        return written;
    }
    queue(found);
    if (index != nullptr) {
        *index = found;
    }
    (void)triggerCommunication(owner);
    // Returns the answer of write, so the caller learns that a text was cut although the command
    // is queued.
    return written;
}

uint32 CommandRepository::_cancel(unsigned int index, unsigned int owner) {
    if (owner == 0 || index >= m_count) {
        return TCM_E_PARAM;
    }
    T_REPOSITORY_ITEM& slot = m_slots[index];
    // Excludes TCM_ACTION_CANCEL, so a slot that is already being cancelled cannot be cancelled
    // again.
    bool const cancellable = slot.info.action >= TCM_ACTION_SEND_FILE && slot.info.action <= TCM_ACTION_RECEIVE_HASH;
    bool const pending = slot.progress.state == TCM_STATE_QUEUED || slot.progress.state == TCM_STATE_RUNNING;
    if (slot.owner != owner || !cancellable || !pending) {
        return TCM_E_SLOT;
    }
    // The cancel reuses the command's own slot and overwrites its action, so the communicator
    // receives the same index again, now with the cancel action. done and total keep their values:
    // a transfer at 40 of 100 is queued with 40 of 100.
    slot.info.action = TCM_ACTION_CANCEL;
    slot.progress.state = TCM_STATE_QUEUED;
    slot.progress.code = 0;
    queue(index);
    (void)triggerCommunication(owner);
    return TCM_OK;
}

uint32 CommandRepository::_search(unsigned int* index, unsigned int owner) const {
    if (index == nullptr || owner == 0) {
        return TCM_E_PARAM;
    }
    // Does not mark the slot as seen, so repeated searches can return the same one until it is
    // released.
    return find(CompleteCondition(owner), index) ? TCM_OK : TCM_E_NOENT;
}

// TCM_OK does not prove that the slot was freed: one that does not match the owner's complete
// condition stays as it is and gets the same answer.
uint32 CommandRepository::_release(unsigned int index, unsigned int owner) {
    if (owner == 0 || index >= m_count) {
        return TCM_E_PARAM;
    }
    T_REPOSITORY_ITEM const& slot = m_slots[index];
    if (CompleteCondition(owner).match(slot)) {
        clear(index);
    }
    return TCM_OK;
}

uint32 CommandRepository::_next(unsigned int* index) {
    if (index == nullptr) {
        return TCM_E_PARAM;
    }
    char table[OrderedNotify::kTableNameBytes] = {};
    unsigned int entry = 0;
    uint32 const taken = m_core->getFirst(table, &entry);
    // An answer of 1 means that nothing is queued, and is kept apart from the mismatches below,
    // which answer TCM_E_SLOT.
    if (taken == 1) {
        return TCM_E_NOENT;
    }
    // A queue entry can outlast its command: _fail accepts a queued slot but leaves its entry in
    // the queue. The state test keeps such a slot from being set running.
    if (taken != 0 || std::strncmp(table, kTableName, sizeof table) != 0 || entry >= m_count ||
        m_slots[entry].progress.state != TCM_STATE_QUEUED) {
        return TCM_E_SLOT;
    }
    m_slots[entry].progress.state = TCM_STATE_RUNNING;
    *index = entry;
    return TCM_OK;
}

uint32 CommandRepository::_start(unsigned int index, unsigned int total) {
    if (index >= m_count) {
        return TCM_E_PARAM;
    }
    T_COMMAND_PROGRESS& progress = m_slots[index].progress;
    // A non-zero total can be set only once per run. While it is 0, the done >= total test in
    // _update holds for any amount, so the first update marked last completes the command.
    if (progress.state != TCM_STATE_RUNNING || progress.total != 0) {
        return TCM_E_SLOT;
    }
    progress.total = total;
    return TCM_OK;
}

uint32 CommandRepository::_update(unsigned int index, unsigned int amount, bool last) {
    if (index >= m_count) {
        return TCM_E_PARAM;
    }
    T_COMMAND_PROGRESS& progress = m_slots[index].progress;
    if (progress.state != TCM_STATE_RUNNING) {
        return TCM_E_SLOT;
    }
    // amount is added to the count, not a new position. With total 100 and done 60, an update of
    // 30 marked last gives 90 and the command keeps running; a further 10 marked last reaches 100
    // and completes it. Reaching the total without last does not complete it either.
    progress.done += amount;
    if (last && progress.done >= progress.total) {
        return complete(index);
    }
    return TCM_OK;
}

uint32 CommandRepository::_fail(unsigned int index, unsigned int code) {
    if (index >= m_count) {
        return TCM_E_PARAM;
    }
    T_REPOSITORY_ITEM& slot = m_slots[index];
    uint32 const state = slot.progress.state;
    // A slot that has already failed is accepted again: the newer code replaces the old one and
    // the owner is woken once more. A complete slot is refused, so its result stands.
    if (state != TCM_STATE_TAKEN && state != TCM_STATE_QUEUED && state != TCM_STATE_RUNNING &&
        state != TCM_STATE_FAILED) {
        return TCM_E_SLOT;
    }
    slot.progress.state = TCM_STATE_FAILED;
    // Code 22 is stored as 22, while 23 becomes 3.
    slot.progress.code = code <= kLastCode ? code : kCodeOutOfRange;
    if (slot.owner != 0) {
        (void)triggerTask(slot.owner);
    }
    return TCM_OK;
}

// The communicator's way to drop a running command. Unlike complete and _fail it wakes no owner
// and leaves no result behind to search for.
uint32 CommandRepository::_release(unsigned int index) {
    if (index >= m_count) {
        return TCM_E_PARAM;
    }
    if (m_slots[index].progress.state != TCM_STATE_RUNNING) {
        return TCM_E_SLOT;
    }
    clear(index);
    return TCM_OK;
}

// ---- public operations: each under the mutex

uint32 CommandRepository::add(CATEGORY_TCM_ACTION action, unsigned int value, char const* name, char const* path,
                              unsigned int owner, unsigned short port, netc_addr const& address, unsigned int* index,
                              bool flag) {
    // _add has no such test, so a derived class that calls it directly must supply a path itself.
    if (path == nullptr) {
        return TCM_E_PARAM;
    }
    return locked([&] { return _add(action, value, name, path, owner, port, address, index, flag); });
}

uint32 CommandRepository::refer(T_COMMAND_INFO const** info, unsigned int index) const {
    return locked([&] { return _refer(info, index); });
}

uint32 CommandRepository::takeContents(unsigned int* index, T_COMMAND_CONTENTS** contents, unsigned int owner) {
    return locked([&] { return _takeContents(index, contents, owner); });
}

uint32 CommandRepository::drive(CATEGORY_TCM_ACTION action, unsigned int index, unsigned int owner, bool flag) {
    return locked([&] { return _drive(action, index, owner, flag); });
}

uint32 CommandRepository::abort(unsigned int index, unsigned int owner) {
    return locked([&] { return _abort(index, owner); });
}

// The placements that take a port pass the zeroed address, and those that take an address pass
// port 0. The flag is set exactly when the caller asks for the index.
uint32 CommandRepository::sendFile(unsigned int value, char const* path, unsigned int owner, unsigned short port,
                                   unsigned int* index) {
    return add(TCM_ACTION_SEND_FILE, value, nullptr, path, owner, port, kNoAddress, index, index != nullptr);
}

uint32 CommandRepository::sendHash(unsigned int value, char const* path, unsigned int owner, unsigned short port,
                                   unsigned int* index) {
    return add(TCM_ACTION_SEND_HASH, value, nullptr, path, owner, port, kNoAddress, index, index != nullptr);
}

uint32 CommandRepository::receiveFile(unsigned int value, char const* path, unsigned int owner,
                                      unsigned short port, unsigned int* index) {
    return add(TCM_ACTION_RECEIVE_FILE, value, nullptr, path, owner, port, kNoAddress, index, index != nullptr);
}

uint32 CommandRepository::receiveHash(unsigned int value, char const* path, unsigned int owner,
                                      unsigned short port, unsigned int* index) {
    return add(TCM_ACTION_RECEIVE_HASH, value, nullptr, path, owner, port, kNoAddress, index, index != nullptr);
}

uint32 CommandRepository::sendFile(unsigned int value, char const* path, unsigned int owner,
                                   netc_addr const& address, unsigned int* index) {
    return add(TCM_ACTION_SEND_FILE, value, nullptr, path, owner, 0, address, index, index != nullptr);
}

uint32 CommandRepository::sendHash(unsigned int value, char const* path, unsigned int owner,
                                   netc_addr const& address, unsigned int* index) {
    return add(TCM_ACTION_SEND_HASH, value, nullptr, path, owner, 0, address, index, index != nullptr);
}

uint32 CommandRepository::receiveFile(unsigned int value, char const* path, unsigned int owner,
                                      netc_addr const& address, unsigned int* index) {
    return add(TCM_ACTION_RECEIVE_FILE, value, nullptr, path, owner, 0, address, index, index != nullptr);
}

uint32 CommandRepository::receiveHash(unsigned int value, char const* path, unsigned int owner,
                                      netc_addr const& address, unsigned int* index) {
    return add(TCM_ACTION_RECEIVE_HASH, value, nullptr, path, owner, 0, address, index, index != nullptr);
}

// An event is placed as a send-file command that also carries a name. It passes no index and a
// false flag, so the sender does not learn which slot was used.
uint32 CommandRepository::sendEvent(unsigned int value, char const* name, char const* path, unsigned int owner,
                                    unsigned short port) {
    return add(TCM_ACTION_SEND_FILE, value, name, path, owner, port, kNoAddress, nullptr, false);
}

uint32 CommandRepository::sendEvent(unsigned int value, char const* name, char const* path, unsigned int owner,
                                    netc_addr const& address) {
    return add(TCM_ACTION_SEND_FILE, value, name, path, owner, 0, address, nullptr, false);
}

uint32 CommandRepository::cancel(unsigned int index, unsigned int owner) {
    return locked([&] { return _cancel(index, owner); });
}

uint32 CommandRepository::search(unsigned int* index, unsigned int owner) const {
    return locked([&] { return _search(index, owner); });
}

uint32 CommandRepository::watch(T_COMMAND_PROGRESS const** progress, unsigned int index) const {
    return locked([&] { return _watch(progress, index); });
}

uint32 CommandRepository::release(unsigned int index, unsigned int owner) {
    return locked([&] { return _release(index, owner); });
}

uint32 CommandRepository::next(unsigned int* index) {
    return locked([&] { return _next(index); });
}

uint32 CommandRepository::start(unsigned int index, unsigned int total) {
    return locked([&] { return _start(index, total); });
}

// Only amount and last affect the slot. The data are not kept, and size is not compared with
// amount.
uint32 CommandRepository::update(unsigned int index, unsigned int amount, unsigned char const* data,
                                 unsigned int size, bool last) {
    (void)data;
    (void)size;
    return locked([&] { return _update(index, amount, last); });
}

uint32 CommandRepository::fail(unsigned int index, unsigned int code) {
    return locked([&] { return _fail(index, code); });
}

uint32 CommandRepository::release(unsigned int index) {
    return locked([&] { return _release(index); });
}

} // namespace TCM
