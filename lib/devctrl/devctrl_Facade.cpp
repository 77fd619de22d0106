/*
 * Gives a client one subscriber's view of a parameter field: nearly every call goes through
 * onField, which checks for a field and passes the call on, with the stored subscriber id added
 * where the field asks for one. Reads and writes of a single value first ask the link framework,
 * if there is one, and fall back to the field when it does not handle the parameter. The read-only
 * class refuses the writes and ReadwriteFacade carries them out. An alternate field can stand in
 * for the registered one; since forwarded calls go to m_current, exchanging two pointers redirects
 * them.
 */
#include "devctrl_Facade.h"

#include "devctrl_ILinkFramework.h"
#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"
#include "mms_DataAccessor.h"
#include "mms_Field.h"
#include "mms_IField.h"
#include "mms_IMutex.h"
#include "mms_Result.h"
#include "mms_Root.h"

#include <cstring>

namespace DeviceControl {

using MMS::MMS_E_BADARG;
using MMS::MMS_E_FAIL;
using MMS::MMS_E_STATE;
using MMS::MMS_E_UNSUPPORTED;
using MMS::mmsFailed;

namespace {

// Length of the local address and channel vectors, and the capacity passed to the field's address
// conversion. toFast takes a reference to an array of exactly 5, so changing this constant alone
// does not compile.
constexpr uint32 kMaxLevels = 5;
// Room for a descriptor name or root identifier with its terminator, with margin.
constexpr uint32 kNameBuffer = 64;

// The framework's "not handled": a negative result or 4.
bool handled(int rc) {
    // 0, 1 and 2 count as handled; 4 and -1 do not. The callers return MMS_OK for a handled call,
    // so a positive framework code does not reach the client, and a framework error leads to the
    // field and not to an error result.
    return rc >= 0 && rc != 4;
}

} // namespace

ReadonlyFacade::ReadonlyFacade() = default;

// The field stays the caller's: the destructor deletes an alternate made by createAlternateField
// and no other field. It has to outlive the facade while a subscription is open, because the
// destructor then calls unsubscribe on it.
ReadonlyFacade::ReadonlyFacade(MMS::IField* field, uint32 subscriberId)
    : m_current(field), m_subscriberId(subscriberId) {}

ReadonlyFacade::ReadonlyFacade(MMS::IField* field, uint32 subscriberId,
                               ParameterProc::ILinkFramework* framework)
    : m_current(field), m_subscriberId(subscriberId), m_framework(framework) {}

ReadonlyFacade::ReadonlyFacade(MMS::IField* field, uint32 subscriberId,
                               ParameterProc::ILinkFramework* framework, char const* unitName,
                               uint32 unitNameLength)
    : m_current(field), m_subscriberId(subscriberId), m_framework(framework) {
    // A null name, or one of kUnitNameSize bytes or more, is left out as a whole and not cut. The
    // length is taken from the caller, so the name needs no terminator.
    if (unitName != nullptr && unitNameLength < kUnitNameSize) {
        std::memcpy(m_unitName, unitName, unitNameLength);
    }
}

ReadonlyFacade::~ReadonlyFacade() {
    // The alternate goes first, because that makes the registered field current again. In the
    // other order, a facade destroyed while its alternate is current would send unsubscribe to the
    // alternate and leave the registered field's subscription open.
    dropAlternate();
    if (m_subscribed) {
        (void)unsubscribe();
    }
}

// Common gate of the forwarding methods: without a field they return MMS_E_STATE and fn is not
// run, so output arguments stay untouched. m_current is read at each call, so a swap takes effect
// from the next call on. Whatever fn returns is passed back unchanged.
template <typename Fn> uint32 ReadonlyFacade::onField(Fn&& fn) {
    return m_current == nullptr ? MMS_E_STATE : fn(*m_current);
}

// Prepares a framework call: true means that a framework exists and that name holds the descriptor
// name of root. Callers test it before they touch m_framework, so the order of the two conditions
// there also guards against a null framework. m_current is used unchecked; callers run inside
// onField or have tested it themselves.
bool ReadonlyFacade::linkDescName(char (&name)[kUnitNameSize + 1], char const* root) {
    if (m_framework == nullptr) {
        return false;
    }
    char buffer[kNameBuffer] = {};
    if (mmsFailed(m_current->getDescName(buffer, root))) {
        return false;
    }
    // The copy has a fixed length of kUnitNameSize, from a zeroed buffer that must be at least
    // that long. A shorter name is followed by zeros and a longer one is cut; the extra last byte
    // of name stays 0 as terminator.
    std::memset(name, 0, sizeof name);
    std::memcpy(name, buffer, kUnitNameSize);
    return true;
}

// Turns a string address into one index per level, the form the framework takes. Like linkDescName
// it needs a current field. The single-value methods answer a failure by giving the string address
// to the field; setPrmAndFactorArray returns the code.
uint32 ReadonlyFacade::toFast(uint32 (&fast)[5], uint32* depth, char const* root, char const* address,
                              uint32 length) {
    // Cleared first, so that levels the conversion does not fill read as 0.
    std::memset(fast, 0, sizeof fast);
    *depth = 0;
    return m_current->cnvStrToFastAddr(fast, depth, kMaxLevels, root, address, length);
}

// While an alternate exists, m_swapped says that the registered field is the current one. Right
// after createAlternateField it is false and the registered field sits in m_other; after one swap
// it is true and the field is in m_current.
MMS::IField* ReadonlyFacade::registeredField() const {
    if (m_other == nullptr) {
        return m_current;
    }
    return m_swapped ? m_current : m_other;
}

// Ends in the state before createAlternateField: registered field current, m_other null, m_swapped
// false. Does nothing without an alternate, so the destructor can call it unconditionally.
void ReadonlyFacade::dropAlternate() {
    if (m_other == nullptr) {
        return;
    }
    // Brings the alternate into m_current first, so that the delete below hits it in either state.
    // With the registered field current and the alternate in m_other, the two change places; then
    // the alternate is deleted and the registered field becomes current.
    if (m_swapped) {
        MMS::IField* const alternate = m_other;
        m_other = m_current;
        m_current = alternate;
        m_swapped = false;
    }
    delete m_current;
    m_current = m_other;
    m_other = nullptr;
}

// ---- special operations

MMS::IEventFlagTrigger* ReadonlyFacade::getEventTrigger() {
    // Returns a pointer, so a missing field is reported as null and not as MMS_E_STATE.
    return m_current == nullptr ? nullptr : m_current->getEventTrigger();
}

// Null stands for a missing field here too; a field may also have no mutex, which
// createAlternateField allows for.
MMS::IMutex* ReadonlyFacade::getMutex() {
    return m_current == nullptr ? nullptr : m_current->getMutex();
}

// m_subscribed is set after a success alone, so that the destructor does not unsubscribe an id the
// field refused.
uint32 ReadonlyFacade::subscribe(uint32 ignoreMask, uint32 dirtyAreaCount, bool raiseAll) {
    return onField([&](MMS::IField& f) {
        uint32 const rc = f.subscribe(ignoreMask, m_subscriberId, dirtyAreaCount, raiseAll);
        if (!mmsFailed(rc)) {
            m_subscribed = true;
        }
        return rc;
    });
}

// After a failure m_subscribed stays set, and the destructor makes one more attempt.
uint32 ReadonlyFacade::unsubscribe() {
    return onField([&](MMS::IField& f) {
        uint32 const rc = f.unsubscribe(m_subscriberId);
        if (!mmsFailed(rc)) {
            m_subscribed = false;
        }
        return rc;
    });
}

// Builds a second field from the registered field's roots, copies the values over and makes it
// current, so later calls work on the copy until it is swapped out or destroyed. Roots have to be
// joined between startBuild and finishBuild, and values are copied once the roots exist. If
// counting, sharing or joining roots or the final subscribe fails, the alternate is deleted and
// the result is MMS_E_FAIL, whatever the cause. A second alternate is refused with MMS_E_STATE.
uint32 ReadonlyFacade::createAlternateField() {
    if (m_current == nullptr || m_other != nullptr) {
        return MMS_E_STATE;
    }
    MMS::IField* const registered = m_current;
    auto* const alternate = new MMS::Field(registered->getEventTrigger(), nullptr, nullptr, nullptr, nullptr);
    if (alternate == nullptr) {
        // Heap 1 is full: the registered field stays current, with no alternate.
        return MMS_E_FAIL;
    }
    // Set before the build, because dropAlternate relies on these three to find the alternate: on
    // failure it deletes m_current and puts m_other back. Until then the registered field is
    // reached through the local pointer.
    m_other = registered;
    m_current = alternate;
    m_swapped = false;

    (void)alternate->startBuild();
    uint32 roots = 0;
    bool ok = !mmsFailed(registered->getRootNum(&roots));
    MMS::IMutex* const mutex = registered->getMutex();
    // ok in the condition ends the loop at the first root that cannot be named, shared or joined,
    // and skips it if the roots could not be counted.
    for (uint32 i = 0; ok && i < roots; ++i) {
        char id[kNameBuffer] = {};
        MMS::sharedRootInfo info{};
        uint32 const channels[kMaxLevels] = {};
        ok = !mmsFailed(registered->getRootIdentifier(id, i)) &&
             !mmsFailed(registered->shareRootFast(&info, id, nullptr, channels, 0));
        if (ok) {
            // The joined root uses the registered root's description in place: no build of the
            // registered field may run beside it.
            if (mutex != nullptr) {
                (void)mutex->ctrlLock();
            }
            // The result is kept and not acted on here, so that the unlock below is reached after
            // a failed join too.
            ok = !mmsFailed(alternate->jointRoot(id, info, 0));
            if (mutex != nullptr) {
                (void)mutex->ctrlUnlock();
            }
        }
    }
    if (ok) {
        (void)alternate->finishBuild(1);
        // A second pass, after finishBuild, fills in the values. Root 0 is addressed by a null
        // name and the others by identifier. A root whose identifier cannot be read is skipped and
        // copy results are dropped, so a root left without copied values does not fail the
        // creation.
        for (uint32 i = 0; i < roots; ++i) {
            char id[kNameBuffer] = {};
            if (i > 0 && mmsFailed(registered->getRootIdentifier(id, i))) {
                continue;
            }
            char const* const name = i == 0 ? nullptr : id;
            (void)registered->copyPrm(name, alternate, name, 0, 0, m_subscriberId, 0, 0, 0);
        }
        // This subscription belongs to the alternate. m_subscribed is left alone, since it records
        // the client's own subscribe call.
        ok = !mmsFailed(alternate->subscribe(0, m_subscriberId, 1, false));
    }
    if (!ok) {
        dropAlternate();
        return MMS_E_FAIL;
    }
    return MMS::MMS_OK;
}

// Refreshes the alternate from the registered field, which is m_other here. While the fields are
// swapped the two pointers have changed roles and the copy would run the wrong way, so that state
// is refused, as is a missing alternate.
uint32 ReadonlyFacade::copyToAlternateField(uint8 option) {
    if (m_swapped || m_current == nullptr || m_other == nullptr) {
        return MMS_E_STATE;
    }
    uint32 roots = 0;
    // count holds the result code; the number of roots arrives in roots.
    uint32 const count = m_other->getRootNum(&roots);
    if (mmsFailed(count)) {
        return count;
    }
    uint32 rc = MMS::MMS_OK;
    for (uint32 i = 0; i < roots; ++i) {
        char id[kNameBuffer] = {};
        if (i > 0 && mmsFailed(m_other->getRootIdentifier(id, i))) {
            id[0] = '\0';
        }
        char const* const name = i == 0 ? nullptr : id;
        // option goes where createAlternateField passes 0. With no roots the loop does not run and
        // rc stays MMS_OK.
        rc = m_other->copyPrm(name, m_current, name, 0, 0, m_subscriberId, 0, option, 0);
    }
    // A failed copy is reported as success: the caller only learns that the copies ran.
    return mmsFailed(rc) ? MMS::MMS_OK : rc;
}

// Exchanges the two pointers and flips m_swapped with them, as registeredField and dropAlternate
// rely on the flag matching. With restore false it toggles in either state; with restore true it
// goes one way, back to the alternate as current field. After createAlternateField, a call with
// false makes the registered field current, one with true the alternate again, and a further one
// with true returns 4 and changes nothing.
uint32 ReadonlyFacade::swapAlternateField(bool restore) {
    if (m_current == nullptr || m_other == nullptr) {
        return MMS_E_STATE;
    }
    if (restore && !m_swapped) {
        return 4;
    }
    MMS::IField* const previous = m_current;
    m_current = m_other;
    m_other = previous;
    m_swapped = !m_swapped;
    return MMS::MMS_OK;
}

// Allowed while the alternate is current, the state createAlternateField leaves. After a swap the
// registered field is current and the call is refused until swapAlternateField(true) has undone
// it. The destructor calls dropAlternate directly and has no such condition.
uint32 ReadonlyFacade::destroyAlternateField() {
    if (m_swapped || m_current == nullptr || m_other == nullptr) {
        return MMS_E_STATE;
    }
    dropAlternate();
    return MMS::MMS_OK;
}

// ---- reads through the link framework

uint32 ReadonlyFacade::getPrmFast(HVariant* value, uint8* factor, char const* root, uint32 const* fast,
                                  uint32 const* channels, uint32 depth, uint8 clear) {
    // The framework is asked first, with the unit name, descriptor name and address. If it returns
    // 0, the value is taken from it and the field is not read; if it returns 4 or a negative code,
    // value and factor come from the field. Both get the clear flag and the subscriber id.
    return onField([&](MMS::IField& f) {
        char desc[kUnitNameSize + 1];
        if (linkDescName(desc, root) &&
            handled(m_framework->getLinkedValue(value, factor, m_unitName, desc, root, fast, channels, depth,
                                                clear, m_subscriberId))) {
            return MMS::MMS_OK;
        }
        return f.getPrmFast(value, factor, root, fast, channels, depth, clear, m_subscriberId);
    });
}

// The framework takes index vectors, so the string address is converted first. Without a
// framework, or if the conversion fails, the string goes to the field unchanged, and the field's
// own result comes back.
uint32 ReadonlyFacade::getPrm(HVariant* value, uint8* factor, char const* root, char const* address,
                              uint32 length, uint32 const* channels, uint32 channelCount, uint8 clear) {
    return onField([&](MMS::IField& f) {
        uint32 fast[kMaxLevels];
        uint32 depth = 0;
        if (m_framework == nullptr || mmsFailed(toFast(fast, &depth, root, address, length))) {
            return f.getPrm(value, factor, root, address, length, channels, channelCount, clear,
                            m_subscriberId);
        }
        char desc[kUnitNameSize + 1];
        if (linkDescName(desc, root) &&
            handled(m_framework->getLinkedValue(value, factor, m_unitName, desc, root, fast, channels, depth,
                                                clear, m_subscriberId))) {
            return MMS::MMS_OK;
        }
        // The converted address is used again here, so the string is not parsed twice. The level
        // count is now depth, and channelCount is not passed on: channels must match the depth of
        // the address.
        return f.getPrmFast(value, factor, root, fast, channels, depth, clear, m_subscriberId);
    });
}

// Framework first, then the field, as in getPrmFast. No channels, clear flag or subscriber id go
// into a limit query on either path.
uint32 ReadonlyFacade::getPrmMinFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    return onField([&](MMS::IField& f) {
        char desc[kUnitNameSize + 1];
        if (linkDescName(desc, root) &&
            handled(m_framework->getLinkedMin(out, m_unitName, desc, root, fast, depth))) {
            return MMS::MMS_OK;
        }
        return f.getPrmMinFast(out, root, fast, depth);
    });
}

