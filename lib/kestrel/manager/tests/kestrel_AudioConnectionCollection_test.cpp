// The connection list kept beside the components, and the player status record.
#include "kestrel_AudioConnectionCollection.h"
#include "kestrel_PlayerStatusDB.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using KESTREL::AudioConnection;
using KESTREL::AudioConnectionCollection;

// Writes the list as "from.port>to.port " in stored order, so that one string comparison covers
// content, order and count. The blank after the last entry is part of the expected text.
std::string text(AudioConnectionCollection const& c) {
    std::string out;
    for (AudioConnection const& k : c.connections()) {
        out += std::to_string(k.fromUniqID) + "." + std::to_string(k.fromPortNo) + ">" + std::to_string(k.toUniqID) +
               "." + std::to_string(k.toPortNo) + " ";
    }
    return out;
}

TEST(AudioConnectionCollection, KeepsInsertionOrderWithoutDuplicates) {
    AudioConnectionCollection c;
    EXPECT_EQ(c.initialize(), 0u);
    EXPECT_EQ(c.addConnection(1, 0, 2, 0), 0u);
    EXPECT_EQ(c.addConnection(2, 1, 3, 0), 0u);
    // An exact repeat reports success but adds nothing. The next call differs in the source port
    // alone and is therefore a new connection.
    EXPECT_EQ(c.addConnection(1, 0, 2, 0), 0u);
    EXPECT_EQ(c.addConnection(1, 1, 2, 0), 0u);
    EXPECT_EQ(text(c), "1.0>2.0 2.1>3.0 1.1>2.0 ");

    // Only the first equal record goes; an absent one is no error.
    EXPECT_EQ(c.removeConnection(2, 1, 3, 0), 0u);
    EXPECT_EQ(c.removeConnection(9, 9, 9, 9), 0u);
    EXPECT_EQ(text(c), "1.0>2.0 1.1>2.0 ");

    // The copy is independent of the collection: it survives clearConnections() and is used to
    // fill the list again in the same order.
    std::vector<AudioConnection> copy;
    EXPECT_EQ(c.getConnections(copy), 0u);
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy[1].fromPortNo, 1u);
    EXPECT_EQ(c.clearConnections(), 0u);
    EXPECT_EQ(text(c), "");
    EXPECT_EQ(c.setConnections(copy), 0u);
    EXPECT_EQ(text(c), "1.0>2.0 1.1>2.0 ");
    EXPECT_EQ(c.finalize(), 0u);
    EXPECT_TRUE(c.connections().empty());
}

TEST(AudioConnectionCollection, RemovingEverythingRelatedToOneComponent) {
    AudioConnectionCollection c;
    // The first four entries touch component 2 and follow one another directly, so a removal that
    // skips the element after an erased one would leave some behind.
    for (auto const& k : std::vector<AudioConnection>{
             {1, 0, 2, 0}, {2, 0, 3, 0}, {3, 0, 2, 1}, {2, 1, 2, 2}, {3, 1, 4, 0}, {4, 0, 1, 1}}) {
        ASSERT_EQ(c.addConnection(k.fromUniqID, k.fromPortNo, k.toUniqID, k.toPortNo), 0u);
    }
    // Leaving, entering and the self-connection all go; the others keep their order.
    EXPECT_EQ(c.removeConnectionsRelatedTo(2), 0u);
    EXPECT_EQ(text(c), "3.1>4.0 4.0>1.1 ");
    EXPECT_EQ(c.removeConnectionsRelatedTo(7), 0u);
    EXPECT_EQ(text(c), "3.1>4.0 4.0>1.1 ");
}

TEST(PlayerStatusDB, StartsWithTheStatusAndCoreCapacityWords) {
    KESTREL::PlayerStatusDB& s = KESTREL::PlayerStatusDB::singleton();
    EXPECT_EQ(&s, &KESTREL::PlayerStatusDB::singleton());
    // Word 3 starts at 1, word 185 at 32, and the others at 0.
    for (uint32 i = 0; i < KESTREL::PlayerStatusDB::kWordCount; ++i) {
        uint32 const expected = i == 3 ? 1u : i == 185 ? 32u : 0u;
        EXPECT_EQ(s.word(i), expected) << i;
    }
    // Index 186 lies past the end: reading it gives 0, and writing it is refused.
    EXPECT_EQ(s.word(186), 0u);
    EXPECT_EQ(s.setWord(186, 5), 0x80000000u);
    EXPECT_EQ(s.setWord(4, 48000), 0u);
    EXPECT_EQ(s.word(4), 48000u);
    // The record is a singleton, so the word is put back to 0; the start values checked above
    // would otherwise fail when the test is repeated in one process.
    EXPECT_EQ(s.setWord(4, 0), 0u);
}

} // namespace
