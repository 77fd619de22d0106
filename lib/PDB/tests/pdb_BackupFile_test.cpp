/*
 * Checks that parameter databases survive a trip through a backup file on disk. A test fills live
 * databases, exports them through a BackupFile made by the fixture, changes the live values,
 * imports the file and looks at what came back. The change between export and import matters:
 * without it, an import that did nothing would pass. The file is also opened with a plain MBDF
 * reader to check its blocks, and further tests cover refused arguments, another product's file,
 * repeated names, and failed or damaged files.
 */
#include "fcache_MBDF.h"
#include "pdb_BackupFile.h"
#include "pdb_LocalParameterDB.h"
#include "pdb_MBDFPDBBlock.h"
#include "pdb_ParameterDBNULL.h"
#include "pdb_RecordFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace PDB;
using namespace pdb_test;

namespace {

// A valid database whose image cannot be exported.
class FailingExportDB : public LocalParameterDB {
public:
    using LocalParameterDB::exportBinary;
    // This override would hide the base class's other exportBinary overloads, so the
    // using-declaration above keeps them callable.
    uint32 exportBinary(void*, unsigned int, unsigned int) const override { return PDB_E_FAIL; }
};

// A file that cannot be opened yields an empty vector, not an error, because the iterator is then
// at its end from the start.
std::vector<char> bytesOf(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test framework builds a new fixture object for each test, so no test sees another's
// directory member or databases.
class BackupFileTest : public RecordFixture {
protected:
    // The file goes on using the databases after this returns, so they must outlive it. The check
    // is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    BackupFile make(char const* product, std::vector<IParameterDB*> const& dbs) {
        std::vector<PDBTableItem> list;
        for (IParameterDB* db : dbs) {
            list.push_back(PDBTableItem{db, 0});
        }
        BackupFile file;
        EXPECT_EQ(0u, file.initialize(product, 2, list, dir.path().c_str()));
        return file;
    }
    TempDir dir;
};

}  // namespace

TEST_F(BackupFileTest, Initialize) {
    // One object goes through both calls: a refused initialize leaves the product name empty and
    // does not prevent a later valid one.
    BackupFile file;
    std::vector<PDBTableItem> const list;
    EXPECT_EQ(PDB_E_ARG, file.initialize(nullptr, 1, list, dir.path().c_str()));
    EXPECT_EQ("", file.productName());
    EXPECT_EQ(0u, file.initialize("P", 1, list, dir.file("made").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("made")));
    EXPECT_EQ(PDB_E_ARG, file.exportToFile(nullptr));
    EXPECT_EQ(PDB_E_ARG, file.importFromFile(nullptr));
    EXPECT_EQ(PDB_E_ARG, file.removeFile(nullptr));
    // A well-formed name with no file behind it gives PDB_E_FAIL, while the null names above give
    // PDB_E_ARG.
    EXPECT_EQ(PDB_E_FAIL, file.removeFile("absent.bup"));
    EXPECT_EQ(PDB_E_FAIL, file.importFromFile("absent.bup"));
}

