/*
 * Stateless arithmetic behind the scenery's choices. The scale from meanAxisLength feeds
 * levelOfDetail, and the corners from cageCorners feed cageVisible, which needs their w of 1 for
 * the matrix's translation to apply.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_scenery_decisions.h"

#include <algorithm>
#include <cmath>

namespace VynSceneryDecisions {

unsigned int levelOfDetail(SLevelInput const& input)
{
    if (input.status == structureHidden)
        return hiddenLevel;
    const float distance = std::clamp(input.eyeDistance - input.scaledRadius, 0.0f, 100000.0f);
    unsigned int level = 0;
    if (input.status == structureDistance) {
        // With scaledRadius 2, scale 1 and lodFactor 10 the unit is 20: a distance of 85 gives q =
        // 4.25, whose base-2 logarithm is about 2.09, so level 2. The lower bound of 1 keeps the
        // logarithm from going negative.
        const float q = std::max(distance / (input.scaledRadius * input.scale) / input.lodFactor, 1.0f);
        // A structure without size is as far away as can be: nothing is drawn.
        const double steps = std::log(double(q)) / std::log(2.0);
        level = steps < hiddenLevel ? static_cast<unsigned int>(steps) : hiddenLevel;
    }
    if (distance > input.maximumDistance && input.status != structureAlways)
        return hiddenLevel;
    return level;
}

float meanAxisLength(double const* m)
{
    double sum = 0;
    for (int column = 0; column < 3; ++column)
        sum += std::sqrt(m[column * 4] * m[column * 4] + m[column * 4 + 1] * m[column * 4 + 1] +
                         m[column * 4 + 2] * m[column * 4 + 2]);
    return static_cast<float>(sum / 3);
}

bool cageVisible(double const* clip, float const (*cage)[4])
{
    // Per plane (x <= w, -x <= w, ... for x, y and z): a corner beyond it.
    unsigned int beyondAll = 0x3F;
    for (int corner = 0; corner < 8; ++corner) {
        double c[4];
        for (int row = 0; row < 4; ++row)
            c[row] = clip[row] * cage[corner][0] + clip[4 + row] * cage[corner][1] + clip[8 + row] * cage[corner][2] +
                     clip[12 + row] * cage[corner][3];
        unsigned int beyond = 0;
        for (int axis = 0; axis < 3; ++axis) {
            if (c[axis] >= c[3])
                beyond |= 1u << (axis * 2);
            if (c[axis] <= -c[3])
                beyond |= 2u << (axis * 2);
        }
        // A bit survives only while every corner so far lies beyond that plane. Corners beyond
        // different planes clear each other's bits, so a box spanning the view is kept.
        beyondAll &= beyond;
        if (!beyondAll)
            return true;
    }
    return false;
}

void cageCorners(float const* box, float (*cage)[4])
{
    // The corner number's bits choose the sides: corner 5 (binary 101) takes maximum x, minimum y
    // and maximum z.
    for (int corner = 0; corner < 8; ++corner) {
        cage[corner][0] = box[corner & 4 ? 3 : 0];
        cage[corner][1] = box[corner & 2 ? 4 : 1];
        cage[corner][2] = box[corner & 1 ? 5 : 2];
        cage[corner][3] = 1;
    }
}

}  // namespace VynSceneryDecisions