uint32 ReadonlyFacade::getPrmMin(HVariant* out, char const* root, char const* address, uint32 length) {
    return onField([&](MMS::IField& f) {
        uint32 fast[kMaxLevels];
        uint32 depth = 0;
        if (m_framework == nullptr || mmsFailed(toFast(fast, &depth, root, address, length))) {
            return f.getPrmMin(out, root, address, length);
        }
        // getPrmMinFast asks the framework, so this method does not; it passes through onField a
        // second time with the same field.
        return getPrmMinFast(out, root, fast, depth);
    });
}

// Mirrors getPrmMinFast with getLinkedMax. The two limits are asked for separately, so the
// framework may supply one while the field supplies the other.
uint32 ReadonlyFacade::getPrmMaxFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    return onField([&](MMS::IField& f) {
        char desc[kUnitNameSize + 1];
        if (linkDescName(desc, root) &&
            handled(m_framework->getLinkedMax(out, m_unitName, desc, root, fast, depth))) {
            return MMS::MMS_OK;
        }
        return f.getPrmMaxFast(out, root, fast, depth);
    });
}

uint32 ReadonlyFacade::getPrmMax(HVariant* out, char const* root, char const* address, uint32 length) {
    return onField([&](MMS::IField& f) {
        uint32 fast[kMaxLevels];
        uint32 depth = 0;
        if (m_framework == nullptr || mmsFailed(toFast(fast, &depth, root, address, length))) {
            return f.getPrmMax(out, root, address, length);
        }
        return getPrmMaxFast(out, root, fast, depth);
    });
}

