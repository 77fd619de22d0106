// Scripted peers of a root's value operations: a channel linker, a factor-mapping external
// argument and a set checker with a per-element and an import veto.
#ifndef MMS_TESTDOUBLES_H
#define MMS_TESTDOUBLES_H

#include "hlib_HVariant.h"
#include "mms_IChannelLinker.h"
#include "mms_Parameter.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace MMS_test {

// One linked address; with convert set the linked address takes convert(value).
class TestLinkItem final : public MMS::IChannelLinkItem {
public:
    TestLinkItem(std::vector<uint32> indexes, std::vector<uint32> channels, std::vector<uint32> last = {})
        : indexes(std::move(indexes)), channels(std::move(channels)), last(last.empty() ? this->channels : last) {}
    uint32 const* getChannels() const override { return channels.data(); }
    uint32 const* getLastChannels() const override { return last.data(); }
    bool hasValue() const override { return static_cast<bool>(convert); }
    uint32 convertValue(HVariant* out, HVariant const& value) const override {
        *out = convert(value);
        return 0;
    }
    uint32 const* getIndexes() const override { return indexes.data(); }
    uint32 getFirstValue(HVariant* out, HVariant const& value) const override {
        *out = first ? first(value) : value;
        return 0;
    }

    std::vector<uint32> indexes, channels, last;
    std::function<HVariant(HVariant const&)> convert;
    std::function<HVariant(HVariant const&)> first;
};

// Links every request to the items in order and records its calls.
class TestChannelLinker : public MMS::IChannelLinker {
public:
    bool isArrayLinkable(MMS::T_FAST_ADDRESS const*, uint32 const*) override {
        calls.push_back("isArrayLinkable");
        return arrayLinkable;
    }
    MMS::IChannelLinkItem const* getFirstLink(MMS::T_FAST_ADDRESS const*, uint32 const*, bool* end) override {
        calls.push_back("getFirstLink");
        *end = items.empty();
        return items.empty() ? nullptr : &items[0];
    }
    MMS::IChannelLinkItem const* getNextLink(MMS::T_FAST_ADDRESS const*,
                                             MMS::IChannelLinkItem const* previous) override {
        calls.push_back("getNextLink");
        for (size_t i = 0; i + 1 < items.size(); ++i) {
            if (previous == &items[i]) {
                return &items[i + 1];
            }
        }
        return nullptr;
    }
    void endLink(MMS::T_FAST_ADDRESS const*) override { calls.push_back("endLink"); }

    std::vector<TestLinkItem> items;
    bool arrayLinkable = true;
    std::vector<std::string> calls;
};

// Maps a factor byte to factor + delta and records each question.
class TestExternalSetObject : public MMS::IExternalSetObject {
public:
    explicit TestExternalSetObject(uint8 delta) : delta(delta) {}
    uint8 getFactor(uint8 factor, uint32 notifyMode) override {
        asked.emplace_back(factor, notifyMode);
        return uint8(factor + delta);
    }
    uint8 delta;
    std::vector<std::pair<uint8, uint32>> asked;
};

// Vetoes the elements of the given dirty indexes.
class TestSetChecker : public MMS::ISetChecker {
public:
    bool check(uint8, uint8, uint32 dirtyIndex) const override { return veto.count(dirtyIndex) != 0; }
    std::set<uint32> veto;
};

} // namespace MMS_test

#endif // MMS_TESTDOUBLES_H
