// The hand-written address reader against the standard regular-expression engine with the three
// patterns, over a generated and mutated corpus; the engine runs on the test's main thread.
#include "admosc_AdmOscAddress.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

using namespace ADMOSC;

namespace {

// What one reader made of an address. The defaulted comparison covers all four fields, so both
// readers have to fill them alike on failure too.
struct Outcome {
    uint32 result;
    uint32 category;
    uint32 number;
    std::string name;
    bool operator==(const Outcome&) const = default;
};

// Lets a failed EXPECT_EQ print readable outcomes. The switch back to decimal matters, as the hex
// setting would otherwise stick to the stream.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << std::hex << o.result << std::dec << " c" << o.category << " n" << o.number << " [" << o.name
              << "]";
}

Outcome byHand(const std::string& address) {
    AdmOscAddress a{};
    const uint32 r = parseAdmOscAddress(address, a);
    // Whatever the parser left in the struct on failure is dropped, so refusals compare by result
    // code alone.
    if (r != 0)
        return {r, 0, 0, ""};
    return {r, a.category, a.number, std::string(a.name)};
}

// The reference answer: categories 0, 1 and 2 stand for obj, env and lis. In this grammar a dot
// matches neither \n nor \r, so a name holding one of them falls through to 0x80000000. The
// patterns are static because building them for every address would be slow.
Outcome byRegex(const std::string& address) {
    static const std::regex obj("^/adm/obj/(\\d+)/(.*)$", std::regex::ECMAScript);
    static const std::regex env("^/adm/env/(.*)$", std::regex::ECMAScript);
    static const std::regex lis("^/adm/lis/(.*)$", std::regex::ECMAScript);
    std::smatch m;
    if (std::regex_match(address, m, obj)) {
        const std::string digits = m[1].str();
        // Leading zeros do not count; more than ten significant digits never fit.
        const size_t first = digits.find_first_not_of('0');
        // A number made of zeros only has no first significant digit and is taken as "0"; "007"
        // becomes "7".
        const std::string significant = first == std::string::npos ? "0" : digits.substr(first);
        // The length test has to come first: it keeps std::stoull from throwing on long digit
        // runs. 12345678901 fails by length, 2147483648 has ten digits and fails by value.
        if (significant.size() > 10 || std::stoull(significant) > 2147483647ull) {
            return {kAdmOscNumberTooLarge, 0, 0, ""};
        }
        return {0, 0, static_cast<uint32>(std::stoull(significant)), m[2].str()};
    }
    if (std::regex_match(address, m, env))
        return {0, 1, 0, m[1].str()};
    if (std::regex_match(address, m, lis))
        return {0, 2, 0, m[1].str()};
    return {0x80000000u, 0, 0, ""};
}

// Returns the seeds themselves, followed by 4000 mutated copies.
std::vector<std::string> corpus() {
    std::vector<std::string> seeds = {
        "/adm/obj/1/x",
        "/adm/obj/128/xyz",
        "/adm/obj/0/x",
        "/adm/obj/129/gain",
        "/adm/obj/007/name",
        "/adm/obj/2147483647/x",
        "/adm/obj/2147483648/x",
        "/adm/obj/9999999999/x",
        "/adm/obj/12345678901/x",
        "/adm/obj/00000000000000000001/w",
        "/adm/obj/99999999999999999999/w",
        "/adm/obj/1",
        "/adm/obj/1x/y",
        "/adm/obj//x",
        "/adm/obj/1/",
        "/adm/obj/1/a\nb",
        "/adm/obj/1/a\rb",
        "/adm/obj/1/\xc3\xa9",
        "/adm/obj/\xd9/x",
        "/ADM/obj/1/x",
        "/adm/Obj/1/x",
        "/adm/env/change",
        "/adm/lis/xyz",
        "/adm/env/",
        "/adm/lis/a\n",
        "/adm/env",
        "adm/obj/1/x",
        "/adm/obj/1/x/y",
        "/adm/obj/-1/x",
        "/adm/obj/+1/x",
        "/adm/obj/ 1/x",
        "",
        "/",
        "/adm/obj/",
        "/adm/obj/1//",
    };
    // These two exceed the 600-byte limit of the comparison test, and so do their mutations;
    // LongAndEdgeAddresses checks both with written-out results.
    seeds.push_back("/adm/obj/1/" + std::string(1448, 'n'));
    seeds.push_back("/adm/obj/" + std::string(1440, '0') + "5/x");
    std::vector<std::string> out = seeds;
    // Mutations: replace, insert or delete one byte, drawn from the characters that matter.
    static const char kAlphabet[] = "/0123456789admobjenvlisxyzw\n\r\xff ";
    // The explicit length leaves off the closing zero. The blank after \xff ends the escape; a hex
    // digit in its place would be read as part of it.
    const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
    // The fixed seed, used through plain remainders instead of library distributions, gives the
    // same corpus on every run, so a failure can be repeated.
    std::mt19937 rng(62);
    for (int round = 0; round < 4000; ++round) {
        std::string s = seeds[rng() % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            // The position may be one past the end. An insertion then appends, while a replacement
            // or deletion does nothing, so some entries stay equal to their seed.
            const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            const char c = alphabet[rng() % alphabet.size()];
            switch (rng() % 3) {
            case 0:
                if (at < s.size())
                    s[at] = c;
                break;
            case 1:
                s.insert(s.begin() + static_cast<long>(at), c);
                break;
            default:
                if (at < s.size())
                    s.erase(at, 1);
                break;
            }
        }
        out.push_back(s);
    }
    return out;
}

TEST(AdmOscAddress, AgreesWithTheRegularExpressions) {
    int compared = 0;
    for (const std::string& address : corpus()) {
        // The engine recurses per character: very long inputs are left to the seeds' own check.
        if (address.size() > 600)
            continue;
        EXPECT_EQ(byHand(address), byRegex(address)) << "address [" << address << "]";
        ++compared;
    }
    // Guards against a corpus that is mostly skipped. Of 4037 addresses only those grown from the
    // two long seeds, about one in nineteen, should drop out.
    EXPECT_GT(compared, 3000);
}

TEST(AdmOscAddress, LongAndEdgeAddresses) {
    struct Row {
        std::string address;
        Outcome expected;
    };
    // The row with the nines and a newline fixes the order of the checks: a malformed name gives
    // 0x80000000 even when the number is too large as well. The last row passes its length, 14,
    // because the text holds a zero byte that would otherwise end it.
    const Row rows[] = {
        {"/adm/obj/1/" + std::string(1448, 'n'), {0, 0, 1, std::string(1448, 'n')}},
        {"/adm/obj/" + std::string(1440, '0') + "5/x", {0, 0, 5, "x"}},
        {"/adm/obj/" + std::string(1440, '9') + "/x", {kAdmOscNumberTooLarge, 0, 0, ""}},
        {"/adm/obj/" + std::string(1440, '9') + "/x\n", {0x80000000u, 0, 0, ""}},
        {"/adm/obj/2147483647/x", {0, 0, 2147483647u, "x"}},
        {"/adm/obj/2147483648/x", {kAdmOscNumberTooLarge, 0, 0, ""}},
        {"/adm/obj/12345678901/x", {kAdmOscNumberTooLarge, 0, 0, ""}},
        {std::string("/adm/obj/1/x\0y", 14), {0, 0, 1, std::string("x\0y", 3)}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(byHand(row.address), row.expected) << row.address.substr(0, 40);
}

} // namespace
