/*
 * Checks how ExpressionCollection turns names into numeric kinds and stores expressions under
 * them. A kind starts as the CRC-32 of the name and moves up by one when another registered name
 * already holds that value, so results depend on registration order. Names and expressions are
 * kept apart: registering a name adds no expression, and clear drops the expressions but not the
 * names. Each test builds its own collections, so no state passes between tests.
 */
#include "expr_DefaultExpression.h"
#include "expr_ExpressionCollection.h"

#include <gtest/gtest.h>

using namespace Expression;

namespace {

constexpr uint32 kLevelCrc = 0x5B2BE317u;
// Two names with the same CRC-32, 0x3973D855.
constexpr char kFirstOfPair[] = "k29685295";
constexpr char kSecondOfPair[] = "k32060020";
constexpr uint32 kPairCrc = 0x3973D855u;
// A name whose CRC-32 is 0, the kind of the empty name.
constexpr char kZeroCrcName[] = "Zero1T5f";

TEST(ExpressionCollection, NullAndEmptyNamesHaveKindZero) {
    ExpressionCollection c;
    EXPECT_EQ(c.registerName(nullptr), 0u);
    EXPECT_EQ(c.registerName(""), 0u);
    EXPECT_EQ(c.getKindValue(nullptr), 0u);
    EXPECT_EQ(c.getKindValue(""), 0u);
}

TEST(ExpressionCollection, KindIsTheCrcAndRegisteringTwiceKeepsIt) {
    ExpressionCollection c;
    EXPECT_EQ(c.getKindValue("Level"), kLevelCrc);
    EXPECT_EQ(c.get(c.getKindValue("Level")), nullptr);
    EXPECT_EQ(c.registerName("Level"), kLevelCrc);
    EXPECT_EQ(c.registerName("Level"), kLevelCrc);
    EXPECT_EQ(c.getKindValue("Level"), kLevelCrc);
    // Stored once: a name colliding with it moves exactly one place.
    EXPECT_EQ(c.registerName(kFirstOfPair), kPairCrc);
    EXPECT_EQ(c.registerName(kFirstOfPair), kPairCrc);
    EXPECT_EQ(c.registerName(kSecondOfPair), kPairCrc + 1);
}

TEST(ExpressionCollection, CollidingNamesMoveOnInRegistrationOrder) {
    ExpressionCollection c;
    // Before the first is registered, the second would get the CRC itself.
    EXPECT_EQ(c.getKindValue(kSecondOfPair), kPairCrc);
    EXPECT_EQ(c.registerName(kFirstOfPair), kPairCrc);
    // The lookup alone already reports the place the name would get; nothing has registered it
    // yet.
    EXPECT_EQ(c.getKindValue(kSecondOfPair), kPairCrc + 1);
    EXPECT_EQ(c.registerName(kSecondOfPair), kPairCrc + 1);
    EXPECT_EQ(c.getKindValue(kFirstOfPair), kPairCrc);
    EXPECT_EQ(c.getKindValue(kSecondOfPair), kPairCrc + 1);

    ExpressionCollection reversed;
    EXPECT_EQ(reversed.registerName(kSecondOfPair), kPairCrc);
    EXPECT_EQ(reversed.registerName(kFirstOfPair), kPairCrc + 1);
}

// Kind 0 belongs to null and empty names, so a real name whose CRC is 0 gets 1 even in a fresh
// collection.
TEST(ExpressionCollection, NameWithCrcZeroMovesToKindOne) {
    ExpressionCollection c;
    EXPECT_EQ(c.getKindValue(kZeroCrcName), 1u);
    EXPECT_EQ(c.registerName(kZeroCrcName), 1u);
}

TEST(ExpressionCollection, AddRefusesATakenKindAndClearKeepsNames) {
    ExpressionCollection c;
    DefaultExpression first(30, 330);
    DefaultExpression second(30, 330);
    const uint32 level = c.registerName("Level");
    // The first of the pair has to be registered beforehand, which pushes the second to kPairCrc +
    // 1.
    const uint32 moved = [&] {
        (void)c.registerName(kFirstOfPair);
        return c.registerName(kSecondOfPair);
    }();
    EXPECT_EQ(c.add(level, first), 0u);
    EXPECT_EQ(c.add(level, second), EXPR_E_TAKEN);
    EXPECT_EQ(c.get(level), &first);
    // The refused add stored nothing, so second is still free to go under kind 0, which can hold
    // an expression too.
    EXPECT_EQ(c.add(0, second), 0u);
    EXPECT_EQ(c.size(), 2u);

    EXPECT_EQ(c.clear(), 0u);
    EXPECT_EQ(c.size(), 0u);
    EXPECT_EQ(c.get(level), nullptr);
    EXPECT_EQ(c.get(0), nullptr);
    // The name table survives: the moved name keeps its place even registered alone.
    EXPECT_EQ(c.registerName(kSecondOfPair), moved);
    EXPECT_EQ(c.registerName("Level"), level);
    // A kind that refused second earlier accepts it now, because clear released the place.
    EXPECT_EQ(c.add(level, second), 0u);
    EXPECT_EQ(c.get(level), &second);
}

}  // namespace