// ---- the thirteen writes: refused on a read-only facade

uint32 ReadonlyFacade::importDataUsingMuchMemoryFast(void const*, uint32, void const*, uint32, char const*,
                                                     uint32 const*, uint32 const*, uint32, uint8, uint8,
                                                     uint8, MMS::ISetChecker const*, uint32) {
    // The writes are refused before any look at the field, so a facade without a field also
    // answers MMS_E_UNSUPPORTED here and not MMS_E_STATE. Subscribing, exchanging dirty areas and
    // the clear flags of the reads are not refused; they are still passed on to the field.
    return MMS_E_UNSUPPORTED;
}
uint32 ReadonlyFacade::importDataUsingMuchMemory(void const*, uint32, void const*, uint32, char const*,
                                                 char const*, uint32, uint32 const*, uint32, uint8, uint8,
                                                 uint8, MMS::ISetChecker const*, uint32) {
    return MMS_E_UNSUPPORTED;
}
uint32 ReadonlyFacade::importDataFast(void*, uint32, void const*, uint32, char const*, uint32 const*,
                                      uint32 const*, uint32, uint8, uint8, uint8, MMS::ISetChecker const*,
                                      uint32) {
    return MMS_E_UNSUPPORTED;
}
uint32 ReadonlyFacade::importData(void*, uint32, void const*, uint32, char const*, char const*, uint32,
                                  uint32 const*, uint32, uint8, uint8, uint8, MMS::ISetChecker const*,
                                  uint32) {
    return MMS_E_UNSUPPORTED;
}
uint32 ReadonlyFacade::setDumpUsingMuchMemoryFast(void const*, uint32, void const*, uint32, uint8, uint8,
                                                  uint8, MMS::ISetChecker const*, uint32) {
    return MMS_E_UNSUPPORTED;
}
uint32 ReadonlyFacade::setDumpFast(void*, uint32, void const*, uint32, uint8, uint8, uint8,
                                   MMS::ISetChecker const*, uint32) {
    return MMS_E_UNSUPPORTED;
}
// The link framework is not asked either, so a linked parameter cannot be written through this
// class.
uint32 ReadonlyFacade::setPrmFast(HVariant const&, char const*, uint32 const*, uint32 const*, uint32, uint8,
                                  uint8, uint16, uint8, MMS::ISetChecker const*, uint32) {
    return MMS_E_UNSUPPORTED;
}
uint32 ReadonlyFacade::setPrm(HVariant const&, char const*, char const*, uint32, uint32 const*, uint32, uint8,
                              uint8, uint16, uint8, MMS::ISetChecker const*, uint32) {
    return MMS_E_UNSUPPORTED;
}
uint32 ReadonlyFacade::setPrmArrayFast(HVariantArray const&, char const*, uint32 const*, uint32 const*,
                                       uint32 const*, uint32, uint8, uint8, uint8, uint16, uint8,
                                       MMS::ISetChecker const*, uint32, uint32) {
    return MMS_E_UNSUPPORTED;
}
uint32 ReadonlyFacade::setPrmArray(HVariantArray const&, char const*, char const*, uint32, uint32 const*,
                                   uint32 const*, uint32, uint8, uint8, uint8, uint16, uint8,
                                   MMS::ISetChecker const*, uint32, uint32) {
    return MMS_E_UNSUPPORTED;
}
uint32 ReadonlyFacade::setPrmAndFactorArrayFast(HVariantArray const&, char const*, uint32 const*,
                                                uint32 const*, uint32 const*, uint32, uint8 const*, uint8,
                                                uint8, uint8, uint16, uint8, MMS::ISetChecker const*, uint32,
                                                uint32) {
    return MMS_E_UNSUPPORTED;
}
uint32 ReadonlyFacade::setPrmAndFactorArray(HVariantArray const&, char const*, char const*, uint32,
                                            uint32 const*, uint32 const*, uint32, uint8 const*, uint8, uint8,
                                            uint8, uint16, uint8, MMS::ISetChecker const*, uint32, uint32) {
    return MMS_E_UNSUPPORTED;
}
uint32 ReadonlyFacade::setDefaultPrms(char const*, uint8, uint8) {
    return MMS_E_UNSUPPORTED;
}

// ---- forwarded by the rules: the subscriber id and "with root name" flag 0 where the field wants them

uint32 ReadonlyFacade::getStatus(uint8* out) {
    // Pattern of the remaining methods of this class: the client's arguments and the field's
    // result code pass through unchanged, and the link framework is not asked, so a linked
    // parameter is answered from the field itself.
    return onField([&](MMS::IField& f) { return f.getStatus(out); });
}

uint32 ReadonlyFacade::getRootStatus(char const* root, uint8* out) {
    return onField([&](MMS::IField& f) { return f.getRootStatus(root, out); });
}

// There is no output argument: the field's result and the MMS_E_STATE of a missing field come back
// through the same value, so a caller must be able to tell them apart.
uint32 ReadonlyFacade::getBuildCount() {
    return onField([&](MMS::IField& f) { return f.getBuildCount(); });
}

// The subscriber id comes before clear here, while getPrmFast and isChangedFast have it after
// clear. Both are integers, so the compiler does not notice an exchange.
uint32 ReadonlyFacade::getRootAdditionFlag(char const* root, uint8 clear) {
    return onField([&](MMS::IField& f) { return f.getRootAdditionFlag(root, m_subscriberId, clear); });
}

// The table is attached to the current field. After createAlternateField that is the alternate,
// and a swap does not carry the attachment over.
uint32 ReadonlyFacade::attachOrderedNotify(char const* root, OrderedNotify::ISetOrderedNotify* table) {
    return onField([&](MMS::IField& f) { return f.attachOrderedNotify(root, table); });
}

