/*
 * Turns one shape, picture or text per call into a DXF entity: each writer builds a `GroupWriter`
 * on the stream, writes the common head, then the geometry as pairs of a group code and a value,
 * and returns the writer's `ok`. The hatch writers add three steps in a fixed order: start, edges,
 * end. State outside a call is limited to the caller's stream and handle counter, so entities
 * appear in the order of the calls. Nothing is rolled back on failure: groups already written stay
 * in the stream and the used handle stays used.
 */
#include "export/dxf/VDXFEntityWriter.h"

#include "export/dxf/VDXFDocumentWriter.h"

namespace
{
using namespace VUtility;

/** Writes groups (a code line and a value line) one after another and remembers
    whether every write got through; after the first failure nothing more is written. */
class GroupWriter
{
public:
    explicit GroupWriter (juce::OutputStream& s)
        : stream (s)
    {
    }

    /** Fixed lines written as they stand: code, value, code, value, ... */
    GroupWriter& fixed (std::initializer_list<const char*> lines)
    {
        // `ok` is tested before the write, so once a line has failed the rest are passed over and
        // the stream is not touched again.
        for (auto* line : lines)
            ok = ok && VwriteDXFString (stream, line);
        return *this;
    }

    GroupWriter& text (const char* code, const juce::String& value)
    {
        // The value goes out only if its code did, since readers take the lines strictly in pairs.
        ok = ok && VwriteDXFString (stream, code) && VwriteDXFString (stream, value);
        return *this;
    }

    GroupWriter& integer (const char* code, int32_t value)
    {
        ok = ok && VwriteDXFString (stream, code) && VwriteDXFInteger (stream, value);
        return *this;
    }

    GroupWriter& real (const char* code, float value)
    {
        ok = ok && VwriteDXFString (stream, code) && VwriteDXFFloat (stream, value);
        return *this;
    }

    GroupWriter& unicode (const char* code, const juce::String& value)
    {
        ok = ok && VwriteDXFString (stream, code) && VwriteDXFUnicodeText (stream, value);
        return *this;
    }

    // Whole-number coordinates stay integers here; the overload below takes float points. The type
    // of the point passed in therefore decides how the numbers look in the file.
    GroupWriter& point (const char* xCode, const char* yCode, juce::Point<int> p)
    {
        return integer (xCode, p.x).integer (yCode, p.y);
    }

    GroupWriter& point (const char* xCode, const char* yCode, juce::Point<float> p)
    {
        return real (xCode, p.x).real (yCode, p.y);
    }

    /** "0", the entity type, "5", the handle, "100", "AcDbEntity", the colour unless
        it is the layer's, "100", the subclass marker. */
    GroupWriter& head (const char* type, int32_t& handleCounter, uint32_t colour, const char* subclass)
    {
        text ("0", type);
        // The counter advances even when an earlier write failed, so a handle is never given out
        // twice.
        integer ("5", handleCounter++);
        text ("100", "AcDbEntity");
        // Only the exact value 0xFF000000 leaves the colour out. Black with another alpha, such as
        // 0x80000000, still gets a group 420.
        if (colour != noColour)
            integer ("420", (int32_t)colour);
        return text ("100", subclass);
    }

