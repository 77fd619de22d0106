// The request address rules written plainly, element by element: the reference the request
// parse is compared with.
#ifndef HOSC_PLAINRULES_H
#define HOSC_PLAINRULES_H

#include "hosc_OscCommandData.h"
#include "hosc_OscErrorId.h"
#include "hosc_OscWireFormat.h"

#include <algorithm>
#include <string>
#include <vector>

namespace hosc_test {

using HOSC::NetworkOrigin;
using HOSC::OscCommandData;

// The expected outcome of a parse. On failure head still holds the parts found so far, because the
// parser under test has to leave the same ones.
struct PlainParse {
    uint32 rc = HLIB_OK;
    uint32 error = 0;
    OscCommandData head;
};

// An optional minus followed by at least one digit, so "-" and "+5" are refused. The range is not
// checked here: "2147483648" passes and fails only when it is converted.
inline bool numericToken(const std::string& t) {
    const size_t from = (!t.empty() && t[0] == '-') ? 1 : 0;
    return from < t.size() && t.find_first_not_of("0123456789", from) == std::string::npos;
}

inline PlainParse plainParse(const std::string& pattern, NetworkOrigin origin, bool optionalXY) {
    PlainParse out;
    if (pattern.compare(0, 6, "/hosc:") != 0) {
        out.error = HOSC::OSC_E_UNKNOWN_COMMAND;
        out.rc = HLIB_E_FAIL;
        return out;
    }
    // Starting with one element gives "/hosc:" an empty kind instead of no element at all.
    std::vector<std::string> elements(1);
    for (char c : pattern.substr(6)) {
        if (c == '/') {
            elements.emplace_back();
        } else {
            elements.back().push_back(c);
        }
    }
    out.head.kind = elements[0];
    bool empty = false;
    std::vector<std::string> tokens;
    if (elements.size() > 1) {
        out.head.command = elements[1];
        empty = elements[1].empty() && elements.size() > 2;
    }
    for (size_t i = 2; i < elements.size(); ++i) {
        if (!elements[i].empty()) {
            // An empty last element is just a trailing slash and is ignored.
            tokens.push_back(elements[i]);
        } else if (i + 1 < elements.size()) {
            empty = true;
        }
    }
    const size_t lastTwo = std::min<size_t>(tokens.size(), 2);
    size_t coordinates = 0;
    bool unknown = false;
    if (optionalXY) {
        while (coordinates < lastTwo && numericToken(tokens[tokens.size() - 1 - coordinates])) ++coordinates;
    } else {
        // Strict mode checks the last two tokens, or the only one; with none at all there is
        // nothing to refuse.
        for (size_t i = tokens.size() - lastTwo; i < tokens.size(); ++i) unknown = unknown || !numericToken(tokens[i]);
        coordinates = unknown ? 0 : lastTwo;
    }
    // A strict failure drops the tokens it checked: "A/1/B" leaves "A".
    const size_t kept = tokens.size() - (unknown ? lastTwo : coordinates);
    for (size_t i = 0; i < kept; ++i) out.head.address += (i == 0 ? "" : "/") + tokens[i];
    if (unknown) {
        out.error = HOSC::OSC_E_UNKNOWN_ADDRESS;
        out.rc = HLIB_E_FAIL;
        return out;
    }
    const size_t first = tokens.size() - coordinates;
    if (coordinates > 0) out.head.x = tokens[first];
    if (coordinates > 1) out.head.y = tokens[first + 1];
    if (origin == HOSC::NETWORK_ORIGIN_1 && coordinates > 0) {
        const std::string x = HOSC::convertOrign1to0(out.head.x);
        const std::string y = coordinates > 1 ? HOSC::convertOrign1to0(out.head.y) : std::string();
        // Both coordinates must convert before either is stored, so a failure keeps the pair as
        // received.
        if (x.empty() || (coordinates > 1 && y.empty())) {
            out.head.xyAsReceived = true;
            out.error = HOSC::OSC_E_INVALID_ARGUMENT;
        } else {
            out.head.x = x;
            out.head.y = y;
        }
    }
    // Comes last, so an empty element outranks a coordinate that did not convert.
    if (empty) out.error = HOSC::OSC_E_UNKNOWN_ADDRESS;
    out.rc = out.error != 0 ? HLIB_E_FAIL : HLIB_OK;
    return out;
}

}  // namespace hosc_test

#endif  // HOSC_PLAINRULES_H