// Unlike toFast, this does not clear the outputs first, and the capacity is the caller's. On
// MMS_E_STATE both outputs keep their old contents.
uint32 ReadonlyFacade::cnvStrToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                                        char const* address, uint32 length) {
    return onField([&](MMS::IField& f) {
        return f.cnvStrToFastAddr(fastOut, depthOut, capacity, root, address, length);
    });
}

// The closing 0 leaves the root name out of the address. getStrAddrSize passes the same 0; the two
// have to agree, or the size would belong to another form of the string.
uint32 ReadonlyFacade::cnvFastToStrAddr(char* out, uint32 outSize, char const* root, uint32 const* fast,
                                        uint32 depth) {
    return onField([&](MMS::IField& f) { return f.cnvFastToStrAddr(out, outSize, root, fast, depth, 0); });
}

uint32 ReadonlyFacade::cnvScalarToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity,
                                           char const* root, uint32 scalarIndex) {
    return onField([&](MMS::IField& f) {
        return f.cnvScalarToFastAddr(fastOut, depthOut, capacity, root, scalarIndex);
    });
}

uint32 ReadonlyFacade::cnvFastToScalarAddr(uint32* scalarOut, char const* root, uint32 const* fast,
                                           uint32 depth) {
    return onField([&](MMS::IField& f) { return f.cnvFastToScalarAddr(scalarOut, root, fast, depth); });
}

// capacity is the one size passed for fastOut and channelsOut, so both need that much room.
uint32 ReadonlyFacade::cnvPrmIndexToFastAddr(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                             uint32 capacity, char const* root, uint32 parameterIndex) {
    return onField([&](MMS::IField& f) {
        return f.cnvPrmIndexToFastAddr(fastOut, channelsOut, depthOut, capacity, root, parameterIndex);
    });
}

uint32 ReadonlyFacade::cnvPrmIndexToStrAddr(char* out, uint32 outSize, uint32* channelsOut, uint32* depthOut,
                                            uint32 capacity, char const* root, uint32 parameterIndex) {
    return onField([&](MMS::IField& f) {
        return f.cnvPrmIndexToStrAddr(out, outSize, channelsOut, depthOut, capacity, root, parameterIndex, 0);
    });
}

// Works for this subscriber in the current field. With an alternate present, the other field is
// not exchanged along with it.
uint32 ReadonlyFacade::exchangeSettingDirtyArea() {
    return onField([&](MMS::IField& f) { return f.exchangeSettingDirtyArea(m_subscriberId); });
}

uint32 ReadonlyFacade::exchangeGettingDirtyArea() {
    return onField([&](MMS::IField& f) { return f.exchangeGettingDirtyArea(m_subscriberId); });
}

// value is not const, so the field may change it. The framework is not asked: a parameter that
// setPrmFast would hand to the framework is checked here against the field.
uint32 ReadonlyFacade::checkPrmFast(HVariant* value, char const* root, uint32 const* fast, uint32 depth,
                                    uint16 checkMode) {
    return onField([&](MMS::IField& f) { return f.checkPrmFast(value, root, fast, depth, checkMode); });
}

uint32 ReadonlyFacade::checkPrm(HVariant* value, char const* root, char const* address, uint32 length,
                                uint16 checkMode) {
    return onField([&](MMS::IField& f) { return f.checkPrm(value, root, address, length, checkMode); });
}

// The subscriber id makes this a question about this facade's subscription; a second facade with
// another id asks separately about the same field.
uint32 ReadonlyFacade::isChangedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                                     uint32 depth, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.isChangedFast(out, root, fast, channels, depth, clear, m_subscriberId);
    });
}

uint32 ReadonlyFacade::isChanged(uint8* out, char const* root, char const* address, uint32 length,
                                 uint32 const* channels, uint32 channelCount, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.isChanged(out, root, address, length, channels, channelCount, clear, m_subscriberId);
    });
}

uint32 ReadonlyFacade::isImportedFast(uint8* out, char const* root, uint32 const* fast,
                                      uint32 const* channels, uint32 depth, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.isImportedFast(out, root, fast, channels, depth, clear, m_subscriberId);
    });
}

uint32 ReadonlyFacade::isImported(uint8* out, char const* root, char const* address, uint32 length,
                                  uint32 const* channels, uint32 channelCount, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.isImported(out, root, address, length, channels, channelCount, clear, m_subscriberId);
    });
}

uint32 ReadonlyFacade::getRootNum(uint32* out) {
    return onField([&](MMS::IField& f) { return f.getRootNum(out); });
}

// No buffer size is passed, here or in getDescName. This file's own calls to the field give both a
// buffer of kNameBuffer bytes, which is the length to follow.
uint32 ReadonlyFacade::getRootIdentifier(char* out, uint32 index) {
    return onField([&](MMS::IField& f) { return f.getRootIdentifier(out, index); });
}

uint32 ReadonlyFacade::getDescName(char* out, char const* root) {
    return onField([&](MMS::IField& f) { return f.getDescName(out, root); });
}

uint32 ReadonlyFacade::getDepth(uint32* out, char const* root) {
    return onField([&](MMS::IField& f) { return f.getDepth(out, root); });
}

uint32 ReadonlyFacade::getPrmNum(uint32* out, char const* root) {
    return onField([&](MMS::IField& f) { return f.getPrmNum(out, root); });
}

uint32 ReadonlyFacade::getStrAddrSize(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    return onField([&](MMS::IField& f) { return f.getStrAddrSize(out, root, fast, depth, 0); });
}

uint32 ReadonlyFacade::getTransactionDirty(uint8* out, char const* root) {
    return onField([&](MMS::IField& f) { return f.getTransactionDirty(out, root, m_subscriberId); });
}

// Takes the same root, address, depth and wholeLastLevel as exportDataFast, so the buffer can be
// sized from the arguments of the export. Channels are not asked for and so do not enter into the
// size.
uint32 ReadonlyFacade::getExportDataSizeFast(uint32* size, char const* root, uint32 const* fast, uint32 depth,
                                             uint8 wholeLastLevel) {
    return onField(
        [&](MMS::IField& f) { return f.getExportDataSizeFast(size, root, fast, depth, wholeLastLevel); });
}

// A range export needs both channel vectors for its size, because the number of elements follows
// from first and last.
uint32 ReadonlyFacade::getExportArraySizeFast(uint32* size, char const* root, uint32 const* fast,
                                              uint32 const* firstChannels, uint32 const* lastChannels,
                                              uint32 depth, uint8 rangesOnAllLevels) {
    return onField([&](MMS::IField& f) {
        return f.getExportArraySizeFast(size, root, fast, firstChannels, lastChannels, depth,
                                        rangesOnAllLevels);
    });
}

uint32 ReadonlyFacade::getExportDataSize(uint32* size, char const* root, char const* address, uint32 length,
                                         uint8 wholeLastLevel) {
    return onField(
        [&](MMS::IField& f) { return f.getExportDataSize(size, root, address, length, wholeLastLevel); });
}

uint32 ReadonlyFacade::getExportArraySize(uint32* size, char const* root, char const* address, uint32 length,
                                          uint32 const* firstChannels, uint32 const* lastChannels,
                                          uint32 channelCount, uint8 rangesOnAllLevels) {
    return onField([&](MMS::IField& f) {
        return f.getExportArraySize(size, root, address, length, firstChannels, lastChannels, channelCount,
                                    rangesOnAllLevels);
    });
}

// The subscriber id goes in between byteOrder and clearImport, not at the end as in the value
// reads. These neighbours are integer types, so a call with two of them exchanged would still
// compile.
uint32 ReadonlyFacade::exportDataFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                      uint32 const* fast, uint32 const* channels, uint32 depth,
                                      uint8 wholeLastLevel, uint8 clearDirty, uint8 byteOrder,
                                      uint8 clearImport, uint8* factorsOut) {
    return onField([&](MMS::IField& f) {
        return f.exportDataFast(buffer, written, bufferSize, root, fast, channels, depth, wholeLastLevel,
                                clearDirty, byteOrder, m_subscriberId, clearImport, factorsOut);
    });
}

