// The texture frame of the terrain renderer: a frame beneath the eye that
// the detail and water textures are tied to. It follows the eye in steps of
// `gridStep`, so that their texture coordinates stay small and stable near
// the eye. Pure functions: the renderer applies what they give.
#pragma once

// The frame's axes and origin, in planet coordinates (the view holds them).
struct TTextureFrame {
    float* x;
    float* y;
    float* z;
    float* origin;
};

struct TTextureScales {
    float detailScale = 0.01f;
    float gridStep = 0.1f;
    float waterScale[2] = {0.01f, 0.1f};
    float waterSpeed[2] = {0.01f, 0.1f};
};

// Column-major 4 x 4 texture matrices.
struct TTerrainTextureMatrices {
    float detail[16];
    float coarse[16];
    float water[4][16];
};

// Turns the frame so that its z axis points from the planet centre to the
// eye, moves and snaps its origin beneath the eye, and gives the texture
// matrices of the frame before the snap; tau is the running time in seconds.
TTerrainTextureMatrices followEye(TTextureFrame frame, float const* eye, TTextureScales const& scales, double tau);

// The vegetation fade ramps: 64 x 1, white, alpha of pixel j in ramp i.
inline constexpr unsigned int RAMP_COUNT = 4;
inline constexpr unsigned int RAMP_WIDTH = 64;
unsigned char rampAlpha(unsigned int ramp, unsigned int j);
// The ramp the blended vegetation pass uses for a level: steeper the
// nearer the level is to the roots.
unsigned int rampForLevel(unsigned int depth, unsigned int level);

// The levels the passes draw: from the finest rendered one up to six
// coarser, no coarser than the roots. Empty (first > last) when nothing was
// rendered.
struct TLevelRange {
    unsigned int first;
    unsigned int last;
};
TLevelRange drawnLevels(unsigned int minRenderedLevel, unsigned int depth);
