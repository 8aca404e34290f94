#pragma once
// What the device may count on from the GL driver it runs on, and which of
// its ways of drawing it takes there. Worked out when the device is made, and
// again after every reset and every switch between window and full screen
// (the window's buffer may be another one then).
//
// The plain way is the default everywhere: every upright rectangle as a quad
// of two triangles, textures sampled with the filter the game set, every
// frame drawn into the offscreen back buffer and copied into the window when
// it is presented. The other ways give the same pixels and pay only on a
// software rasteriser, most of them only on one that sets up, bins and
// shades every primitive itself on the processor; the record turns each on
// only where that holds.
#include <string>
#include <vector>

struct RGLCaps {
    // GL_RENDERER and GL_VERSION as the driver gives them (for the trace).
    std::string renderer, version;
    // The driver is a software rasteriser that bins primitives into tiles
    // and shades them in threads (Mesa's llvmpipe): each primitive costs a
    // set-up and a binning of its own, filtering costs shader work for every
    // pixel, and a copy of the frame costs a pass over all its pixels. The
    // first two ways below exist for it alone.
    bool binningSoftware = false;
    // The driver rasterises on the processor: llvmpipe, or Mesa's softpipe,
    // which shades in the calling thread. Copying a frame into the window
    // costs a shaded pass over all its pixels there (the copy turns the rows
    // over, so it is drawn even as a blit).
    bool softwareRaster = false;
    // Point sprites with their coordinate origin settable (GL 2.0): needed
    // to draw a square as one point.
    bool pointSprites = false;
    // The largest point the driver draws as a square (the aliased limit, or
    // the smooth one where a driver holds it lower).
    float maxPointSize = 1;
    // Upright squares go to GL as one point each instead of two triangles:
    // on a binning software rasteriser a point is one set-up instead of two.
    bool squaresAsPoints = false;
    // Rectangles that put every pixel centre on a texel centre, one texel to
    // a pixel, are sampled without the filter: the filter would give each
    // pixel its own texel anyway, and a software rasteriser then skips the
    // weights.
    bool exactUnfiltered = false;
    // glClipControl (GL 4.5 or ARB_clip_control): the window's origin can
    // be put at its top, so that drawing straight into it keeps Direct3D's
    // rows and faces.
    bool clipControl = false;
    // The window's buffer has no alpha and still holds the presented picture
    // after a swap (tried with three near-black frames): a frame can go on
    // drawing over the last one there.
    bool windowKeepsPicture = false;
    // RUNNER_OFFSCREEN_ONLY is set: never draw straight into the window.
    bool offscreenOnly = false;
    // Frames are drawn straight into the window where the last one was
    // presented unscaled: one pass over the pixels a frame instead of a draw
    // and a copy. Needs the three above and a software rasteriser.
    bool drawIntoWindow = false;

    // One line for each decision, for the trace.
    std::vector<std::string> Lines() const;
};

// The decisions from what the driver told and what the probes found.
void GL_DecideCaps(RGLCaps& caps);
