// A fade item that copies the recalled values into the shadow at once.
#ifndef FADETIME_NONFADINGITEM_H
#define FADETIME_NONFADINGITEM_H

#include "fadetime_FadeTimeDataPool.h"
#include "fadetime_IFadeTimeItem.h"

#include <vector>

namespace FADETIME {

// The whole effect happens inside start, so the other control calls have nothing to act on and
// answer 0.
class NonFadingItem : public IFadeTimeItem {
public:
    uint32 initialize(FadeTimeDataPool& pool, PDB::SnapshotContentsList const& contents, uint32 initialDelay,
                      uint32 fadeTime) override;
    uint32 start(uint8 factor) override;
    uint32 stop() override { return 0; }
    uint32 pause(bool) override { return 0; }
    uint32 stopIndividually(Address const&, uint32, uint32) override { return 0; }
    uint32 setProgressManually(uint32) override { return 0; }
    uint32 getProgress() const override { return 0; }
    // Stopped even straight after start, because the copy is finished by the time start returns.
    uint32 getState() const override { return ITEM_STOPPED; }
    uint32 onTimer() override { return 0; }

    std::vector<Address> const& addresses() const { return m_addresses; }

private:
    // Borrowed, not owned: the pool must outlive the item. Null until initialize runs, and start
    // returns early while it is.
    FadeTimeDataPool* m_pool = nullptr;
    std::vector<Address> m_addresses;
};

}  // namespace FADETIME

#endif  // FADETIME_NONFADINGITEM_H
