// Test doubles for the write path: a database that records its link and recall flags, a
// recording owner callback and a strategy whose answers a test scripts.
#ifndef PDB_TESTDOUBLES_H
#define PDB_TESTDOUBLES_H

#include "pdb_IParameterArray.h"
#include "pdb_ParameterDBNULL.h"
#include "pdb_ParameterStrategy.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pdb_test {

// Inherits the rest of its behaviour from the null database. The link calls are written down in
// order, so a test can check that suppressing and releasing come in pairs and in the right
// sequence.
class FakeDB : public PDB::ParameterDBNULL {
public:
    uint32 _SuppressLink() override {
        calls.push_back("suppress");
        suppressed = true;
        return 0;
    }
    uint32 _UnsuppressLink() override {
        calls.push_back("unsuppress");
        suppressed = false;
        return 0;
    }
    bool _IsLinkSuppressed() const override { return suppressed; }
    bool _IsRecalling() const override { return recalling; }

    // A plain flag, not a counter: after two suppress calls a single unsuppress clears it.
    bool suppressed = false;
    // Nothing in this class sets it; a test does, to pose as a database in the middle of a recall.
    bool recalling = false;
    std::vector<std::string> calls;
};

class RecordingCallback : public PDB::IParameterArrayCallback {
public:
    struct Dirty {
        uint32 address, pos;
        bool byRecall;
    };
    struct Error {
        uint32 address, x, y, clampFlag;
    };

    uint32 onNeedToSetDirty(uint32 address, uint32 pos, bool byRecall) override {
        // Recorded before the result is returned, so a call that a test makes fail through
        // dirtyResult is still listed.
        dirty.push_back({address, pos, byRecall});
        return dirtyResult;
    }
    uint32 onErrorOccured(uint32 address, uint32 x, uint32 y, uint32 clampFlag) override {
        errors.push_back({address, x, y, clampFlag});
        return 0;
    }

    std::vector<Dirty> dirty;
    std::vector<Error> errors;
    uint32 dirtyResult = 0;
};

// Without a script it lets everything through: the info is passed on unchanged, checks neither
// disable nor deny, and links do nothing but count. The procs are const, which is why the records
// are mutable.
class ScriptedStrategy : public PDB::ParameterStrategy {
public:
    struct Check {
        HVariant newValue, oldValue;
        uint8 factor, oldFactor;
    };

    // Returns a reference to one of the caller's two objects, so work has to live as long as the
    // result is used.
    PDB::ParameterInfo const& getParameterInfoProxyProc(PDB::IParameterDB&, uint32, uint32, uint32, uint32,
                                                        PDB::ParameterInfo const& info,
                                                        PDB::ParameterInfo& work) const override {
        if (!proxyRange) {
            return info;
        }
        // The copy comes first; done after the limits were set, it would overwrite them.
        work = info;
        work.setMinValue(proxyMin);
        work.setMaxValue(proxyMax);
        return work;
    }
    uint32 getDefaultValueProc(PDB::IParameterDB&, uint32, uint32, uint32 x, uint32 y, PDB::ParameterInfo const&,
                               HVariant& value) const override {
        // The position is recorded even without defaultFrom. In that case value stays as the
        // caller passed it.
        defaults.emplace_back(x, y);
        if (defaultFrom) {
            value = defaultFrom(x, y);
        }
        return 0;
    }
    CheckResult checkSetParameterProc(PDB::IParameterDB&, uint32, uint32, uint32, uint32, PDB::ParameterInfo const&,
                                      HVariant const& newValue, HVariant const& oldValue, uint8 factor,
                                      uint8 oldFactor) const override {
        checks.push_back({newValue, oldValue, factor, oldFactor});
        // disable and deny act on the same result, so a test can set both at once.
        CheckResult r;
        if (disable) {
            (void)r.disabled();
        }
        if (deny) {
            (void)r.accessDenied();
        }
        return r;
    }
    uint32 linkParameterProc(PDB::IParameterDB& db, uint32, uint32, uint32 x, uint32 y, PDB::ParameterInfo const&,
                             HVariant const& newValue, HVariant const&, uint8 factor) const override {
        ++links;
        // Read during the call, because the caller may release the links before the test can look.
        // Only the latest call is kept.
        linkSawSuppressed = db._IsLinkSuppressed();
        // Runs last, so links and linkSawSuppressed already count this call when the hook looks at
        // them.
        if (onLink) {
            onLink(x, y, newValue, factor);
        }
        return 0;
    }

    bool proxyRange = false;
    HVariant proxyMin, proxyMax;
    bool disable = false;
    bool deny = false;
    std::function<HVariant(uint32, uint32)> defaultFrom;
    std::function<void(uint32, uint32, HVariant const&, uint8)> onLink;
    mutable std::vector<std::pair<uint32, uint32>> defaults;
    mutable std::vector<Check> checks;
    mutable int links = 0;
    mutable bool linkSawSuppressed = false;
};

}  // namespace pdb_test

#endif  // PDB_TESTDOUBLES_H
