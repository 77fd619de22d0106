/*
 * Runs single tree items against real files in scratch folders. An item gets its path, type and
 * name from initialize, whose last argument decides whether the file or folder is also made on
 * disk; the other operations work on that state. An item whose initialize failed has no type and
 * answers file operations with E_ITEM. The open state stays in the item, and the guard class
 * changes it only when it finds the item closed.
 */
#include "fcache_TestUtil.h"
#include "fcache_VDirTreeItem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

using FILECACHE::FileAccessor;
using FILECACHE::VDirTreeItem;
using FILECACHE::VDirTreeItemAutoOpenCloser;
using fcache_test::TempDir;

TEST(VDirTreeItem, PathAndNameJoining) {
    struct Case {
        const char* path;
        const char* name;
        const char* full;
    };
    // One leading "./" is taken off the name and the rest is kept, so "././b" under "/a" gives
    // "/a/./b". A null path acts like an empty one and adds no leading slash.
    const Case cases[] = {
        {"", "./settings.ini", "settings.ini"},
        {nullptr, "x", "x"},
        {"/a", "b", "/a/b"},
        {"/a", "./b", "/a/b"},
        {"/a", "sub/./b", "/a/sub/./b"},
        {"/a", "././b", "/a/./b"},
    };
    for (const auto& c : cases) {
        VDirTreeItem item;
        ASSERT_EQ(item.initialize(c.path, VDirTreeItem::ITEM_FILE, c.name, false), HLIB_OK) << c.name;
        std::string full;
        EXPECT_EQ(item.pathAndName(full), HLIB_OK);
        EXPECT_EQ(full, c.full) << c.name;
    }
}

TEST(VDirTreeItem, ExtensionRules) {
    struct Case {
        const char* name;
        const char* ext;
        const char* stem;
    };
    // The last dot splits the name, so "a.b.c" gives "a.b" and "c". A dot in first place does not
    // start an extension, and a trailing dot is dropped from the stem.
    const Case cases[] = {
        {".profile", "", ".profile"}, {"name.", "", "name"}, {"a.b.c", "c", "a.b"}, {"plain", "", "plain"},
    };
    for (const auto& c : cases) {
        VDirTreeItem item;
        ASSERT_EQ(item.initialize("/x", VDirTreeItem::ITEM_FILE, c.name, false), HLIB_OK);
        EXPECT_EQ(item.extension(), c.ext) << c.name;
        EXPECT_EQ(item.nameWithoutExtension(), c.stem) << c.name;
    }
    // A directory answers with empty strings for both parts, even when its name contains a dot.
    VDirTreeItem dir;
    ASSERT_EQ(dir.initialize("/x", VDirTreeItem::ITEM_DIRECTORY, "a.b", false), HLIB_OK);
    EXPECT_EQ(dir.extension(), "");
    EXPECT_EQ(dir.nameWithoutExtension(), "");
}

TEST(VDirTreeItem, InitializeRejectsAndCreates) {
    TempDir tmp;
    VDirTreeItem item;
    struct Bad {
        VDirTreeItem::ItemType type;
        const char* name;
    };
    const Bad bad[] = {
        {VDirTreeItem::ITEM_FILE, nullptr},
        {VDirTreeItem::ITEM_FILE, ""},
        {VDirTreeItem::ITEM_FILE, "a:b"},
        {static_cast<VDirTreeItem::ItemType>(3), "x"},
    };
    for (const auto& b : bad) {
        // The same item goes through each bad call, and creation is requested each time. It must
        // end without a type, which the checks after the loop depend on.
        EXPECT_EQ(item.initialize(tmp.path().c_str(), b.type, b.name, true), VDirTreeItem::E_ITEM);
        EXPECT_EQ(item.type(), VDirTreeItem::ITEM_NONE);
    }
    EXPECT_EQ(item.open(FileAccessor::OPEN_READ), VDirTreeItem::E_ITEM);
    EXPECT_EQ(item.tell(), VDirTreeItem::E_ITEM);
    EXPECT_EQ(item.remove(false), VDirTreeItem::E_ITEM);
    EXPECT_TRUE(item.isReadOnly());
    EXPECT_EQ(item.size(), 0u);

    std::string deep = tmp.file("missing/dir");
    // Without creation, initialize succeeds for a path that does not exist and leaves the disk
    // alone. With creation, the missing parent folders are made as well.
    EXPECT_EQ(item.initialize(deep.c_str(), VDirTreeItem::ITEM_FILE, "f.ini", false), HLIB_OK);
    EXPECT_FALSE(FileAccessor::isExist(deep.c_str()));
    EXPECT_EQ(item.initialize(deep.c_str(), VDirTreeItem::ITEM_FILE, "f.ini", true), HLIB_OK);
    EXPECT_TRUE(std::filesystem::is_regular_file(deep + "/f.ini"));
    EXPECT_EQ(item.size(), 0u);
    EXPECT_EQ(item.initialize(tmp.path().c_str(), VDirTreeItem::ITEM_DIRECTORY, "newdir", true), HLIB_OK);
    EXPECT_TRUE(std::filesystem::is_directory(tmp.file("newdir")));
}

