// Image rows are packed: no row padding on upload or read-back while an
// instance lives (the previous pixel-store state comes back afterwards).
#pragma once

#include <GL/gl.h>

class VynPackedRows {
public:
    VynPackedRows()
    {
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
    ~VynPackedRows() { glPopClientAttrib(); }
    VynPackedRows(VynPackedRows const&) = delete;
    VynPackedRows& operator=(VynPackedRows const&) = delete;
};