// A range can yield many factors, so factorsOut comes with a count, which exportDataFast does not
// take.
uint32 ReadonlyFacade::exportArrayFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                       uint32 const* fast, uint32 const* firstChannels,
                                       uint32 const* lastChannels, uint32 depth, uint8 rangesOnAllLevels,
                                       uint8 clearDirty, uint8 byteOrder, uint8 clearImport,
                                       uint8* factorsOut, uint32 factorsCount) {
    return onField([&](MMS::IField& f) {
        return f.exportArrayFast(buffer, written, bufferSize, root, fast, firstChannels, lastChannels, depth,
                                 rangesOnAllLevels, clearDirty, byteOrder, m_subscriberId, clearImport,
                                 factorsOut, factorsCount);
    });
}

uint32 ReadonlyFacade::exportData(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                  char const* address, uint32 length, uint32 const* channels,
                                  uint32 channelCount, uint8 wholeLastLevel, uint8 clearDirty,
                                  uint8 byteOrder, uint8 clearImport, uint8* factorsOut) {
    return onField([&](MMS::IField& f) {
        return f.exportData(buffer, written, bufferSize, root, address, length, channels, channelCount,
                            wholeLastLevel, clearDirty, byteOrder, m_subscriberId, clearImport, factorsOut);
    });
}

uint32 ReadonlyFacade::exportArray(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                   char const* address, uint32 length, uint32 const* firstChannels,
                                   uint32 const* lastChannels, uint32 channelCount, uint8 rangesOnAllLevels,
                                   uint8 clearDirty, uint8 byteOrder, uint8 clearImport, uint8* factorsOut,
                                   uint32 factorsCount) {
    return onField([&](MMS::IField& f) {
        return f.exportArray(buffer, written, bufferSize, root, address, length, firstChannels, lastChannels,
                             channelCount, rangesOnAllLevels, clearDirty, byteOrder, m_subscriberId,
                             clearImport, factorsOut, factorsCount);
    });
}

uint32 ReadonlyFacade::getDumpSizeFast(uint32* size) {
    return onField([&](MMS::IField& f) { return f.getDumpSizeFast(size); });
}

// The call names no root or address, so the dump is of the field as a whole, and getDumpSizeFast
// gives the size for the buffer.
uint32 ReadonlyFacade::getDumpFast(void* buffer, uint32* written, uint32 bufferSize, uint8 clearDirty,
                                   uint8 byteOrder) {
    return onField([&](MMS::IField& f) {
        return f.getDumpFast(buffer, written, bufferSize, clearDirty, byteOrder, m_subscriberId);
    });
}

// Goes straight to the field, where getPrmFast asks the framework for a single value. A client
// that needs linked values reads the elements one by one.
uint32 ReadonlyFacade::getPrmArrayFast(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                                       uint32 const* fast, uint32 const* firstChannels,
                                       uint32 const* lastChannels, uint32 depth, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.getPrmArrayFast(values, factors, count, root, fast, firstChannels, lastChannels, depth,
                                 clear, m_subscriberId);
    });
}

uint32 ReadonlyFacade::getPrmArray(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                                   char const* address, uint32 length, uint32 const* firstChannels,
                                   uint32 const* lastChannels, uint32 channelCount, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.getPrmArray(values, factors, count, root, address, length, firstChannels, lastChannels,
                             channelCount, clear, m_subscriberId);
    });
}

uint32 ReadonlyFacade::getPrmAndDirtyArrayFast(HVariantArray* values, uint8* factors, uint32 count,
                                               uint8* dirty, char const* root, uint32 const* fast,
                                               uint32 const* firstChannels, uint32 const* lastChannels,
                                               uint32 depth, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.getPrmAndDirtyArrayFast(values, factors, count, dirty, root, fast, firstChannels,
                                         lastChannels, depth, clear, m_subscriberId);
    });
}

uint32 ReadonlyFacade::getPrmAndDirtyArray(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                                           char const* root, char const* address, uint32 length,
                                           uint32 const* firstChannels, uint32 const* lastChannels,
                                           uint32 channelCount, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.getPrmAndDirtyArray(values, factors, count, dirty, root, address, length, firstChannels,
                                     lastChannels, channelCount, clear, m_subscriberId);
    });
}

uint32 ReadonlyFacade::getChangedPrmAddrFast(HVariant* value, uint8* factor, uint32* fastOut,
                                             uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                             char const* root, uint32 const* fast, uint32 const* channels,
                                             uint32 depth, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.getChangedPrmAddrFast(value, factor, fastOut, channelsOut, depthOut, capacity, root, fast,
                                       channels, depth, clear, m_subscriberId);
    });
}

// The overload without value and factor, for a client that wants just the place of the change; the
// field has a matching overload, chosen by the argument types.
uint32 ReadonlyFacade::getChangedPrmAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                             uint32 capacity, char const* root, uint32 const* fast,
                                             uint32 const* channels, uint32 depth, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.getChangedPrmAddrFast(fastOut, channelsOut, depthOut, capacity, root, fast, channels, depth,
                                       clear, m_subscriberId);
    });
}

// The 0 after the subscriber id keeps the root name out of addressOut; the caller has passed root
// and knows it already. addressSize is for the text and capacity for the channels.
uint32 ReadonlyFacade::getChangedPrmAddr(HVariant* value, uint8* factor, char* addressOut, uint32 addressSize,
                                         uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                         char const* root, char const* address, uint32 length,
                                         uint32 const* channels, uint32 channelCount, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.getChangedPrmAddr(value, factor, addressOut, addressSize, channelsOut, depthOut, capacity,
                                   root, address, length, channels, channelCount, clear, m_subscriberId, 0);
    });
}

uint32 ReadonlyFacade::getChangedPrmAddr(char* addressOut, uint32 addressSize, uint32* channelsOut,
                                         uint32* depthOut, uint32 capacity, char const* root,
                                         char const* address, uint32 length, uint32 const* channels,
                                         uint32 channelCount, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.getChangedPrmAddr(addressOut, addressSize, channelsOut, depthOut, capacity, root, address,
                                   length, channels, channelCount, clear, m_subscriberId, 0);
    });
}

// Gives back channels and no address, so it suits a query in which root and address already settle
// the parameter.
uint32 ReadonlyFacade::getChangedPrmChFast(HVariant* value, uint8* factor, uint32* channelsOut,
                                           uint32* depthOut, uint32 capacity, char const* root,
                                           uint32 const* fast, uint32 const* channels, uint32 depth,
                                           uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.getChangedPrmChFast(value, factor, channelsOut, depthOut, capacity, root, fast, channels,
                                     depth, clear, m_subscriberId);
    });
}

uint32 ReadonlyFacade::getChangedPrmChFast(uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                           char const* root, uint32 const* fast, uint32 const* channels,
                                           uint32 depth, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.getChangedPrmChFast(channelsOut, depthOut, capacity, root, fast, channels, depth, clear,
                                     m_subscriberId);
    });
}

uint32 ReadonlyFacade::getChangedPrmCh(HVariant* value, uint8* factor, uint32* channelsOut, uint32* depthOut,
                                       uint32 capacity, char const* root, char const* address, uint32 length,
                                       uint32 const* channels, uint32 channelCount, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.getChangedPrmCh(value, factor, channelsOut, depthOut, capacity, root, address, length,
                                 channels, channelCount, clear, m_subscriberId);
    });
}

