// A model texture record as the texture table uses it: two back-links whose
// marker types the table and its links derive from, a face count and faces
// of one image record each.
#pragma once

namespace TestSupport {

struct TableMarker {};
struct LinkMarker {};

struct TextureFace {
    unsigned char* record = nullptr;
    unsigned int size = 0;
};

struct TextureRecord {
    TableMarker* tableLink = nullptr;
    LinkMarker* link = nullptr;
    long long name = 0;
    unsigned char faceCount = 0;
    TextureFace* faces[256] = {};
};

}  // namespace TestSupport
