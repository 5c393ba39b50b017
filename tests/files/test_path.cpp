// Path texts: both separators, extensions, relative paths, escaping.
#include <gtest/gtest.h>

#include "include/io/path.h"

TEST(PathTexts, SplitTable)
{
    // The cut comes after the last separator of either kind, and the extension starts after the
    // last dot behind it, so the dot in "dir.d/readme" doesn't count. A trailing dot gives an
    // empty extension, a leading one an empty name.
    struct Row { char const *path, *nameExt, *folder, *name, *ext, *pathName; };
    Row const rows[] = {
        {"C:\\game\\data\\file.tar.gz", "file.tar.gz", "C:\\game\\data", "file.tar", "gz", "C:\\game\\data\\file.tar"},
        {"C:/game/data/", "", "C:/game/data", "", "", "C:/game/data/"},
        {"a/b\\c.txt", "c.txt", "a/b", "c", "txt", "a/b\\c"},
        {"dir.d/readme", "readme", "dir.d", "readme", "", "dir.d/readme"},
        {"file.", "file.", "", "file", "", "file"},
        {".profile", ".profile", "", "", "profile", ""},
        {"file", "file", "", "file", "", "file"},
        {"", "", "", "", "", ""},
        {"/", "", "", "", "", "/"},
    };
    for (Row const& row : rows) {
        CString const path(row.path);
        EXPECT_EQ(FileSystem::extractFileNameExt(path), row.nameExt) << row.path;
        EXPECT_EQ(FileSystem::extractFilePath(path), row.folder) << row.path;
        EXPECT_EQ(FileSystem::extractFileName(path), row.name) << row.path;
        EXPECT_EQ(FileSystem::extractFileExt(path), row.ext) << row.path;
        EXPECT_EQ(FileSystem::extractFilePathName(path), row.pathName) << row.path;
    }
}

TEST(PathTexts, RelativePaths)
{
    // The last part of the start path counts as a file and is dropped. Each folder left after the
    // common part becomes "../": from a/b/c/d.txt to a/e.txt, b and c remain, giving
    // "../../e.txt". Both separators compare equal, and with nothing in common the target comes
    // back unchanged.
    struct Row { char const *from, *to, *expected; };
    Row const rows[] = {
        {"C:\\game\\data\\a.txt", "C:\\game\\maps\\b.map", "../maps\\b.map"},
        {"game/data/", "game/data/maps/m.map", "maps/m.map"},
        {"C:\\x\\y", "D:\\z", "D:\\z"},
        {"C:/game/a.txt", "C:\\game\\b.txt", "b.txt"},
        {"a/b/c.txt", "a/b/c.txt", "c.txt"},
        {"", "x/y", "x/y"},
        {"a/b/c/d.txt", "a/e.txt", "../../e.txt"},
        {"a/b/c.txt", "a/", "../"},
    };
    for (Row const& row : rows)
        EXPECT_EQ(FileSystem::getRelativePath(row.from, row.to), row.expected) << row.from << " -> " << row.to;
}

TEST(PathTexts, Escaping)
{
    // Backslashes already in the text are dropped, and each blank then gets one in front.
    EXPECT_EQ(FileSystem::escapeSpaces("C:\\Program Files\\my game"), "C:Program\\ Filesmy\\ game");
    EXPECT_EQ(FileSystem::escapeSpaces("C:\\a b"), "C:a\\ b");
    EXPECT_EQ(FileSystem::escapeSpaces(""), "");
    // Backslashes and both kinds of quote each get a backslash in front.
    EXPECT_EQ(addSlashes("a\\b'c\"d"), "a\\\\b\\'c\\\"d");
}
