// Test-side view of the alert requests made through WMSG, recorded by the test hooks.
#ifndef HLIB_TESTWARNINGS_H
#define HLIB_TESTWARNINGS_H

#include <string>
#include <vector>

namespace hlib_test {

struct WarningRequest {
    std::string id;
    bool on;  // false: withdrawn
};

// In order since the last resetHooks.
std::vector<WarningRequest> warningRequests();

}  // namespace hlib_test

#endif  // HLIB_TESTWARNINGS_H
