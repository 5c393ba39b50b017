#include "include/general/link_anchor.h"
#include "include/general/crc32.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned int reflect(unsigned int value, unsigned char bits)
{
    unsigned int result = 0;
    for (unsigned int i = 0; i < bits && i < 32; ++i) {
        const unsigned int target = bits - 1u - i;
        if ((value >> i & 1u) && target < 32)
            result |= 1u << target;
    }
    return result;
}

// The byte table of the reflected polynomial, made from the MSB-first
// polynomial 0x04C11DB7. Built at compile time, so no thread can see it half
// done.
constexpr std::array<std::uint32_t, 256> makeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (unsigned int i = 0; i < 256; ++i) {
        std::uint32_t word = reflect(i, 8) << 24;
        for (int k = 0; k < 8; ++k)
            word = (word << 1) ^ (word & 0x80000000u ? 0x04C11DB7u : 0u);
        table[i] = reflect(word, 32);
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> crc32_table = makeTable();
static_assert(crc32_table[1] == 0x77073096u && crc32_table[128] == 0xEDB88320u);

// The running value of the one sequence in progress.
std::uint32_t crc32_last = 0xFFFFFFFFu;

std::uint32_t feed(std::uint32_t value, void const* data, unsigned int length)
{
    auto const* p = static_cast<unsigned char const*>(data);
    for (unsigned int i = 0; i < length; ++i)
        value = (value >> 8) ^ crc32_table[(value ^ p[i]) & 0xFFu];
    return value;
}

template <class T>
int threeWay(T a, T b)
{
    return a > b ? 1 : a < b ? -1 : 0;
}

}  // namespace

namespace crc32 {

unsigned int getChecksum(void const* data, unsigned int length)
{
    return feed(0xFFFFFFFFu, data, length) ^ 0xFFFFFFFFu;
}

void beginSequence()
{
    crc32_last = 0xFFFFFFFFu;
}

void calcNext(void const* data, unsigned int length)
{
    crc32_last = feed(crc32_last, data, length);
}

unsigned int endSequence()
{
    return ~crc32_last;
}

}  // namespace crc32

unsigned int crc32reflect(unsigned int value, unsigned char bits)
{
    return reflect(value, bits);
}

int fastCompare(void const* a, void const* b, unsigned int length)
{
    static_assert(std::endian::native == std::endian::little, "words are read as little-endian");
    auto const* pa = static_cast<unsigned char const*>(a);
    auto const* pb = static_cast<unsigned char const*>(b);
    const unsigned int words = length / 4;
    for (unsigned int i = 0; i < words; ++i, pa += 4, pb += 4) {
        std::int32_t wa;
        std::int32_t wb;
        std::memcpy(&wa, pa, 4);
        std::memcpy(&wb, pb, 4);
        if (wa != wb)
            return threeWay(wa, wb);
    }
    for (unsigned int i = 0; i < length % 4; ++i)
        if (pa[i] != pb[i])
            return threeWay(static_cast<std::int8_t>(pa[i]), static_cast<std::int8_t>(pb[i]));
    return 0;
}
