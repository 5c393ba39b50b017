// Whole-buffer bzip2 compression and decompression through libbz2, keeping
// the code of the last failure for an error text. Never throws, shows nothing.
#pragma once

#include <atomic>

namespace bz2 {

// libbz2's code of the most recent failed call; 0 until one fails, and not
// reset by a later success. Atomic only so that concurrent callers never race.
extern std::atomic<int> last_code;

// Block size 9, work factor 30. `dstLen` holds the capacity of `dst` on entry
// and the compressed size on return; on failure it is set to 0xFFFFFFFF.
// Returns `dstLen`.
unsigned int compress(void const* src, unsigned int srcLen, void* dst, unsigned int& dstLen);

// `dstLen` holds the capacity of `dst` on entry and the decompressed size on
// return, which may be less than the capacity; a stream that needs more
// fails with BZ_OUTBUFF_FULL. A caller that needs `dst` filled compares the
// size returned.
bool decompress(void const* src, unsigned int srcLen, void* dst, unsigned int& dstLen);

// The text for `last_code`, such as "bz2_error: 'BZ_DATA_ERROR'".
char const* errorStr();

// A non-zero code is kept in `last_code` and reported as true (a failure).
bool resolveError(int code);

}  // namespace bz2
