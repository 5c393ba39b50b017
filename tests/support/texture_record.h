// A model texture record as the texture table uses it: two untyped
// back-links, a face count and faces of one image record each.
#pragma once

namespace TestSupport {

struct TextureFace {
    unsigned char* record = nullptr;
    unsigned int size = 0;
};

struct TextureRecord {
    void* tableLink = nullptr;
    void* link = nullptr;
    long long name = 0;
    unsigned char faceCount = 0;
    TextureFace* faces[256] = {};
};

}  // namespace TestSupport
