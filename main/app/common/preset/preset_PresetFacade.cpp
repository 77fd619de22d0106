/*
 * Turns a preset number into a file name and works on that file through m_pool, with most
 * operations guarded by m_lock. store, recall, duplicate, clear and updatePresetInfo reach the
 * pool's matching call only on the DeviceControl thread; elsewhere they queue a message, so a
 * success code there means queued, not done. Title, comment and protect flag sit in the preset's
 * info database and are read and written on the calling thread. initialize has to succeed first,
 * since it sets up the pool and fills in the id and type that the messages carry.
 */
#include "preset_PresetFacade.h"

#include "dbgc_stdapi.h"
#include "hlib_snprintf.h"
#include "info_BasaltProductInfo.h"
#include "pdb_ParameterDBCollection.h"
#include "preset_PresetRole.h"
#include "tms_AbstractMessage.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

namespace KRV {

namespace {

char const kDeviceControl[] = "DeviceControl";
char const kSync[] = "Sync";
char const kOscServer[] = "VelumOscServer";
constexpr uint32 kComponentDB = 10;

// Compares thread objects by address, so it is true only on the very thread found under that name.
bool onDeviceControl() {
    return &TMS::getCurrentThread() == &TMS::getThreadByName(kDeviceControl);
}

// A queued message reports what the queue said; a refusal is the general failure.
uint32 postResult(uint32 sent) {
    return HLIB_FAILED(sent) ? PresetFacade::E_FAIL : sent;
}

} // namespace

PresetFacade::PresetFacade() : m_componentId(0), m_capacity(0) {}

PresetFacade::~PresetFacade() {}

std::string PresetFacade::fileName(uint32 n) {
    // The longest name, "4294967295.krvps", takes 17 bytes with its terminator, so it is not cut
    // short.
    char name[32];
    (void)hlib_snprintf(name, sizeof name, nullptr, "%u.%s", n, "krvps");
    return name;
}

// Writes the fields without m_lock, and componentId() and presetType() read them without it, so
// this has to finish before other threads use the facade.
uint32 PresetFacade::initialize(char const* directory, PresetConfigData const& config) {
    if (HLIB_FAILED(m_pool.initialize(config.presetType.c_str(), directory, config.capacity))) {
        return E_FAIL;
    }
    m_componentId = config.componentId;
    m_presetType = config.presetType;
    m_contents = config.contents;
    m_capacity = config.capacity;
    return 0;
}

// The pool's result is dropped; the id, type, contents and capacity keep their values.
uint32 PresetFacade::finalize() {
    (void)m_pool.finalize();
    return 0;
}

uint32 PresetFacade::startCheck() {
    return m_pool.startCheck();
}

uint32 PresetFacade::stopCheck() {
    return m_pool.stopCheck();
}

uint32 PresetFacade::cyclicCheck() {
    return m_pool.cyclicCheck();
}

uint32 PresetFacade::refresh() {
    return m_pool.refresh();
}

// Builds the message for commands that need only a number and a factor: recallPreset, deletePreset
// and updatePresetInfo. Takes no lock itself, as its callers already hold the write lock.
uint32 PresetFacade::post(char const* command, uint32 n, uint8 factor) const {
    TMS::AbstractMessage message(TMS::MESSAGE_USER, 0);
    (void)message.addData("CommandName", command);
    (void)message.addData("ComponentId", m_componentId);
    (void)message.addData("PresetType", m_presetType.c_str());
    (void)message.addData("Number", n);
    (void)message.addData("Factor", static_cast<int32>(factor));
    return postResult(message.send(TMS::getThreadByName(kDeviceControl)));
}

// Does not ask whether the preset exists, unlike update, so a number without a file is passed on
// too. Title and comment have to travel with the command, which post cannot carry.
uint32 PresetFacade::store(uint32 n, std::string const& title, std::string const& comment, uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    if (!onDeviceControl()) {
        TMS::AbstractMessage message(TMS::MESSAGE_USER, 0);
        (void)message.addData("CommandName", "storePreset");
        (void)message.addData("ComponentId", m_componentId);
        (void)message.addData("PresetType", m_presetType.c_str());
        (void)message.addData("Number", n);
        (void)message.addData("Title", title.c_str());
        (void)message.addData("Comment", comment.c_str());
        (void)message.addData("Factor", static_cast<int32>(factor));
        return postResult(message.send(TMS::getThreadByName(kDeviceControl)));
    }
    return m_pool.store(fileName(n), m_contents, m_presetType, title, comment, factor);
}

uint32 PresetFacade::update(uint32 n, uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    if (!m_pool.isExist(fileName(n))) {
        return E_FAIL;
    }
    // The texts are read here, so a posted update carries them as they were at the time of the
    // call. title, comment and store each take m_lock again under the guard above, so the mutex
    // has to allow nested locking by its writer.
    return store(n, title(n), comment(n), factor);
}

// Takes one of three paths: the OSC server thread of an online client hands the request to Sync,
// other callers off DeviceControl post it there, and DeviceControl runs the pool recall itself.
uint32 PresetFacade::recall(uint32 n, uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    std::string const file = fileName(n);
    if (!m_pool.isExist(file)) {
        return E_FAIL;
    }
    TMS::AbstractThread& current = TMS::getCurrentThread();
    TMS::AbstractThread& deviceControl = TMS::getThreadByName(kDeviceControl);
    TMS::AbstractThread& sync = TMS::getThreadByName(kSync);
    TMS::AbstractThread& oscServer = TMS::getThreadByName(kOscServer);

    TMS::AbstractMessage toSync(TMS::MESSAGE_USER, 0);
    (void)toSync.addData("CommandName", "Preset");
    (void)toSync.addData("Operation", "Recall");
    (void)toSync.addData("Status", "Start");
    (void)toSync.addData("ComponentId", m_componentId);
    (void)toSync.addData("PresetType", m_presetType.c_str());
    (void)toSync.addData("Number", n);
    (void)toSync.addData("Factor", static_cast<int32>(factor));

    // Has to precede the DeviceControl test: the OSC server thread would match that one too, and
    // the request would be posted there instead of going to Sync.
    if (PresetRole::isOnlineClient() && &current == &oscServer) {
        return postResult(toSync.send(sync));
    }
    if (&current != &deviceControl) {
        return post("recallPreset", n, factor);
    }
    // On failure neither the Sync message nor the scene number goes out, so the last-scene text
    // changes only after a successful recall.
    uint32 const r = m_pool.recall(file, PDB::UniqId(m_componentId), factor);
    if (HLIB_FAILED(r)) {
        return E_FAIL;
    }
    if (PresetRole::isServer()) {
        (void)toSync.send(sync);
    }
    // Splits n into hundreds and a two-digit rest: 1234 gives "12.34", 105 gives "1.05" and 7
    // gives "0.07". The padding keeps 105 apart from 150, which gives "1.50".
    if (m_presetType == "Scene") {
        // The scene list names scenes by the text it sends as a scene's index.
        char number[32];
        (void)hlib_snprintf(number, sizeof number, nullptr, "%u.%02u", n / 100, n % 100);
        // Passes a fixed 255 where setInfo passes the caller's factor. The result is ignored, so a
        // failed write here does not fail the recall.
        PDB::IParameterDB& db = PDB::gPDBCollection[kComponentDB];
        (void)db.setString(db.getAddressId(PDB::UniqId(m_componentId), "Scene/Last/SceneNumber"), 0, 0, number,
                           255);
    }
    return r;
}

// Only the source has to exist; the destination is not checked here, so an existing preset there
// is left to the pool to handle.
uint32 PresetFacade::duplicate(uint32 source, uint32 destination, std::string const& title,
                               std::string const& comment, uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    if (!m_pool.isExist(fileName(source))) {
        return E_FAIL;
    }
    if (!onDeviceControl()) {
        TMS::AbstractMessage message(TMS::MESSAGE_USER, 0);
        (void)message.addData("CommandName", "duplicatePreset");
        (void)message.addData("ComponentId", m_componentId);
        (void)message.addData("PresetType", m_presetType.c_str());
        (void)message.addData("SrcNumber", source);
        (void)message.addData("DestNumber", destination);
        (void)message.addData("Title", title.c_str());
        (void)message.addData("Comment", comment.c_str());
        (void)message.addData("Factor", static_cast<int32>(factor));
        return postResult(message.send(TMS::getThreadByName(kDeviceControl)));
    }
    return m_pool.duplicate(fileName(source), fileName(destination), title, comment, factor);
}

uint32 PresetFacade::clear(uint32 n, uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    // Checked before the thread test, so a missing preset fails at once in the caller instead of
    // being queued.
    if (!m_pool.isExist(fileName(n))) {
        return E_FAIL;
    }
    if (!onDeviceControl()) {
        return post("deletePreset", n, factor);
    }
    return m_pool.deletePreset(fileName(n), factor);
}

uint32 PresetFacade::updatePresetInfo(uint32 n, uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    if (!m_pool.isExist(fileName(n))) {
        return E_FAIL;
    }
    if (!onDeviceControl()) {
        return post("updatePresetInfo", n, factor);
    }
    return m_pool.updatePresetInfo(fileName(n), factor);
}

bool PresetFacade::isProtect(uint32 n) const {
    PDB::MutexReadLocker guard(m_lock);
    PDB::IParameterDB const& info = m_pool.presetInfo(fileName(n));
    uint32 const a = info.getAddressIndex(PDB::UniqId(0), "Info/Protect");
    return info.getUInt32(0, a, 0, 0, nullptr, 0, nullptr) != 0;
}

// The type test decides the result, not the code from getVariant: a value that is not a string
// reads as empty, so callers cannot tell it from an empty text.
std::string PresetFacade::infoText(uint32 n, char const* address) const {
    PDB::MutexReadLocker guard(m_lock);
    PDB::IParameterDB const& info = m_pool.presetInfo(fileName(n));
    uint32 const a = info.getAddressIndex(PDB::UniqId(0), address);
    HVariant value;
    (void)info.getVariant(value, 0, a, 0, 0, nullptr, 0);
    return value.getType() == HVariant::STR ? value.toStdString() : std::string();
}

std::string PresetFacade::title(uint32 n) const {
    return infoText(n, "Info/Title");
}

std::string PresetFacade::comment(uint32 n) const {
    return infoText(n, "Info/Comment");
}

// Writes on the calling thread under the write lock, with no message to DeviceControl. Failure
// codes pass through unchanged, while a success code is reduced to 0.
uint32 PresetFacade::setInfo(uint32 n, char const* address, HVariant const& value, uint8 factor) {
    PDB::MutexWriteLocker guard(m_lock);
    PDB::IParameterDB& info = m_pool.presetInfo(fileName(n));
    uint32 const a = info.getAddressIndex(PDB::UniqId(0), address);
    uint32 const r = info.setVariant(0, a, 0, 0, value, factor);
    return HLIB_FAILED(r) ? r : 0;
}

uint32 PresetFacade::setProtect(uint32 n, bool on, uint8 factor) {
    HVariant value;
    // isProtect reads this back by testing for nonzero.
    value.setUInt32(on ? 1u : 0u);
    return setInfo(n, "Info/Protect", value, factor);
}

uint32 PresetFacade::setTitle(uint32 n, std::string const& title, uint8 factor) {
    HVariant value;
    (void)value.setString(title.c_str(), static_cast<uint32>(title.size()));
    return setInfo(n, "Info/Title", value, factor);
}

uint32 PresetFacade::setComment(uint32 n, std::string const& comment, uint8 factor) {
    HVariant value;
    (void)value.setString(comment.c_str(), static_cast<uint32>(comment.size()));
    return setInfo(n, "Info/Comment", value, factor);
}

// Takes no lock, and the reference is used after the return, so callers should hold writeLock, or
// readLock for reading, for as long as they use it.
PDB::IParameterDB& PresetFacade::presetInfo(uint32 n) {
    return m_pool.presetInfo(fileName(n));
}

PDB::IParameterDB const& PresetFacade::presetInfo(uint32 n) const {
    return m_pool.presetInfo(fileName(n));
}

// Works on the same m_lock as the guards in this class; each lock call needs its matching unlock,
// or writers stay blocked.
uint32 PresetFacade::readLock() const {
    return m_lock.readLock();
}

uint32 PresetFacade::readUnlock() const {
    return m_lock.readUnlock();
}

uint32 PresetFacade::writeLock() {
    return m_lock.writeLock();
}

uint32 PresetFacade::writeUnlock() {
    return m_lock.writeUnlock();
}

uint32 PresetFacade::printDebug() const {
    PDB::MutexReadLocker guard(m_lock);
    (void)dbgPrintf("Component[%u] : %s\n", m_componentId, m_presetType.c_str());
    (void)dbgPrintf("- Capacity   : %u\n", m_capacity);
    (void)m_pool.printDebugInfo();
    (void)dbgPrintf("\n");
    return 0;
}

} // namespace KRV
