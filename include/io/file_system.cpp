/*
 * Looks up, creates, moves, copies and lists files and folders through the platform layer. Results
 * are pointers to a few static entries filled by describe, so a later call that uses the same
 * entry overwrites them. A folder object holds a path and a valid flag: text paths pass through
 * resolvePath, which walks them component by component, and then locate, which checks the outcome.
 * Listing starts with reset, after which the next functions advance one read-ahead cursor. The
 * search for executables is built on the folder search.
 */
#include "include/general/link_anchor.h"
#include "include/io/file_system.h"

#include <string>

#include "include/general/exception.h"
#include "include/general/system.h"
#include "include/io/file_system_locations.h"
#include "include/io/path.h"
#include "platform/environment.h"
#include "platform/file_stream.h"

namespace {

constexpr char SEPARATOR = '/';
constexpr char const* ROOT = "/";
constexpr char const* TEMP_PREFIX = "generic";
constexpr char const* EXECUTABLE_SUFFIX = ".exe";
constexpr char PATH_LIST_SEPARATOR = ':';

using FileSystem::isSeparator;

bool endsWithSeparator(CString const& path) { return path.Length() > 0 && isSeparator(path[path.Length()]); }

// `folder`, a separator unless it already ends with one, and `name`.
CString joinPath(CString const& folder, CString const& name)
{
    return endsWithSeparator(folder) ? folder + name : folder + SEPARATOR + name;
}

// The path without one trailing separator, unless it is a single character.
CString withoutTrailingSeparator(CString const& path)
{
    // A single character is exempt so that the root "/" does not become empty; "/tmp/" gives
    // "/tmp".
    return path.Length() > 1 && endsWithSeparator(path) ? path.SubString(1, path.Length() - 1) : path;
}

// The folder above `path`: the text before its last separator, or the root
// for a path directly below it; empty when there is none.
CString parentPath(CString const& path)
{
    CString const parent = FileSystem::extractFilePath(path);
    // "/tmp" has no text before its separator but lies below the root, so "/" is its parent. The
    // length test leaves "/" itself without one, which stops exit at the top.
    if (parent.Length() == 0 && path.Length() > 1 && isSeparator(path[1u]))
        return ROOT;
    return parent;
}

bool isDriveDesignator(CString const& path)
{
    char const letter = path[1u];
    return ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')) && path[2u] == ':';
}

bool sameIgnoringCase(CString const& a, CString const& b) { return a.UpperCase() == b.UpperCase(); }

bool status(CString const& path, Platform::SFileStatus& result) { return Platform::fileStatus(path.c_str(), result); }

// Returns the address of the entry it fills, not a new object. The next call that describes into
// the same entry changes what the caller sees, so callers copy what they want to keep.
CFSFile const* describe(CFSFile& entry, CString const& path, CString const& name, bool folder)
{
    entry.location = path;
    entry.name = name;
    entry.folder = folder;
    return &entry;
}

// Filled by move, copy and createFolder.
CFSFile& fs_result()
{
    static CFSFile entry;
    return entry;
}

// Filled by CFSFile::sibling.
CFSFile& fs_file_sibling()
{
    static CFSFile entry;
    return entry;
}

}  // namespace

// ---------------------------------------------------------------- CFSFile

CFSFile::CFSFile(CFSDrive const& drive) : name(drive.root), location(drive.root), folder(true) {}

CString CFSFile::getExtension() const { return FileSystem::extractFileExt(name); }

CString CFSFile::getFolder() const { return FileSystem::extractFilePath(location); }

CString CFSFile::toString() const { return (folder ? "Folder: " : "File: ") + location; }

bool CFSFile::unlink() const
{
    return folder ? Platform::removeFolder(location.c_str()) : Platform::deleteFile(location.c_str());
}

unsigned int CFSFile::fileTime() const { return FileSystem::fileTime(location); }

// The sibling is looked for beside this entry, in its own folder.
CFSFile const* CFSFile::sibling(CString const& extension) const
{
    CString const siblingName = FileSystem::extractFileName(name) + "." + extension;
    CString const folderPart = getFolder();
    // joinPath on an empty folder would give "/name" and look below the root, so an entry without
    // a folder part uses the bare name.
    CString const candidate = folderPart.Length() ? joinPath(folderPart, siblingName) : siblingName;
    if (!FileSystem::doesExist(candidate))
        return nullptr;
    return describe(fs_file_sibling(), candidate, siblingName, folder);
}

