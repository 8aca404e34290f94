/*
 * Turns what the driver reported and what the probes found into the device's drawing choices, and
 * prints them for the trace. GL_DecideCaps reads the fields the device has already filled in
 * (renderer, pointSprites, maxPointSize, clipControl, windowKeepsPicture) and derives the rest
 * from them, so it can run again after a probe changes one of its inputs.
 */
#include "platform/gl/GL_Caps.h"

#include <cstdlib>

namespace {

std::string OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace

void GL_DecideCaps(RGLCaps& c) {
    c.binningSoftware = c.renderer.find("llvmpipe") != std::string::npos;
    c.softwareRaster = c.binningSoftware || c.renderer.find("softpipe") != std::string::npos;
    const char* offscreen = std::getenv("RUNNER_OFFSCREEN_ONLY");
    // The variable counts as set only when it is non-empty and not "0": "1" turns it on, while ""
    // and "0" leave it off.
    c.offscreenOnly = offscreen && *offscreen && std::string(offscreen) != "0";
    c.squaresAsPoints = c.binningSoftware && c.pointSprites && c.maxPointSize > 1;
    c.exactUnfiltered = c.binningSoftware;
    // This reads windowKeepsPicture, which the device probes only after a first call, so a second
    // call is needed before this can come out on.
    c.drawIntoWindow = c.softwareRaster && c.clipControl && c.windowKeepsPicture && !c.offscreenOnly;
}

std::vector<std::string> RGLCaps::Lines() const {
    return {
        "GL Caps :: renderer " + renderer + ", version " + version,
        "GL Caps :: binning software rasteriser " + OnOff(binningSoftware),
        "GL Caps :: software rasteriser " + OnOff(softwareRaster),
        "GL Caps :: squares as points " + OnOff(squaresAsPoints),
        "GL Caps :: exact rectangles unfiltered " + OnOff(exactUnfiltered),
        "GL Caps :: window keeps its picture " + OnOff(windowKeepsPicture) + ", clip control " + OnOff(clipControl) +
            ", offscreen only " + OnOff(offscreenOnly),
        "GL Caps :: drawing into the window " + OnOff(drawIntoWindow),
    };
}