TEST(VDirTreeItem, FileOperationsForwardToAccessor) {
    TempDir tmp;
    VDirTreeItem item;
    ASSERT_EQ(item.initialize(tmp.path().c_str(), VDirTreeItem::ITEM_FILE, "data.bin", true), HLIB_OK);
    ASSERT_EQ(item.open(FileAccessor::OPEN_CREATE_RW), HLIB_OK);
    EXPECT_TRUE(item.isOpened());
    unsigned n = 0;
    ASSERT_EQ(item.write("0123456789", 10, &n), HLIB_OK);
    // Ten bytes are written, so four back from the end is position 6. A read of ten then gets the
    // last four bytes and returns 1 instead of HLIB_OK, with the count in n.
    ASSERT_EQ(item.seek(FileAccessor::SEEK_FROM_END, -4), HLIB_OK);
    char buf[10];
    EXPECT_EQ(item.read(buf, 10, &n), 1u);  // the end came first
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(item.tell(), 10u);
    EXPECT_EQ(item.close(), HLIB_OK);
    EXPECT_EQ(item.size(), 10u);

    EXPECT_EQ(item.copy("copy.bin"), HLIB_OK);
    EXPECT_EQ(fcache_test::readFile(tmp.file("copy.bin")).size(), 10u);
    EXPECT_EQ(item.rename("renamed.bin"), HLIB_OK);
    EXPECT_STREQ(item.name(), "renamed.bin");
    // A failed rename keeps the old name, so the remove below still finds the file.
    EXPECT_EQ(item.rename("no/such/dir/x"), VDirTreeItem::E_ITEM);
    EXPECT_STREQ(item.name(), "renamed.bin");
    EXPECT_EQ(item.remove(false), HLIB_OK);
    EXPECT_FALSE(FileAccessor::isExist(tmp.file("renamed.bin").c_str()));
}

TEST(VDirTreeItem, RenameInWorkingDirectory) {
    TempDir tmp;
    std::string cwd = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(tmp.path().c_str()), 0);
    fcache_test::writeFile("old.txt", std::string("x"));
    VDirTreeItem item;
    // With an empty path the item is relative to the working directory, so the new name must not
    // gain a leading slash. The working directory is shared by the process and is set back at the
    // end.
    ASSERT_EQ(item.initialize("", VDirTreeItem::ITEM_FILE, "old.txt", false), HLIB_OK);
    EXPECT_EQ(item.rename("new.txt"), HLIB_OK);
    EXPECT_TRUE(std::filesystem::exists(tmp.file("new.txt")));
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST(VDirTreeItem, GuardOpensOnlyWhatWasClosed) {
    TempDir tmp;
    VDirTreeItem item;
    ASSERT_EQ(item.initialize(tmp.path().c_str(), VDirTreeItem::ITEM_FILE, "f", true), HLIB_OK);
    {
        // The item is closed here, so the guard opens it and closes it again when the block ends.
        VDirTreeItemAutoOpenCloser guard(&item, FileAccessor::OPEN_READ);
        EXPECT_EQ(guard.errCode(), HLIB_OK);
        EXPECT_TRUE(item.isOpened());
    }
    EXPECT_FALSE(item.isOpened());
    ASSERT_EQ(item.open(FileAccessor::OPEN_READ), HLIB_OK);
    {
        // An item that is already open is no error for the guard, and its destructor leaves the
        // item open.
        VDirTreeItemAutoOpenCloser guard(&item, FileAccessor::OPEN_READ);
        EXPECT_EQ(guard.errCode(), HLIB_OK);
    }
    EXPECT_TRUE(item.isOpened());  // it was open before the guard
    EXPECT_EQ(item.close(), HLIB_OK);

    VDirTreeItem missing;
    // initialize accepts the absent file because creation is off, so the failure appears only when
    // the guard opens it, and errCode keeps it.
    ASSERT_EQ(missing.initialize(tmp.path().c_str(), VDirTreeItem::ITEM_FILE, "absent", false), HLIB_OK);
    {
        VDirTreeItemAutoOpenCloser guard(&missing, FileAccessor::OPEN_READ);
        EXPECT_EQ(guard.errCode(), 0x80000001u);
    }
    // With a null item the guard has nothing to open and reports success.
    VDirTreeItemAutoOpenCloser none(nullptr, FileAccessor::OPEN_READ);
    EXPECT_EQ(none.errCode(), HLIB_OK);
}
