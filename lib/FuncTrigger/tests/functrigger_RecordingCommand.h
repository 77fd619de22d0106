// An input command for the tests: accepts the trigger types it is given and writes every call
// into a shared log as "<label> <call> <argument>".
#ifndef FUNCTRIGGER_RECORDINGCOMMAND_H
#define FUNCTRIGGER_RECORDINGCOMMAND_H

#include "functrigger_IInputCommand.h"

#include <set>
#include <string>
#include <vector>

namespace functrigger_test {

using Log = std::vector<std::string>;

// Records the calls made on an input command, so that tests can compare their order and arguments.
// Calls append to a log borrowed from the test and then return the settable answer, which lets a
// command fail on demand. The log must outlive the command, and a counter of live objects shows
// whether owners free them.
class RecordingCommand : public FuncTrigger::IInputCommand {
public:
    RecordingCommand(std::string label, Log& log, std::set<FuncTrigger::TriggerType> accepted,
                     bool activeOnLock = false)
        : m_label(std::move(label)), m_log(log), m_accepted(std::move(accepted)),
          m_activeOnLock(activeOnLock) {
        ++live();
    }
    ~RecordingCommand() override { --live(); }
    // Commands alive now, to see that an owner frees them.
    static int& live() {
        // The member function is inline, so source files that include this header share one
        // counter.
        static int count = 0;
        return count;
    }

    bool acceptTriggerType(FuncTrigger::TriggerType type) const override {
        return m_accepted.count(type) != 0;
    }
    bool isActiveOnLock() const override { return m_activeOnLock; }
    uint32 onTriggerActiveState(bool active) override { return record("active", active ? 1 : 0); }
    uint32 onTriggerEvent(int value) override { return record("event", value); }
    uint32 onTriggerContinuousValue(uint32 basisPoints) override {
        return record("value", static_cast<long long>(basisPoints));
    }
    // Writes to the log itself because record() is not const and takes a single number. The colour
    // buffer is left untouched.
    uint32 toIndicator(FuncTrigger::TriggerMode mode, uint32 basisPoints, Expression::ColorFormat*,
                       uint32 count) const override {
        m_log.push_back(m_label + " indicator " + std::to_string(mode) + " " + std::to_string(basisPoints) +
                        " " + std::to_string(count));
        return answer;
    }

    void setAccepted(std::set<FuncTrigger::TriggerType> accepted) { m_accepted = std::move(accepted); }
    const std::string& label() const { return m_label; }
    // Change it to make later calls return a failure code; they are still logged.
    uint32 answer = 0;

private:
    // Takes a long long so that negative event values and the full uint32 range both print
    // unchanged, as in "a event -1" for label "a".
    uint32 record(const char* call, long long value) {
        m_log.push_back(m_label + " " + call + " " + std::to_string(value));
        return answer;
    }

    std::string m_label;
    Log& m_log;
    std::set<FuncTrigger::TriggerType> m_accepted;
    bool m_activeOnLock;
};

} // namespace functrigger_test

#endif // FUNCTRIGGER_RECORDINGCOMMAND_H
