#pragma once

#include "export/dxf/VDXFImageDefinition.h"

#include <cstdint>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <vector>

/**
    The entity writers through which every model object draws itself into a DXF
    export: one complete entity per call, on layer "0", appended to the export's
    stream. Each takes the export's handle counter, writes its value as the entity's
    handle and advances it by one.

    Coordinates are drawing units with y growing upwards; callers convert model
    positions first (origin x + x, origin y - y). A box is given by its top-left
    corner and extends right and down. A colour is a 32-bit ARGB value;
    `noColour` (opaque black) writes no colour group, so the entity shows in the
    layer's colour; any other value is written as a true colour, unchanged.

    Every writer answers false when the stream refused a write. Message thread only.
*/
namespace VUtility
{
/** The colour that writes no colour group. */
inline constexpr uint32_t noColour = 0xFF000000u;

/** The bulge of a clockwise quarter circle: minus the tangent of 22.5 degrees. */
inline constexpr const char* quarterCircleBulge = "-0.4142135623730951";

bool VwriteDXFLine (juce::OutputStream& stream, int32_t& handleCounter,
                    int32_t startX, int32_t startY, int32_t endX, int32_t endY, uint32_t colour);

/** An open polyline through the points (repeat the first point to close it). */
bool VwriteDXFPolyline (juce::OutputStream& stream, int32_t& handleCounter,
                        std::vector<juce::Point<int>> points, uint32_t colour);

/** A closed outline; with a radius the corners are quarter circles. */
bool VwriteDXFRoundedRectangle (juce::OutputStream& stream, int32_t& handleCounter,
                                int32_t x, int32_t y, int32_t width, int32_t height,
                                uint16_t radius, uint32_t colour);

/** The ellipse inscribed in the box. */
bool VwriteDXFEllipse (juce::OutputStream& stream, int32_t& handleCounter,
                       int32_t width, int32_t height, uint32_t colour, int32_t x, int32_t y);

/** A solid fill of the rounded rectangle; radius 0 gives a plain rectangle. */
bool VwriteDXFRoundedRectangleHatch (juce::OutputStream& stream, int32_t& handleCounter,
                                     int32_t x, int32_t y, int32_t width, int32_t height,
                                     uint16_t radius, uint32_t colour);

/** A solid rectangle: the rounded-rectangle fill with radius 0. */
bool VaddDXFRectangleHatch (juce::OutputStream& stream, int32_t& handleCounter,
                            int32_t width, int32_t height, uint32_t colour, int32_t x, int32_t y);

/** A solid triangle filling the box, its tip in the middle of the left side when
    `pointsLeft`, else of the right side (arrow heads). */
bool VwriteDXFTriangleHatch (juce::OutputStream& stream, int32_t& handleCounter,
                             int32_t width, int32_t height, bool pointsLeft,
                             uint32_t colour, int32_t x, int32_t y);

/** A solid ellipse in the box, bounded by the ELLIPSE entity written under
    `boundaryHandle` (taken from the counter before this call; see
    `VwriteDXFFilledEllipse`). */
bool VwriteDXFEllipseHatch (juce::OutputStream& stream, int32_t& handleCounter, int32_t boundaryHandle,
                            int32_t width, int32_t height, uint32_t colour, int32_t x, int32_t y);

/** A filled ellipse as drawing elements write it: reserves the outline's handle,
    writes the fill, then the outline under the reserved handle. */
bool VwriteDXFFilledEllipse (juce::OutputStream& stream, int32_t& handleCounter,
                             int32_t width, int32_t height, uint32_t fillColour,
                             uint32_t outlineColour, int32_t x, int32_t y);

/** A picture centred in a box of the target width, hanging from its top; shrunk
    to the width, never enlarged. The definition must have been registered with
    `VaddDXFImageDefinition` during the same export. No colour. */
bool VwriteDXFImage (juce::OutputStream& stream, int32_t& handleCounter, int32_t targetWidth,
                     VDXFImageDefinition definition, int32_t x, int32_t y);

/** A text centred vertically in the box; attachment 4 left, 5 centre, 6 right.
    Every character is written in its "\U+XXXX" form. */
bool VwriteDXFText (juce::OutputStream& stream, int32_t& handleCounter, const juce::String& text,
                    int32_t width, int32_t height, float textHeight, int32_t attachment,
                    uint32_t colour, int32_t x, int32_t y);
} // namespace VUtility
