/*
 * Hands whole buffers to libbz2's one-call functions and reduces their return codes to success or
 * failure. Both directions pass their code through resolveError, which stores a failing one in
 * last_code for errorStr to turn into text later. All callers share that variable, so the text may
 * describe another caller's failure if calls overlap.
 */
#include "include/general/link_anchor.h"
#include "include/io/bzip2.h"

#include <bzlib.h>

namespace bz2 {

std::atomic<int> last_code{0};

namespace {
constexpr int BlockSize100k = 9;
constexpr int WorkFactor = 30;
constexpr int Verbosity = 0;
constexpr int SmallMemory = 0;

char* bytes(void const* buffer)
{
    // libbz2 takes its source as char* but never writes through it.
    return const_cast<char*>(static_cast<char const*>(buffer));
}
}  // namespace

unsigned int compress(void const* src, unsigned int srcLen, void* dst, unsigned int& dstLen)
{
    int code = BZ2_bzBuffToBuffCompress(static_cast<char*>(dst), &dstLen, bytes(src), srcLen,
                                        BlockSize100k, Verbosity, WorkFactor);
    // Without the marker a failed call would hand back whatever dstLen held, which could pass for
    // a compressed size.
    if (resolveError(code))
        dstLen = 0xFFFFFFFFu;
    return dstLen;
}

bool decompress(void const* src, unsigned int srcLen, void* dst, unsigned int& dstLen)
{
    int const code = BZ2_bzBuffToBuffDecompress(static_cast<char*>(dst), &dstLen, bytes(src), srcLen,
                                                SmallMemory, Verbosity);
    return !resolveError(code);
}

char const* errorStr()
{
    // Before the first failure last_code is 0, which matches no case and gives the unknown-error
    // text.
    switch (last_code.load()) {
    case BZ_SEQUENCE_ERROR: return "bz2_error: 'BZ_SEQUENCE_ERROR'";
    case BZ_PARAM_ERROR: return "bz2_error: 'BZ_PARAM_ERROR'";
    case BZ_MEM_ERROR: return "bz2_error: 'BZ_MEM_ERROR'";
    case BZ_DATA_ERROR: return "bz2_error: 'BZ_DATA_ERROR'";
    case BZ_DATA_ERROR_MAGIC: return "bz2_error: 'BZ_DATA_ERROR_MAGIC'";
    case BZ_IO_ERROR: return "bz2_error: 'BZ_IO_ERROR'";
    case BZ_UNEXPECTED_EOF: return "bz2_error: 'BZ_UNEXPECTED_EOF'";
    case BZ_OUTBUFF_FULL: return "bz2_error: 'BZ_OUTBUFF_FULL'";
    case BZ_CONFIG_ERROR: return "bz2_error: 'BZ_CONFIG_ERROR'";
    default: return "bz2_error: unknown error";
    }
}

bool resolveError(int code)
{
    if (code == BZ_OK)
        return false;
    last_code = code;
    return true;
}

}  // namespace bz2
