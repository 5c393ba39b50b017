#include "platform/file_kind.h"
#include "platform/native_path.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

std::FILE* refuse(SOpenFailure& failure, bool missing, std::string reason)
{
    failure.missing = missing;
    failure.reason = std::move(reason);
    return nullptr;
}

std::FILE* refuse(SOpenFailure& failure, int error) { return refuse(failure, error == ENOENT, std::strerror(error)); }

std::FILE* closeAndRefuse(int fd, SOpenFailure& failure, int error)
{
    close(fd);
    return refuse(failure, error);
}

// Opened without blocking (a FIFO would wait for a writer) and checked on the
// descriptor itself, so the name cannot change its kind in between. The flag
// changes nothing for a regular file.
std::FILE* openWithSystem(char const* name, SOpenFailure& failure)
{
    std::string const path = nativePath(name);
    int const fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(failure, errno);
    struct stat status;
    if (fstat(fd, &status) != 0)
        return closeAndRefuse(fd, failure, errno);
    if (S_ISDIR(status.st_mode))
        return closeAndRefuse(fd, failure, EISDIR);
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        return refuse(failure, false, "Not a regular file");
    }
    std::FILE* const stream = fdopen(fd, "rb");
    if (!stream)
        return closeAndRefuse(fd, failure, errno);
    failure = SOpenFailure{};
    return stream;
}

std::atomic<RegularFileOpener>& installedOpener()
{
    static std::atomic<RegularFileOpener> opener{nullptr};
    return opener;
}

}  // namespace

bool isRegularFile(char const* name)
{
    if (!name)
        return false;
    std::string const path = nativePath(name);
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::FILE* openRegularFile(char const* name, SOpenFailure& failure)
{
    RegularFileOpener const opener = installedOpener().load();
    return (opener ? opener : openWithSystem)(name, failure);
}

RegularFileOpener setRegularFileOpener(RegularFileOpener opener) { return installedOpener().exchange(opener); }

}  // namespace Platform
