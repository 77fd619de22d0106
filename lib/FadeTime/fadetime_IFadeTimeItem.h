// A fade item: what a recalled snapshot does to the shadow database over time.
#ifndef FADETIME_IFADETIMEITEM_H
#define FADETIME_IFADETIMEITEM_H

#include "fadetime_Address.h"
#include "hlib_defs.h"
#include "pdb_SnapshotContentsList.h"

namespace FADETIME {

class FadeTimeDataPool;

// FadeTimeExecutor::onTimer keeps an item listed until it reports ITEM_STOPPED, so a held item
// stays listed.
enum ItemState : uint32 { ITEM_STOPPED = 0, ITEM_RUNNING = 1, ITEM_HELD = 2 };

class IFadeTimeItem {
public:
    // Virtual because the executor owns its items and deletes them through this interface.
    virtual ~IFadeTimeItem() = default;
    virtual uint32 initialize(FadeTimeDataPool& pool, PDB::SnapshotContentsList const& contents, uint32 initialDelay,
                              uint32 fadeTime) = 0;
    virtual uint32 start(uint8 factor) = 0;
    virtual uint32 stop() = 0;
    virtual uint32 pause(bool on) = 0;
    virtual uint32 stopIndividually(Address const& address, uint32 x, uint32 y) = 0;
    virtual uint32 setProgressManually(uint32 time) = 0;
    // 0 to 10000.
    virtual uint32 getProgress() const = 0;
    virtual uint32 getState() const = 0;
    // Called under the shadow write locks during the executor's tick; the item itself has to
    // change to ITEM_STOPPED when it is done.
    virtual uint32 onTimer() = 0;
};

}  // namespace FADETIME

#endif  // FADETIME_IFADETIMEITEM_H
