// Holds a fuzzer's walk over a chunk file to the headers the file has room
// for: ends the run (so that the fuzzer reports the input) when the walk, on
// any of the readers it opens, has read more, as a walk that is not linear in
// the file's size would.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "include/io/riff_handler.h"

class CHeaderBound {
public:
    // A header for every 8 bytes of the file and 64 more: stated here, not
    // taken from the reader, so that a reader whose own bound is wrong
    // fails the run.
    explicit CHeaderBound(std::uint64_t fileSize)
        : bound(fileSize / 8 + 64), before(CRiffFile::headersReadOnThisThread())
    {
    }
    ~CHeaderBound()
    {
        if (CRiffFile::headersReadOnThisThread() - before > bound)
            std::abort();
    }
    // True once the walk has read all the headers it may: every further
    // header is missing to it, and every container it enters is empty.
    bool spent() const { return CRiffFile::headersReadOnThisThread() - before >= bound; }

    CHeaderBound(CHeaderBound const&) = delete;
    CHeaderBound& operator=(CHeaderBound const&) = delete;

private:
    std::uint64_t const bound;
    std::uint64_t const before;
};
