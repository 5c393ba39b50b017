/*
 * Carries out file and folder operations with Linux system calls, after turning each given path
 * into its native form. Failures come back as return values, not exceptions of its own. Moving
 * tries a rename first and falls back to the same copy routine that copyFile uses, followed by
 * deleting the source. A folder listing holds its directory handle from construction to
 * destruction and yields one entry per call.
 */
#include "platform/file_system.h"

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr std::size_t CURRENT_FOLDER_BUFFER = 4096;
constexpr std::size_t COPY_BLOCK = 1 << 16;

// Closes the descriptor it holds.
class CDescriptor {
public:
    explicit CDescriptor(int fd) : fd(fd) {}
    ~CDescriptor()
    {
        // A failed open leaves -1 here, which must not reach close.
        if (fd >= 0)
            close(fd);
    }
    CDescriptor(CDescriptor const&) = delete;
    CDescriptor& operator=(CDescriptor const&) = delete;

    int get() const { return fd; }
    bool valid() const { return fd >= 0; }

private:
    int fd;
};

// The folder's path ending in one slash; the current folder when none is given.
std::string folderWithSlash(char const* folder)
{
    std::string path = nativePath(folder);
    if (path.empty())
        return "./";
    // The root folder already ends in a slash and gets no second one.
    if (path.back() != '/')
        path += '/';
    return path;
}

