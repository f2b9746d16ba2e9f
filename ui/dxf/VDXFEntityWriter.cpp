/*
 * Writes drawing entities to a DXF stream as pairs of group code and value. An entity function
 * sets up a GroupWriter, lets head() write the common groups and take the next handle from the
 * caller's counter, adds its own geometry and returns whether the writes got through. Hatches put
 * their edges between writeHatchStart and writeHatchEnd, and the edge count announced at the start
 * must match the edges that follow. Boxes are given by their left and top edges with y growing
 * upwards, so the bottom lies at y - height. The same counter has to be passed through all calls
 * for one document, or handles would repeat.
 */
#include "ui/dxf/VDXFEntityWriter.h"

#include "ui/dxf/VDXFDocumentWriter.h"

namespace
{
using namespace VUtility;

/** Writes groups one after another and remembers whether every write got through;
    after the first failure nothing more is written. */
class GroupWriter
{
public:
    explicit GroupWriter (juce::OutputStream& s) : stream (s) {}

    // The test of ok comes first, so the stream is not touched again once a write has failed, and
    // a chain can run on without checks in between.
    GroupWriter& text (const juce::String& value)
    {
        ok = ok && VwriteDXFString (stream, value);
        return *this;
    }

    GroupWriter& integer (int32_t value)
    {
        ok = ok && VwriteDXFInteger (stream, value);
        return *this;
    }

    GroupWriter& real (float value)
    {
        ok = ok && VwriteDXFFloat (stream, value);
        return *this;
    }

    GroupWriter& unicode (const juce::String& value)
    {
        ok = ok && VwriteDXFUnicodeText (stream, value);
        return *this;
    }

    GroupWriter& point (int32_t x, int32_t y, const char* xCode = "10", const char* yCode = "20")
    {
        return text (xCode).integer (x).text (yCode).integer (y);
    }

    /** "0", the entity type, "5", the handle, "100", "AcDbEntity", the colour unless
        it is the layer's, "100", the subclass marker. */
    GroupWriter& head (const char* type, int32_t& handleCounter, uint32_t colour, const char* subclass)
    {
        // The counter moves on even after a failed write, because the argument is evaluated before
        // integer() looks at ok.
        text ("0").text (type).text ("5").integer (handleCounter++).text ("100").text ("AcDbEntity");
        if (colour != noColour)
            text ("420").integer ((int32_t) colour);
        return text ("100").text (subclass);
    }

    // Starts afresh with each GroupWriter, so a failure is known only for the entity being written
    // and callers have to check the result of each call.
    bool ok = true;

private:
    juce::OutputStream& stream;
};

/** The groups of a hatch between its head and its edges. */
void writeHatchStart (GroupWriter& out, int edgeCount)
{
    // Group 93 tells the reader how many edges to expect: 8 for the rounded rectangle, 3 for the
    // triangle and 1 for the ellipse.
    out.text ("10").text ("0.0").text ("20").text ("0.0").text ("30").text ("0.0")
        .text ("210").text ("0.0").text ("220").text ("0.0").text ("230").text ("1.0")
        .text ("2").text ("SOLID").text ("70").text ("1").text ("71").text ("1")
        .text ("91").text ("1").text ("92").text ("1").text ("93").integer (edgeCount);
}

/** The groups of a hatch after its edges; the ellipse hatch names its boundary. */
void writeHatchEnd (GroupWriter& out, const int32_t* boundaryHandle)
{
    // Group 97 counts the boundary objects whose handles follow in group 330, so the count and the
    // handle have to change together.
    if (boundaryHandle != nullptr)
        out.text ("97").text ("1").text ("330").integer (*boundaryHandle).text ("75").text ("1");
    else
        out.text ("97").text ("0").text ("75").text ("0");

    out.text ("76").text ("1").text ("98").text ("1").text ("10").text ("0.0").text ("20").text ("0.0")
        .text ("450").text ("0").text ("451").text ("0").text ("460").text ("0.0").text ("461").text ("0.0")
        .text ("452").text (boundaryHandle != nullptr ? "0" : "1")
        .text ("462").text ("1.0").text ("453").text ("2").text ("463").text ("0.0").text ("463").text ("1.0")
        .text ("470").text ("LINEAR");
}

void writeLineEdge (GroupWriter& out, juce::Point<int> from, juce::Point<int> to)
{
    out.text ("72").text ("1").point (from.x, from.y).point (to.x, to.y, "11", "21");
}

// Takes floats because the tip of a triangle can lie on half a unit.
void writeLineEdge (GroupWriter& out, juce::Point<float> from, juce::Point<float> to)
{
    out.text ("72").text ("1").text ("10").real (from.x).text ("20").real (from.y)
        .text ("11").real (to.x).text ("21").real (to.y);
}

/** Centre, major axis end relative to the centre and axis ratio of the ellipse
    inscribed in a box, as ELLIPSE entities and elliptic hatch edges write them. */
void writeEllipseGeometry (GroupWriter& out, int32_t width, int32_t height, int32_t x, int32_t y)
{
    // Multiplying by 0.5 keeps the half of an odd size: x 10 and width 5 give a centre of 12.5,
    // where integer division would give 12.
    const auto cx = (float) (x + width * 0.5);
    const auto cy = (float) (y - height * 0.5);
    // The longer side supplies the major axis, so the ratio stays at or below 1. A box of 40 x 20
    // gives the axis end (20, 0) and ratio 0.5, and one of 20 x 40 gives (0, 20) and again 0.5. A
    // square takes the second branch with ratio 1.
    out.text ("10").real (cx).text ("20").real (cy);
    if (height < width)
        out.text ("11").real (cx - (float) x).text ("21").text ("0.0").text ("40").real ((float) height / (float) width);
    else
        out.text ("11").text ("0.0").text ("21").real ((float) y - cy).text ("40").real ((float) width / (float) height);
}
} // namespace

