// Names looked up from pieces: the hash of a name made of parts, the index
// of a list's names, and the focus path with the hashes of its levels.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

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
