// The registry: kind values from the CRC-32 of kind names, moved on past collisions, and their rules.
#ifndef EXPR_EXPRESSIONCOLLECTION_H
#define EXPR_EXPRESSIONCOLLECTION_H

#include "expr_IExpressionCollection.h"

#include <string>
#include <unordered_map>

namespace Expression {

// Not locked: filled before its readers start and only read while they run.
class ExpressionCollection : public IExpressionCollection {
public:
    ExpressionCollection();
    ~ExpressionCollection() override;

    HLIB_NODISCARD uint32 add(uint32 kind, IExpression& rule) override;
    uint32 clear() override;
    IExpression* get(uint32 kind) const override;
    uint32 size() const override;
    uint32 registerName(char const* name) override;
    uint32 getKindValue(char const* name) const override;

private:
    // The kind the name holds, or the first free one from its CRC-32 on; found tells which.
    uint32 probe(char const* name, uint32 length, bool& found) const;

    std::unordered_map<uint32, std::string> m_names;
    std::unordered_map<uint32, IExpression*> m_rules;
};

}  // namespace Expression

#endif  // EXPR_EXPRESSIONCOLLECTION_H