namespace VUtility
{
bool VwriteDXFLine (juce::OutputStream& stream, int32_t& handleCounter,
                    int32_t startX, int32_t startY, int32_t endX, int32_t endY, uint32_t colour)
{
    GroupWriter out (stream);
    out.head ("LINE", handleCounter, colour, "AcDbLine").point (startX, startY).point (endX, endY, "11", "21");
    return out.ok;
}

// The vertex count precedes the vertices. No closed flag is written, so a caller that wants a
// closed outline repeats the first point at the end.
bool VwriteDXFPolyline (juce::OutputStream& stream, int32_t& handleCounter,
                        std::vector<juce::Point<int>> points, uint32_t colour)
{
    GroupWriter out (stream);
    out.head ("LWPOLYLINE", handleCounter, colour, "AcDbPolyline").text ("90").integer ((int32_t) points.size());
    for (const auto& p : points)
        out.point (p.x, p.y);
    return out.ok;
}

bool VwriteDXFRoundedRectangle (juce::OutputStream& stream, int32_t& handleCounter,
                                int32_t x, int32_t y, int32_t width, int32_t height,
                                uint16_t radius, uint32_t colour)
{
    GroupWriter out (stream);
    const int32_t r = radius;
    // The count must match the vertices written below: two per rounded corner, or one per square
    // corner. Flag 70 closes the outline, so the first vertex is not repeated.
    out.head ("LWPOLYLINE", handleCounter, colour, "AcDbPolyline")
        .text ("90").integer (r != 0 ? 8 : 4).text ("70").text ("1").text ("43").text ("0.0");

    if (r == 0)
    {
        // Clockwise from the top left: x 0, y 100, width 40 and height 20 give (0, 100), (40,
        // 100), (40, 80) and (0, 80).
        out.point (x, y).point (x + width, y).point (x + width, y - height).point (x, y - height);
        return out.ok;
    }

    // Clockwise from the left edge's top end; each even vertex starts a corner arc.
    const juce::Point<int> vertices[] = {
        { x, y - r }, { x + r, y }, { x + width - r, y }, { x + width, y - r },
        { x + width, y - height + r }, { x + width - r, y - height }, { x + r, y - height }, { x, y - height + r }
    };
    // A bulge belongs to the vertex just written and bends the segment leaving it. With x 0, y 100
    // and radius 5, vertex 0 at (0, 95) curves to vertex 1 at (5, 100), and the segment from there
    // to vertex 2 is straight. The radius is used as given, so twice its value must fit into both
    // width and height.
    for (int i = 0; i < 8; ++i)
    {
        out.point (vertices[i].x, vertices[i].y);
        if (i % 2 == 0)
            out.text ("42").text (quarterCircleBulge);
    }
    return out.ok;
}

// Size and colour come before the position here, unlike in the rounded rectangle functions; the
// arguments are all integers, so the compiler does not catch a mix-up.
bool VwriteDXFEllipse (juce::OutputStream& stream, int32_t& handleCounter,
                       int32_t width, int32_t height, uint32_t colour, int32_t x, int32_t y)
{
    GroupWriter out (stream);
    out.head ("ELLIPSE", handleCounter, colour, "AcDbEllipse");
    writeEllipseGeometry (out, width, height, x, y);
    out.text ("41").text ("0").text ("42").text ("50");
    return out.ok;
}

bool VwriteDXFRoundedRectangleHatch (juce::OutputStream& stream, int32_t& handleCounter,
                                     int32_t x, int32_t y, int32_t width, int32_t height,
                                     uint16_t radius, uint32_t colour)
{
    GroupWriter out (stream);
    const int32_t r = radius;
    out.head ("HATCH", handleCounter, colour, "AcDbHatch");
    // Four corner arcs and four straight edges.
    writeHatchStart (out, 8);

    // Corner centres at indexes 0, 3, 6 and 9, each followed by the two ends of the
    // straight edge that leads to the next corner.
    const juce::Point<int> points[] = {
        { x + r, y - r }, { x + r, y }, { x + width - r, y },
        { x + width - r, y - r }, { x + width, y - r }, { x + width, y + r - height },
        { x + width - r, y + r - height }, { x + width - r, y - height }, { x + r, y - height },
        { x + r, y + r - height }, { x, y + r - height }, { x, y - r }
    };
    // The arcs run 180 to 270, 270 to 360, 360 to 450 and 90 to 180, as the start goes back to 90
    // after 360.
    int startAngle = 180;
    for (int i = 0; i < 12; ++i)
    {
        if (i % 3 == 0)
        {
            out.text ("72").text ("2").point (points[i].x, points[i].y)
                .text ("40").integer (r).text ("50").integer (startAngle).text ("51").integer (startAngle + 90)
                .text ("73").text ("0");
            startAngle = startAngle == 360 ? 90 : startAngle + 90;
        }
        else
        {
            // Uses up two points, hence the extra step of i. The loop visits 0, 1, 3, 4, 6, 7, 9
            // and 10, so i + 1 reaches 11 at most. The last edge ends at (x, y - r), where the
            // first arc begins, which closes the boundary.
            writeLineEdge (out, points[i], points[i + 1]);
            ++i;
        }
    }

    writeHatchEnd (out, nullptr);
    return out.ok;
}

bool VaddDXFRectangleHatch (juce::OutputStream& stream, int32_t& handleCounter,
                            int32_t width, int32_t height, uint32_t colour, int32_t x, int32_t y)
{
    // A radius of 0 still writes eight edges, the four arcs having no size, so the announced count
    // holds. Note the different argument order of the two functions.
    return VwriteDXFRoundedRectangleHatch (stream, handleCounter, x, y, width, height, 0, colour);
}

bool VwriteDXFTriangleHatch (juce::OutputStream& stream, int32_t& handleCounter,
                             int32_t width, int32_t height, bool pointsLeft,
                             uint32_t colour, int32_t x, int32_t y)
{
    // Kept as a float for odd heights: y 100 and height 15 put the tip at 92.5.
    const auto middle = (float) (y - height * 0.5);
    const auto left = (float) x, right = (float) (x + width);
    const auto top = (float) y, bottom = (float) (y - height);

    juce::Point<float> a, b, c;
    if (pointsLeft)
    {
        a = { left, middle };
        b = { right, bottom };
        c = { right, top };
    }
    else
    {
        a = { left, top };
        b = { right, middle };
        c = { left, bottom };
    }

    GroupWriter out (stream);
    out.head ("HATCH", handleCounter, colour, "AcDbHatch");
    writeHatchStart (out, 3);
    // Each edge starts where the previous one ended and the third returns to a, so the boundary is
    // closed.
    writeLineEdge (out, a, b);
    writeLineEdge (out, b, c);
    writeLineEdge (out, c, a);
    writeHatchEnd (out, nullptr);
    return out.ok;
}

// `boundaryHandle` must be the handle of the ellipse entity that outlines this hatch; it is
// written as a reference and does not advance the counter.
bool VwriteDXFEllipseHatch (juce::OutputStream& stream, int32_t& handleCounter, int32_t boundaryHandle,
                            int32_t width, int32_t height, uint32_t colour, int32_t x, int32_t y)
{
    GroupWriter out (stream);
    out.head ("HATCH", handleCounter, colour, "AcDbHatch");
    writeHatchStart (out, 1);
    // The boundary is a single elliptic edge, swept below from 0 to 360 degrees.
    out.text ("72").text ("3");
    writeEllipseGeometry (out, width, height, x, y);
    out.text ("50").text ("0.0").text ("51").text ("360").text ("73").text ("1");
    writeHatchEnd (out, &boundaryHandle);
    return out.ok;
}

bool VwriteDXFFilledEllipse (juce::OutputStream& stream, int32_t& handleCounter,
                             int32_t width, int32_t height, uint32_t fillColour,
                             uint32_t outlineColour, int32_t x, int32_t y)
{
    // The outline's handle is reserved before the hatch is written, because the hatch comes first
    // in the stream yet has to name the outline. With the counter at 40 the outline gets 40 and
    // the hatch 41, and the counter ends at 42. VwriteDXFEllipse then advances only the local
    // copy.
    int32_t outlineHandle = handleCounter++;
    const int32_t reserved = outlineHandle;
    return VwriteDXFEllipseHatch (stream, handleCounter, reserved, width, height, fillColour, x, y)
           && VwriteDXFEllipse (stream, outlineHandle, width, height, outlineColour, x, y);
}

bool VwriteDXFImage (juce::OutputStream& stream, int32_t& handleCounter, int32_t targetWidth,
                     VDXFImageDefinition definition, int32_t x, int32_t y)
{
    const auto pixels = VgetDXFPictureSize (definition);
    // Pictures are shrunk to the target width but never enlarged: 800 pixels into 400 give 0.5,
    // while 200 pixels stay at 1. A width of 0 skips the division.
    const auto scale = pixels.x > 0 ? juce::jmin (1.0f, (float) targetWidth / (float) pixels.x) : 1.0f;

    GroupWriter out (stream);
    // The insertion point is the picture's lower left corner, centred across the target width: 200
    // pixels in a target of 400 at x 10 start at 110. Groups 11 and 22 hold the size of one pixel,
    // while 13 and 23 hold the picture's size in pixels. Group 340 ties the entity to its image
    // definition, so `definition.handle` must be the one that definition has in the document.
    out.head ("IMAGE", handleCounter, noColour, "AcDbRasterImage")
        .text ("10").real (((float) targetWidth - scale * (float) pixels.x) * 0.5f + (float) x)
        .text ("20").real ((float) y - scale * (float) pixels.y)
        .text ("11").real (scale).text ("21").text ("0.0").text ("31").text ("0.0")
        .text ("12").text ("0.0").text ("22").real (scale).text ("32").text ("0.0")
        .point (pixels.x, pixels.y, "13", "23")
        .text ("340").integer (definition.handle)
        .text ("71").text ("1")
        .point (0, 0, "14", "24")
        .point (pixels.x, pixels.y, "14", "24");
    return out.ok;
}

bool VwriteDXFText (juce::OutputStream& stream, int32_t& handleCounter, const juce::String& text,
                    int32_t width, int32_t height, float textHeight, int32_t attachment,
                    uint32_t colour, int32_t x, int32_t y)
{
    // Attachments 4, 5 and 6 anchor a text at its middle left, centre and middle right, so the
    // insertion point moves to the matching place in the box. With x 10 and width 101 that is 10,
    // 60 or 111. Other values are placed like 6 but written unchanged, so callers should keep to
    // these three.
    const int32_t insertionX = attachment == 4 ? x : (attachment == 5 ? x + width / 2 : x + width);

    GroupWriter out (stream);
    // Half the height is an integer division: y 100 and height 15 give 93.
    out.head ("MTEXT", handleCounter, colour, "AcDbMText")
        .point (insertionX, y - height / 2)
        .text ("40").real (textHeight)
        .text ("41").integer (width)
        .text ("71").integer (attachment)
        .text ("72").text ("1")
        .text ("1").unicode (text)
        .text ("73").text ("1")
        .text ("44").text ("1.0");
    return out.ok;
}
} // namespace VUtility