bool entryExists(std::string const& path)
{
    // lstat looks at the link itself, so a link whose target is gone still counts as an entry that
    // a rename would replace.
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

bool writeAll(int fd, char const* data, std::size_t size)
{
    while (size > 0) {
        ssize_t const written = write(fd, data, size);
        if (written < 0) {
            // A signal came before anything was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        // One write may take less than asked: 40000 of 65536 bytes leaves 25536 for the next
        // round.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool copyContents(int in, int out)
{
    std::vector<char> block(COPY_BLOCK);
    for (;;) {
        ssize_t const got = read(in, block.data(), block.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        if (!writeAll(out, block.data(), static_cast<std::size_t>(got)))
            return false;
    }
}

bool copyNative(std::string const& source, std::string const& target, bool failIfExists)
{
    CDescriptor in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sourceStatus;
    if (!in.valid() || fstat(in.get(), &sourceStatus) != 0 || !S_ISREG(sourceStatus.st_mode))
        return false;
    struct stat targetStatus;
    // Asked before the open below, which may create the target; afterwards nothing would tell a
    // new file from an old one.
    bool const existed = stat(target.c_str(), &targetStatus) == 0;
    // Truncating the target would destroy the source when both are one file.
    if (existed && targetStatus.st_dev == sourceStatus.st_dev && targetStatus.st_ino == sourceStatus.st_ino)
        return false;
    mode_t const mode = sourceStatus.st_mode & 07777;
    // O_EXCL makes the open itself fail on an existing name, so no other process can slip a file
    // in between a test and the creation.
    int const flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    CDescriptor out(open(target.c_str(), flags, mode));
    if (!out.valid())
        return false;
    timespec const times[2] = {{0, UTIME_OMIT}, sourceStatus.st_mtim};
    // The mode is set again because open applies the umask: 0666 under a umask of 022 would stay
    // 0644. The times come last, since writing the contents changes the modification time; the
    // access time is left alone.
    bool const copied = copyContents(in.get(), out.get()) && fchmod(out.get(), mode) == 0 &&
                        futimens(out.get(), times) == 0;
    // Only a file that was not there before is removed after a failure.
    if (!copied && !existed)
        unlink(target.c_str());
    return copied;
}

}  // namespace

bool fileStatus(char const* path, SFileStatus& status)
{
    std::string const native = nativePath(path);
    struct statx extended;
    if (statx(AT_FDCWD, native.c_str(), 0, STATX_TYPE | STATX_MTIME | STATX_BTIME, &extended) == 0) {
        status.folder = S_ISDIR(extended.stx_mode);
        status.writeTime = extended.stx_mtime.tv_sec;
        // Not every file system records a creation time; the returned mask tells, and 0 stands for
        // unknown.
        status.creationTime = (extended.stx_mask & STATX_BTIME) ? extended.stx_btime.tv_sec : 0;
        return true;
    }
    // Only a kernel without statx leads to the plain stat below; any other error, such as a
    // missing file, is the answer.
    if (errno != ENOSYS)
        return false;
    struct stat plain;
    if (stat(native.c_str(), &plain) != 0)
        return false;
    status.folder = S_ISDIR(plain.st_mode);
    status.writeTime = plain.st_mtime;
    status.creationTime = 0;
    return true;
}

bool deleteFile(char const* path) { return unlink(nativePath(path).c_str()) == 0; }

bool removeFolder(char const* path) { return rmdir(nativePath(path).c_str()) == 0; }

eMakeFolder makeFolder(char const* path)
{
    if (mkdir(nativePath(path).c_str(), 0777) == 0)
        return eMakeFolder::Created;
    // EEXIST comes back for whatever holds the name, so Exists does not prove that it is a folder.
    return errno == EEXIST ? eMakeFolder::Exists : eMakeFolder::Failed;
}

bool moveFile(char const* from, char const* to)
{
    std::string const source = nativePath(from);
    std::string const target = nativePath(to);
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // File systems without the no-replace flag: test first, then rename.
        return !entryExists(target) && std::rename(source.c_str(), target.c_str()) == 0;
    }
    // A rename cannot cross file systems; that one error is answered by copying and deleting.
    if (errno != EXDEV)
        return false;
    if (!copyNative(source, target, true))
        return false;
    if (unlink(source.c_str()) == 0)
        return true;
    // The source could not be removed, so the copy is taken back and the file does not end up in
    // both places.
    unlink(target.c_str());
    return false;
}

bool copyFile(char const* from, char const* to, bool failIfExists)
{
    return copyNative(nativePath(from), nativePath(to), failIfExists);
}

std::string currentFolder()
{
    char buffer[CURRENT_FOLDER_BUFFER];
    // getcwd fails when the path and its ending null do not fit the buffer; the result is then
    // empty.
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool setCurrentFolder(char const* path) { return chdir(nativePath(path).c_str()) == 0; }

bool createTempFile(char const* folder, char const* prefix, std::string& path)
{
    std::string name = folderWithSlash(folder);
    // At most three characters of the prefix are used: "save" gives "savXXXXXX.tmp".
    name += std::string_view(prefix ? prefix : "").substr(0, 3);
    name += "XXXXXX.tmp";
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    // The 4 is the length of ".tmp". mkstemps overwrites the six X in place, hence the writable
    // buffer, and creates the file, which stays on disk to hold the name.
    int const fd = mkstemps(pattern.data(), 4);
    if (fd < 0)
        return false;
    close(fd);
    path = pattern.data();
    return true;
}

CFolderListing::CFolderListing(char const* folder)
    : folder(nativePath(folder)), handle(opendir(this->folder.c_str()))
{
}

CFolderListing::~CFolderListing()
{
    if (handle)
        closedir(static_cast<DIR*>(handle));
}

bool CFolderListing::next(SFolderEntry& entry)
{
    if (!handle)
        return false;
    dirent const* const record = readdir(static_cast<DIR*>(handle));
    if (!record)
        return false;
    // The entries "." and ".." are passed on like the others, so a caller that descends into
    // folders must skip them.
    entry.name = record->d_name;
    // The record's type is not enough for a link or where the file system gives none. stat follows
    // the link, so one to a folder counts as a folder and a broken one does not.
    if (record->d_type == DT_UNKNOWN || record->d_type == DT_LNK) {
        struct stat status;
        std::string const full = folder + "/" + entry.name;
        entry.folder = stat(full.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    } else {
        entry.folder = record->d_type == DT_DIR;
    }
    return true;
}

}  // namespace Platform
