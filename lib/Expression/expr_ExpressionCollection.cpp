/*
 * Gives every kind name a number and keeps a rule under a number. A name's number is its CRC-32,
 * moved up by one while a different name holds it, so names that collide get numbers that depend
 * on the order of registration. Names and rules live in two separate maps: clearing the rules
 * leaves the names alone, and add accepts a number that no name has. Rules are stored as pointers
 * to the caller's objects, which must outlive their entry.
 */
#include "expr_ExpressionCollection.h"

#include "hlib_crc32.h"
#include "hlib_string.h"

#include <cstring>

namespace Expression {

namespace {

constexpr uint32 kNoLimit = 0xFFFFFFFFu;

uint32 crcOf(char const* name, uint32 length) {
    // Names longer than the CRC helper's signed count are taken in pieces.
    uint32 crc = 0;
    uint32 done = 0;
    while (done < length) {
        const uint32 piece = (length - done) > 0x40000000u ? 0x40000000u : (length - done);
        crc = hlib_updateCRC32(crc, reinterpret_cast<const uint8*>(name + done), static_cast<int32>(piece));
        done += piece;
    }
    return crc;
}

}  // namespace

// The empty name occupies 0 from the start, so a real name whose CRC-32 is 0 moves on to 1 and 0
// stays free to mean "no name".
ExpressionCollection::ExpressionCollection() { m_names.emplace(0u, std::string()); }

ExpressionCollection::~ExpressionCollection() = default;

uint32 ExpressionCollection::probe(char const* name, uint32 length, bool& found) const {
    uint32 kind = crcOf(name, length);
    for (;;) {
        auto it = m_names.find(kind);
        if (it == m_names.end()) {
            found = false;
            return kind;
        }
        // Comparing the sizes first keeps memcmp within both buffers.
        if (it->second.size() == length && std::memcmp(it->second.data(), name, length) == 0) {
            found = true;
            return kind;
        }
        // After 0xFFFFFFFF this wraps to 0, where the empty name never matches because callers
        // turn away length 0.
        ++kind;
    }
}

uint32 ExpressionCollection::registerName(char const* name) {
    const uint32 length = hlib_strlen(name, kNoLimit);
    if (length == 0) return 0;
    bool found = false;
    const uint32 kind = probe(name, length, found);
    if (!found) m_names.emplace(kind, std::string(name, length));
    return kind;
}

uint32 ExpressionCollection::getKindValue(char const* name) const {
    const uint32 length = hlib_strlen(name, kNoLimit);
    if (length == 0) return 0;
    bool found = false;
    return probe(name, length, found);
}

uint32 ExpressionCollection::add(uint32 kind, IExpression& rule) {
    if (get(kind) != nullptr) return EXPR_E_TAKEN;
    m_rules[kind] = &rule;
    return 0;
}

uint32 ExpressionCollection::clear() {
    m_rules.clear();
    return 0;
}

IExpression* ExpressionCollection::get(uint32 kind) const {
    auto it = m_rules.find(kind);
    return it == m_rules.end() ? nullptr : it->second;
}

uint32 ExpressionCollection::size() const { return static_cast<uint32>(m_rules.size()); }

}  // namespace Expression
