// Shared set-up of the logic tests: the application's expression registry and hook records.
#ifndef LOGIC_TESTENV_H
#define LOGIC_TESTENV_H

#include "common_BasaltExpression.h"
#include "hlib_TestHooks.h"
#include "logic_AbstractLogicComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace logic_test {

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without the
        // expressions.
        ASSERT_EQ(BASALT::initializeExpressionCollection(), 0u);
        // Cleared after the initialisation, so reports raised by the set-up itself do not count in
        // a test.
        hlib_test::resetHooks();
    }
};

inline size_t breaksIn(const std::string& file) {
    size_t n = 0;
    // The comparison yields 0 or 1, so n counts the exact matches of the file name.
    for (const auto& b : hlib_test::debugBreaks()) n += b.file == file;
    return n;
}

inline std::vector<LogicCtrl::LogicPortInfo> ports(std::initializer_list<LogicCtrl::LogicDataType> kinds,
                                                  const char* prefix = "p") {
    std::vector<LogicCtrl::LogicPortInfo> out;
    for (LogicCtrl::LogicDataType k : kinds)
        out.emplace_back((prefix + std::to_string(out.size())).c_str(), k, nullptr);
    return out;
}

// A node whose computation the test supplies, counting its runs.
class Node : public LogicCtrl::AbstractLogicComponent {
public:
    uint32 processLogic(uint32 now, LogicCtrl::RunState state) override {
        // State and time are stored before compute runs, so compute can read the current call's
        // values from the node.
        runs.push_back(state);
        lastNow = now;
        // Calling an empty std::function throws, so a node without a computation just records its
        // runs.
        if (compute) compute(*this);
        return 0;
    }
    std::vector<LogicCtrl::RunState> runs;
    uint32 lastNow = 0;
    std::function<void(Node&)> compute;
};

}  // namespace logic_test

#endif  // LOGIC_TESTENV_H
