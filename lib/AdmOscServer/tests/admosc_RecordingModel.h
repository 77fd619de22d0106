// An array-backed parameter model for the command and server tests: every object's values of
// the six parameters the commands drive, in the types the object component stores them, with
// every write recorded and reads that can be made to fail.
#ifndef ADMOSC_RECORDINGMODEL_H
#define ADMOSC_RECORDINGMODEL_H

#include "admosc_AdmOscParameter.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace admosc_test {

// Indices that getValue() answers with a default; any other index fails unless a value has been
// stored for it.
constexpr uint32 kName = 9;
constexpr uint32 kLevel = 16;
constexpr uint32 kOn = 17;
constexpr uint32 kPosition = 39;
constexpr uint32 kSizeH = 41;
constexpr uint32 kSizeV = 42;

// One setValue() call as it arrived, including a call that was made to fail.
struct Write {
    uint8 clientNo;
    uint32 index;
    uint32 x;
    uint32 y;
    std::vector<HVariant> values;
    bool held = false; // made inside a run of sets (beginSets ... endSets)
};

// One mutex guards the values, the write log, the failure sets and the held flag, so a test can
// inspect the model while another thread drives it. The public counters are atomics because they
// are read without that lock.
class RecordingModel : public ADMOSC::AdmOscParameter {
public:
    explicit RecordingModel(uint32 componentId = 3) : m_componentId(componentId) {}

    // Appends to values and does not clear it first. The client number and y play no part in the
    // lookup.
    uint32 getValue(std::vector<HVariant>& values, uint8, uint32 index, uint32 x, uint32) const override {
        std::lock_guard<std::mutex> l(m_mutex);
        // Tested before the stored values, so failGet() also hides a value that was put there
        // earlier.
        if (m_failGet.count(index) != 0)
            return 0x80000000u;
        const auto it = m_values.find({index, x});
        if (it != m_values.end()) {
            values.insert(values.end(), it->second.begin(), it->second.end());
            return 0;
        }
        // An object that was never written reads as switched on (1), with level 0 and 0.5 on each
        // of three position values.
        switch (index) {
        case kName:
            values.emplace_back(std::string(""));
            break;
        case kLevel:
            values.emplace_back(0);
            break;
        case kOn:
            values.emplace_back(1);
            break;
        case kPosition:
            for (int i = 0; i < 3; ++i)
                values.emplace_back(0.5f);
            break;
        case kSizeH:
        case kSizeV:
            values.emplace_back(0);
            break;
        default:
            return 0x80000000u;
        }
        return 0;
    }
    uint32 setValue(uint8 clientNo, uint32 index, uint32 x, uint32 y,
                    std::vector<HVariant> const& values) override {
        std::lock_guard<std::mutex> l(m_mutex);
        // Logged before the failure check, so a refused write appears in writes() while the stored
        // value stays as it was.
        m_writes.push_back({clientNo, index, x, y, values, m_held});
        if (m_failSet.count(index) != 0)
            return 0x80000000u;
        m_values[{index, x}] = values;
        return 0;
    }
    uint32 getVelumComponentId(uint32& id) const override {
        id = m_componentId;
        return 0;
    }
    void beginSets() override {
        std::lock_guard<std::mutex> l(m_mutex);
        ++runs;
        // Must look at m_held before it is set below. Begin, begin, end, end gives runs 2,
        // nestedRuns 1 and unmatchedEnds 1, because the flag has no depth and the first end clears
        // it.
        nestedRuns += m_held ? 1 : 0;
        m_held = true;
    }
    void endSets() override {
        std::lock_guard<std::mutex> l(m_mutex);
        unmatchedEnds += m_held ? 0 : 1;
        m_held = false;
    }
    bool held() const {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_held;
    }
    uint32 onChangeAudioComponentConfig() override {
        ++configChanges;
        return configResult;
    }

    // Seeds a value without logging a write, and works even for an index given to failSet().
    void put(uint32 index, uint32 object, std::vector<HVariant> values) {
        std::lock_guard<std::mutex> l(m_mutex);
        m_values[{index, object}] = std::move(values);
    }
    // Takes no lock itself: getValue() locks the same non-recursive mutex. A failed read yields an
    // empty list.
    std::vector<HVariant> values(uint32 index, uint32 object) const {
        std::vector<HVariant> out;
        (void)getValue(out, 0, index, object, 0);
        return out;
    }
    std::vector<Write> writes() const {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_writes;
    }
    void failGet(uint32 index) {
        std::lock_guard<std::mutex> l(m_mutex);
        m_failGet.insert(index);
    }
    void failSet(uint32 index) {
        std::lock_guard<std::mutex> l(m_mutex);
        m_failSet.insert(index);
    }

    std::atomic<int> runs{0};
    std::atomic<int> nestedRuns{0};
    std::atomic<int> unmatchedEnds{0};
    std::atomic<int> configChanges{0};
    std::atomic<uint32> configResult{0};

private:
    uint32 m_componentId;
    mutable std::mutex m_mutex;
    std::map<std::pair<uint32, uint32>, std::vector<HVariant>> m_values;
    std::vector<Write> m_writes;
    std::set<uint32> m_failGet;
    std::set<uint32> m_failSet;
    bool m_held = false;
};

} // namespace admosc_test

#endif // ADMOSC_RECORDINGMODEL_H
