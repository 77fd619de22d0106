// The song player's requests: play, stop, pause and stepping between the songs of the storage card.
#ifndef PRMSET_KRVSDPLAYFACADE_H
#define PRMSET_KRVSDPLAYFACADE_H

#include "hlib_defs.h"

namespace TMS {
class AbstractMessage;
}

namespace BASALT {

// Each request becomes a "SetSDPlay" message: to "Sync" while the process is an editor online
// with a unit, otherwise to the player thread "RecPlay". The player's state lives in the databases:
// "SongNumber" and "Status" of the song-player component in "Component", and one "SDPlay/Type"
// per song in "Setup". No lock of its own; any thread may call it.
class KRVSDPlayFacade {
public:
    static constexpr uint32 kSongPlayerUniqId = 61501;
    static constexpr uint32 kSongMax = 100;

    // "Status" of the song player.
    enum PlayStatus : uint32 { STATUS_STOP = 0, STATUS_PLAY = 1, STATUS_REC = 2, STATUS_PAUSE = 3 };

    static KRVSDPlayFacade& getInstance();
    virtual ~KRVSDPlayFacade();
    KRVSDPlayFacade(const KRVSDPlayFacade&) = delete;
    KRVSDPlayFacade& operator=(const KRVSDPlayFacade&) = delete;

    // Song 0 plays the current "SongNumber". The request is not followed up: always 0.
    uint32 play(uint32 songNumber, uint8 factor);
    uint32 stop(bool forced, uint8 factor);
    uint32 pause(uint8 factor);
    // The next (previous) song present on the card: a stopped player only takes it as its
    // "SongNumber" (that write's result), a playing one plays it, a recording one is stopped
    // first. 0x80000000 when there is no such song or the player is paused or in another state.
    uint32 playNext(uint8 factor);
    uint32 playPrev(uint8 factor);

    // An editor synchronised with a real unit.
    bool isOnlineClient() const;

private:
    KRVSDPlayFacade();

    uint32 send(const TMS::AbstractMessage& message) const;
    // Goes to the found song by the player's status.
    uint32 moveTo(uint32 song, uint32 status, uint8 factor);
};

}  // namespace BASALT

#endif  // PRMSET_KRVSDPLAYFACADE_H