// ---------------------------------------------------------------- CFSDrive

CString CFSDrive::toString() const { return name + " (" + root + ")"; }

// ---------------------------------------------------------------- CFSTempFile

CFSTempFile::CFSTempFile(bool createNow)
{
    if (createNow)
        create();
}

CFSTempFile::~CFSTempFile() { destroy(); }

// A file made before is forgotten, not deleted: its user may still need it.
// A failure leaves the object as it was.
bool CFSTempFile::create()
{
    std::string name;
    if (!Platform::createTempFile(System::getTempFolder(), TEMP_PREFIX, name))
        return false;
    std::FILE* const f = Platform::openFile(name.c_str(), "wb");
    if (!f) {
        Platform::deleteFile(name.c_str());
        return false;
    }
    std::fclose(f);
    path = name.c_str();
    created = true;
    return true;
}

bool CFSTempFile::destroy()
{
    // Limits deletion to a file this object made and still tracks; a second call, or the
    // destructor after it, does nothing.
    if (!created)
        return false;
    Platform::deleteFile(path.c_str());
    created = false;
    return true;
}

CString const& CFSTempFile::getLocation()
{
    // The file is made on first use if the constructor did not make it. The exception is thrown as
    // a pointer, so a handler has to catch CException*.
    if (!created && !create())
        throw new CException(FileSystemLocation::FILE_NAME, "getLocation", FileSystemLocation::GET_LOCATION,
                             "Unable to create temporary file");
    return path;
}

CFSTempFile::operator CString const&()
{
    if (!created && !create())
        throw new CException(FileSystemLocation::FILE_NAME, "operator const CString&",
                             FileSystemLocation::CONVERSION, "Unable to create temporary file");
    return path;
}

// ---------------------------------------------------------------- FileSystem

