/*
 * Tests the copying, pasting, clearing, saving and loading of one channel's equalizer values,
 * against a database that the fixture sets up for each test. A test stores values by name, runs
 * one or more operations and reads the target channel back. Copy and paste go through the preset's
 * clipboard, while save and load go through a file and leave the clipboard empty. Where an
 * operation must write nothing, the exported bytes of the whole database are compared before and
 * after.
 */
#include "oak_OakValueHelpers.h"
#include "oak_OakXwPresetPEQ.h"
#include "oak_VelumDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32 kFail = 0x80000000u;
using oak_test::kVelum;

// Opened as binary so that line ends are compared as stored. A file that cannot be opened reads as
// an empty string.
std::string slurp(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the file is complete before a
// test loads it.
void spit(std::string const& path, std::string const& text) { std::ofstream(path, std::ios::binary) << text; }

// The match is exact, including case, and a null name gives the unknown type.
TEST(OakPresetType, ExactNames) {
    EXPECT_EQ(OAK::PRESET_TYPE_3DREV, OAK::getPresetType("3DRev"));
    EXPECT_EQ(OAK::PRESET_TYPE_SPEAKEROUT, OAK::getPresetType("SpeakerOut"));
    EXPECT_EQ(OAK::PRESET_TYPE_SUBWOOFEROUT, OAK::getPresetType("SubwooferOut"));
    EXPECT_EQ(OAK::PRESET_TYPE_UNKNOWN, OAK::getPresetType("speakerout"));
    EXPECT_EQ(OAK::PRESET_TYPE_UNKNOWN, OAK::getPresetType(nullptr));
    EXPECT_EQ("SpeakerOut/PEQ2/Q", OAK::format("%s/PEQ%d/Q", "SpeakerOut", 2u));
}

class PresetPEQ : public oak_test::VelumDatabase {
protected:
    // The base class runs first because m_dir, which the file path is built from, comes from it.
    void SetUp() override {
        VelumDatabase::SetUp();
        m_file = m_dir + "/preset.txt";
    }
    void TearDown() override {
        // Some tests never write the file. The result of remove is ignored, so its absence does no
        // harm.
        std::remove(m_file.c_str());
        VelumDatabase::TearDown();
    }
    // A failing ASSERT leaves this helper only; the calling test is marked as failed but runs on.
    void put(std::string const& name, uint32 x, uint32 y, HVariant const& v) {
        ASSERT_EQ(0u, db().setVariant(db().getAddressId(PDB::UniqId(kVelum), name.c_str()), x, y, v, 1)) << name;
    }
    // The read's code is dropped: if the name or position does not resolve, the caller sees what
    // the variant then holds.
    HVariant at(std::string const& name, uint32 x, uint32 y) const {
        HVariant v;
        (void)db().getVariant(v, db().getAddressId(PDB::UniqId(kVelum), name.c_str()), x, y, nullptr, 0);
        return v;
    }
    int32 sint(std::string const& name, uint32 x, uint32 y = 0) const {
        bool ok = false;
        return at(name, x, y).toInt32(&ok);
    }
    // Exports the whole database, so an unwanted write to another channel or set shows up too.
    std::vector<unsigned char> image() const {
        std::vector<unsigned char> bytes(db().exportBinarySize());
        (void)db().exportBinary(bytes.data(), static_cast<unsigned>(bytes.size()), 0);
        return bytes;
    }
    // The file the data model describes for the channel's current values.
    std::string expectedFile(std::string const& type, uint32 peq, uint32 x) const {
        // Builds the text from the descriptors and the stored values, independently of save: two
        // heading lines, then one line per descriptor with name, count and values. A tab follows
        // every field, the last one included, as in "ATT\t1\t-600\t\n".
        std::string text = "PEQData\t1.00\t\nName\tValueNum\tValues\t\n";
        for (OAK::PEQParam const& d : OAK::gl_descriptors) {
            text += d.name + "\t" + std::to_string(d.valueCount) + "\t";
            std::string const address = OAK::format(d.addressTemplate.c_str(), type.c_str(), peq);
            for (uint32 y = 0; y < d.valueCount; ++y) {
                HVariant const v = at(address, x, y);
                bool ok = false;
                // Type 0 is read as signed and type 1 as unsigned; anything else goes out as text.
                if (v.getType() == 0) {
                    text += std::to_string(v.toInt32(&ok));
                } else if (v.getType() == 1) {
                    text += std::to_string(v.toUInt32(&ok));
                } else {
                    text += v.toStdString(&ok);
                }
                text += "\t";
            }
            text += "\n";
        }
        return text;
    }
    std::string m_file;
    OAK::PresetPEQ m_preset;
};

// Select counts from 0 and the set names from 1. Select 0 on the source reads PEQ1, and Select 1
// on the target sends the same values to PEQ2, leaving the target's PEQ1 alone.
TEST_F(PresetPEQ, CopyLandsInTheActiveSetOfAnotherKind) {
    put("SpeakerOut/PEQ/Select", 3, 0, HVariant(0u));
    put("SubwooferOut/PEQ/Select", 0, 0, HVariant(1u));
    put("SpeakerOut/PEQ1/ATT", 3, 0, HVariant(-600));
    put("SpeakerOut/PEQ1/Gain", 3, 5, HVariant(-1200));
    put("SpeakerOut/PEQ1/Freq", 3, 7, HVariant(12345u));
    ASSERT_EQ(0u, m_preset.copy(kVelum, "SpeakerOut", 3));
    EXPECT_TRUE(OAK::toBoolFromVariant(at("Preset/8BandPEQ/Status/CanPaste", 0, 0)));
    ASSERT_EQ(0u, m_preset.paste(kVelum, "SubwooferOut", 0));
    EXPECT_EQ(-600, sint("SubwooferOut/PEQ2/ATT", 0));
    EXPECT_EQ(-1200, sint("SubwooferOut/PEQ2/Gain", 0, 5));
    EXPECT_EQ(12345, sint("SubwooferOut/PEQ2/Freq", 0, 7));
    EXPECT_NE(-600, sint("SubwooferOut/PEQ1/ATT", 0));
    EXPECT_EQ(kFail, m_preset.copy(kVelum, "speakerout", 3));
}

TEST_F(PresetPEQ, ClearThenPasteWritesNothing) {
    ASSERT_EQ(0u, m_preset.copy(kVelum, "SpeakerOut", 0));
    ASSERT_EQ(0u, m_preset.clear(kVelum));
    EXPECT_FALSE(OAK::toBoolFromVariant(at("Preset/8BandPEQ/Status/CanPaste", 0, 0)));
    // Taken after clear, because clear itself changes the CanPaste status in this same database.
    std::vector<unsigned char> const before = image();
    EXPECT_EQ(kFail, m_preset.paste(kVelum, "SpeakerOut", 1));
    EXPECT_EQ(before, image());
}

TEST_F(PresetPEQ, SavedFileMatchesTheDataModelAndLoadsBack) {
    put("SpeakerOut/PEQ/Select", 2, 0, HVariant(1u));
    put("SpeakerOut/PEQ2/ATT", 2, 0, HVariant(-600));
    put("SpeakerOut/PEQ2/Type", 2, 3, HVariant(std::string("LSH")));
    put("SpeakerOut/PEQ2/Gain", 2, 1, HVariant(-350));
    ASSERT_EQ(0u, m_preset.save(kVelum, "SpeakerOut", 2, m_file.c_str()));
    EXPECT_FALSE(m_preset.clipboard().hasData);
    std::string const text = slurp(m_file);
    EXPECT_EQ(expectedFile("SpeakerOut", 2, 2), text);
    // Two heading lines and one line for each of seven descriptors.
    EXPECT_EQ(9, std::count(text.begin(), text.end(), '\n'));
    EXPECT_NE(std::string::npos, text.find("\nATT\t1\t-600\t\n"));

    ASSERT_EQ(0u, m_preset.load(kVelum, "3DRev", 0, m_file.c_str()));
    EXPECT_FALSE(m_preset.clipboard().hasData);
    // The values were saved from PEQ2 but land in PEQ1, the active set of the target, so the set
    // number does not travel with the file.
    EXPECT_EQ(-600, sint("3DRev/PEQ1/ATT", 0));
    EXPECT_EQ("LSH", OAK::toStr(at("3DRev/PEQ1/Type", 0, 3)));
    EXPECT_EQ(-350, sint("3DRev/PEQ1/Gain", 0, 1));
}

TEST_F(PresetPEQ, HeaderWordAndVersion) {
    ASSERT_EQ(0u, m_preset.save(kVelum, "SpeakerOut", 0, m_file.c_str()));
    std::string text = slurp(m_file);
    // Replaces the first line only. Another version number, further words and a carriage return
    // are accepted there, while the header word itself must match exactly.
    spit(m_file, "PEQData\t9.99 anything\r\n" + text.substr(text.find('\n') + 1));
    EXPECT_EQ(0u, m_preset.load(kVelum, "SpeakerOut", 1, m_file.c_str()));
    spit(m_file, "peqdata\t1.00\t\n" + text.substr(text.find('\n') + 1));
    EXPECT_EQ(kFail, m_preset.load(kVelum, "SpeakerOut", 1, m_file.c_str()));
    spit(m_file, "PEQ");
    EXPECT_EQ(kFail, m_preset.load(kVelum, "SpeakerOut", 1, m_file.c_str()));
}

TEST_F(PresetPEQ, MalformedFilesWriteNothing) {
    std::string const head = "PEQData\t1.00\t\nName\tValueNum\tValues\t\n";
    // A valid record stands in front of each bad one. If load wrote records while reading them,
    // this ATT value would reach the database before the error was found.
    std::string const good = "ATT\t1\t-300\t\n";
    // In turn: a count that is no number, seven values for a count of eight, nine values for
    // eight, a fraction, a number too large for 32 bits, one too large for a signed 32-bit value,
    // and a file padded to one byte over 1 MiB.
    std::vector<std::string> const files = {
        head + good + "Freq\tx\t1\t2\t3\t4\t5\t6\t7\t8\t\n",
        head + good + "Freq\t8\t1\t2\t3\t4\t5\t6\t7\t\n",
        head + good + "Freq\t8\t1\t2\t3\t4\t5\t6\t7\t8\t9\t\n",
        head + good + "Freq\t8\t1\t2\t3\t4\t5\t6\t7\t1.5\t\n",
        head + good + "Freq\t8\t1\t2\t3\t4\t5\t6\t7\t99999999999\t\n",
        head + good + "Gain\t1\t3000000000\t\n",
        head + good + std::string(1024 * 1024 + 1 - head.size() - good.size(), '\n'),
    };
    // One image serves all rounds, since no round may change the database.
    std::vector<unsigned char> const before = image();
    for (size_t i = 0; i < files.size(); ++i) {
        spit(m_file, files[i]);
        EXPECT_EQ(kFail, m_preset.load(kVelum, "SpeakerOut", 0, m_file.c_str())) << i;
        EXPECT_EQ(before, image()) << i;
    }
}

// An unknown name is not a malformed file: load reports a failure but still writes the ATT record
// that follows.
TEST_F(PresetPEQ, UnknownRecordFailsOnlyItsOwnWrites) {
    spit(m_file, "PEQData\t1.00\t\nName\tValueNum\tValues\t\nFoo\t1\t5\t\nATT\t1\t-250\t\n");
    uint32 const rc = m_preset.load(kVelum, "SpeakerOut", 4, m_file.c_str());
    EXPECT_TRUE(HLIB_FAILED(rc));
    EXPECT_EQ(-250, sint("SpeakerOut/PEQ1/ATT", 4));
}

// A tab separates the fields, so one kept inside a text would split it in two and shift the values
// behind it. It is saved as a space, and the next band being equal on both channels shows that
// nothing moved.
TEST_F(PresetPEQ, TypeTextWithTabIsSavedAsOneField) {
    put("SpeakerOut/PEQ1/Type", 0, 0, HVariant(std::string("A\tB")));
    ASSERT_EQ(0u, m_preset.save(kVelum, "SpeakerOut", 0, m_file.c_str()));
    ASSERT_EQ(0u, m_preset.load(kVelum, "SpeakerOut", 1, m_file.c_str()));
    EXPECT_EQ("A B", OAK::toStr(at("SpeakerOut/PEQ1/Type", 1, 0)));
    EXPECT_EQ(at("SpeakerOut/PEQ1/Type", 0, 1), at("SpeakerOut/PEQ1/Type", 1, 1));
}

}  // namespace
