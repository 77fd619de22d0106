// An output command and a listener for the tests: the command writes every call it gets into a
// shared log as "<label> <call> <port> <arguments>"; the listener records its calls the same way
// and answers scripted results.
#ifndef FUNCTRIGGER_RECORDINGOUTPUT_H
#define FUNCTRIGGER_RECORDINGOUTPUT_H

#include "functrigger_IOutputCommand.h"
#include "functrigger_IOutputCommandEventListener.h"

#include <string>
#include <vector>

namespace functrigger_test {

using OutputLog = std::vector<std::string>;

// The prefix keeps the type visible in the log: SINT 5 gives "s5", UINT 5 gives "u5" and the
// string 5 gives "'5'", so the right number in the wrong type still fails a comparison. Other
// types give a bare "?" without their value.
inline std::string valueText(const HVariant& v) {
    switch (v.getType()) {
    case HVariant::SINT:
        return "s" + std::to_string(v.toInt32());
    case HVariant::UINT:
        return "u" + std::to_string(v.toUInt32());
    case HVariant::STR:
        return "'" + v.toStdString() + "'";
    default:
        return "?";
    }
}

// A port at 3,1 with type 2 reads "(3,1 t2)", or "(3,1 t2 d)" when direction is set.
inline std::string portText(const FuncTrigger::OutPortInfo& p) {
    return "(" + std::to_string(p.portX) + "," + std::to_string(p.portY) + " t" +
           std::to_string(p.outputType) + (p.direction ? " d)" : ")");
}

class RecordingOutputCommand : public FuncTrigger::IOutputCommand {
public:
    // The log is held by reference and must outlive the command. Commands may share one log; the
    // label then tells their entries apart.
    RecordingOutputCommand(std::string label, OutputLog& log) : m_label(std::move(label)), m_log(log) {
        ++live();
    }
    ~RecordingOutputCommand() override { --live(); }
    // One counter for all instances, raised by the constructor and lowered by the destructor, so a
    // test can tell whether a command was destroyed. Nothing here resets it between tests.
    static int& live() {
        static int count = 0;
        return count;
    }

    // Only the parameter type is accepted, yet onReceivedEvent records as well, so an event
    // delivered regardless of this answer shows up in the log.
    bool acceptReceiveType(FuncTrigger::ReceiveType type) const override {
        return type == FuncTrigger::RECEIVE_TYPE_PARAMETER;
    }
    uint32 onReceivedParameter(const FuncTrigger::OutPortInfo& port, PDB::IParameterDB& db, uint32 c,
                               uint32 a, uint32 x, uint32 y) override {
        m_log.push_back(m_label + " parameter " + portText(port) + " " + db.name() + " " + std::to_string(c) +
                        " " + std::to_string(a) + " " + std::to_string(x) + "," + std::to_string(y));
        return answer;
    }
    uint32 onReceivedEvent(const FuncTrigger::OutPortInfo& port, const char* name,
                           const HVariant& value) override {
        m_log.push_back(m_label + " event " + portText(port) + " " + name + " " + valueText(value));
        return answer;
    }
    uint32 reevaluate(const FuncTrigger::OutPortInfo& port) override {
        m_log.push_back(m_label + " reevaluate " + portText(port));
        return answer;
    }
    // Returned by all three recording calls after the entry is written, so a scripted failure
    // still leaves its trace.
    uint32 answer = 0;

private:
    std::string m_label;
    OutputLog& m_log;
};

class RecordingListener : public FuncTrigger::IOutputCommandEventListener {
public:
    bool onOutputActiveState(uint32 x, uint32 y, uint32 type, bool active) override {
        calls.push_back("state " + std::to_string(x) + "," + std::to_string(y) + " t" + std::to_string(type) +
                        (active ? " on" : " off"));
        return stateAnswer;
    }
    uint32 onOutputEvent(uint32 x, uint32 y, uint32 type) override {
        calls.push_back("event " + std::to_string(x) + "," + std::to_string(y) + " t" + std::to_string(type));
        return eventAnswer;
    }
    // UINT 7 reads "value 3,1 t2 u7"; another type shows "?" in place of "u", followed by its
    // toUInt32 number.
    uint32 onOutputValue(uint32 x, uint32 y, uint32 type, const HVariant& value) override {
        calls.push_back("value " + std::to_string(x) + "," + std::to_string(y) + " t" + std::to_string(type) +
                        " " + (value.getType() == HVariant::UINT ? "u" : "?") +
                        std::to_string(value.toUInt32()));
        return valueAnswer;
    }
    // Returns the calls so far and forgets them.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        // The swap leaves calls empty, so the next take holds just what came after this one.
        out.swap(calls);
        return out;
    }

    std::vector<std::string> calls;
    bool stateAnswer = true;
    uint32 eventAnswer = 0;
    uint32 valueAnswer = 0;
};

} // namespace functrigger_test

#endif // FUNCTRIGGER_RECORDINGOUTPUT_H
