// File entries, drives, temporary files, operations on paths and the folder
// cursor.
//
// Operations that describe a file return a pointer to a shared entry that
// the next call of the same family overwrites: `move`, `copy` and
// `createFolder` share one, `CFSFile::sibling` has its own, and every
// `CFSFolder` search or scan (and `locateExecutable`) fills CFSFolder::file().
// Copy an entry to keep it. Meant for one thread.
//
// Paths accept `/` and `\` alike; paths this layer builds join with `/`.
// There are no drive letters: the root folder is the only drive, and a path
// that begins with a letter and a colon is resolved from the root.
#pragma once

#include <memory>

#include "include/string/str_class.h"
#include "platform/file_system.h"

class CFSDrive;
class CFSFolder;

// A file or folder named by its last component and its full path.
class CFSFile {
public:
    CFSFile() = default;
    // The drive's root as a folder entry.
    explicit CFSFile(CFSDrive const& drive);

    CString getName() const { return name; }
    CString getLocation() const { return location; }
    bool isFolder() const { return folder; }
    bool isDirectory() const { return folder; }
    // The text after the last dot of the name; empty without a dot.
    CString getExtension() const;
    CString getFolder() const;
    // "Folder: " or "File: ", then the location.
    CString toString() const;
    // Deletes the file, or removes the empty folder.
    bool unlink() const;
    unsigned int fileTime() const;
    // The file beside this one with the same bare name and `extension`
    // (without its dot); null when there is none.
    CFSFile const* sibling(CString const& extension) const;

    // With an entry: by location; with a text: by name.
    bool operator==(CFSFile const& other) const { return location == other.location; }
    bool operator!=(CFSFile const& other) const { return location != other.location; }
    bool operator<(CFSFile const& other) const { return location < other.location; }
    bool operator<=(CFSFile const& other) const { return location <= other.location; }
    bool operator>(CFSFile const& other) const { return location > other.location; }
    bool operator>=(CFSFile const& other) const { return location >= other.location; }
    bool operator==(CString const& text) const { return name == text; }
    bool operator!=(CString const& text) const { return name != text; }
    bool operator<(CString const& text) const { return name < text; }
    bool operator<=(CString const& text) const { return name <= text; }
    bool operator>(CString const& text) const { return name > text; }
    bool operator>=(CString const& text) const { return name >= text; }

    CString name;
    CString location;
    bool folder = false;
};

// A drive: its root and volume label.
class CFSDrive {
public:
    CString getName() const { return name; }
    CString getRoot() const { return root; }
    // The label, then the root in parentheses.
    CString toString() const;
    CFSFile toFile() const { return CFSFile(*this); }

    CString root;
    CString name;
};

// A temporary file that deletes itself; the entry fields stay empty.
class CFSTempFile : public CFSFile {
public:
    explicit CFSTempFile(bool createNow);
    virtual ~CFSTempFile();
    CFSTempFile(CFSTempFile const&) = delete;
    CFSTempFile& operator=(CFSTempFile const&) = delete;

    // A new empty file in the temporary folder. A file this object made
    // before is forgotten and stays on disk: its user may still need it.
    bool create();
    // Deletes the file; false when none was created.
    bool destroy();
    // The file's path, creating the file first when needed; throws a
    // CException* when it cannot be created.
    CString const& getLocation();
    operator CString const&();

    CString path;
    bool created = false;
};

namespace FileSystem {

// Drive letters "a" to "z".
inline constexpr unsigned int MaxDrives = 26;

bool doesExist(CString const& path);
bool isFolder(CString const& path);
inline bool isDirectory(CString const& path) { return isFolder(path); }
bool isFile(CString const& path);
bool unlinkFile(CString const& path);
bool removeFolder(CString const& path);

// Creates the last level of `path` (one trailing separator is ignored). The
// entry when the folder exists afterwards, null otherwise (also when a file
// has the name).
CFSFile const* createFolder(CString const& path);
inline CFSFile const* createDirectory(CString const& path) { return createFolder(path); }

// Moves or renames; fails when `to` exists. The entry names `to`.
CFSFile const* move(CString const& from, CString const& to);
CFSFile const* move(CFSFile const* from, CString const& to);
CFSFile const* move(CFSFile const& from, CString const& to);
inline CFSFile const* moveFile(CString const& from, CString const& to) { return move(from, to); }
inline CFSFile const* moveFile(CFSFile const* from, CString const& to) { return move(from, to); }
inline CFSFile const* moveFile(CFSFile const& from, CString const& to) { return move(from, to); }

// Copies a file; an existing `to` is replaced only with `overwrite`, and a
// file copied onto a folder lands inside it. The entry names `to`.
CFSFile const* copy(CString const& from, CString const& to, bool overwrite);
CFSFile const* copy(CFSFile const* from, CString const& to, bool overwrite);
CFSFile const* copy(CFSFile const& from, CString const& to, bool overwrite);
inline CFSFile const* copyFile(CString const& from, CString const& to, bool overwrite)
{
    return copy(from, to, overwrite);
}
inline CFSFile const* copyFile(CFSFile const* from, CString const& to, bool overwrite)
{
    return copy(from, to, overwrite);
}
inline CFSFile const* copyFile(CFSFile const& from, CString const& to, bool overwrite)
{
    return copy(from, to, overwrite);
}

// Seconds since 1970: the later of the last write and the creation; 0 when
// the path has no attributes.
unsigned int fileTime(CString const& path);
// The current folder; empty when it cannot be read.
CString workingDirectory();
bool setWorkingDirectory(CString const& path);
bool setWorkingDirectory(CFSFolder const& folder);

// Fills at most `max` drives and returns how many there are: the root folder
// "/" alone.
unsigned int getDriveList(CFSDrive* drives, unsigned int max);

// The program file `name` in the current folder, else (for a bare name) in a
// folder of PATH; each tried as it is and with ".exe".
CFSFile const* locateExecutable(char const* name);

}  // namespace FileSystem