uint32 ReadonlyFacade::getChangedPrmCh(uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                       char const* root, char const* address, uint32 length,
                                       uint32 const* channels, uint32 channelCount, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.getChangedPrmCh(channelsOut, depthOut, capacity, root, address, length, channels,
                                 channelCount, clear, m_subscriberId);
    });
}

uint32 ReadonlyFacade::getImportedCollectionAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                                     uint32 capacity, char const* root, uint32 const* fast,
                                                     uint32 const* channels, uint32 depth, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.getImportedCollectionAddrFast(fastOut, channelsOut, depthOut, capacity, root, fast, channels,
                                               depth, clear, m_subscriberId);
    });
}

// As in getChangedPrmAddr, the last 0 leaves the root name out of the address.
uint32 ReadonlyFacade::getImportedCollectionAddr(char* addressOut, uint32 addressSize, uint32* channelsOut,
                                                 uint32* depthOut, uint32 capacity, char const* root,
                                                 char const* address, uint32 length, uint32 const* channels,
                                                 uint32 channelCount, uint8 clear) {
    return onField([&](MMS::IField& f) {
        return f.getImportedCollectionAddr(addressOut, addressSize, channelsOut, depthOut, capacity, root,
                                           address, length, channels, channelCount, clear, m_subscriberId, 0);
    });
}

uint32 ReadonlyFacade::getNumOfChildNodesFast(uint32* out, char const* root, uint32 const* fast,
                                              uint32 depth) {
    return onField([&](MMS::IField& f) { return f.getNumOfChildNodesFast(out, root, fast, depth); });
}

uint32 ReadonlyFacade::getNumOfChildNodes(uint32* out, char const* root, char const* address, uint32 length) {
    return onField([&](MMS::IField& f) { return f.getNumOfChildNodes(out, root, address, length); });
}

uint32 ReadonlyFacade::getNodeNameFast(char* out, char const* root, uint32 const* fast, uint32 depth) {
    return onField([&](MMS::IField& f) { return f.getNodeNameFast(out, root, fast, depth); });
}

uint32 ReadonlyFacade::getChildNodeName(char* out, char const* root, char const* address, uint32 length,
                                        uint32 childIndex) {
    return onField(
        [&](MMS::IField& f) { return f.getChildNodeName(out, root, address, length, childIndex); });
}

uint32 ReadonlyFacade::getNodeArraySizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    return onField([&](MMS::IField& f) { return f.getNodeArraySizeFast(out, root, fast, depth); });
}

uint32 ReadonlyFacade::getNodeArraySize(uint32* out, char const* root, char const* address, uint32 length) {
    return onField([&](MMS::IField& f) { return f.getNodeArraySize(out, root, address, length); });
}

uint32 ReadonlyFacade::getNodeCategoryFast(uint8* out, char const* root, uint32 const* fast, uint32 depth) {
    return onField([&](MMS::IField& f) { return f.getNodeCategoryFast(out, root, fast, depth); });
}

uint32 ReadonlyFacade::getNodeCategory(uint8* out, char const* root, char const* address, uint32 length) {
    return onField([&](MMS::IField& f) { return f.getNodeCategory(out, root, address, length); });
}

// depth stands before fast here, the reverse of the other Fast methods, and the field's method has
// the same order.
uint32 ReadonlyFacade::getNodeInfoFast(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                                       uint32* channelMaxima, uint32* levels, char const* root, uint32 depth,
                                       uint32 const* fast) {
    return onField([&](MMS::IField& f) {
        return f.getNodeInfoFast(category, type, dataSize, arraySize, channelMaxima, levels, root, depth,
                                 fast);
    });
}

uint32 ReadonlyFacade::getNodeInfo(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                                   uint32* channelMaxima, uint32* levels, char const* root,
                                   char const* address, uint32 length) {
    return onField([&](MMS::IField& f) {
        return f.getNodeInfo(category, type, dataSize, arraySize, channelMaxima, levels, root, address,
                             length);
    });
}

uint32 ReadonlyFacade::getPrmAttribFast(MMS::T_PRM_ATTRIB* out, char const* root, uint32 const* fast,
                                        uint32 depth) {
    return onField([&](MMS::IField& f) { return f.getPrmAttribFast(out, root, fast, depth); });
}

uint32 ReadonlyFacade::getPrmAttrib(MMS::T_PRM_ATTRIB* out, char const* root, char const* address,
                                    uint32 length) {
    return onField([&](MMS::IField& f) { return f.getPrmAttrib(out, root, address, length); });
}

uint32 ReadonlyFacade::getPrmTypeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    return onField([&](MMS::IField& f) { return f.getPrmTypeFast(out, root, fast, depth); });
}

uint32 ReadonlyFacade::getPrmType(uint32* out, char const* root, char const* address, uint32 length) {
    return onField([&](MMS::IField& f) { return f.getPrmType(out, root, address, length); });
}

// The default takes channels, so it can differ between array elements; getPrmStepFast and
// getPrmNominalFast take none.
uint32 ReadonlyFacade::getPrmDefFast(HVariant* out, char const* root, uint32 const* fast,
                                     uint32 const* channels, uint32 depth) {
    return onField([&](MMS::IField& f) { return f.getPrmDefFast(out, root, fast, channels, depth); });
}

uint32 ReadonlyFacade::getPrmDef(HVariant* out, char const* root, char const* address, uint32 length,
                                 uint32 const* channels, uint32 channelCount) {
    return onField(
        [&](MMS::IField& f) { return f.getPrmDef(out, root, address, length, channels, channelCount); });
}

uint32 ReadonlyFacade::getPrmStepFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    return onField([&](MMS::IField& f) { return f.getPrmStepFast(out, root, fast, depth); });
}

uint32 ReadonlyFacade::getPrmStep(HVariant* out, char const* root, char const* address, uint32 length) {
    return onField([&](MMS::IField& f) { return f.getPrmStep(out, root, address, length); });
}

uint32 ReadonlyFacade::getPrmNominalFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    return onField([&](MMS::IField& f) { return f.getPrmNominalFast(out, root, fast, depth); });
}

uint32 ReadonlyFacade::getPrmNominal(HVariant* out, char const* root, char const* address, uint32 length) {
    return onField([&](MMS::IField& f) { return f.getPrmNominal(out, root, address, length); });
}

uint32 ReadonlyFacade::getPrmUnitSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    return onField([&](MMS::IField& f) { return f.getPrmUnitSizeFast(out, root, fast, depth); });
}

uint32 ReadonlyFacade::getPrmUnitSize(uint32* out, char const* root, char const* address, uint32 length) {
    return onField([&](MMS::IField& f) { return f.getPrmUnitSize(out, root, address, length); });
}

// out has no size argument. Ask getPrmUnitSizeFast with the same root and address first and give
// at least that much room.
uint32 ReadonlyFacade::getPrmUnitFast(char* out, char const* root, uint32 const* fast, uint32 depth) {
    return onField([&](MMS::IField& f) { return f.getPrmUnitFast(out, root, fast, depth); });
}

uint32 ReadonlyFacade::getPrmUnit(char* out, char const* root, char const* address, uint32 length) {
    return onField([&](MMS::IField& f) { return f.getPrmUnit(out, root, address, length); });
}

uint32 ReadonlyFacade::getPrmScalingFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    return onField([&](MMS::IField& f) { return f.getPrmScalingFast(out, root, fast, depth); });
}

uint32 ReadonlyFacade::getPrmScaling(uint32* out, char const* root, char const* address, uint32 length) {
    return onField([&](MMS::IField& f) { return f.getPrmScaling(out, root, address, length); });
}

uint32 ReadonlyFacade::getPrmKindFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    return onField([&](MMS::IField& f) { return f.getPrmKindFast(out, root, fast, depth); });
}

