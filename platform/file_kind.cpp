#include "platform/file_kind.h"
#include "platform/native_path.h"

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

std::FILE* refuse(SOpenFailure& failure, bool missing)
{
    failure.missing = missing;
    return nullptr;
}

// The name was opened, so something has it.
std::FILE* closeAndRefuse(int fd, SOpenFailure& failure)
{
    close(fd);
    return refuse(failure, false);
}

// Opened without blocking (a FIFO would wait for a writer) and checked on the
// descriptor itself, so the name cannot change its kind in between. The flag
// changes nothing for a regular file.
std::FILE* openWithSystem(char const* name, SOpenFailure& failure)
{
    std::string const path = nativePath(name);
    int const fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(failure, errno == ENOENT);
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return closeAndRefuse(fd, failure);
    std::FILE* const stream = fdopen(fd, "rb");
    if (!stream)
        return closeAndRefuse(fd, failure);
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