    // Starts true and can only turn false, so testing it once at the end of an entity covers every
    // group written through this object.
    bool ok = true;

private:
    juce::OutputStream& stream;
};

/** The groups of a hatch between its head and its edges. */
void writeHatchStart (GroupWriter& out, int edgeCount)
{
    // Writes everything up to the edge count. The caller must then write exactly `edgeCount`
    // edges, because a reader uses that number to know where the boundary ends.
    out.fixed ({"10", "0.0", "20", "0.0", "30", "0.0",    // elevation point
                "210", "0.0", "220", "0.0", "230", "1.0", // extrusion
                "2", "SOLID", "70", "1", "71", "1",       // solid fill, associative
                "91", "1", "92", "1"});                   // one external boundary path
    out.integer ("93", edgeCount);
}

/** The groups of a hatch after its edges; the ellipse hatch names its boundary. */
void writeHatchEnd (GroupWriter& out, const int32_t* boundaryHandle)
{
    // With a handle, the hatch lists one boundary object and refers to it by group 330; without
    // one, the count is 0 and the edges alone describe the area. The count in 97 must match the
    // number of 330 groups after it.
    if (boundaryHandle != nullptr)
        out.fixed ({"97", "1"}).integer ("330", *boundaryHandle).fixed ({"75", "1"});
    else
        out.fixed ({"97", "0", "75", "0"});

    out.fixed ({"76", "1", "98", "1", "10", "0.0", "20", "0.0", // one seed point
                "450", "0", "451", "0", "460", "0.0", "461", "0.0"});
    out.text ("452", boundaryHandle != nullptr ? "0" : "1");
    out.fixed ({"462", "1.0", "453", "2", "463", "0.0", "463", "1.0", "470", "LINEAR"});
}

// A template so that integer and float corners share one edge writer; the point type picks the
// matching `point` overload. Edge type 1 is a straight line from the first point to the second.
template <typename PointType>
void writeLineEdge (GroupWriter& out, PointType from, PointType to)
{
    out.fixed ({"72", "1"}).point ("10", "20", from).point ("11", "21", to);
}

/** Centre, major axis end relative to the centre and axis ratio of the ellipse
    inscribed in a box, as ELLIPSE entities and elliptic hatch edges write them. */
void writeEllipseGeometry (GroupWriter& out, int32_t width, int32_t height, int32_t x, int32_t y)
{
    // Halving with 0.5 keeps the fraction for odd sizes: x 10 and width 5 give a centre of 12.5.
    // The height is subtracted because y grows upwards and the box hangs down from `y`.
    const auto cx = (float)(x + width * 0.5);
    const auto cy = (float)(y - height * 0.5);
    out.real ("10", cx).real ("20", cy);
    // DXF wants the longer half axis as a vector from the centre and a ratio of at most 1, so the
    // longer side decides the branch. A box of 40 by 20 at 0, 0 has its centre at 20, -10, the
    // axis 20, 0 and the ratio 0.5. A circle takes the second branch with ratio 1. The longer side
    // is the divisor and must not be 0.
    if (height < width)
        out.real ("11", cx - (float)x).text ("21", "0.0").real ("40", (float)height / (float)width);
    else
        out.text ("11", "0.0").real ("21", (float)y - cy).real ("40", (float)width / (float)height);
}
} // namespace