namespace FileSystem {

bool doesExist(CString const& path)
{
    Platform::SFileStatus found;
    return status(path, found);
}

bool isFolder(CString const& path)
{
    Platform::SFileStatus found;
    return status(path, found) && found.folder;
}

bool isFile(CString const& path)
{
    Platform::SFileStatus found;
    return status(path, found) && !found.folder;
}

bool unlinkFile(CString const& path) { return Platform::deleteFile(path.c_str()); }

bool removeFolder(CString const& path) { return Platform::removeFolder(path.c_str()); }

CFSFile const* createFolder(CString const& path)
{
    if (path.Length() == 0)
        return nullptr;
    // For "a/b/" the separator is dropped first, so that the entry's name becomes "b" rather than
    // empty.
    CString const location = withoutTrailingSeparator(path);
    Platform::eMakeFolder const made = Platform::makeFolder(location.c_str());
    // An existing name is success only when it is a folder.
    if (made == Platform::eMakeFolder::Failed || (made == Platform::eMakeFolder::Exists && !isFolder(location)))
        return nullptr;
    return describe(fs_result(), location, extractFileNameExt(location), true);
}

CFSFile const* move(CString const& from, CString const& to)
{
    if (!Platform::moveFile(from.c_str(), to.c_str()))
        return nullptr;
    // The folder flag is read from the target, since the source path is gone after the move.
    return describe(fs_result(), to, extractFileNameExt(to), isFolder(to));
}

CFSFile const* move(CFSFile const* from, CString const& to) { return from ? move(from->location, to) : nullptr; }

CFSFile const* move(CFSFile const& from, CString const& to) { return move(from.location, to); }

// There is no second attempt through a command processor: the platform's
// copy is the only way a file is copied.
CFSFile const* copy(CString const& from, CString const& to, bool overwrite)
{
    Platform::SFileStatus target;
    bool const targetExists = status(to, target);
    if (targetExists && !overwrite)
        return nullptr;
    // A file copied onto an existing folder goes into it under its own name: "a/x.txt" to "b"
    // writes "b/x.txt".
    CString const destination =
        targetExists && target.folder && !isFolder(from) ? joinPath(to, extractFileNameExt(from)) : to;
    if (!Platform::copyFile(from.c_str(), destination.c_str(), !overwrite))
        return nullptr;
    // Describes `to` as the caller gave it; after a copy into a folder that is the folder, not the
    // new file.
    return describe(fs_result(), to, extractFileNameExt(to), isFolder(to));
}

CFSFile const* copy(CFSFile const* from, CString const& to, bool overwrite)
{
    return from ? copy(from->location, to, overwrite) : nullptr;
}

CFSFile const* copy(CFSFile const& from, CString const& to, bool overwrite)
{
    return copy(from.location, to, overwrite);
}

// Uses the later of creation and last write, so a file created recently with an older write stamp
// counts by its creation. A result of 0 also stands for a path whose status cannot be read.
unsigned int fileTime(CString const& path)
{
    Platform::SFileStatus found;
    if (!status(path, found))
        return 0;
    std::int64_t const later = found.creationTime > found.writeTime ? found.creationTime : found.writeTime;
    // Stamps before 1970 have no place in the unsigned range.
    return later < 0 ? 0 : static_cast<unsigned int>(later);
}

CString workingDirectory() { return CString(Platform::currentFolder().c_str()); }

bool setWorkingDirectory(CString const& path) { return Platform::setCurrentFolder(path.c_str()); }

bool setWorkingDirectory(CFSFolder const& folder) { return setWorkingDirectory(folder.getLocation()); }

unsigned int getDriveList(CFSDrive* drives, unsigned int max)
{
    // The count is returned even without an array, so a caller can ask for it before providing
    // one.
    if (drives && max > 0) {
        drives[0].root = ROOT;
        drives[0].name = CString();
    }
    return 1;
}

// Searches the current folder, then the PATH folders in their order, trying the name as given and
// then with the suffix. The result lies in the entry that folder searches share and lasts until
// that is next filled.
CFSFile const* locateExecutable(char const* name)
{
    if (!name || !*name)
        return nullptr;
    CFSFolder const current;
    CString const program(name);
    auto const tryBoth = [&current](CString const& path) -> CFSFile const* {
        CFSFile const* found = current.findFile(path);
        return found ? found : current.findFile(path + EXECUTABLE_SUFFIX);
    };
    if (CFSFile const* found = tryBoth(program))
        return found;
    // A name with a separator already states its place, so the PATH folders are not tried.
    if (program.Pos('/') || program.Pos('\\'))
        return nullptr;
    char const* const value = Platform::environmentValue("PATH");
    if (!value)
        return nullptr;
    // Every ':' splits; an empty entry stands for the current folder, which
    // has been searched already.
    CString const list(value);
    unsigned start = 1;
    // Runs one past the end so that the last entry is cut like the others. In "/bin:/usr/bin" (13
    // characters), i = 5 cuts 4 characters from position 1, start becomes 6, and i = 14 cuts 8
    // characters from 6.
    for (unsigned i = 1; i <= list.Length() + 1; ++i) {
        if (i <= list.Length() && list[i] != PATH_LIST_SEPARATOR)
            continue;
        CString const folder = list.SubString(int(start), i - start);
        start = i + 1;
        if (folder.Length() == 0)
            continue;
        if (CFSFile const* found = tryBoth(joinPath(folder, program)))
            return found;
    }
    return nullptr;
}

}  // namespace FileSystem

// ---------------------------------------------------------------- CFSFolder

CFSFile& CFSFolder::file()
{
    // One entry serves all folder objects: a find or a listing step on one folder overwrites what
    // another returned.
    static CFSFile entry;
    return entry;
}

CFSFolder::CFSFolder() : valid(true), folderPath(FileSystem::workingDirectory()) {}

CFSFolder::CFSFolder(CFSFolder const& other) : valid(other.valid), folderPath(other.folderPath) {}

CFSFolder::CFSFolder(CFSFile const& entry) { locate(entry.location); }

CFSFolder::CFSFolder(CFSFile const* entry)
{
    if (entry)
        locate(entry->location);
}

CFSFolder::CFSFolder(CString const& path)
{
    CString resolved;
    valid = resolvePath(path, resolved) && locate(resolved);
}

CFSFolder::~CFSFolder() = default;

CFSFolder& CFSFolder::operator=(CFSFolder const& other)
{
    closeScan();
    valid = other.valid;
    folderPath = other.folderPath;
    return *this;
}

