// The PIN digest: the binary form of each kind of value, and the session key of a "Profile"
// database made from a test descriptor, present, empty or missing.
#include "common_BasaltEventExecutor.h"

#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using BASALT::BasaltEventExecutor;

// Gives two lowercase digits per byte, so 0x0A becomes "0a". A value of another type gives a text
// that no digest can equal, so a wrong type fails the comparison readably.
std::string hex(const HVariant& v) {
    std::string out;
    if (v.getType() != HVariant::BIN)
        return "<not binary>";
    for (uint32 i = 0; i < v.getBinaryLength(); ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", v.toBinary()[i]);
        out += b;
    }
    return out;
}

// The size is passed explicitly because the forms contain zero bytes: that of 1 is 01 00 00 00,
// and a zero-terminated read would stop after its first byte.
std::string bytes(const std::string& s) {
    return hex(HVariant(reinterpret_cast<const unsigned char*>(s.data()), static_cast<unsigned>(s.size())));
}

// Numbers are expected with the least significant byte first: -2 is 0xFFFFFFFE and gives feffffff,
// 1.0f is 0x3F800000 and gives 0000803f.
TEST(ScrambledHash, BinaryFormOfEachKind) {
    const unsigned char raw[3] = {0x00, 0xFF, 0x10};
    const struct {
        const char* what;
        HVariant value;
        std::string form; // hex, "" for no bytes
    } cases[] = {
        {"signed 1", HVariant(1), "01000000"},
        {"signed -2", HVariant(-2), "feffffff"},
        {"unsigned", HVariant(0x80000001u), "01000080"},
        {"float 1.0", HVariant(1.0f), "0000803f"},
        {"text", HVariant("ab"), "6162"},
        {"binary unchanged", HVariant(raw, 3), "00ff10"},
        {"invalid", HVariant(), ""},
    };
    for (const auto& c : cases) {
        const std::string form = BasaltEventExecutor::convertToBinary(c.value);
        // An empty form is compared directly, so the result does not depend on the type HVariant
        // takes for zero bytes.
        EXPECT_EQ(c.form, form.empty() ? std::string() : bytes(form)) << c.what;
    }
}

class SessionKey : public ::testing::Test {
protected:
    void TearDown() override {
        if (m_made)
            (void)PDB::destroyPDB(0);
    }
    void makeProfile(const char* key) {
        ASSERT_EQ(0u, PDB::getComponentInfoRepository().clear());
        const PDB::ComponentInfo info = PDB::parseComponentInfoJSON(
            "{\"component\": {\"name\": \"Profile\", \"majorVer\": 1, \"minX\": 1, \"minY\": 1, \"maxX\": 1, "
            "\"maxY\": 1, \"parameters\": [{\"strAddress\": \"Specification/SessionKey\", \"type\": \"STRING\", "
            "\"patternX\": \"1\", \"patternY\": \"1\", \"max\": \"64\", \"def\": \"\"}]}}");
        ASSERT_TRUE(info.isValid());
        ASSERT_EQ(0u, PDB::getComponentInfoRepository().addComponentInfo(info));
        ASSERT_EQ(0u, PDB::createPDB(0, "Profile", &m_lock, 0));
        // Set as soon as the database exists, so TearDown destroys it even when a later assertion
        // ends this helper early.
        m_made = true;
        PDB::IParameterDB& db = PDB::gPDBCollection[0];
        ASSERT_EQ(0u, db.addComponent(PDB::UniqId(0), "Profile", 1, 0, 0, 0));
        ASSERT_EQ(0u, db.setString(db.getAddressId(PDB::UniqId(0), "Specification/SessionKey"), 0, 0, key, 0));
    }
    // Handed to createPDB by address. TearDown destroys the database before the fixture's members
    // go, so the lock outlives it.
    PDB::ReadWriteMutex m_lock;
    bool m_made = false;
};

// Known MD5 digests of the value's bytes followed by the key's.
TEST_F(SessionKey, DigestWithoutKeyWithAnEmptyKeyAndWithAKey) {
    // These two calls must come before makeProfile, while there is no database to read a key from.
    EXPECT_EQ("81dc9bdb52d04dc20036dbd8313ed055", hex(BasaltEventExecutor::scrambledHash(HVariant("1234"))));
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", hex(BasaltEventExecutor::scrambledHash(HVariant())));
    makeProfile("");
    // An empty key adds no bytes, so the digest equals the one without a database.
    EXPECT_EQ("81dc9bdb52d04dc20036dbd8313ed055", hex(BasaltEventExecutor::scrambledHash(HVariant("1234"))));
    ASSERT_EQ(0u, PDB::gPDBCollection[0].setString(
                      PDB::gPDBCollection[0].getAddressId(PDB::UniqId(0), "Specification/SessionKey"), 0, 0, "k9",
                      0));
    // Read at each call: the new key counts at once.
    EXPECT_EQ("9cee5cd97f8abfc7d9dd85741f17830a", hex(BasaltEventExecutor::scrambledHash(HVariant("1234"))));
    // The integer enters as its four bytes 01 00 00 00 ahead of "k9"; the absent value below adds
    // none, which leaves the digest of the key alone.
    EXPECT_EQ("06ae418f51806a310abebc2a9fa58816", hex(BasaltEventExecutor::scrambledHash(HVariant(1))));
    EXPECT_EQ("533f4c9b5413d9ecbf6284f110a9789a", hex(BasaltEventExecutor::scrambledHash(HVariant())));
}

}  // namespace
