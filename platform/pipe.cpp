/*
 * Owns the two descriptors of one pipe2() pair. write() and readAll() loop until the full count
 * has moved, because a single system call may transfer less.
 */
#include "platform/pipe.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Platform {

AnonymousPipe::AnonymousPipe(unsigned long size)
{
    int ends[2];
    // On failure both ends stay -1, so isOpen() is false and the destructor closes nothing.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    readEnd = ends[0];
    writeEnd = ends[1];
    // The kernel rounds the size up to whole pages; a refusal keeps the default.
    if (size != 0 && size <= 0x7FFFFFFFul)
        fcntl(writeEnd, F_SETPIPE_SZ, static_cast<int>(size));
}

AnonymousPipe::~AnonymousPipe()
{
    if (readEnd >= 0)
        close(readEnd);
    if (writeEnd >= 0)
        close(writeEnd);
}

bool AnonymousPipe::write(void const* data, unsigned int n)
{
    auto const* bytes = static_cast<char const*>(data);
    while (n > 0) {
        ssize_t const written = ::write(writeEnd, bytes, n);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // With n = 10 and 4 written, the next round sends the remaining 6 from 4 bytes further on.
        bytes += written;
        n -= static_cast<unsigned int>(written);
    }
    return true;
}

bool AnonymousPipe::readAll(void* data, unsigned int n)
{
    auto* bytes = static_cast<char*>(data);
    while (n > 0) {
        ssize_t const got = ::read(readEnd, bytes, n);
        if (got < 0 && errno == EINTR)
            continue;
        // 0 means end of data. Bytes read before that stay in the buffer, but the caller is not
        // told how many.
        if (got <= 0)
            return false;
        bytes += got;
        n -= static_cast<unsigned int>(got);
    }
    return true;
}

long AnonymousPipe::available() const
{
    int count = 0;
    if (ioctl(readEnd, FIONREAD, &count) != 0)
        return -1;
    return count;
}

}  // namespace Platform