CFSFolder& CFSFolder::operator=(CFSFile const& entry)
{
    closeScan();
    valid = false;
    locate(entry.location);
    return *this;
}

CFSFolder& CFSFolder::operator=(CFSFile const* entry)
{
    closeScan();
    valid = false;
    if (entry)
        locate(entry->location);
    return *this;
}

CFSFolder& CFSFolder::operator=(CString const& path)
{
    closeScan();
    // Cleared before resolving, so a relative path starts at the working directory and not at the
    // folder held until now. moveTo does not clear it and starts at the held folder.
    valid = false;
    CString resolved;
    valid = resolvePath(path, resolved) && locate(resolved);
    return *this;
}

CString CFSFolder::toString() const { return "Folder: " + folderPath + (valid ? "" : "(invalid)"); }

CFSFile const* CFSFolder::location() const
{
    if (!valid)
        return nullptr;
    return describe(file(), folderPath, FileSystem::extractFileNameExt(folderPath), true);
}

CFSFile const* CFSFolder::parentLocation() const
{
    if (!valid)
        return nullptr;
    CString const parent = parentPath(folderPath);
    if (parent.Length() == 0)
        return nullptr;
    return describe(file(), parent, FileSystem::extractFileNameExt(parent), true);
}

bool CFSFolder::locate(CString const& path)
{
    // The path is stored even when it is no folder, so enter and exit save the old one beforehand.
    folderPath = withoutTrailingSeparator(path);
    valid = FileSystem::isFolder(folderPath);
    return valid;
}

bool CFSFolder::enter(CString const& path)
{
    if (!valid)
        return false;
    // resolvePath and locate both change folderPath, so a failed attempt has to put the old path
    // back. valid was true on entry and is restored to that.
    CString const previous = folderPath;
    CString resolved;
    if (resolvePath(path, resolved) && locate(resolved))
        return true;
    folderPath = previous;
    valid = true;
    return false;
}

bool CFSFolder::enter(CFSFile const& entry)
{
    if (!valid)
        return false;
    CString const previous = folderPath;
    if (locate(entry.location))
        return true;
    folderPath = previous;
    valid = true;
    return false;
}

bool CFSFolder::enter(CFSFile const* entry) { return entry && enter(*entry); }

// Unlike enter, a failure is not undone: the object ends invalid, with its path wherever resolving
// stopped.
bool CFSFolder::moveTo(CString const& path)
{
    closeScan();
    CString resolved;
    valid = resolvePath(path, resolved) && locate(resolved);
    return valid;
}

bool CFSFolder::moveTo(CFSFile const& entry) { return locate(entry.location); }

bool CFSFolder::moveTo(CFSFile const* entry) { return entry && locate(entry->location); }

bool CFSFolder::exit()
{
    if (!valid)
        return false;
    // Empty at the root, so exit fails there, and a ".." that would climb above the root makes
    // resolvePath fail.
    CString const parent = parentPath(folderPath);
    if (parent.Length() == 0)
        return false;
    CString const previous = folderPath;
    if (locate(parent))
        return true;
    folderPath = previous;
    valid = true;
    return false;
}

// Uses folderPath as the running position, so callers save the old path or work on a copy. From
// "/home", "a//./../b" goes to "/home/a", skips the empty part and the dot, steps back to "/home"
// and ends at "/home/b". Named components are appended unchecked; the caller tests the final path.
bool CFSFolder::resolvePath(CString const& path, CString& result)
{
    if (path.Length() == 0)
        return false;
    CString rest;
    if (isDriveDesignator(path) || isSeparator(path[1u])) {
        folderPath = ROOT;
        // A drive letter is dropped: "C:/tmp" leaves "/tmp" in rest, whose empty first component
        // is skipped below, so it ends at "/tmp" like the plain path.
        rest = path.SubString(isSeparator(path[1u]) ? 2 : 3, 0xFFFFFFFF);
        valid = true;
    } else {
        if (!valid) {
            folderPath = FileSystem::workingDirectory();
            valid = true;
        }
        rest = path;
    }
    // path is not read from here on, so result may be the same string, as when find is given the
    // location of the shared entry.
    result = folderPath;
    if (rest.Length() > 0 && !FileSystem::isFolder(result))
        return false;
    while (rest.Length() > 0) {
        // Positions start at 1, so 0 is free to mean that no separator is left and rest is the
        // last component.
        unsigned cut = 0;
        for (unsigned i = 1; i <= rest.Length() && cut == 0; ++i)
            if (isSeparator(rest[i]))
                cut = i;
        CString const component = cut ? rest.SubString(1, cut - 1) : rest;
        rest = cut ? rest.SubString(int(cut) + 1, 0xFFFFFFFF) : CString();
        if (component.Length() == 0 || component == ".")
            continue;
        if (component == "..") {
            // exit checks the parent on disk, so ".." fails when that is not a folder; the folder
            // being left need not exist.
            if (!exit())
                return false;
            continue;
        }
        folderPath = joinPath(folderPath, component);
    }
    result = folderPath;
    return true;
}

