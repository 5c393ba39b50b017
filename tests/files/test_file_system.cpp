/*
 * Tests the folder cursor, the entries it yields, the operations on whole paths, and files that
 * delete themselves. Each test builds a small tree in a scratch folder, acts on it through the
 * tested classes, and checks the outcome with the standard filesystem library or by reading files
 * back. Lookups and operations that yield an entry return a pointer, with null for failure, so
 * results are checked before they are used. Tests that depend on the current folder or on
 * environment variables change them through guards limited to a scope.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "include/io/file_system.h"
#include "platform/file_system.h"
#include "tests/core/scoped_environment.h"
#include "tests/files/riff_test_support.h"
#include "tests/support/expect_exception.h"

namespace fs = std::filesystem;
using RiffTest::readFile;
using RiffTest::writeFile;

namespace {

// The process's current folder for one test.
class ScopedCurrentFolder {
public:
    // The old folder is stored by the member initialiser before the body changes it. A guard local
    // to a test ends before the fixture, so the process has left the scratch folder by the time
    // scratch is destroyed.
    explicit ScopedCurrentFolder(fs::path const& folder) : previous(fs::current_path()) { fs::current_path(folder); }
    ~ScopedCurrentFolder() { fs::current_path(previous); }
    ScopedCurrentFolder(ScopedCurrentFolder const&) = delete;
    ScopedCurrentFolder& operator=(ScopedCurrentFolder const&) = delete;

private:
    fs::path previous;
};

class FileSystemTest : public ::testing::Test {
protected:
    std::string at(std::string const& name) const { return scratch.path(name); }
    CString text(std::string const& name) const { return CString(at(name).c_str()); }
    void file(std::string const& name, std::string const& contents = "x") const { writeFile(at(name), contents); }
    void folder(std::string const& name) const { fs::create_directories(at(name)); }

    RiffTest::ScratchFolder scratch;
    // Depends on scratch, which therefore has to be declared first.
    CString const base = CString(scratch.folder.string().c_str());
};

TEST_F(FileSystemTest, ScanSkipsNamesBeginningWithADot)
{
    file("readme.txt");
    file("notes.md");
    file(".hidden");
    folder("sub");
    folder(".config");
    CFSFolder cursor(base);
    ASSERT_TRUE(cursor.validLocation());
    cursor.reset();
    // Names go into a set because the order of a folder scan is not fixed.
    std::set<std::string> seen;
    while (CFSFile const* entry = cursor.nextEntry()) {
        seen.insert(entry->name.c_str());
        EXPECT_EQ(entry->location, base + "/" + entry->name);
        EXPECT_EQ(entry->folder, entry->name == "sub");
    }
    EXPECT_EQ(seen, (std::set<std::string>{"notes.md", "readme.txt", "sub"}));
    // Counting also leaves out the names with a dot and does not restart the finished scan, as the
    // null after it shows.
    EXPECT_EQ(cursor.countEntries(), 3u);
    EXPECT_EQ(cursor.nextEntry(), nullptr);

    cursor.rewind();
    // The extension is matched without regard to case.
    CFSFile const* found = cursor.nextFile("TXT");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name.c_str(), "readme.txt");
    cursor.rewind();
    found = cursor.nextFolder();
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name.c_str(), "sub");
    EXPECT_EQ(cursor.nextFolder(), nullptr);

    // A cursor on a missing folder behaves like one on an empty folder.
    CFSFolder missing(text("missing"));
    missing.reset();
    EXPECT_EQ(missing.nextEntry(), nullptr);
    EXPECT_EQ(missing.countEntries(), 0u);
}

TEST_F(FileSystemTest, ResolvePathTable)
{
    folder("sub");
    file("plain");
    // The base folder's own name, so that the row beginning with ".." climbs out of it and
    // returns.
    std::string const parentName = scratch.folder.filename().string();
    struct Row {
        // Resolving works on the text and does not ask whether anything exists: "x/.." cancels out
        // without an x, and "plain/x" passes through a file. Repeated slashes, backslashes and
        // drive letters are reduced, so "C:\x" becomes "/x". The empty path fails, and so does
        // climbing above the root.
        std::string path;
        bool resolves;
        std::string result;  // "@" stands for the base folder
    } const rows[] = {
        {"a/./b//c", true, "@/a/b/c"},
        {"a\\b\\\\c\\", true, "@/a/b/c"},
        {"x/..", true, "@"},
        {"sub/../sub/.", true, "@/sub"},
        {".", true, "@"},
        {"../" + parentName + "/sub", true, "@/sub"},
        {"plain/x", true, "@/plain/x"},
        {"/x", true, "/x"},
        {"\\x\\y", true, "/x/y"},
        {"//x", true, "/x"},
        {"C:\\x", true, "/x"},
        {"c:", true, "/"},
        {"/..", false, ""},
        {"", false, ""},
    };
    for (Row const& row : rows) {
        CFSFolder cursor(base);
        CString result;
        EXPECT_EQ(cursor.resolvePath(row.path.c_str(), result), row.resolves) << row.path;
        if (!row.resolves)
            continue;
        std::string expected = row.result;
        if (expected[0] == '@')
            expected = base.c_str() + expected.substr(1);
        EXPECT_STREQ(result.c_str(), expected.c_str()) << row.path;
    }
}

TEST_F(FileSystemTest, MovesKeepOrLoseTheLocation)
{
    folder("sub/deeper");
    CFSFolder cursor(base);
    EXPECT_TRUE(cursor.enter("sub/"));
    EXPECT_EQ(cursor.getLocation(), base + "/sub");
    // A failed enter keeps the old location, whereas a failed moveTo further down takes the new
    // one and leaves the cursor invalid.
    EXPECT_FALSE(cursor.enter("nothing"));
    EXPECT_EQ(cursor.getLocation(), base + "/sub");
    EXPECT_TRUE(cursor.validLocation());
    EXPECT_TRUE(cursor.exit());
    EXPECT_EQ(cursor.getLocation(), base);
    ASSERT_NE(cursor.parentLocation(), nullptr);
    EXPECT_EQ(cursor.parentLocation()->location, CString(scratch.folder.parent_path().string().c_str()));
    EXPECT_FALSE(cursor.moveTo("nothing"));
    EXPECT_FALSE(cursor.validLocation());
    EXPECT_EQ(cursor.toString(), "Folder: " + base + "/nothing(invalid)");
    EXPECT_EQ(cursor.location(), nullptr);

    // The first path element is the root itself, so the second names the top folder: for /tmp/abc
    // this gives "/tmp". One exit then reaches the root, and the next one has to fail.
    std::string const top = "/" + (++scratch.folder.begin())->string();
    CFSFolder root(CString((top + "/").c_str()));
    EXPECT_STREQ(root.getLocation().c_str(), top.c_str());
    EXPECT_TRUE(root.exit());
    EXPECT_EQ(root.getLocation(), "/");
    EXPECT_FALSE(root.exit());
    EXPECT_EQ(root.parentLocation(), nullptr);
    EXPECT_TRUE(root.locate("/"));
    EXPECT_EQ(root.getLocation(), "/");

    ScopedCurrentFolder inside(scratch.folder);
    // A cursor made without a path starts in the process's current folder, and a relative path is
    // resolved against it.
    CFSFolder current;
    EXPECT_EQ(current.getLocation(), base);
    CFSFolder relative(CString("sub/deeper"));
    EXPECT_EQ(relative.getLocation(), base + "/sub/deeper");
    EXPECT_TRUE(FileSystem::setWorkingDirectory(relative));
    EXPECT_EQ(FileSystem::workingDirectory(), base + "/sub/deeper");
}

TEST_F(FileSystemTest, FindReportsKindAndFullPath)
{
    folder("sub");
    file("sub/data.bin");
    CFSFolder cursor(base);
    CFSFile const* found = cursor.find("sub\\data.bin");
    ASSERT_NE(found, nullptr);
    EXPECT_FALSE(found->folder);
    // A path of several parts is reported in two ways: location holds all of it with backslashes
    // turned into slashes, and name holds the last part.
    EXPECT_EQ(found->location, base + "/sub/data.bin");
    EXPECT_STREQ(found->name.c_str(), "data.bin");
    EXPECT_EQ(cursor.find("sub/missing"), nullptr);
    EXPECT_EQ(cursor.findFolder("sub/data.bin"), nullptr);
    EXPECT_NE(cursor.findFolder("sub"), nullptr);
    EXPECT_EQ(cursor.findFile("sub"), nullptr);
    // Searching below the cursor must not move it.
    EXPECT_EQ(cursor.getLocation(), base);
}

TEST_F(FileSystemTest, CreateFolderTable)
{
    folder("existing");
    file("taken");
    // An existing folder counts as success, while a missing parent or a file of that name makes
    // the call fail.
    struct Row {
        std::string path;
        bool made;
        std::string name;
    } const rows[] = {
        {"existing", true, "existing"},
        {"new/", true, "new"},
        {"no/parent", false, ""},
        {"taken", false, ""},
    };
    for (Row const& row : rows) {
        CFSFile const* made = FileSystem::createFolder(text(row.path));
        ASSERT_EQ(made != nullptr, row.made) << row.path;
        if (!made)
            continue;
        EXPECT_STREQ(made->name.c_str(), row.name.c_str());
        EXPECT_EQ(made->location, text(row.name));
        EXPECT_TRUE(made->folder);
        EXPECT_TRUE(fs::is_directory(at(row.name)));
    }
    EXPECT_EQ(FileSystem::createFolder(""), nullptr);
    CFSFolder cursor(base);
    ASSERT_NE(cursor.createFolder("inner"), nullptr);
    EXPECT_TRUE(fs::is_directory(at("inner")));
}

TEST_F(FileSystemTest, MoveNeverReplacesATarget)
{
    file("a", "first");
    file("b", "second");
    folder("dir");
    EXPECT_EQ(FileSystem::move(text("a"), text("b")), nullptr);
    // A folder as target is refused too, rather than receiving the file.
    EXPECT_EQ(FileSystem::move(text("a"), text("dir")), nullptr);
    EXPECT_EQ(readFile(at("a")), "first");
    EXPECT_EQ(readFile(at("b")), "second");

    CFSFile const* moved = FileSystem::moveFile(text("a"), text("dir/c"));
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(moved->name.c_str(), "c");
    EXPECT_FALSE(moved->folder);
    EXPECT_FALSE(fs::exists(at("a")));
    EXPECT_EQ(readFile(at("dir/c")), "first");

    moved = FileSystem::move(text("dir"), text("renamed"));
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(moved->folder);
    // The cast picks the overload that takes an entry, as a bare nullptr names no type.
    EXPECT_EQ(FileSystem::move(static_cast<CFSFile const*>(nullptr), text("x")), nullptr);
    EXPECT_EQ(FileSystem::move(text("missing"), text("x")), nullptr);
}

TEST_F(FileSystemTest, CopyOntoExistingTargets)
{
    file("src", "new");
    file("old", "old");
    folder("dir");
    // With false as the last argument an existing target is refused, be it file or folder.
    EXPECT_EQ(FileSystem::copy(text("src"), text("old"), false), nullptr);
    EXPECT_EQ(FileSystem::copy(text("src"), text("dir"), false), nullptr);
    EXPECT_EQ(readFile(at("old")), "old");
    EXPECT_FALSE(fs::exists(at("dir/src")));

    ASSERT_NE(FileSystem::copy(text("src"), text("old"), true), nullptr);
    EXPECT_EQ(readFile(at("old")), "new");

    // With true a folder as target receives the file under its own name. The entry returned
    // describes that folder and not the new file inside.
    CFSFile const* copied = FileSystem::copyFile(text("src"), text("dir"), true);
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->folder);
    EXPECT_EQ(copied->location, text("dir"));
    EXPECT_EQ(readFile(at("dir/src")), "new");

    // Copying needs just the location of the source entry; its name is left unset.
    CFSFile source;
    source.location = text("src");
    copied = FileSystem::copy(source, text("fresh"), false);
    ASSERT_NE(copied, nullptr);
    EXPECT_STREQ(copied->name.c_str(), "fresh");
    EXPECT_EQ(readFile(at("fresh")), "new");

    // Copying a file onto itself is refused even with overwriting allowed, since truncating the
    // target would destroy the source.
    EXPECT_EQ(FileSystem::copy(text("src"), text("src"), true), nullptr);
    EXPECT_EQ(readFile(at("src")), "new");
    EXPECT_EQ(FileSystem::copy(text("dir"), text("dircopy"), false), nullptr);
    EXPECT_EQ(FileSystem::copy(text("missing"), text("x"), true), nullptr);
}

TEST_F(FileSystemTest, PathQueriesAndDeletion)
{
    file("f");
    folder("d");
    EXPECT_TRUE(FileSystem::isFile(text("f")));
    EXPECT_FALSE(FileSystem::isFolder(text("f")));
    EXPECT_TRUE(FileSystem::isDirectory(text("d")));
    EXPECT_FALSE(FileSystem::isFile(text("missing")));
    EXPECT_FALSE(FileSystem::doesExist(text("missing")));
    EXPECT_FALSE(FileSystem::unlinkFile(text("d")));
    EXPECT_TRUE(FileSystem::unlinkFile(text("f")));
    EXPECT_FALSE(FileSystem::doesExist(text("f")));
    CFSFolder cursor(base);
    CFSFile const* entry = cursor.find("d");
    ASSERT_NE(entry, nullptr);
    // unlinkFile refused this folder, but an entry's unlink removes it, so the following
    // removeFolder finds nothing.
    EXPECT_TRUE(CFSFile(*entry).unlink());
    EXPECT_FALSE(FileSystem::removeFolder(text("d")));
}

TEST_F(FileSystemTest, FileTimeIsTheLaterStamp)
{
    file("old");
    fs::last_write_time(at("old"), std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1000))));
    Platform::SFileStatus status;
    ASSERT_TRUE(Platform::fileStatus(at("old").c_str(), status));
    EXPECT_EQ(status.writeTime, 1000);
    // The creation time was not set back together with the write time. If it is above 1000 it
    // wins; otherwise, for instance when it is 0, the answer is 1000.
    unsigned const expected = status.creationTime > 1000 ? unsigned(status.creationTime) : 1000u;
    EXPECT_EQ(FileSystem::fileTime(text("old")), expected);
    EXPECT_EQ(FileSystem::fileTime(text("missing")), 0u);
}

TEST_F(FileSystemTest, EntryTexts)
{
    struct Row {
        // The extension is the text after the last dot, even when that dot begins the name.
        char const* name;
        char const* extension;
    } const rows[] = {{".profile", "profile"}, {"a.tar.gz", "gz"}, {"plain", ""}};
    for (Row const& row : rows) {
        CFSFile entry;
        entry.name = row.name;
        EXPECT_STREQ(entry.getExtension().c_str(), row.extension) << row.name;
    }
    CFSFile entry;
    entry.name = "b.txt";
    entry.location = "/a/b.txt";
    EXPECT_EQ(entry.toString(), "File: /a/b.txt");
    EXPECT_EQ(entry.getFolder(), "/a");
    EXPECT_TRUE(entry == CString("b.txt"));
    CFSFile other;
    other.location = "/a/c.txt";
    // Two entries are ordered by location. By name, the unset one of other would come first and
    // the check would fail.
    EXPECT_TRUE(entry < other);
    EXPECT_TRUE(entry != other);
}

TEST_F(FileSystemTest, SiblingIsLookedForBesideTheEntry)
{
    file("model.cgs");
    file("model.png");
    CFSFolder cursor(base);
    // The entry is copied, so the test does not rely on the returned pointer during the later
    // lookups.
    CFSFile const entry = *cursor.find("model.cgs");
    CFSFile const* sibling = entry.sibling("png");
    ASSERT_NE(sibling, nullptr);
    EXPECT_STREQ(sibling->name.c_str(), "model.png");
    EXPECT_EQ(sibling->location, text("model.png"));
    EXPECT_EQ(entry.sibling("jpg"), nullptr);
}

TEST_F(FileSystemTest, TemporaryFilesDeleteThemselves)
{
    folder("temp");
    // Temporary files are placed in the folder named by TEMP, so the test can see what is left
    // there.
    ScopedEnvironment environment("TEMP", at("temp").c_str());
    std::string first;
    std::string forgotten;
    {
        // False delays the creation until the path is first asked for, in getLocation below.
        CFSTempFile temp(false);
        EXPECT_FALSE(temp.created);
        first = temp.getLocation().c_str();
        EXPECT_TRUE(temp.created);
        EXPECT_TRUE(fs::is_regular_file(first));
        EXPECT_EQ(fs::path(first).parent_path(), fs::path(at("temp")));
        EXPECT_TRUE(fs::path(first).filename().string().starts_with("gen"));
        // Created again: the first file is forgotten, not deleted.
        EXPECT_TRUE(temp.create());
        forgotten = first;
        first = static_cast<CString const&>(temp).c_str();
        EXPECT_NE(first, forgotten);
        EXPECT_TRUE(fs::is_regular_file(first));
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::is_regular_file(forgotten));
    // The forgotten file has to be removed by hand, or the check for an empty folder below would
    // fail.
    fs::remove(forgotten);
    CFSTempFile temp(true);
    EXPECT_TRUE(temp.destroy());
    EXPECT_FALSE(temp.destroy());
    EXPECT_TRUE(fs::is_empty(at("temp")));

    CFSTempFile kept(true);
    std::string const keptPath = kept.path.c_str();
    // Guards end in reverse order, so TEMP first returns to the value set above and then to what
    // it was before the test.
    ScopedEnvironment nowhere("TEMP", at("missing").c_str());
    // A failed creation keeps the file the object has.
    EXPECT_FALSE(kept.create());
    EXPECT_TRUE(kept.created);
    EXPECT_EQ(kept.path, keptPath.c_str());
    EXPECT_TRUE(fs::is_regular_file(keptPath));
    // This object has no earlier file to fall back on, so both ways of asking for a path must
    // throw.
    CFSTempFile failing(false);
    EXPECT_TRUE(throwsCException([&] { failing.getLocation(); }, "Unable to create temporary file", 265));
    EXPECT_TRUE(throwsCException([&] { CString const& path = failing; (void)path; }, "Unable to create temporary file", 272));
}

TEST_F(FileSystemTest, TemporaryFileNamesTable)
{
    folder("temp");
    // An empty folder argument means the current one, so the process has to be in the temp folder
    // for the last case.
    ScopedCurrentFolder inside(at("temp"));
    struct Case {
        std::string folder;
        // A long prefix is cut to three characters, so "generated" gives "gen", while "ab" stays
        // whole. A null prefix adds nothing.
        char const* prefix;
        std::string expectedStart;
    };
    Case const cases[] = {
        {at("temp"), "generated", at("temp") + "/gen"},
        {at("temp") + "/", "ab", at("temp") + "/ab"},
        {"", nullptr, "./"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string path;
        ASSERT_TRUE(Platform::createTempFile(c.folder.c_str(), c.prefix, path));
        EXPECT_TRUE(path.starts_with(c.expectedStart));
        EXPECT_EQ(path.size(), c.expectedStart.size() + 10);  // six random characters and ".tmp"
        EXPECT_TRUE(path.ends_with(".tmp"));
        EXPECT_TRUE(fs::is_regular_file(path));
    }
    std::string unchanged = "kept";
    EXPECT_FALSE(Platform::createTempFile(at("missing").c_str(), "x", unchanged));
    EXPECT_EQ(unchanged, "kept");
}

TEST_F(FileSystemTest, TheRootIsTheOnlyDrive)
{
    CFSDrive drives[FileSystem::MaxDrives];
    // A capacity of 0 writes nothing into the array but still returns the number of drives.
    EXPECT_EQ(FileSystem::getDriveList(drives, 0), 1u);
    EXPECT_EQ(drives[0].getRoot(), "");
    EXPECT_EQ(FileSystem::getDriveList(drives, FileSystem::MaxDrives), 1u);
    EXPECT_EQ(drives[0].getRoot(), "/");
    CFSFile const root = drives[0].toFile();
    EXPECT_TRUE(root.folder);
    EXPECT_EQ(root.location, "/");
    EXPECT_EQ(drives[0].toString(), " (/)");
    EXPECT_TRUE(CFSFolder(root).validLocation());
}

TEST_F(FileSystemTest, LocateExecutableSearchesCurrentFolderThenPath)
{
    folder("cwd/bin");
    folder("one/bin");
    folder("two");
    file("cwd/tool.exe");
    file("cwd/bin/run");
    file("one/other");
    file("one/bin/run");
    file("one/bin/only");
    file("two/tool");
    file("two/late");
    ScopedCurrentFolder inside(at("cwd"));
    // PATH has empty items and an item ending in a slash. Neither may spoil the search or double
    // the slash in the result.
    ScopedEnvironment path("PATH", (":" + at("one") + "/::" + at("two") + ":").c_str());
    struct Row {
        // The current folder comes first, so "tool" is found there as tool.exe although two/tool
        // matches exactly, and "bin/run" is not taken from one. The row "bin\only" shows that a
        // name with a folder part is not sought along PATH.
        char const* name;
        std::string found;
    } const rows[] = {
        {"tool", at("cwd/tool.exe")},
        {"other", at("one/other")},
        {"late", at("two/late")},
        {"bin/run", at("cwd/bin/run")},
        {"bin\\only", ""},
        {"missing", ""},
        {"", ""},
    };
    for (Row const& row : rows) {
        CFSFile const* found = FileSystem::locateExecutable(row.name);
        EXPECT_EQ(found ? found->location.c_str() : "", row.found) << row.name;
    }
    EXPECT_EQ(FileSystem::locateExecutable(nullptr), nullptr);
    // Without PATH the current folder is the only place left, and it has no "other".
    ScopedEnvironment noPath("PATH", nullptr);
    EXPECT_EQ(FileSystem::locateExecutable("other"), nullptr);
}

}  // namespace