TEST_F(BackupFileTest, FileLayoutAndRestore) {
    IParameterDB& one = makeDB("Component", {10});
    IParameterDB& two = makeDB("Status", {5});
    setU32(one, 10, "A", 1, 1, 111);
    setU32(one, 10, "U32", 0, 0, 123);  // volatile
    setU32(two, 5, "A", 0, 0, 222);
    BackupFile file = make("Prod", {&one, &two});
    ASSERT_EQ(0u, file.exportToFile("b.bup"));

    FILECACHE::MBDF read;
    ASSERT_EQ(0u, read.readAll(dir.file("b.bup").c_str(), true, nullptr, nullptr, 0));
    EXPECT_EQ("Backup", read.fileType());
    EXPECT_EQ("Prod", read.productName());
    EXPECT_EQ(2u, read.productVersion());
    ASSERT_EQ(2u, read.blockNum());
    std::vector<std::string> subTags;
    for (auto it = read.begin(); it != read.end(); ++it) {
        MBDFPDBBlock const* block = read.blockPtr<MBDFPDBBlock>(it);
        ASSERT_NE(nullptr, block);
        subTags.push_back(block->blockSubTag());
        // The sub tag of a block is the name of its database, so it picks the live database to
        // compare with. Nothing has changed since the export, so a fresh image must equal the
        // stored one byte for byte.
        IParameterDB& db = subTags.back() == "Component" ? one : two;
        std::vector<uint8> image(db.exportBinarySize());
        ASSERT_EQ(0u, db.exportBinary(image.data(), uint32(image.size()), 0));
        // The sizes must match before the memcmp, which would otherwise read past the shorter
        // block.
        ASSERT_EQ(image.size(), block->dataSize(false));
        EXPECT_EQ(0, std::memcmp(image.data(), block->data(), image.size()));
    }
    EXPECT_EQ((std::vector<std::string>{"Component", "Status"}), subTags);
    EXPECT_EQ(uint64(bytesOf(dir.file("b.bup")).size()), read.size());

    // The live values now differ from the file's 111 and 222, so finding those again proves that
    // the import wrote them.
    setU32(one, 10, "A", 1, 1, 0);
    setU32(one, 10, "U32", 0, 0, 456);
    setU32(two, 5, "A", 0, 0, 0);
    EXPECT_EQ(0u, file.importFromFile("b.bup"));
    EXPECT_EQ(111u, u32(one, 10, "A", 1, 1));
    EXPECT_EQ(456u, u32(one, 10, "U32", 0, 0));  // volatile: keeps its live value
    EXPECT_EQ(222u, u32(two, 5, "A", 0, 0));

    // Another product's backup changes nothing.
    setU32(one, 10, "A", 1, 1, 5);
    BackupFile other = make("Other", {&one, &two});
    EXPECT_EQ(PDB_E_TYPE, other.importFromFile("b.bup"));
    EXPECT_EQ(5u, u32(one, 10, "A", 1, 1));

    // A database outside the list stays as it is, though the file and the collection hold it.
    BackupFile onlyTwo = make("Prod", {&two});
    // The file holds 222 for this database and 111 for the other. After the import 9 must have
    // become 222, while the other keeps its live 5.
    setU32(two, 5, "A", 0, 0, 9);
    EXPECT_EQ(0u, onlyTwo.importFromFile("b.bup"));
    EXPECT_EQ(5u, u32(one, 10, "A", 1, 1));
    EXPECT_EQ(222u, u32(two, 5, "A", 0, 0));

    EXPECT_EQ(0u, file.removeFile("b.bup"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.bup")));
}

TEST_F(BackupFileTest, EmptyListAndRepeatedNames) {
    BackupFile empty = make("Prod", {});
    ASSERT_EQ(0u, empty.exportToFile("e.bup"));
    FILECACHE::MBDF read;
    ASSERT_EQ(0u, read.readAll(dir.file("e.bup").c_str(), true, nullptr, nullptr, 0));
    EXPECT_EQ(0u, read.blockNum());
    EXPECT_EQ(uint64(36 + 36 + 36), uint64(bytesOf(dir.file("e.bup")).size()));  // top with its option, end
    EXPECT_EQ(0u, empty.importFromFile("e.bup"));

    // Two databases of one name: both blocks are written, and each block goes into every live
    // database of that name in file order, so the last one wins.
    IParameterDB& first = makeDB("Dup", {10});
    IParameterDB& second = makeDB("Dup", {10});
    setU32(first, 10, "A", 0, 0, 1);
    setU32(second, 10, "A", 0, 0, 2);
    BackupFile both = make("Prod", {&first, &second});
    ASSERT_EQ(0u, both.exportToFile("d.bup"));
    ASSERT_EQ(0u, read.readAll(dir.file("d.bup").c_str(), true, nullptr, nullptr, 0));
    EXPECT_EQ(2u, read.blockNum());
    // With both values at 0, the block holding 1 is imported first and the block holding 2
    // replaces it, in both databases.
    setU32(first, 10, "A", 0, 0, 0);
    setU32(second, 10, "A", 0, 0, 0);
    EXPECT_EQ(0u, both.importFromFile("d.bup"));
    EXPECT_EQ(2u, u32(first, 10, "A", 0, 0));
    EXPECT_EQ(2u, u32(second, 10, "A", 0, 0));
}

TEST_F(BackupFileTest, AFailedExportKeepsThePreviousFile) {
    IParameterDB& good = makeDB("Component", {10});
    setU32(good, 10, "A", 0, 0, 31);
    BackupFile file = make("Prod", {&good});
    ASSERT_EQ(0u, file.exportToFile("f.bup"));
    std::vector<char> const before = bytesOf(dir.file("f.bup"));

    FailingExportDB failing;
    ASSERT_EQ(0u, failing.initialize(3, "Broken"));
    // The value moves from 31 to 32, so a file rewritten by the failing export would differ from
    // the bytes saved above.
    setU32(good, 10, "A", 0, 0, 32);
    // The good database comes first, so the failure arises after one exportable database in the
    // list.
    BackupFile broken = make("Prod", {&good, &failing});
    EXPECT_EQ(PDB_E_WRITEFILE, broken.exportToFile("f.bup"));
    EXPECT_EQ(before, bytesOf(dir.file("f.bup")));
    // The directory holds the old backup and nothing else, so the failed export leaves no partial
    // file behind.
    EXPECT_EQ((std::vector<std::string>{"f.bup"}), dir.names());

    // The null database (one that was never created) is left out; the others are written.
    BackupFile withNull = make("Prod", {&ParameterDBNULL::getNullObject(), &good});
    EXPECT_EQ(0u, withNull.exportToFile("f.bup"));
    setU32(good, 10, "A", 0, 0, 0);
    // The first BackupFile reads what another one wrote: the product name matches, and 32 shows
    // that the file was replaced this time.
    EXPECT_EQ(0u, file.importFromFile("f.bup"));
    EXPECT_EQ(32u, u32(good, 10, "A", 0, 0));

    // A corrupt file: the databases keep what they hold.
    std::vector<char> damaged = bytesOf(dir.file("f.bup"));
    // Eight bytes are fewer than the 36 of the end part, so the cut leaves the database's own
    // block whole, and still nothing is imported.
    damaged.resize(damaged.size() - 8);
    std::ofstream(dir.file("f.bup"), std::ios::binary).write(damaged.data(), std::streamsize(damaged.size()));
    // 40 differs from the 32 in the file, so a partial import would show.
    setU32(good, 10, "A", 0, 0, 40);
    EXPECT_EQ(PDB_E_FAIL, file.importFromFile("f.bup"));
    EXPECT_EQ(40u, u32(good, 10, "A", 0, 0));
}
