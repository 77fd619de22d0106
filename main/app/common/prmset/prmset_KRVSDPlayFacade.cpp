/*
 * Turns player requests into messages for another thread and steps between songs by reading the
 * player's state from the databases. Play, stop and pause build a message and send it without
 * passing on the outcome. Stepping reads the current song and status, searches the setup database
 * for the nearest song with a non-zero type, and leaves the rest to moveTo. There the status
 * decides between writing the song number and sending a request.
 */
#include "prmset_KRVSDPlayFacade.h"

#include "hlib_HVariant.h"
#include "info_BasaltProductInfo.h"
#include "pdb_AddressId.h"
#include "pdb_IParameterDB.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_UniqId.h"
#include "tms_AbstractMessage.h"
#include "tms_ThreadRepository.h"

namespace BASALT {

namespace {

constexpr uint32 kSetupInstance = 2;
constexpr uint32 kComponentInstance = 10;
constexpr uint32 kOnlineEditorState = 10;
constexpr uint8 kDirectFactor = 255;

const char kSongNumber[] = "SongNumber";
const char kStatus[] = "Status";
const char kSongType[] = "SDPlay/Type";

PDB::IParameterDB& componentDB() { return PDB::gPDBCollection[kComponentInstance]; }
PDB::IParameterDB& setupDB() { return PDB::gPDBCollection[kSetupInstance]; }

uint32 readPlayer(const char* address) {
    PDB::IParameterDB& db = componentDB();
    PDB::AddressId id = db.getAddressId(PDB::UniqId(KRVSDPlayFacade::kSongPlayerUniqId), address);
    return db.getUInt32(id, 0, 0, nullptr, 0, nullptr);
}

// Song numbers count from 1; the type of song n sits at x = n - 1.
bool songPresent(const PDB::AddressId& types, uint32 x) {
    return setupDB().getUInt32(types, x, 0, nullptr, 0, nullptr) != 0;
}

// The common part of each request; play and stop add their own field before sending.
TMS::AbstractMessage request(const char* operation, uint8 factor) {
    TMS::AbstractMessage m;
    (void)m.initialize(TMS::MESSAGE_USER, 0);
    (void)m.addData("CommandName", "SetSDPlay");
    (void)m.addData("Operation", operation);
    (void)m.addData("Factor", static_cast<int32>(factor));
    return m;
}

}  // namespace

KRVSDPlayFacade& KRVSDPlayFacade::getInstance() {
    static KRVSDPlayFacade facade;
    return facade;
}

KRVSDPlayFacade::KRVSDPlayFacade() = default;
KRVSDPlayFacade::~KRVSDPlayFacade() = default;

// Three conditions in turn: the application is an editor, the "Sync" thread answers with its
// "EditorState", and that value converts to a number equal to 10. A failure at any step means
// offline, so requests go to "RecPlay".
bool KRVSDPlayFacade::isOnlineClient() const {
    if (BasaltProductInfo::getInstance().applicationType() != APP_EDITOR) return false;
    HVariant state;
    if (HLIB_FAILED(TMS::getThreadByName("Sync").getSysParam(state, "EditorState", 0))) return false;
    bool ok = false;
    uint32 value = state.toUInt32(&ok);
    return ok && value == kOnlineEditorState;
}

uint32 KRVSDPlayFacade::send(const TMS::AbstractMessage& message) const {
    // Nobody reports back whether the player took the request.
    return message.sendWithWaiting(isOnlineClient() ? "Sync" : "RecPlay");
}

// Zero is replaced here, so the message carries the song number that was current at the time of
// the call.
uint32 KRVSDPlayFacade::play(uint32 songNumber, uint8 factor) {
    if (songNumber == 0) songNumber = readPlayer(kSongNumber);
    TMS::AbstractMessage m = request("Play", factor);
    (void)m.addData("SongNumber", songNumber);
    (void)send(m);
    return HLIB_OK;
}

uint32 KRVSDPlayFacade::stop(bool forced, uint8 factor) {
    TMS::AbstractMessage m = request("Stop", factor);
    (void)m.addData("IsFource", static_cast<uint32>(forced ? 1 : 0));
    (void)send(m);
    return HLIB_OK;
}

uint32 KRVSDPlayFacade::pause(uint8 factor) {
    (void)send(request("Pause", factor));
    return HLIB_OK;
}

uint32 KRVSDPlayFacade::moveTo(uint32 song, uint32 status, uint8 factor) {
    PDB::IParameterDB& db = componentDB();
    PDB::AddressId id = db.getAddressId(PDB::UniqId(kSongPlayerUniqId), kSongNumber);
    switch (status) {
    case STATUS_STOP:
        return db.setUInt32(id, 0, 0, song, factor);
    case STATUS_PLAY:
        (void)play(song, factor);
        return HLIB_OK;
    // The forced stop goes out with factor 255, not the caller's, and the new song is only
    // selected, not played. A pause falls to the default and fails.
    case STATUS_REC:
        (void)stop(true, kDirectFactor);
        return db.setUInt32(id, 0, 0, song, factor);
    default:
        return HLIB_E_FAIL;
    }
}

uint32 KRVSDPlayFacade::playNext(uint8 factor) {
    uint32 current = readPlayer(kSongNumber);
    uint32 status = readPlayer(kStatus);
    PDB::AddressId types = setupDB().getAddressId(PDB::UniqId(0), kSongType);
    // 64-bit so that a current number near 2^32 cannot wrap into the song range.
    for (uint64 i = 0; uint64(current) + 1 + i <= kSongMax && i < kSongMax; ++i) {
        uint32 x = static_cast<uint32>(current + i);
        if (songPresent(types, x)) return moveTo(x + 1, status, factor);
    }
    return HLIB_E_FAIL;
}

uint32 KRVSDPlayFacade::playPrev(uint8 factor) {
    uint32 current = readPlayer(kSongNumber);
    uint32 status = readPlayer(kStatus);
    PDB::AddressId types = setupDB().getAddressId(PDB::UniqId(0), kSongType);
    // Song 1 has no predecessor; song 0 only looks outside the song range.
    for (uint32 i = 0; i + 1 < current && i < kSongMax; ++i) {
        uint32 x = current - 2 - i;
        if (songPresent(types, x)) return moveTo(current - 1 - i, status, factor);
    }
    return HLIB_E_FAIL;
}

}  // namespace BASALT
