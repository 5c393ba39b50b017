// Names looked up from pieces: the hash of a name made of parts, the index
// of a list's names, and the focus path with the hashes of its levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "include/io/focus_path.h"
#include "include/io/name_index.h"

TEST(NameHash, OfAWholeIsOfItsPartsInTurn)
{
    for (std::string_view const whole : {"", "a", "net.connect", "a1.a2.a3.set"}) {
        for (std::size_t cut = 0; cut <= whole.size(); ++cut)
            EXPECT_EQ(CNameHash::of(whole.substr(0, cut)).then(CNameHash::of(whole.substr(cut))), CNameHash::of(whole))
                << whole << " cut at " << cut;
    }
    EXPECT_NE(CNameHash::of("ab").value, CNameHash::of("ba").value);
    EXPECT_NE(CNameHash::of("a").value, CNameHash::of(std::string_view("a\0", 2)).value);
}

TEST(NameIndex, HoldsWhatWasAddedUntilRemovedAsOftenAsAdded)
{
    CNameIndex index;
    EXPECT_FALSE(index.mayHold(CNameHash::of("net.connect")));
    index.add("net.connect");
    index.add("net.connect");
    index.add("exit");
    EXPECT_TRUE(index.mayHold(CNameHash::of("net.connect")));
    EXPECT_TRUE(index.mayHold(CNameHash::of("exit")));
    EXPECT_FALSE(index.mayHold(CNameHash::of("net")));

    // What a dotted name ends in, after its last dot.
    EXPECT_TRUE(index.mayEndIn("connect"));
    EXPECT_TRUE(index.mayEndIn("sub.connect"));
    EXPECT_FALSE(index.mayEndIn("exit")) << "a name without a dot is found only alone";
    EXPECT_FALSE(index.mayEndIn("net"));

    index.remove("net.connect");
    EXPECT_TRUE(index.mayHold(CNameHash::of("net.connect")));
    EXPECT_TRUE(index.mayEndIn("connect"));
    index.remove("net.connect");
    EXPECT_FALSE(index.mayHold(CNameHash::of("net.connect")));
    EXPECT_FALSE(index.mayEndIn("connect"));
    index.remove("never.added");
    EXPECT_TRUE(index.mayHold(CNameHash::of("exit")));
}

// Names whose hashes a plain hash table of that many names would put in one
// bucket: the table hashes a number as itself, so names of hashes congruent
// modulo its bucket count share a bucket. Every question to such a table
// would walk them all; the index answers each in a logarithm of the count.
TEST(NameIndex, NamesOfOneBucketOfAPlainTableCostALogarithmEach)
{
    unsigned int const n = 2048;
    std::unordered_map<std::uint64_t, unsigned int> plain;
    for (unsigned int i = 0; i < n; ++i)
        plain[i] = i;
    std::uint64_t const buckets = plain.bucket_count();
    // "k" and four letters or digits, hashed a character at a time.
    std::string_view const alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<CNameHash> letters;
    for (char c : alphabet)
        letters.push_back(CNameHash::of(std::string_view(&c, 1)));
    std::vector<std::string> names;
    std::string name = "k....";
    CNameHash const k = CNameHash::of("k");
    for (std::size_t a = 0; a < alphabet.size() && names.size() < n; ++a) {
        CNameHash const ka = k.then(letters[a]);
        for (std::size_t b = 0; b < alphabet.size() && names.size() < n; ++b) {
            CNameHash const kab = ka.then(letters[b]);
            for (std::size_t c = 0; c < alphabet.size() && names.size() < n; ++c) {
                CNameHash const kabc = kab.then(letters[c]);
                for (std::size_t d = 0; d < alphabet.size() && names.size() < n; ++d)
                    if (kabc.then(letters[d]).value % buckets == 0) {
                        name[1] = alphabet[a], name[2] = alphabet[b], name[3] = alphabet[c], name[4] = alphabet[d];
                        names.push_back(name);
                    }
            }
        }
    }
    ASSERT_EQ(names.size(), n);

    CNameIndex index;
    for (std::string const& name : names) {
        index.add(name);
        index.add("folder." + name);  // ends in the name after its dot
    }
    for (std::string const& name : names) {
        EXPECT_TRUE(index.mayHold(CNameHash::of(name)));
        EXPECT_TRUE(index.mayEndIn(name));
    }
    EXPECT_FALSE(index.mayHold(CNameHash::of("absent")));
    // Four additions and questions a name.
    double const logN = std::log2(static_cast<double>(n));
    EXPECT_LE(static_cast<double>(index.visits()), 4 * n * 3 * logN);
}

TEST(FocusPath, KeepsEachLevelsPrefixAndItsHash)
{
    CFocusPath path;
    EXPECT_EQ(path.depth(), 0u);
    EXPECT_EQ(path.prefix(0), "");
    EXPECT_STREQ(path.joined().c_str(), "");
    EXPECT_FALSE(path.leave());

    path.enter("net");
    path.enter("a.b");  // a name keeps its dots
    path.enter("");
    EXPECT_EQ(path.depth(), 3u);
    EXPECT_EQ(path.prefix(1), "net.");
    EXPECT_EQ(path.prefix(2), "net.a.b.");
    EXPECT_EQ(path.prefix(3), "net.a.b..");
    EXPECT_STREQ(path.joined().c_str(), "net.a.b.");
    for (unsigned int n = 0; n <= path.depth(); ++n)
        EXPECT_EQ(path.prefixHash(n), CNameHash::of(path.prefix(n))) << n;

    EXPECT_TRUE(path.leave());
    EXPECT_STREQ(path.joined().c_str(), "net.a.b");
    path.enter("sub");
    EXPECT_EQ(path.prefix(3), "net.a.b.sub.");
    EXPECT_EQ(path.prefixHash(3), CNameHash::of("net.a.b.sub."));
    path.clear();
    EXPECT_EQ(path.depth(), 0u);
    EXPECT_STREQ(path.joined().c_str(), "");
}
