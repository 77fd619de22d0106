/*
 * Derives dependent parameters from the one being written, or refuses the write. Where a handler's
 * linkPrm stores the new value itself, it does so before deriving, because the derivation may read
 * the database back. The update methods rebuild derived values from what is stored, or do nothing.
 * The handlers hold no data of their own; the one shared state is the replaceable interface
 * source, guarded by a mutex.
 */
#include "oak_PDBLinkSimple.h"

#include "oak_OakPDB.h"
#include "oak_OakValueHelpers.h"
#include "oak_PDBLinkCoordinateTransformation.h"
#include "oak_PDBLinkXwCategory.h"
#include "ossupport_Network.h"
#include "pdb_IParameterDB.h"
#include "pdb_Mutex.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace OAK {

namespace {

namespace X = XwCategory;

constexpr uint32 kPairFirst = 128;
constexpr uint32 kPairSecond = 1;
constexpr uint32 kZoneElements = 32;
constexpr uint32 kLayerElements = 16;
constexpr size_t kTextLimit = 1024;

// The limit counts chars, so a longer text is cut after 1024 bytes.
HVariant textValue(std::string const& s) { return HVariant(s.size() > kTextLimit ? s.substr(0, kTextLimit) : s); }

std::mutex& nicSourceMutex() {
    static std::mutex m;
    return m;
}

// Touched only with nicSourceMutex held. An empty function, the initial state, selects the host
// listing.
NicListSource& nicSource() {
    static NicListSource source;
    return source;
}

std::vector<NicAddress> hostNics() {
    std::vector<OSSUPPORT::NetworkInterface> interfaces;
    std::vector<NicAddress> out;
    if (HLIB_FAILED(OSSUPPORT::GetNetworkInterfaces(interfaces))) {
        return out;
    }
    for (OSSUPPORT::NetworkInterface const& nic : interfaces) {
        bool dhcp = false;
        OSSUPPORT::IPv4Address address;
        OSSUPPORT::IPv4Address mask;
        OSSUPPORT::IPv4Address gateway;
        (void)OSSUPPORT::GetIPSettings(nic.name.c_str(), dhcp, address, mask, gateway, true);
        // Four three-digit numbers and three dots make 15 characters, which with the terminator
        // fill the 16 exactly.
        char text[16];
        (void)std::snprintf(text, sizeof text, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
        out.push_back({nic.name, text});
    }
    return out;
}

}  // namespace

// ---- pair values

bool isPair(uint32 pairValue) { return pairValue == kPairSecond || pairValue == kPairFirst; }

// 0 is also a real channel: value 1 on channel 1 gives 0, the same result as for an unpaired
// object, so check isPair first. Value 1 on channel 0 wraps to 4294967295.
uint32 getPairCh(uint32 channel, uint32 pairValue) {
    if (pairValue == kPairSecond) {
        return channel - 1u;
    }
    return pairValue == kPairFirst ? channel + 1u : 0u;
}

// Each side points back at the other: 128 on channel 4 leads to 5, whose 1 leads back to 4.
uint32 getPairRelation(uint32 pairValue) {
    if (pairValue == kPairSecond) {
        return kPairFirst;
    }
    return pairValue == kPairFirst ? kPairSecond : 0u;
}

bool isPairCh(LinkPrmMap const& links, uint32 channel) {
    HVariant v;
    if (HLIB_FAILED(getVariant(links, X::Pair, channel, 0, v))) {
        return true;
    }
    return isPair(v.toUInt32());
}

// ---- speaker zones

uint32 PDBLinkSpeakerZone::linkPrm(LinkPrmMap const& links, LinkPrmEntry const&, PDB::AddressId const& written,
                                   uint32 x, uint32 y, std::vector<HVariant> const& values, uint8 factor) {
    if (values.empty()) {
        return kLinkFail;
    }
    (void)oakpdb_setVariantWithAtomic(written, x, y, values[0], factor);
    // The mask is rebuilt from the stored elements, so the write has to come first. Element 5
    // refreshes layer 1 and element 20 layer 2, for speaker x only.
    if (y < kLayerElements) {
        return linkPrmToLayer1(links, written, x, 0);
    }
    if (y < kZoneElements) {
        return linkPrmToLayer2(links, written, x, 0);
    }
    return kLinkFail;
}

uint32 PDBLinkSpeakerZone::update(LinkPrmMap const& links, LinkPrmEntry const&, PDB::AddressId const& address,
                                  CATEGORY_OF_LinkUpdateFactor factor) {
    // A scene recall leaves the masks alone; other factors rebuild both layers of each speaker.
    if (factor == SceneRecalled) {
        return 0;
    }
    uint32 n = 0;
    {
        PDB::IParameterDB& db = getOakPDB();
        // The lock covers the use of the info pointer. The count is copied out and the lock
        // released before the loop reads and writes the database. Without info the count stays 0
        // and nothing is rebuilt.
        PDB::MutexReadLocker const hold(db);
        PDB::ParameterInfo const* info = pdb_currentParamInfo(db, address);
        n = info != nullptr ? info->xSize() : 0;
    }
    uint32 r = 0;
    for (uint32 speaker = 0; speaker < n; ++speaker) {
        r = linkPrmToLayer1(links, address, speaker, 0);
        if (HLIB_FAILED(r)) {
            return r;
        }
        r = linkPrmToLayer2(links, address, speaker, 0);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    return r;
}

// Bit k stands for element firstElement + k and is set for a non-zero value. Layer 2 starts at 16,
// so elements 16 and 19 alone give bits 0 and 3, a mask of 9. A failed read returns before the
// mask is written, which keeps the previous one.
uint32 PDBLinkSpeakerZone::linkPrmInternal(LinkPrmMap const& links, PDB::AddressId const& zone, uint32 speaker,
                                           uint32 firstElement, CATEGORY_OF_LinkPrm layer, uint8) {
    PDB::IParameterDB& db = getOakPDB();
    uint32 mask = 0;
    HVariant v;
    for (uint32 k = 0; k < kLayerElements; ++k) {
        uint32 const r =
            db.getVariant(v, zone.componentIndex(), zone.addressIndex(), speaker, firstElement + k, nullptr, 0);
        if (HLIB_FAILED(r)) {
            return r;
        }
        if (v.toInt32() != 0) {
            mask |= 1u << k;
        }
    }
    uint32 const r = setVariant(links, layer, speaker, 0, HVariant(mask), kInternalFactor);
    return HLIB_FAILED(r) ? r : 1;
}

uint32 PDBLinkSpeakerZone::linkPrmToLayer1(LinkPrmMap const& links, PDB::AddressId const& zone, uint32 speaker,
                                           uint8 unused) {
    return linkPrmInternal(links, zone, speaker, 0, X::SpeakerZoneLayer1, unused);
}

uint32 PDBLinkSpeakerZone::linkPrmToLayer2(LinkPrmMap const& links, PDB::AddressId const& zone, uint32 speaker,
                                           uint8 unused) {
    return linkPrmInternal(links, zone, speaker, kLayerElements, X::SpeakerZoneLayer2, unused);
}

// ---- static objects

uint32 PDBLinkStaticObject::linkPrm(LinkPrmMap const& links, LinkPrmEntry const&, PDB::AddressId const&, uint32 x,
                                    uint32, std::vector<HVariant> const& values, uint8) {
    if (values.empty()) {
        return kLinkFail;
    }
    HVariant label;
    uint32 const r = getVariant(links, X::LabelType, x, 0, label);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // Compared in place, as the label's text up to its end: no copy of it per position write.
    char const* const text = label.toString();
    // The match is exact: "static" or "Static 2" does not lock the object, and neither does a null
    // text. 0 means not refused; the position is not stored here.
    return text != nullptr && std::strcmp(text, "Static") == 0 ? kLinkFail : 0;
}

uint32 PDBLinkStaticObject::update(LinkPrmMap const&, LinkPrmEntry const&, PDB::AddressId const&,
                                   CATEGORY_OF_LinkUpdateFactor) {
    return 0;
}

// ---- 3D reverb

namespace Rev {
// The same room id indexes this table and both IRNo tables, so a room has to be moved or added in
// all three.
float const Coef[kRoomNum] = {96.0f, 82.3f, 123.1f, 121.1f, 152.6f, 161.4f};
// Eight consecutive numbers per room: room 2, x 3 gives 186 + 2 * 8 + 3 = 205.
int32 const IRNo[kRoomNum][kIRNoNum] = {
    {186, 187, 188, 189, 190, 191, 192, 193}, {194, 195, 196, 197, 198, 199, 200, 201},
    {202, 203, 204, 205, 206, 207, 208, 209}, {210, 211, 212, 213, 214, 215, 216, 217},
    {218, 219, 220, 221, 222, 223, 224, 225}, {226, 227, 228, 229, 230, 231, 232, 233},
};
}  // namespace Rev
namespace FIR {
// Seven per room here: room 2, x 3 gives 121 + 2 * 7 + 3 = 138.
int32 const IRNo[Rev::kRoomNum][kIRNoNum] = {
    {121, 122, 123, 124, 125, 126, 127}, {128, 129, 130, 131, 132, 133, 134}, {135, 136, 137, 138, 139, 140, 141},
    {142, 143, 144, 145, 146, 147, 148}, {149, 150, 151, 152, 153, 154, 155}, {156, 157, 158, 159, 160, 161, 162},
};
}  // namespace FIR

uint32 PDBLink3DRevPattern::linkPrm(LinkPrmMap const& links, LinkPrmEntry const&, PDB::AddressId const& written,
                                    uint32 x, uint32 y, std::vector<HVariant> const& values, uint8 factor) {
    if (values.empty()) {
        return kLinkFail;
    }
    uint32 r = oakpdb_setVariantWithAtomic(written, x, y, values[0], factor);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = linkPrmInternal(links, values[0]);
    return HLIB_FAILED(r) ? r : 1;
}

uint32 PDBLink3DRevPattern::update(LinkPrmMap const& links, LinkPrmEntry const&, PDB::AddressId const& address,
                                   CATEGORY_OF_LinkUpdateFactor) {
    HVariant pattern;
    uint32 const r =
        getOakPDB().getVariant(pattern, address.componentIndex(), address.addressIndex(), 0, 0, nullptr, 0);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return linkPrmInternal(links, pattern);
}

// Copies the room's row from both tables, one number per x. The room id indexes them directly, so
// it has to be below kRoomNum. A failed write stops the copy with the earlier numbers already
// changed.
uint32 PDBLink3DRevPattern::linkPrmInternal(LinkPrmMap const& links, HVariant const& pattern) {
    uint32 const room = toRoomID(pattern);
    uint32 r = 0;
    for (uint32 x = 0; x < Rev::kIRNoNum; ++x) {
        r = setVariant(links, X::RevSrevIRNo, x, 0, HVariant(Rev::IRNo[room][x]), kInternalFactor);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    for (uint32 x = 0; x < FIR::kIRNoNum; ++x) {
        r = setVariant(links, X::RevFirIRNo, x, 0, HVariant(FIR::IRNo[room][x]), kInternalFactor);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    return r;
}

// Room 0 with size 25 gives 2.5 * 96 = 240, returned as 240000. An id outside the table uses the
// coefficient of room 0. Keep the steps in float: in double the truncation could give a different
// last digit.
uint32 fadeInTimeOf(uint32 room, int32 roomSize) {
    float const size = toFloat(roomSize, 10);
    float const seconds = size * Rev::Coef[room < Rev::kRoomNum ? room : 0];
    return toUInt(seconds, 1000);
}

uint32 PDBLink3DRevFadeInTime::linkPrm(LinkPrmMap const& links, LinkPrmEntry const& entry,
                                       PDB::AddressId const& written, uint32 x, uint32 y,
                                       std::vector<HVariant> const& values, uint8 factor) {
    if (values.empty()) {
        return kLinkFail;
    }
    CATEGORY_OF_LinkPrm const category = entry.first;
    bool const derived = inRange(category, X::FadeInPattern, X::RoomSize);
    uint32 r = 0;
    // A new pattern or room size is stored whether or not the automatic is on, and before both are
    // read back below.
    if (derived) {
        r = oakpdb_setVariantWithAtomic(written, x, y, values[0], factor);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    HVariant automatic;
    r = getVariant(links, X::FadeInTimeAuto, 0, 0, automatic);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // With the automatic off nothing is derived. A direct write of the time also gets 0 and has
    // not been stored here.
    if (automatic.toInt32() == 0) {
        return 0;
    }
    // The automatic is on and the write is not one of its inputs, so it is refused rather than
    // left to be overwritten by the next derivation.
    if (!derived) {
        return kLinkFail;
    }
    HVariant pattern;
    r = getVariant(links, X::FadeInPattern, 0, 0, pattern);
    if (HLIB_FAILED(r)) {
        return r;
    }
    HVariant roomSize;
    r = getVariant(links, X::RoomSize, 0, 0, roomSize);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = setVariant(links, X::FadeInTime, 0, 0, HVariant(fadeInTimeOf(toRoomID(pattern), roomSize.toInt32())),
                   kInternalFactor);
    return HLIB_FAILED(r) ? r : 1;
}

uint32 PDBLink3DRevFadeInTime::update(LinkPrmMap const&, LinkPrmEntry const&, PDB::AddressId const&,
                                      CATEGORY_OF_LinkUpdateFactor) {
    return 0;
}

// ---- network interface

void setNicListSource(NicListSource source) {
    std::lock_guard<std::mutex> const hold(nicSourceMutex());
    nicSource() = std::move(source);
}

std::vector<NicAddress> listNics() {
    NicListSource source;
    {
        std::lock_guard<std::mutex> const hold(nicSourceMutex());
        // Copied under the lock but called outside it, so a source may itself call
        // setNicListSource without deadlock and a slow host query does not hold up other threads.
        // A source already copied can still run after being replaced.
        source = nicSource();
    }
    return source ? source() : hostNics();
}

// Lists the interfaces anew on each call, so the answer follows the source's present state. The
// name has to match exactly.
std::string getIPAddress(std::string const& name) {
    for (NicAddress const& nic : listNics()) {
        if (nic.name == name) {
            return nic.address;
        }
    }
    return std::string();
}

std::string getNICName(std::string const& address) {
    for (NicAddress const& nic : listNics()) {
        if (nic.address == address) {
            return nic.name;
        }
    }
    return std::string();
}

// A name not found stores an empty address, so the old address does not stay beside a name it does
// not belong to.
uint32 PDBLinkNIC::updateAddress(LinkPrmMap const& links, HVariant const& name) {
    return setVariant(links, X::NicAddress, 0, 0, textValue(getIPAddress(toStr(name))), kInternalFactor);
}

// Likewise, an address found on no interface clears the stored name.
uint32 PDBLinkNIC::updateName(LinkPrmMap const& links, HVariant const& address) {
    return setVariant(links, X::NicName, 0, 0, textValue(getNICName(toStr(address))), kInternalFactor);
}

uint32 PDBLinkNIC::linkPrm(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& written,
                           uint32 x, uint32 y, std::vector<HVariant> const& values, uint8 factor) {
    if (values.empty()) {
        return kLinkFail;
    }
    uint32 r = oakpdb_setVariantWithAtomic(written, x, y, values[0], factor);
    if (HLIB_FAILED(r)) {
        return r;
    }
    if (entry.first == X::NicAddress) {
        r = updateName(links, values[0]);
    } else if (entry.first == X::NicName) {
        r = updateAddress(links, values[0]);
    }
    return HLIB_FAILED(r) ? r : 1;
}

uint32 PDBLinkNIC::update(LinkPrmMap const& links, LinkPrmEntry const&, PDB::AddressId const&,
                          CATEGORY_OF_LinkUpdateFactor factor) {
    // On a refresh the stored name is the key and its address is looked up again, since a host
    // address can change while the interface name stays.
    if (factor != Refresh) {
        return 0;
    }
    HVariant name;
    uint32 const r = getVariant(links, X::NicName, 0, 0, name);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return updateAddress(links, name);
}

}  // namespace OAK