void CFSFolder::reset()
{
    closeScan();
    // Reads one entry ahead: while scanHandle is set, scanData holds an entry not yet handed out.
    // A folder that is empty or cannot be opened leaves the handle null, which nextEntry takes as
    // the end.
    scanHandle = std::make_unique<Platform::CFolderListing>(folderPath.c_str());
    if (!scanHandle->opened() || !scanHandle->next(scanData))
        closeScan();
}

CFSFile const* CFSFolder::nextEntry()
{
    while (scanHandle) {
        // The held entry is copied out before the next read overwrites scanData. If none follows,
        // the scan closes, yet this last entry is still returned, and the call after it gets null.
        describe(file(), joinPath(folderPath, scanData.name.c_str()), scanData.name.c_str(), scanData.folder);
        if (!scanHandle->next(scanData))
            closeScan();
        // Leaves out "." and ".." together with every other name that starts with a dot.
        if (file().name.Length() > 0 && file().name[1u] != '.')
            return &file();
    }
    return nullptr;
}

// Shares its cursor with nextEntry and nextFile, so files passed over here are not seen again
// until reset.
CFSFile const* CFSFolder::nextFolder()
{
    CFSFile const* entry;
    while ((entry = nextEntry()) && !entry->folder) {
    }
    return entry;
}

CFSFile const* CFSFolder::nextFile()
{
    CFSFile const* entry;
    while ((entry = nextEntry()) && entry->folder) {
    }
    return entry;
}

CFSFile const* CFSFolder::nextFile(CString const& extension)
{
    CFSFile const* entry;
    while ((entry = nextFile()) && !sameIgnoringCase(entry->getExtension(), extension)) {
    }
    return entry;
}

unsigned int CFSFolder::countEntries() const
{
    if (!valid)
        return 0;
    // A separate listing, so that counting does not disturb a scan in progress. Names are filtered
    // as in nextEntry.
    Platform::CFolderListing listing(folderPath.c_str());
    Platform::SFolderEntry entry;
    unsigned int n = 0;
    while (listing.next(entry))
        n += !entry.name.empty() && entry.name[0] != '.' ? 1 : 0;
    return n;
}

CFSFile const* CFSFolder::find(CString const& path) const
{
    // resolvePath moves the folder it runs on, so a copy does the walking and this object stays
    // put. With an invalid folder a relative path is resolved from the working directory.
    CFSFolder resolver(*this);
    CFSFile& entry = file();
    if (!resolver.resolvePath(path, entry.location))
        return nullptr;
    entry.name = FileSystem::extractFileNameExt(entry.location);
    Platform::SFileStatus found;
    if (!status(entry.location, found))
        return nullptr;
    entry.folder = found.folder;
    return &entry;
}

CFSFile const* CFSFolder::findFolder(CString const& path) const
{
    CFSFile const* const entry = find(path);
    return entry && entry->folder ? entry : nullptr;
}

CFSFile const* CFSFolder::findFile(CString const& path) const
{
    CFSFile const* const entry = find(path);
    return entry && !entry->folder ? entry : nullptr;
}

// Joins the name as it stands, without resolvePath. The result lies in the entry used by move and
// copy, so a later find does not overwrite it.
CFSFile const* CFSFolder::createFolder(CString const& name) const
{
    return valid ? FileSystem::createFolder(joinPath(folderPath, name)) : nullptr;
}