// A cursor on one existing folder: moves by absolute or relative paths,
// lists the entries (never those whose name begins with a dot), finds paths.
class CFSFolder {
public:
    // The current folder.
    CFSFolder();
    // Copies the location, not the scan.
    CFSFolder(CFSFolder const& other);
    explicit CFSFolder(CFSFile const& entry);
    explicit CFSFolder(CFSFile const* entry);
    // Resolved from the current folder.
    explicit CFSFolder(CString const& path);
    virtual ~CFSFolder();

    CFSFolder& operator=(CFSFolder const& other);
    CFSFolder& operator=(CFSFile const& entry);
    CFSFolder& operator=(CFSFile const* entry);
    CFSFolder& operator=(CString const& path);

    bool validLocation() const { return valid; }
    CString const& locationStr() const { return folderPath; }
    CString const& getLocation() const { return folderPath; }
    // "Folder: " and the path, then "(invalid)" when not valid.
    CString toString() const;
    CFSFile const* location() const;
    // The folder above; null at the root or when not valid.
    CFSFile const* parentLocation() const;

    bool operator==(CFSFolder const& other) const { return folderPath == other.folderPath; }
    bool operator!=(CFSFolder const& other) const { return folderPath != other.folderPath; }
    bool operator<(CFSFolder const& other) const { return folderPath < other.folderPath; }
    bool operator<=(CFSFolder const& other) const { return folderPath <= other.folderPath; }
    bool operator>(CFSFolder const& other) const { return folderPath > other.folderPath; }
    bool operator>=(CFSFolder const& other) const { return folderPath >= other.folderPath; }

    // Takes the path as it is (one trailing separator dropped); true when it
    // is a folder. An open scan is left alone by every move but moveTo(path).
    bool locate(CString const& path);
    // Moves relative to this folder; on failure the folder stays where it was.
    bool enter(CString const& path);
    bool enter(CFSFile const& entry);
    bool enter(CFSFile const* entry);
    // Moves relative to this folder (to the current folder when not valid);
    // no way back on failure.
    bool moveTo(CString const& path);
    bool moveTo(CFSFile const& entry);
    bool moveTo(CFSFile const* entry);
    // To the parent; on failure the folder stays where it was.
    bool exit();
    // Makes `path` absolute: a leading separator or drive letter starts at
    // the root, anything else at this folder; "." and empty components are
    // skipped, ".." goes up. Moves this folder along the way.
    bool resolvePath(CString const& path, CString& result);

    // Starts a new scan of the entries.
    void reset();
    void rewind() { reset(); }
    // The next entry of the scan; null at its end or when none is open.
    CFSFile const* nextEntry();
    CFSFile const* nextFolder();
    CFSFile const* nextFile();
    // The next file with this extension, compared ignoring letter case.
    CFSFile const* nextFile(CString const& extension);
    // Counted by a listing of its own; the scan is left alone.
    unsigned int countEntries() const;
    void closeScan() { scanHandle.reset(); }

    // The file or folder `path` names, resolved from this folder.
    CFSFile const* find(CString const& path) const;
    CFSFile const* findFolder(CString const& path) const;
    CFSFile const* findFile(CString const& path) const;
    // A sub-folder of this folder.
    CFSFile const* createFolder(CString const& name) const;

    // The shared entry of scans and searches.
    static CFSFile& file();

private:
    bool valid = false;
    CString folderPath;
    std::unique_ptr<Platform::CFolderListing> scanHandle;  // null when no scan is open
    Platform::SFolderEntry scanData;                       // what the next nextEntry reports
};
