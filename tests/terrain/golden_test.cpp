#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/terrain/terrain_fixture.h"

namespace {

using namespace TerrainTest;

// Values computed once by an independent model of the planet's generation
// (tools/terrain_golden.py: the draw order, the root layers, the normals and
// their merges, and the interpolation of children, written from the formulas
// rather than from this code), for the client's planet ranges at depth 13.
struct Golden {
    unsigned int vertex;
    double height, ground, growth;
};
struct PlanetGolden {
    char const* name;
    Golden root0[4];   // root 0
    Golden root13[3];  // root 13
    Golden deep[4];    // root 7, ten times its centre child: a level-3 sector
};

PlanetGolden const goldens[] = {
    {"7",
     {{0, 403837.27527624054, 0.5928623485565185, 0.9310587048530579},
      {100, 401046.13311415387, 0.5555449192156094, 0.6696189746705571},
      {300, 402643.63372939127, 0.5392217205333709, 0.753945655798912},
      {560, 407557.6038549536, 0.6996527194976806, 0.5137180685997009}},
     {{45, 399514.06868208456, 0.4916519363866776, 0.5777266689469778},
      {277, 393365.28260622674, 0.4921614835818283, 0.6494237479546652},
      {528, 392350.1081275428, 0.6451588582992553, 0.8335215449333191}},
     {{47, 401701.6905994976, 0.4236648781377751, 0.20484394360989588},
      {250, 401811.7918828364, 0.42304590609389614, 0.31430503312755154},
      {400, 401817.70701326017, 0.4228157883404428, 0.14125408649244814},
      {1, 401683.6725287884, 0.4239987136408924, 0.16840967439598337}}},
    {"Aldebrin",
     {{0, 393081.08757196664, 0.16840357661247252, 0.8792687654495239},
      {100, 394715.7548269316, 0.31726210395281895, 0.682763828319315},
      {300, 396716.8801917014, 0.3672247346491814, 0.33890289341807367},
      {560, 395000.5798214859, 0.59103853225708, 0.8855860829353333}},
     {{45, 403049.494791541, 0.5623532391766776, 0.4863224342480758},
      {277, 400969.3560276571, 0.524061913844191, 0.4615240120437216},
      {528, 404829.49305788067, 0.6376878976821899, 0.3328348696231842}},
     {{47, 397780.85311706015, 0.39242914540819296, 0.4663373181777425},
      {250, 397725.81941334775, 0.39230631666755056, 0.38885296545205283},
      {400, 397733.8883612724, 0.39221512935728525, 0.523395550984114},
      {1, 397699.1067028486, 0.3925832791887688, 0.5395845159427058}}},
};

void expectGolden(Sector const& s, Golden const& g, char const* where)
{
    Point const& p = s.points[g.vertex];
    // The model rounds in its own order: heights of about 400,000 agree to
    // within a few units in the last place.
    EXPECT_NEAR(p.data.height, g.height, 1e-9) << where << " vertex " << g.vertex;
    EXPECT_NEAR(p.data.ground, g.ground, 1e-12) << where << " vertex " << g.vertex;
    EXPECT_NEAR(p.data.growth, g.growth, 1e-12) << where << " vertex " << g.vertex;
}

class GoldenPlanet : public testing::TestWithParam<PlanetGolden> {};

TEST_P(GoldenPlanet, RootsAndALevel3SectorHoldTheirValues)
{
    PlanetGolden const& g = GetParam();
    auto const planet = std::make_unique<Planet>();
    buildPlanet(*planet, g.name);
    for (Golden const& v : g.root0)
        expectGolden(planet->roots[0], v, "root 0");
    for (Golden const& v : g.root13)
        expectGolden(planet->roots[13], v, "root 13");
    Sector* s = &planet->roots[7];
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(s->requestChildren(0));
        s = s->children[3];
    }
    ASSERT_EQ(s->level, 3u);
    for (Golden const& v : g.deep)
        expectGolden(*s, v, "level 3");
}

INSTANTIATE_TEST_SUITE_P(Names, GoldenPlanet, testing::ValuesIn(goldens),
                         [](auto const& info) { return std::string(info.param.name[0] == '7' ? "Seven" : info.param.name); });

}  // namespace