namespace VUtility
{
bool VwriteDXFLine (juce::OutputStream& stream, int32_t& handleCounter,
                    int32_t startX, int32_t startY, int32_t endX, int32_t endY, uint32_t colour)
{
    GroupWriter out (stream);
    out.head ("LINE", handleCounter, colour, "AcDbLine");
    out.point ("10", "20", juce::Point<int> (startX, startY));
    out.point ("11", "21", juce::Point<int> (endX, endY));
    return out.ok;
}

bool VwriteDXFPolyline (juce::OutputStream& stream, int32_t& handleCounter,
                        std::vector<juce::Point<int>> points, uint32_t colour)
{
    GroupWriter out (stream);
    out.head ("LWPOLYLINE", handleCounter, colour, "AcDbPolyline");
    // The vertex count has to come before the vertices. An empty list gives a count of 0 and an
    // entity without points.
    out.integer ("90", (int32_t)points.size());
    for (const auto& p : points)
        out.point ("10", "20", p);
    return out.ok;
}

bool VwriteDXFRoundedRectangle (juce::OutputStream& stream, int32_t& handleCounter,
                                int32_t x, int32_t y, int32_t width, int32_t height,
                                uint16_t radius, uint32_t colour)
{
    GroupWriter out (stream);
    const int32_t r = radius;
    out.head ("LWPOLYLINE", handleCounter, colour, "AcDbPolyline");
    // Must equal the number of vertices written below: four plain corners, or two per corner when
    // they are rounded. The radius is not limited here, so the caller keeps it within half the
    // shorter side; beyond that the straight edges would run backwards.
    out.integer ("90", r != 0 ? 8 : 4);
    out.fixed ({"70", "1", "43", "0.0"}); // closed, constant width 0

    if (r == 0)
    {
        for (auto p : {juce::Point<int> (x, y), {x + width, y}, {x + width, y - height}, {x, y - height}})
            out.point ("10", "20", p);
        return out.ok;
    }

    // Clockwise from the left edge's top end; each even vertex starts a corner arc.
    const juce::Point<int> vertices[] = {
        {x, y - r}, {x + r, y}, // top-left corner
        {x + width - r, y},
        {x + width, y - r}, // top-right corner
        {x + width, y - height + r},
        {x + width - r, y - height}, // bottom-right corner
        {x + r, y - height},
        {x, y - height + r}}; // bottom-left corner
    for (int i = 0; i < 8; ++i)
    {
        out.point ("10", "20", vertices[i]);
        // A bulge belongs to the vertex just written and bends the segment to the next one, so it
        // follows the coordinates. With a 100 by 50 box at 0, 0 and radius 10, vertex 0 at 0, -10
        // curves to vertex 1 at 10, 0, and vertex 1 runs straight to 90, 0. The closed flag
        // supplies the straight edge from vertex 7 back to vertex 0.
        if (i % 2 == 0)
            out.text ("42", quarterCircleBulge);
    }
    return out.ok;
}

bool VwriteDXFEllipse (juce::OutputStream& stream, int32_t& handleCounter,
                       int32_t width, int32_t height, uint32_t colour, int32_t x, int32_t y)
{
    GroupWriter out (stream);
    out.head ("ELLIPSE", handleCounter, colour, "AcDbEllipse");
    writeEllipseGeometry (out, width, height, x, y);
    out.fixed ({"41", "0", "42", "50"});
    return out.ok;
}

bool VwriteDXFRoundedRectangleHatch (juce::OutputStream& stream, int32_t& handleCounter,
                                     int32_t x, int32_t y, int32_t width, int32_t height,
                                     uint16_t radius, uint32_t colour)
{
    GroupWriter out (stream);
    const int32_t r = radius;
    out.head ("HATCH", handleCounter, colour, "AcDbHatch");
    // Four arcs and four lines make the eight edges. The count holds for radius 0 too, where the
    // arcs are still written, each with radius 0 at its corner.
    writeHatchStart (out, 8);

    // Corner centres at indexes 0, 3, 6 and 9, each followed by the two ends of the
    // straight edge that leads to the next corner.
    const juce::Point<int> points[] = {
        {x + r, y - r}, {x + r, y}, {x + width - r, y}, // top
        {x + width - r, y - r},
        {x + width, y - r},
        {x + width, y + r - height}, // right
        {x + width - r, y + r - height},
        {x + width - r, y - height},
        {x + r, y - height}, // bottom
        {x + r, y + r - height},
        {x, y + r - height},
        {x, y - r}}; // left
    // The arcs run clockwise (group 73 is 0), and DXF measures the angles of such arcs in the
    // mirrored direction. The top-left arc from 180 to 270 therefore goes from the left side up to
    // the top.
    int startAngle = 180;
    for (int i = 0; i < 12; ++i)
    {
        if (i % 3 == 0)
        {
            out.fixed ({"72", "2"}).point ("10", "20", points[i]).integer ("40", r);
            out.integer ("50", startAngle).integer ("51", startAngle + 90).fixed ({"73", "0"});
            // Gives the starts 180, 270, 360 and 90. The third arc runs from 360 to 450, and the
            // wrap to 90 continues from there for the last corner.
            startAngle = startAngle == 360 ? 90 : startAngle + 90;
        }
        else
        {
            writeLineEdge (out, points[i], points[i + 1]);
            // A line uses two points, so the index skips its end: i is 0 for an arc, 1 for a line
            // over points 1 and 2, then 3 for the next arc.
            ++i;
        }
    }

    writeHatchEnd (out, nullptr);
    return out.ok;
}

bool VaddDXFRectangleHatch (juce::OutputStream& stream, int32_t& handleCounter,
                            int32_t width, int32_t height, uint32_t colour, int32_t x, int32_t y)
{
    // The argument order differs between the two functions: position comes last here and first
    // there. The compiler would accept a mix-up, as all four are `int32_t`.
    return VwriteDXFRoundedRectangleHatch (stream, handleCounter, x, y, width, height, 0, colour);
}

bool VwriteDXFTriangleHatch (juce::OutputStream& stream, int32_t& handleCounter,
                             int32_t width, int32_t height, bool pointsLeft,
                             uint32_t colour, int32_t x, int32_t y)
{
    // Float because the tip may fall between two units: y 0 and height 5 put it at -2.5.
    const auto middle = (float)(y - height * 0.5);
    const auto left = (float)x, right = (float)(x + width);
    const auto top = (float)y, bottom = (float)(y - height);

    juce::Point<float> a, b, c;
    if (pointsLeft)
    {
        a = {left, middle};
        b = {right, bottom};
        c = {right, top};
    }
    else
    {
        a = {left, top};
        b = {right, middle};
        c = {left, bottom};
    }

    GroupWriter out (stream);
    out.head ("HATCH", handleCounter, colour, "AcDbHatch");
    writeHatchStart (out, 3);
    // Each edge starts where the previous one ended and the last returns to `a`; the boundary has
    // to be closed to be filled.
    writeLineEdge (out, a, b);
    writeLineEdge (out, b, c);
    writeLineEdge (out, c, a);
    writeHatchEnd (out, nullptr);
    return out.ok;
}

bool VwriteDXFEllipseHatch (juce::OutputStream& stream, int32_t& handleCounter, int32_t boundaryHandle,
                            int32_t width, int32_t height, uint32_t colour, int32_t x, int32_t y)
{
    GroupWriter out (stream);
    out.head ("HATCH", handleCounter, colour, "AcDbHatch");
    writeHatchStart (out, 1);
    // One elliptic edge over the full 0 to 360 degrees forms the whole boundary, hence the edge
    // count of 1.
    out.fixed ({"72", "3"});
    writeEllipseGeometry (out, width, height, x, y);
    out.fixed ({"50", "0.0", "51", "360", "73", "1"});
    writeHatchEnd (out, &boundaryHandle);
    return out.ok;
}

bool VwriteDXFFilledEllipse (juce::OutputStream& stream, int32_t& handleCounter,
                             int32_t width, int32_t height, uint32_t fillColour,
                             uint32_t outlineColour, int32_t x, int32_t y)
{
    // With the counter at 1000 the outline reserves 1000, the fill takes 1001 and the counter ends
    // at 1002. The fill can thus name an outline that comes later in the file.
    int32_t outlineHandle = handleCounter++;
    const int32_t reserved = outlineHandle;
    if (! VwriteDXFEllipseHatch (stream, handleCounter, reserved, width, height, fillColour, x, y))
        return false;
    // The reserved handle is passed as the counter, so this call writes it and advances only the
    // local copy. If the fill failed, no outline is written.
    return VwriteDXFEllipse (stream, outlineHandle, width, height, outlineColour, x, y);
}

bool VwriteDXFImage (juce::OutputStream& stream, int32_t& handleCounter, int32_t targetWidth,
                     VDXFImageDefinition definition, int32_t x, int32_t y)
{
    const auto pixels = VgetDXFPictureSize (definition);
    // A picture 200 pixels wide in a target of 100 gets scale 0.5; one 40 wide keeps 1. A size of
    // 0, when the picture has no usable bytes, also gives 1 and avoids a division by zero.
    const auto scale = pixels.x > 0 ? juce::jmin (1.0f, (float)targetWidth / (float)pixels.x) : 1.0f;

    GroupWriter out (stream);
    out.head ("IMAGE", handleCounter, noColour, "AcDbRasterImage");
    // An IMAGE is placed by its lower left corner. Half the unused width centres it: 40 pixels in
    // a target of 100 start at x + 30. The scaled height is taken off `y` so that the top edge
    // stays there.
    out.real ("10", ((float)targetWidth - scale * (float)pixels.x) * 0.5f + (float)x);
    out.real ("20", (float)y - scale * (float)pixels.y);
    out.real ("11", scale).fixed ({"21", "0.0", "31", "0.0"});          // one pixel along x
    out.fixed ({"12", "0.0"}).real ("22", scale).fixed ({"32", "0.0"}); // and along y
    out.point ("13", "23", pixels);
    // Links the entity to its image definition object by handle, so the value must come from the
    // registered entry.
    out.integer ("340", definition.handle);
    out.fixed ({"71", "1"}); // rectangular clip
    out.point ("14", "24", juce::Point<int>());
    out.point ("14", "24", pixels);
    return out.ok;
}

bool VwriteDXFText (juce::OutputStream& stream, int32_t& handleCounter, const juce::String& text,
                    int32_t width, int32_t height, float textHeight, int32_t attachment,
                    uint32_t colour, int32_t x, int32_t y)
{
    // The insertion point must sit on the side the attachment names, or the text would shift out
    // of its box. Any value other than 4 and 5 is placed at the right edge. Integer halving drops
    // a fraction: width 101 puts the centre at x + 50.
    const int32_t insertionX = attachment == 4 ? x : (attachment == 5 ? x + width / 2 : x + width);

    GroupWriter out (stream);
    out.head ("MTEXT", handleCounter, colour, "AcDbMText");
    out.point ("10", "20", juce::Point<int> (insertionX, y - height / 2));
    out.real ("40", textHeight);
    out.integer ("41", width);
    out.integer ("71", attachment);
    out.fixed ({"72", "1"}); // left to right
    out.unicode ("1", text);
    out.fixed ({"73", "1", "44", "1.0"}); // line spacing
    return out.ok;
}
} // namespace VUtility
