#include "include/general/link_anchor.h"
#include "include/general/crc32.h"

#include <array>
#include <bit>
#include <cstddef>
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

// The byte tables of the reflected polynomial, made from the MSB-first
// polynomial 0x04C11DB7. Table 0 advances the value by one byte; table k
// gives the effect of a byte followed by k zero bytes, so that sixteen
// lookups advance the value by sixteen bytes at once. Built at compile time,
// so no thread can see them half done.
constexpr unsigned int SLICE = 16;
using TTables = std::array<std::array<std::uint32_t, 256>, SLICE>;

constexpr TTables makeTables()
{
    TTables tables{};
    for (unsigned int i = 0; i < 256; ++i) {
        std::uint32_t word = reflect(i, 8) << 24;
        for (int k = 0; k < 8; ++k)
            word = (word << 1) ^ (word & 0x80000000u ? 0x04C11DB7u : 0u);
        tables[0][i] = reflect(word, 32);
    }
    for (unsigned int k = 1; k < SLICE; ++k)
        for (unsigned int i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFFu];
    return tables;
}

constexpr TTables crc32_tables = makeTables();
static_assert(crc32_tables[0][1] == 0x77073096u && crc32_tables[0][128] == 0xEDB88320u);

// The running value of the one sequence in progress.
std::uint32_t crc32_last = 0xFFFFFFFFu;

std::uint32_t loadLittleEndian(unsigned char const* p)
{
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

// The four bytes of `word`, whose first byte lies `ahead` bytes before the
// end of its slice.
std::uint32_t lookUpWord(std::uint32_t word, unsigned int ahead)
{
    return crc32_tables[ahead][word & 0xFFu] ^ crc32_tables[ahead - 1][word >> 8 & 0xFFu] ^
           crc32_tables[ahead - 2][word >> 16 & 0xFFu] ^ crc32_tables[ahead - 3][word >> 24];
}

std::uint32_t feed(std::uint32_t value, void const* data, unsigned int length)
{
    static_assert(std::endian::native == std::endian::little, "slices are read as little-endian words");
    auto const* p = static_cast<unsigned char const*>(data);
    std::size_t left = length;
    for (; left >= SLICE; left -= SLICE, p += SLICE)
        value = lookUpWord(loadLittleEndian(p) ^ value, 15) ^ lookUpWord(loadLittleEndian(p + 4), 11) ^
                lookUpWord(loadLittleEndian(p + 8), 7) ^ lookUpWord(loadLittleEndian(p + 12), 3);
    for (; left > 0; --left, ++p)
        value = (value >> 8) ^ crc32_tables[0][(value ^ *p) & 0xFFu];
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