uint32 ReadonlyFacade::getPrmKind(uint32* out, char const* root, char const* address, uint32 length) {
    return onField([&](MMS::IField& f) { return f.getPrmKind(out, root, address, length); });
}

uint32 ReadonlyFacade::getPrmNameFormatSizeFast(uint32* out, char const* root, uint32 const* fast,
                                                uint32 depth) {
    return onField([&](MMS::IField& f) { return f.getPrmNameFormatSizeFast(out, root, fast, depth); });
}

uint32 ReadonlyFacade::getPrmNameFormatSize(uint32* out, char const* root, char const* address,
                                            uint32 length) {
    return onField([&](MMS::IField& f) { return f.getPrmNameFormatSize(out, root, address, length); });
}

// Same pairing as for the unit: the caller sizes out from getPrmNameFormatSizeFast.
uint32 ReadonlyFacade::getPrmNameFormatFast(char* out, char const* root, uint32 const* fast, uint32 depth) {
    return onField([&](MMS::IField& f) { return f.getPrmNameFormatFast(out, root, fast, depth); });
}

uint32 ReadonlyFacade::getPrmNameFormat(char* out, char const* root, char const* address, uint32 length) {
    return onField([&](MMS::IField& f) { return f.getPrmNameFormat(out, root, address, length); });
}

// ---- ReadwriteFacade

uint32 ReadwriteFacade::importDataUsingMuchMemoryFast(void const* blob, uint32 size, void const* filter,
                                                      uint32 filterSize, char const* root, uint32 const* fast,
                                                      uint32 const* channels, uint32 depth, uint8 factor,
                                                      uint8 notifySetter, uint8 option,
                                                      MMS::ISetChecker const* checker, uint32 notifyMode) {
    // The stored subscriber id is added after option, so the field knows which subscriber writes.
    // The last argument of the field's method is not offered to the client and is passed as null,
    // here and in the imports and dumps below.
    return onField([&](MMS::IField& f) {
        return f.importDataUsingMuchMemoryFast(blob, size, filter, filterSize, root, fast, channels, depth,
                                               factor, notifySetter, option, m_subscriberId, checker,
                                               notifyMode, nullptr);
    });
}

uint32 ReadwriteFacade::importDataUsingMuchMemory(void const* blob, uint32 size, void const* filter,
                                                  uint32 filterSize, char const* root, char const* address,
                                                  uint32 length, uint32 const* channels, uint32 channelCount,
                                                  uint8 factor, uint8 notifySetter, uint8 option,
                                                  MMS::ISetChecker const* checker, uint32 notifyMode) {
    return onField([&](MMS::IField& f) {
        return f.importDataUsingMuchMemory(blob, size, filter, filterSize, root, address, length, channels,
                                           channelCount, factor, notifySetter, option, m_subscriberId,
                                           checker, notifyMode, nullptr);
    });
}

uint32 ReadwriteFacade::importDataFast(void* blob, uint32 size, void const* filter, uint32 filterSize,
                                       char const* root, uint32 const* fast, uint32 const* channels,
                                       uint32 depth, uint8 factor, uint8 notifySetter, uint8 option,
                                       MMS::ISetChecker const* checker, uint32 notifyMode) {
    // blob is not const here, unlike in the MuchMemory form, so the field may write into it. A
    // client that needs its data unchanged has to pass a copy or use the other form.
    return onField([&](MMS::IField& f) {
        return f.importDataFast(blob, size, filter, filterSize, root, fast, channels, depth, factor,
                                notifySetter, option, m_subscriberId, checker, notifyMode, nullptr);
    });
}

uint32 ReadwriteFacade::importData(void* blob, uint32 size, void const* filter, uint32 filterSize,
                                   char const* root, char const* address, uint32 length,
                                   uint32 const* channels, uint32 channelCount, uint8 factor,
                                   uint8 notifySetter, uint8 option, MMS::ISetChecker const* checker,
                                   uint32 notifyMode) {
    // blob may change here as well. The field resolves the string address itself, without toFast.
    return onField([&](MMS::IField& f) {
        return f.importData(blob, size, filter, filterSize, root, address, length, channels, channelCount,
                            factor, notifySetter, option, m_subscriberId, checker, notifyMode, nullptr);
    });
}

uint32 ReadwriteFacade::setDumpUsingMuchMemoryFast(void const* dump, uint32 size, void const* filterDump,
                                                   uint32 filterSize, uint8 factor, uint8 notifySetter,
                                                   uint8 option, MMS::ISetChecker const* checker,
                                                   uint32 notifyMode) {
    // A dump names no root or address: it and its filter are for the field as a whole. As with the
    // imports, this form takes the dump as const and setDumpFast does not.
    return onField([&](MMS::IField& f) {
        return f.setDumpUsingMuchMemoryFast(dump, size, filterDump, filterSize, factor, notifySetter, option,
                                            m_subscriberId, checker, notifyMode, nullptr);
    });
}

uint32 ReadwriteFacade::setDumpFast(void* dump, uint32 size, void const* filterDump, uint32 filterSize,
                                    uint8 factor, uint8 notifySetter, uint8 option,
                                    MMS::ISetChecker const* checker, uint32 notifyMode) {
    return onField([&](MMS::IField& f) {
        return f.setDumpFast(dump, size, filterDump, filterSize, factor, notifySetter, option, m_subscriberId,
                             checker, notifyMode, nullptr);
    });
}

// Acts on the current field under this subscriber's id. The framework is not told of the reset.
uint32 ReadwriteFacade::setDefaultPrms(char const* root, uint8 resetOption, uint8 notifySetter) {
    return onField(
        [&](MMS::IField& f) { return f.setDefaultPrms(root, resetOption, notifySetter, m_subscriberId); });
}

// Framework first, as in getPrmFast: a handled write is not repeated in the field, and its code is
// replaced by MMS_OK. With 4 or a negative code the field is written instead and its result
// returned. setPrmAndFactorArrayFast calls this for the elements of a linked range, so a change
// here affects range writes too.
uint32 ReadwriteFacade::setPrmFast(HVariant const& value, char const* root, uint32 const* fast,
                                   uint32 const* channels, uint32 depth, uint8 factor, uint8 notifySetter,
                                   uint16 checkMode, uint8 option, MMS::ISetChecker const* checker,
                                   uint32 notifyMode) {
    return onField([&](MMS::IField& f) {
        char desc[kUnitNameSize + 1];
        if (linkDescName(desc, root) &&
            handled(m_framework->setLinkedValue(value, m_unitName, desc, root, fast, channels, depth, factor,
                                                notifySetter, checkMode, option, m_subscriberId, checker,
                                                notifyMode, nullptr))) {
            return MMS::MMS_OK;
        }
        return f.setPrmFast(value, root, fast, channels, depth, factor, notifySetter, checkMode, option,
                            m_subscriberId, checker, notifyMode, nullptr);
    });
}

// Converts the address like getPrm. If that fails, the framework is not asked and the field gets
// the string, so the field decides what a wrong address returns.
uint32 ReadwriteFacade::setPrm(HVariant const& value, char const* root, char const* address, uint32 length,
                               uint32 const* channels, uint32 channelCount, uint8 factor, uint8 notifySetter,
                               uint16 checkMode, uint8 option, MMS::ISetChecker const* checker,
                               uint32 notifyMode) {
    return onField([&](MMS::IField& f) {
        uint32 fast[kMaxLevels];
        uint32 depth = 0;
        if (m_framework == nullptr || mmsFailed(toFast(fast, &depth, root, address, length))) {
            return f.setPrm(value, root, address, length, channels, channelCount, factor, notifySetter,
                            checkMode, option, m_subscriberId, checker, notifyMode, nullptr);
        }
        char desc[kUnitNameSize + 1];
        if (linkDescName(desc, root) &&
            handled(m_framework->setLinkedValue(value, m_unitName, desc, root, fast, channels, depth, factor,
                                                notifySetter, checkMode, option, m_subscriberId, checker,
                                                notifyMode, nullptr))) {
            return MMS::MMS_OK;
        }
        // The field gets the converted address, and depth takes the place of channelCount.
        return f.setPrmFast(value, root, fast, channels, depth, factor, notifySetter, checkMode, option,
                            m_subscriberId, checker, notifyMode, nullptr);
    });
}

