// Anonymous pipes private to this process (never inherited by children).
#pragma once

namespace Platform {

class AnonymousPipe {
public:
    // `size` is the wanted buffer size in bytes; 0 keeps the system's default.
    explicit AnonymousPipe(unsigned long size);
    // Closes the read end, then the write end.
    ~AnonymousPipe();
    AnonymousPipe(AnonymousPipe const&) = delete;
    AnonymousPipe& operator=(AnonymousPipe const&) = delete;

    // The creation succeeded.
    bool isOpen() const { return readEnd >= 0; }
    // Writes all n bytes, blocking while the pipe is full.
    bool write(void const* data, unsigned int n);
    // Reads exactly n bytes, blocking until they are there; false at end or on error.
    bool readAll(void* data, unsigned int n);
    // Bytes waiting in the pipe, or -1 when that cannot be asked.
    long available() const;

private:
    int readEnd = -1;
    int writeEnd = -1;
};

}  // namespace Platform
