// A planet's terrain: 20 root sectors on a jittered icosahedron, built from
// the planet's name. Everything random derives from the name, drawn in a
// fixed order, so a name always gives the same planet. Finer sectors are
// made later, on demand.
#pragma once

#include <algorithm>
#include <cmath>

#include "include/general/crc32.h"
#include "include/general/exception.h"
#include "include/general/random.h"
#include "include/math/object.h"
#include "include/math/vector.h"
#include "include/string/str_class.h"
#include "include/structure/fractal_map.h"

namespace Fractal {

// The icosahedron's 20 faces over its 12 vertices; face i is root i.
inline constexpr unsigned int ICOSAHEDRON_FACES[20][3] = {
    {0, 1, 2},  {0, 2, 3},  {0, 3, 4},  {0, 4, 5},  {0, 5, 1},  {2, 1, 6},  {3, 2, 7},
    {4, 3, 8},  {5, 4, 9},  {1, 5, 10}, {2, 6, 7},  {3, 7, 8},  {4, 8, 9},  {5, 9, 10},
    {1, 10, 6}, {7, 6, 11}, {8, 7, 11}, {9, 8, 11}, {10, 9, 11}, {6, 10, 11}};

// Longitude and latitude in degrees of the 12 vertices. The rings lie at
// +-30 degrees, not at the regular icosahedron's +-26.57.
inline constexpr int ICOSAHEDRON_VERTICES[12][2] = {
    {0, 90},     {0, 30},     {-72, 30},    {-144, 30},   {-216, 30},   {-288, 30},
    {-36, -30},  {-108, -30}, {-180, -30},  {-252, -30},  {-324, -30},  {0, -90}};

// The base of the root names: character i (from 1) raised by i - 1; one that
// becomes 0 is 1.
CString rootNameBase(CString const& planet);

}  // namespace Fractal

template <class Module, class Norm = CRadialNorm>
class CSphereMap : public CFixedFractalMap<Module, Norm, 20> {
public:
    using Data = CFractalData<double>;
    using Sector = CFractalSector<Module, Norm>;

    // The 20 generated roots of the planet `name` at level min(depth, 31):
    // min and max are the attribute ranges, weight how strongly each root
    // layer pulls an attribute towards a random value.
    void build(Data const& min, Data const& max, Data const& weight, unsigned int depth, CString const& name);

private:
    // The factor of the vertices' radial jitter.
    static constexpr double VAR_SCALE = 2.0;
};

template <class Module, class Norm>
void CSphereMap<Module, Norm>::build(Data const& min, Data const& max, Data const& weight, unsigned int depth,
                                     CString const& name)
{
    depth = std::min(depth, CFractalMap<Module, Norm>::MAX_DEPTH);
    this->minimum = min;
    this->maximum = max;
    double amp = (max.height - min.height) / 2 + 0.00001;
    this->resetTree(depth);
    this->deleteWaste();
    double const mid = (max.height + min.height) / 2;
    CRandom planet(crc32::getChecksum(name.c_str(), name.Length()));

    ObjectMath::CGraph graph;
    ObjectMath::_oMakeGraph(graph, &Fractal::ICOSAHEDRON_FACES[0][0], 60);
    if (graph.vertexCount != 12)
        throw new CException(Fractal::Location::templateFile, Fractal::Location::buildFunction,
                             Fractal::Location::badGraphLine, "bad graph");

    double position[12][3];
    for (unsigned int v = 0; v < 12; ++v) {
        double const r = planet.getFloat(-1, 1) * amp * VAR_SCALE + mid;
        VectorMath::_sphereCoords(Fractal::ICOSAHEDRON_VERTICES[v][0], Fractal::ICOSAHEDRON_VERTICES[v][1], r,
                                  position[v]);
    }
    double growth[12];
    for (double& g : growth)
        g = planet.getFloat() * (max.growth - min.growth) + min.growth;

    CString const base = Fractal::rootNameBase(name);
    for (unsigned int i = 0; i < 20; ++i) {
        Sector& root = this->roots[i];
        root.level = depth;
        root.name = base + "-" + CString(static_cast<char>('a' + i));
        root.random.setSeed(crc32::getChecksum(root.name.c_str(), root.name.Length()));
        // Linking in index order gives each shared border one producer;
        // a planet built again starts from the same flags.
        for (unsigned char& flag : root.edgeFlags)
            flag = 1;
    }
    for (unsigned int i = 0; i < 20; ++i) {
        Sector& root = this->roots[i];
        auto const& face = graph.faces[i];
        for (unsigned int k = 0; k < 3; ++k) {
            unsigned int const v = Fractal::ICOSAHEDRON_FACES[i][k];
            auto& corner = root.getCorner(k);
            VectorMath::_copy3(position[v], corner.position);
            CRadialNorm::get(corner.position, corner.normal);
            corner.data.growth = growth[v];
            corner.data.height = VectorMath::_length(corner.position);
            corner.data.ground = planet.getFloat() * (max.ground - min.ground) + min.ground;
        }
        typename Sector::Link links[3];
        for (unsigned int k = 0; k < 3; ++k)
            links[k] = link(&this->roots[face.neighbour[k]->index], face.side[k]);
        root.setNeighbors(links[0], links[1], links[2]);
    }

    Data const layerMin(mid - 5 * amp, min.growth, min.ground);
    Data const layerMax(mid + 3 * amp, max.growth, max.ground);
    // Layer by layer over all roots: a border written into a neighbour is in
    // place before the neighbour's next layer reads it.
    for (unsigned int layer = 5; layer-- > 0;)
        for (Sector& root : this->roots)
            root.generateLayer(layer, layerMin, layerMax, weight);
    for (Sector& root : this->roots)
        root.fillAllNormals();
    for (Sector& root : this->roots)
        root.mergeBorderNormals(false);
    // All corner normals are merged before any render array is built: a
    // corner merge writes into every root around the corner.
    for (Sector& root : this->roots)
        root.mergeCornerNormals(false);
    for (Sector& root : this->roots) {
        root.rebuild();
        root.updateSphere();
    }
    this->amplitude = amp * 5;
}