uint32 ReadwriteFacade::setPrmArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                        uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                        uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode,
                                        uint8 option, MMS::ISetChecker const* checker, uint32 linkOption,
                                        uint32 notifyMode) {
    // One factor serves the whole range, so it is wrapped in an array of one. This depends on the
    // 1 passed for singleFactor below, which holds the factor index at 0; with 0 there, the second
    // channel of a linked range would read past the array.
    uint8 const factors[1] = {factor};
    return setPrmAndFactorArrayFast(values, root, fast, firstChannels, lastChannels, depth, factors, repeat,
                                    1, notifySetter, checkMode, option, checker, linkOption, notifyMode);
}

uint32 ReadwriteFacade::setPrmArray(HVariantArray const& values, char const* root, char const* address,
                                    uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                                    uint32 channelCount, uint8 factor, uint8 repeat, uint8 notifySetter,
                                    uint16 checkMode, uint8 option, MMS::ISetChecker const* checker,
                                    uint32 linkOption, uint32 notifyMode) {
    uint8 const factors[1] = {factor};
    // The 1 after repeat is singleFactor; it has to go with the one-element array, as in
    // setPrmArrayFast.
    return setPrmAndFactorArray(values, root, address, length, firstChannels, lastChannels, channelCount,
                                factors, repeat, 1, notifySetter, checkMode, option, checker, linkOption,
                                notifyMode);
}

// Unlike setPrm it does not fall back to the field on a failed conversion but returns the code,
// with nothing written. channelCount is ignored: the level count comes from the address, so
// firstChannels and lastChannels need one entry per level of it.
uint32 ReadwriteFacade::setPrmAndFactorArray(HVariantArray const& values, char const* root,
                                             char const* address, uint32 length, uint32 const* firstChannels,
                                             uint32 const* lastChannels, uint32 /*channelCount*/,
                                             uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                             uint8 notifySetter, uint16 checkMode, uint8 option,
                                             MMS::ISetChecker const* checker, uint32 linkOption,
                                             uint32 notifyMode) {
    // Tested here because toFast uses m_current unchecked and this method does not go through
    // onField.
    if (m_current == nullptr) {
        return MMS_E_STATE;
    }
    uint32 fast[kMaxLevels];
    uint32 depth = 0;
    uint32 const rc = toFast(fast, &depth, root, address, length);
    if (mmsFailed(rc)) {
        return rc;
    }
    return setPrmAndFactorArrayFast(values, root, fast, firstChannels, lastChannels, depth, factors, repeat,
                                    singleFactor, notifySetter, checkMode, option, checker, linkOption,
                                    notifyMode);
}

// Writes a range of channels. For an unlinked parameter the field takes the whole range in one
// call. A linked one is written channel by channel through setPrmFast, so that the framework sees
// each value; linkOption is then unused. The loop does not stop at a failed element, so earlier
// and later channels may have been written although an error is returned.
uint32 ReadwriteFacade::setPrmAndFactorArrayFast(HVariantArray const& values, char const* root,
                                                 uint32 const* fast, uint32 const* firstChannels,
                                                 uint32 const* lastChannels, uint32 depth,
                                                 uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                                 uint8 notifySetter, uint16 checkMode, uint8 option,
                                                 MMS::ISetChecker const* checker, uint32 linkOption,
                                                 uint32 notifyMode) {
    if (m_current == nullptr) {
        return MMS_E_STATE;
    }
    char desc[kUnitNameSize + 1];
    // No framework, no descriptor name, or an answer of 0 or below sends the range to the field.
    // The order matters: desc is filled by the first test, and m_framework is known to exist when
    // the second runs.
    if (!linkDescName(desc, root) ||
        m_framework->isLinkedParameter(m_unitName, desc, root, fast, depth) <= 0) {
        return m_current->setPrmAndFactorArrayFast(
            values, root, fast, firstChannels, lastChannels, depth, factors, repeat, singleFactor,
            notifySetter, checkMode, option, m_subscriberId, checker, linkOption, notifyMode, nullptr);
    }
    // A longer vector would overrun the channel vector below.
    if (depth > kMaxLevels || (depth > 0 && (firstChannels == nullptr || lastChannels == nullptr))) {
        // The walk reads one channel per level from both vectors, so null is refused for a depth
        // above 0. At depth 0 they are not read and may be null.
        return MMS_E_BADARG;
    }
    // Working copy of the position: the walk moves it forward in place, while firstChannels is
    // still needed as the start of the range.
    uint32 channels[kMaxLevels] = {};
    // memcpy must not get a null pointer even for a length of 0, and at depth 0 firstChannels may
    // be null.
    if (depth > 0) {
        std::memcpy(channels, firstChannels, depth * sizeof(uint32));
    }
    uint32 valueIndex = 0;
    uint32 factorIndex = 0;
    uint32 combined = MMS::MMS_OK;
    bool failed = false;
    // Merges the element results into one code. Codes that are no failure are joined bit by bit,
    // so 1 and 2 give 3; the first failure replaces them and later results are ignored. For 1, a
    // failure, then 2, the caller gets the failure.
    auto const combine = [&](uint32 rc) {
        if (failed) {
            return;
        }
        if (mmsFailed(rc)) {
            combined = rc;
            failed = true;
        } else {
            combined |= rc;
        }
    };
    for (;;) {
        HVariant value;
        // A value that cannot be read counts as a bad argument for its channel, and the walk goes
        // on. If getValue fails at index 2 of a three-channel range and the first two writes
        // succeeded, those stand and MMS_E_BADARG is returned.
        if (mmsFailed(values.getValue(&value, valueIndex))) {
            combine(MMS_E_BADARG);
        } else {
            // Without factors each channel gets 0. Otherwise factors needs one entry, or one per
            // channel if singleFactor is 0.
            uint8 const factor = factors == nullptr ? 0 : factors[factorIndex];
            // setPrmFast asks the framework again for this element and falls back to the field if
            // it is not handled, so part of a linked range can end up in the field.
            combine(setPrmFast(value, root, fast, channels, depth, factor, notifySetter, checkMode, option,
                               checker, notifyMode));
        }
        // A repeat other than 0 holds the index at 0, so the first value goes to the whole range.
        // singleFactor holds the factor index in the same way but independently: one factor can go
        // with many values.
        if (repeat == 0) {
            ++valueIndex;
        }
        if (singleFactor == 0) {
            ++factorIndex;
        }
        // Every step result but "moved on" ends the walk: zero levels never move, and a first
        // vector beyond the last cannot reach it. Only the end code is not a failure.
        if (depth == 0) {
            break;
        }
        // With one level from 2 to 4 the walk visits 2, 3 and 4, taking values 0, 1 and 2 if
        // repeat is 0. The step comes after the write, so the first position is written before the
        // range is tested.
        uint32 const step = MMS::DataAccessor::incrementVector(channels, firstChannels, lastChannels, depth);
        if (step != MMS::MMS_OK) {
            // MMS_E_REFUSED is the normal end and is kept out of combine, or it would be mixed
            // into the result of a complete range. Another code is recorded, and the writes made
            // so far stand.
            if (step != MMS::MMS_E_REFUSED) {
                combine(step);
            }
            break;
        }
    }
    return combined;
}

} // namespace DeviceControl
