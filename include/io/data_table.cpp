#include "include/general/link_anchor.h"
#include "include/io/data_table.h"

#include <algorithm>

namespace {
// The outcome of the last piece comparison, read by the `operator<` that
// follows it. Per thread, so that comparisons on different threads never mix.
thread_local signed char module_compare = 0;
}  // namespace

CDModule::CDModule(unsigned char const* data, unsigned int length)
    : data(data), length(length), checksum(crc32::getChecksum(data, length))
{
}

CDModule::~CDModule()
{
    if (owned)
        delete[] data;
    // Unlinks the chain piece by piece, so that a long chain cannot exhaust the stack.
    while (nextPiece)
        nextPiece = std::move(nextPiece->nextPiece);
}

void CDModule::duplicateData()
{
    if (owned)
        return;
    unsigned char* copy = length > 0 ? new unsigned char[length] : nullptr;
    if (copy)
        std::copy(data, data + length, copy);
    data = copy;
    owned = true;
}

bool CDModule::operator>(CDModule const& other) const
{
    module_compare = -1;
    if (checksum != other.checksum)
        return checksum > other.checksum;
    if (length != other.length)
        return length > other.length;
    module_compare = static_cast<signed char>(fastCompare(data, other.data, length));
    return module_compare == 1;
}

bool CDModule::operator<(CDModule const&) const
{
    return module_compare < 0;
}
