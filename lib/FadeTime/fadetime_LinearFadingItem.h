// A fade item that moves the shadow linearly, in each parameter's step space, to the recalled values.
#ifndef FADETIME_LINEARFADINGITEM_H
#define FADETIME_LINEARFADINGITEM_H

#include "expr_IExpression.h"
#include "fadetime_FadeTimeDataPool.h"
#include "fadetime_IFadeTimeItem.h"
#include "pdb_LocalParameterArray.h"

#include <vector>

namespace FADETIME {

class LinearFadingItem : public IFadeTimeItem {
public:
    // An element's start and target positions in its rule's step space. Values, description and
    // rule stay fixed while a fade runs, so they are taken once when it starts and a tick only
    // interpolates.
    struct StepPair {
        uint32 from = 0;
        uint32 to = 0;
        uint8 kind = 0;  // which step count applies, or none; and whether the rule refused a value
    };

    struct LinearFadingData {
        Handle handle = kNoHandle;
        Address address;
        PDB::LocalParameterArray startValues;
        PDB::LocalParameterArray targetValues;
        // Set when the fade starts: the rectangle with all-ones counts resolved, so a tick
        // never consults the original database.
        uint32 numX = 0;
        uint32 numY = 0;
        bool fading = false;
        // Element (i, j) of the rectangle at i * numY + j.
        std::vector<StepPair> steps;
    };

    LinearFadingItem() = default;
    ~LinearFadingItem() override;
    LinearFadingItem(LinearFadingItem const&) = delete;
    LinearFadingItem& operator=(LinearFadingItem const&) = delete;

    uint32 initialize(FadeTimeDataPool& pool, PDB::SnapshotContentsList const& contents, uint32 initialDelay,
                      uint32 fadeTime) override;
    uint32 start(uint8 factor) override;
    uint32 stop() override;
    uint32 pause(bool on) override;
    uint32 stopIndividually(Address const& address, uint32 x, uint32 y) override;
    uint32 setProgressManually(uint32 time) override;
    uint32 getProgress() const override;
    uint32 getState() const override { return m_state; }
    uint32 onTimer() override;

    std::vector<LinearFadingData> const& records() const { return m_records; }

    // The value p of the way from start to target in the expression's step space.
    HLIB_NODISCARD static uint32 getNewValue(HVariant& out, double p, HVariant const& start, HVariant const& target,
                                             PDB::ParameterInfo const& description,
                                             Expression::IExpression const& expression);

private:
    uint32 jumpToDestination(uint8 factor);
    uint32 startFading(uint8 factor);
    uint32 setProgress(uint32 t);
    double progressAt(uint32 t) const;
    uint32 stopSub(bool forcibly);
    bool resolve(LinearFadingData& record) const;
    uint32 copyNow(LinearFadingData const& record, uint8 factor);
    void takeStepPairs(LinearFadingData& record, Expression::IExpression const& expression);

    FadeTimeDataPool* m_pool = nullptr;
    uint32 m_state = ITEM_STOPPED;
    uint32 m_startTime = 0;
    uint32 m_lastTime = 0;
    uint32 m_initialDelay = 0;
    uint32 m_fadeTime = 1;
    std::vector<LinearFadingData> m_records;
};

}  // namespace FADETIME

#endif  // FADETIME_LINEARFADINGITEM_H
