/*
 * Hashes names as polynomials over a prime field and counts them in two maps, one for whole names
 * and one for last parts. add() and remove() treat both maps alike, which keeps their counts in
 * step.
 */
#include "include/general/link_anchor.h"
#include "include/io/name_index.h"

namespace {

constexpr std::uint64_t prime = (std::uint64_t{1} << 61) - 1;
// Any base of the field will do; a fixed one keeps runs repeatable.
constexpr std::uint64_t base = 0x1C3A5F7B29D1ULL;

std::uint64_t times(std::uint64_t a, std::uint64_t b)
{
    unsigned __int128 const product = static_cast<unsigned __int128>(a) * b;
    // 2^61 is 1 modulo the prime, so the bits above the lowest 61 are simply added to them. That
    // sum can need 62 bits, hence the second fold.
    std::uint64_t folded = static_cast<std::uint64_t>(product & prime) + static_cast<std::uint64_t>(product >> 61);
    folded = (folded & prime) + (folded >> 61);
    return folded >= prime ? folded - prime : folded;
}

std::uint64_t plus(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t const sum = a + b;
    return sum >= prime ? sum - prime : sum;
}

// What follows a dotted name's last dot; a name without a dot has none.
bool lastPart(std::string_view name, std::string_view& part)
{
    std::size_t const dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    part = name.substr(dot + 1);
    return true;
}

}  // namespace

CNameHash CNameHash::of(std::string_view text)
{
    CNameHash hash;
    for (char c : text) {
        // The added 1 keeps a zero byte from hashing like no byte at all.
        hash.value = plus(times(hash.value, base), static_cast<unsigned char>(c) + 1u);
        hash.power = times(hash.power, base);
    }
    return hash;
}

CNameHash CNameHash::then(CNameHash tail) const
{
    // Shifts this value past the tail: "a" is 98 and "b" is 99, giving 98 * base + 99, the same as
    // of("ab").
    return {plus(times(value, tail.power), tail.value), times(power, tail.power)};
}

void CNameIndex::add(std::string_view name)
{
    add(names, CNameHash::of(name));
    if (std::string_view part; lastPart(name, part))
        add(lastParts, CNameHash::of(part));
}

void CNameIndex::remove(std::string_view name)
{
    remove(names, CNameHash::of(name));
    if (std::string_view part; lastPart(name, part))
        remove(lastParts, CNameHash::of(part));
}

bool CNameIndex::mayHold(CNameHash name) const
{
    return names.contains(name.value);
}

bool CNameIndex::mayEndIn(std::string_view word) const
{
    std::string_view part = word;
    // Without a dot `part` stays the whole word.
    lastPart(word, part);
    return lastParts.contains(CNameHash::of(part).value);
}

void CNameIndex::add(Counts& counts, CNameHash hash)
{
    ++counts[hash.value];
}

void CNameIndex::remove(Counts& counts, CNameHash hash)
{
    auto const found = counts.find(hash.value);
    // "a.x" and "b.x" share the last part "x" with count 2, so removing one must leave the entry.
    if (found != counts.end() && --found->second == 0)
        counts.erase(found);
}
