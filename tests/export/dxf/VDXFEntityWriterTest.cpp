/*
 * Calls each DXF entity writer on a memory stream and compares the group codes and values it wrote
 * with numbers worked out by hand. The output alternates between a code line and a value line, and
 * the helpers turn it into a list of lines, pick the values of one code or pair two codes as
 * points. One table-driven test holds the writers to their common contract, which is one handle
 * per entity and false on a failed stream; the others check the geometry of one entity kind each.
 * Coordinates start at the top left corner of a box and y falls downwards, so a height is
 * subtracted. The last test covers the plain number and text writers the entities rest on.
 */
#include "VDXFTestSupport.h"

#include "export/dxf/VDXFDocumentWriter.h"
#include "export/dxf/VDXFEntityWriter.h"

#include <gtest/gtest.h>

using namespace VDXFTestSupport;

namespace
{
// The name appears only in failure messages, so that a failure in the loop can be traced to its
// writer. The handle is passed by reference because the writer has to advance it.
struct Writer
{
    const char* name;
    std::function<bool (juce::OutputStream&, int32_t&)> write;
};

/** One call of every writer, with everything it needs. */
std::vector<Writer> everyWriter (const VDXFImageDefinition& picture)
{
    using namespace VUtility;
    // The image entry keeps its own copy of the definition, but that copy still points to the
    // caller's picture bytes, which must outlive the list. The filled ellipse is not listed, as it
    // takes two handles and would break the common check.
    return {
        {"line", [] (auto& s, auto& h)
         { return VwriteDXFLine (s, h, 0, 0, 10, 10, 0x00ff0000); }},
        {"polyline", [] (auto& s, auto& h)
         { return VwriteDXFPolyline (s, h, {{0, 0}, {5, 5}}, noColour); }},
        {"rounded rectangle", [] (auto& s, auto& h)
         { return VwriteDXFRoundedRectangle (s, h, 0, 0, 20, 10, 3, noColour); }},
        {"ellipse", [] (auto& s, auto& h)
         { return VwriteDXFEllipse (s, h, 20, 10, noColour, 0, 0); }},
        {"rounded hatch", [] (auto& s, auto& h)
         { return VwriteDXFRoundedRectangleHatch (s, h, 0, 0, 20, 10, 5, 0x00ffff00); }},
        {"rectangle hatch", [] (auto& s, auto& h)
         { return VaddDXFRectangleHatch (s, h, 48, 6, 0x00ffff00, 0, 0); }},
        {"triangle hatch", [] (auto& s, auto& h)
         { return VwriteDXFTriangleHatch (s, h, 8, 8, true, noColour, 0, 0); }},
        {"ellipse hatch", [] (auto& s, auto& h)
         { return VwriteDXFEllipseHatch (s, h, 7, 20, 10, noColour, 0, 0); }},
        {"image", [picture] (auto& s, auto& h)
         { return VwriteDXFImage (s, h, 13, picture, 0, 0); }},
        {"text", [] (auto& s, auto& h)
         { return VwriteDXFText (s, h, "A", 40, 10, 8.0f, 5, noColour, 0, 0); }},
    };
}

// Runs one writer on a fresh stream and returns its lines. The advanced handle is dropped, so
// tests that care about it call the writer themselves. A writer that reports failure is noted
// without ending the test.
juce::StringArray write (const std::function<bool (juce::OutputStream&, int32_t&)>& writer, int32_t firstHandle = 1000)
{
    juce::MemoryOutputStream out;
    int32_t handle = firstHandle;
    EXPECT_TRUE (writer (out, handle));
    return linesOf (out);
}

// Pairs the nth value of one code with the nth of the other, as in "10,15". It looks at the whole
// entity, so values with these codes that are not vertices appear as well.
juce::StringArray points (const juce::StringArray& lines, const char* xCode, const char* yCode)
{
    juce::StringArray result;
    const auto xs = valuesOf (lines, xCode), ys = valuesOf (lines, yCode);
    // Surplus values of the longer list are dropped, so a missing coordinate shows up as too few
    // points.
    for (int i = 0; i < juce::jmin (xs.size(), ys.size()); ++i)
        result.add (xs[i] + "," + ys[i]);
    return result;
}
} // namespace

TEST (VDXFEntityWriterTest, EveryWriterTakesOneHandleAndReportsAFailedStream)
{
    const juce::MemoryBlock png = makePicture (4, 4, juce::PNGImageFormat());
    VDXFImageDefinition picture{"p", 5, &png};

    for (const auto& writer : everyWriter (picture))
    {
        juce::MemoryOutputStream out;
        int32_t handle = 1000;
        EXPECT_TRUE (writer.write (out, handle)) << writer.name;
        // Exactly one handle is used, otherwise later entities would collide with this one or
        // leave a gap.
        EXPECT_EQ (handle, 1001) << writer.name;
        // An entity begins with 0, its kind, 5 and its handle, so the handle is the fourth line.
        EXPECT_EQ (linesOf (out)[3], "1000") << writer.name;

        // Only the result is checked here; what happens to the handle on a failed stream is left
        // open.
        FailingOutputStream failing;
        EXPECT_FALSE (writer.write (failing, handle)) << writer.name;
    }
}

TEST (VDXFEntityWriterTest, HeadWritesTrueColourOnlyForColoursOfTheirOwn)
{
    struct Case
    {
        uint32_t colour;
        const char* written;
    };
    // Only 0xFF000000 leaves the colour out; 0x00000000 is written as "0". The value is printed as
    // a signed number, so 0xFFC0C0FF becomes 12632319 - 16777216 = -4144897.
    const Case cases[] = {
        {0xFF000000u, nullptr},
        {0x00FF0000u, "16711680"},
        {0x00C0C0FFu, "12632319"},
        {0xFFC0C0FFu, "-4144897"},
        {0x00000000u, "0"},
    };
    for (const auto& c : cases)
    {
        const auto lines = write ([&] (auto& s, auto& h)
                                  { return VUtility::VwriteDXFLine (s, h, 1, 2, 3, 4, c.colour); });
        juce::StringArray expected{"0", "LINE", "5", "1000", "100", "AcDbEntity"};
        // The colour belongs to the common part and so stands between AcDbEntity and the line's
        // own data. The whole list is compared, which also fixes the order of the groups.
        if (c.written != nullptr)
            expected.addArray (juce::StringArray{"420", c.written});
        expected.addArray (juce::StringArray{"100", "AcDbLine", "10", "1", "20", "2", "11", "3", "21", "4"});
        EXPECT_EQ (lines, expected) << c.colour;
    }
}

TEST (VDXFEntityWriterTest, PolylineIsOpenWithItsPointsInOrder)
{
    // The last point repeats the first, yet it has to be kept as a third vertex and must not turn
    // the polyline into a closed one.
    const auto lines = write ([] (auto& s, auto& h)
                              { return VUtility::VwriteDXFPolyline (s, h, {{1, 2}, {3, -4}, {1, 2}}, VUtility::noColour); });
    EXPECT_EQ (valueAfter (lines, "90"), "3");
    // The search covers values as well as codes, so the points of this test must not contain 70.
    EXPECT_FALSE (lines.contains ("70"));
    EXPECT_EQ (points (lines, "10", "20"), juce::StringArray ({"1,2", "3,-4", "1,2"}));
}

TEST (VDXFEntityWriterTest, RoundedRectangleVerticesAndBulges)
{
    const auto lines = write ([] (auto& s, auto& h)
                              { return VUtility::VwriteDXFRoundedRectangle (s, h, 10, 20, 100, 50, 5, VUtility::noColour); });
    EXPECT_EQ (valueAfter (lines, "90"), "8");
    EXPECT_EQ (valueAfter (lines, "70"), "1");
    EXPECT_EQ (valueAfter (lines, "43"), "0.0");
    // Clockwise from the left side, two vertices per corner, each 5 away from it. With the top at
    // 20 and height 50 the bottom is at -30, so the lowest straight parts of the sides end at -25.
    EXPECT_EQ (points (lines, "10", "20"),
               juce::StringArray ({"10,15", "15,20", "105,20", "110,15", "110,-25", "105,-30", "15,-30", "10,-25"}));

    // The bulge follows the first, third, fifth and seventh vertex only.
    juce::StringArray afterVertex;
    // Steps by two to look at codes only, so that a coordinate of 20 is not taken for the code.
    // Past the end the list yields an empty string, which counts as no bulge.
    for (int i = 0; i + 1 < lines.size(); i += 2)
        if (lines[i] == "20")
            afterVertex.add (lines[i + 2] == "42" ? lines[i + 3] : "-");
    // A bulge is the tangent of a quarter of the arc's angle: tan (90 / 4 degrees) = 0.41421356.
    // The minus sign makes the arc run clockwise, in line with the order of the vertices.
    EXPECT_EQ (afterVertex, juce::StringArray ({"-0.4142135623730951", "-", "-0.4142135623730951", "-",
                                                "-0.4142135623730951", "-", "-0.4142135623730951", "-"}));

    // Without rounding the two vertices of a corner would coincide, so only four are written and
    // no bulge.
    const auto square = write ([] (auto& s, auto& h)
                               { return VUtility::VwriteDXFRoundedRectangle (s, h, 10, 20, 100, 50, 0, VUtility::noColour); });
    EXPECT_EQ (valueAfter (square, "90"), "4");
    EXPECT_FALSE (square.contains ("42"));
    EXPECT_EQ (points (square, "10", "20"), juce::StringArray ({"10,20", "110,20", "110,-30", "10,-30"}));
}

TEST (VDXFEntityWriterTest, EllipseAxisFollowsTheLongerSide)
{
    struct Case
    {
        int width, height;
        const char* centreX;
        const char* centreY;
        const char* axisX;
        const char* axisY;
        const char* ratio;
    };
    // The centre is half the box, with y negative. The axis is half the longer side and the ratio
    // is shorter by longer: 40 x 20 gives centre (20, -10), axis 20 along x and 20 / 40 = 0.5. A
    // circle takes the vertical axis. The 5 x 3 case shows that halves are not cut to integers.
    const Case cases[] = {
        {40, 20, "20", "-10", "20", "0.0", "0.5"},
        {20, 40, "10", "-20", "0.0", "20", "0.5"},
        {30, 30, "15", "-15", "0.0", "15", "1"},
        {5, 3, "2.5", "-1.5", "2.5", "0.0", "0.6"},
    };
    for (const auto& c : cases)
    {
        const auto lines = write ([&] (auto& s, auto& h)
                                  { return VUtility::VwriteDXFEllipse (s, h, c.width, c.height, VUtility::noColour, 0, 0); });
        EXPECT_EQ (valueAfter (lines, "10"), c.centreX) << c.width << "x" << c.height;
        EXPECT_EQ (valueAfter (lines, "20"), c.centreY);
        EXPECT_EQ (valueAfter (lines, "11"), c.axisX);
        EXPECT_EQ (valueAfter (lines, "21"), c.axisY);
        EXPECT_EQ (valueAfter (lines, "40"), c.ratio);
        EXPECT_EQ (valueAfter (lines, "41"), "0");
        EXPECT_EQ (valueAfter (lines, "42"), "50");
    }
}

TEST (VDXFEntityWriterTest, RectangleHatchHasEightEdgesEvenWithoutRounding)
{
    // A CAT5 cable label: a yellow fill 48 wide and 6 high.
    const auto lines = write ([] (auto& s, auto& h)
                              { return VUtility::VaddDXFRectangleHatch (s, h, 48, 6, 0x00ffff00, 100, 200); });
    EXPECT_EQ (valueAfter (lines, "420"), juce::String (0xffff00));
    EXPECT_EQ (valueAfter (lines, "2"), "SOLID");
    // The corners are kept as arcs of radius 0, so a plain rectangle has the same eight edges, arc
    // and line in turn, as a rounded one.
    EXPECT_EQ (valueAfter (lines, "93"), "8");
    EXPECT_EQ (valuesOf (lines, "72"), juce::StringArray ({"2", "1", "2", "1", "2", "1", "2", "1"}));
    EXPECT_EQ (valuesOf (lines, "40"), juce::StringArray ({"0", "0", "0", "0"}));
    EXPECT_EQ (valuesOf (lines, "50"), juce::StringArray ({"180", "270", "360", "90"}));
    // Each arc covers 90 degrees. The third ends at 450 rather than 90, so that its end stays
    // above its start of 360.
    EXPECT_EQ (valuesOf (lines, "51"), juce::StringArray ({"270", "360", "450", "180"}));
    EXPECT_EQ (valueAfter (lines, "97"), "0");
    EXPECT_EQ (valueAfter (lines, "75"), "0");
    EXPECT_EQ (valueAfter (lines, "452"), "1");
    EXPECT_EQ (lines[lines.size() - 1], "LINEAR");

    // Edges: top, right, bottom and left of the 48 x 6 box at (100, 200).
    EXPECT_EQ (points (lines, "11", "21"), juce::StringArray ({"148,200", "148,194", "100,194", "100,200"}));
}

TEST (VDXFEntityWriterTest, RoundedHatchArcsSitInTheCorners)
{
    const auto lines = write ([] (auto& s, auto& h)
                              { return VUtility::VwriteDXFRoundedRectangleHatch (s, h, 0, 0, 100, 30, 5, VUtility::noColour); });
    EXPECT_FALSE (lines.contains ("420"));
    // Arc centres and line starts, in edge order.
    EXPECT_EQ (points (lines, "10", "20"),
               juce::StringArray ({"0.0,0.0", "5,-5", "5,0", "95,-5", "100,-5", "95,-25", "95,-30", "5,-25", "0,-25", "0.0,0.0"}));
    EXPECT_EQ (valuesOf (lines, "40"), juce::StringArray ({"5", "5", "5", "5"}));
}

TEST (VDXFEntityWriterTest, TrianglePointsLeftOrRight)
{
    const auto left = write ([] (auto& s, auto& h)
                             { return VUtility::VwriteDXFTriangleHatch (s, h, 10, 5, true, VUtility::noColour, 20, 30); });
    EXPECT_EQ (valueAfter (left, "93"), "3");
    // The box runs from x 20 to 30 and y 30 to 25. The tip is halfway down the left side, at 30 -
    // 5 / 2 = 27.5, so the height must not be halved as an integer.
    EXPECT_EQ (points (left, "11", "21"), juce::StringArray ({"30,25", "30,30", "20,27.5"}));

    const auto right = write ([] (auto& s, auto& h)
                              { return VUtility::VwriteDXFTriangleHatch (s, h, 10, 5, false, VUtility::noColour, 20, 30); });
    // The tip is now the end of the first edge, and the last edge closes the outline at (20, 30).
    EXPECT_EQ (points (right, "11", "21"), juce::StringArray ({"30,27.5", "20,25", "20,30"}));
}

// The fill is written first but has to name its outline, so the outline's handle is taken before
// the fill gets its own: outline 1000, fill 1001, next free 1002.
TEST (VDXFEntityWriterTest, FilledEllipseOutlineTakesTheHandleReservedBeforeTheFill)
{
    juce::MemoryOutputStream out;
    int32_t handle = 1000;
    ASSERT_TRUE (VUtility::VwriteDXFFilledEllipse (out, handle, 40, 20, 0x00ff0000, VUtility::noColour, 0, 0));
    EXPECT_EQ (handle, 1002);

    const auto lines = linesOf (out);
    const int ellipse = lines.indexOf ("ELLIPSE");
    ASSERT_GT (ellipse, 0);
    EXPECT_EQ (lines[1], "HATCH");
    EXPECT_EQ (lines[3], "1001");
    EXPECT_EQ (lines[ellipse + 2], "1000");
    EXPECT_EQ (valueAfter (lines, "97"), "1");
    // This reference must equal the handle of the ellipse that follows, otherwise the fill would
    // point to another entity. A fill on its own, as in the rectangle test, has the count 0 in
    // group 97.
    EXPECT_EQ (valueAfter (lines, "330"), "1000");
    EXPECT_EQ (valueAfter (lines, "75"), "1");
    EXPECT_EQ (valueAfter (lines, "452"), "0");
    EXPECT_EQ (valueAfter (lines, "73"), "1");
}

TEST (VDXFEntityWriterTest, ImageIsShrunkToTheBoxButNeverEnlarged)
{
    const juce::MemoryBlock png = makePicture (26, 26, juce::PNGImageFormat());
    struct Case
    {
        int boxWidth;
        const VDXFImageDefinition definition;
        const char* x;
        const char* y;
        const char* scale;
        const char* pixels;
    };
    // A 26 x 26 picture in a box of 13 is halved and placed at y = 200 - 13 = 187. In a box of 100
    // it keeps its size and is centred: x = 100 + (100 - 26) / 2 = 137, y = 200 - 26 = 174.
    // Without bytes the size is 0, which puts x in the middle at 150; the writer still succeeds.
    const Case cases[] = {
        {13, {"p", 77, &png}, "100", "187", "0.5", "26"},
        {100, {"p", 77, &png}, "137", "174", "1", "26"},
        {100, {"NoSuchPicture_png", 77, nullptr}, "150", "200", "1", "0"},
    };
    for (const auto& c : cases)
    {
        const auto lines = write ([&] (auto& s, auto& h)
                                  { return VUtility::VwriteDXFImage (s, h, c.boxWidth, c.definition, 100, 200); });
        EXPECT_FALSE (lines.contains ("420"));
        EXPECT_EQ (valueAfter (lines, "10"), c.x) << c.boxWidth;
        EXPECT_EQ (valueAfter (lines, "20"), c.y) << c.boxWidth;
        // Both directions have the same scale, so the proportions of the picture are kept.
        EXPECT_EQ (valueAfter (lines, "11"), c.scale);
        EXPECT_EQ (valueAfter (lines, "22"), c.scale);
        EXPECT_EQ (valueAfter (lines, "13"), c.pixels);
        EXPECT_EQ (valueAfter (lines, "23"), c.pixels);
        EXPECT_EQ (valueAfter (lines, "340"), "77");
        // The two corners of the visible area are 0 and the full size in picture pixels, whatever
        // the scale.
        EXPECT_EQ (valuesOf (lines, "14"), juce::StringArray ({"0", c.pixels}));
    }
}

TEST (VDXFEntityWriterTest, TextIsAnchoredByAttachmentAndWrittenAsCodePoints)
{
    struct Case
    {
        int attachment;
        const char* x;
    };
    // Attachment 4 anchors at the left edge, 10; 5 in the middle, 10 + 48 / 2 = 34; 6 at the right
    // edge, 10 + 48 = 58. The last case shows that 1 is placed like 6.
    const Case cases[] = {{4, "10"}, {5, "34"}, {6, "58"}, {1, "58"}};
    for (const auto& c : cases)
    {
        const auto lines = write ([&] (auto& s, auto& h)
                                  { return VUtility::VwriteDXFText (s, h, "CAT5 ID:12", 48, 7, 4.5f, c.attachment, 0, 10, 20); });
        EXPECT_EQ (valueAfter (lines, "10"), c.x) << c.attachment;
        EXPECT_EQ (valueAfter (lines, "20"), "17") << c.attachment; // 20 - 7 / 2, rounded towards zero
        EXPECT_EQ (valueAfter (lines, "40"), "4.5");
        EXPECT_EQ (valueAfter (lines, "41"), "48");
        EXPECT_EQ (valueAfter (lines, "71"), juce::String (c.attachment));
        EXPECT_EQ (valueAfter (lines, "1"),
                   "\\U+0043\\U+0041\\U+0054\\U+0035\\U+0020\\U+0049\\U+0044\\U+003A\\U+0031\\U+0032");
        EXPECT_EQ (lines[lines.size() - 1], "1.0");
    }

    const auto empty = write ([] (auto& s, auto& h)
                              { return VUtility::VwriteDXFText (s, h, {}, 10, 10, 2.0f, 4, VUtility::noColour, 0, 0); });
    // Empty text still gets its value line, otherwise each following code would be read as a
    // value.
    EXPECT_EQ (valueAfter (empty, "1"), "");
    EXPECT_EQ (valueAfter (empty, "73"), "1");
}

TEST (VDXFValueWriterTest, NumbersAndTextsAsReadersExpectThem)
{
    struct FloatCase
    {
        float value;
        const char* text;
    };
    // Six significant digits without trailing zeros, and an exponent for very large or small
    // values: 1234567 loses its last digit to rounding, and 0.0001 is still written out while
    // 0.00001 is not.
    const FloatCase floats[] = {
        {0.5f, "0.5"},
        {112.5f, "112.5"},
        {1234567.0f, "1.23457e+06"},
        {0.0f, "0"},
        {-0.25f, "-0.25"},
        {0.0001f, "0.0001"},
        {0.00001f, "1e-05"},
        {1.0f / 3.0f, "0.333333"},
    };
    for (const auto& c : floats)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (VUtility::VwriteDXFFloat (out, c.value));
        // The line break comes before the value, so a writer needs no knowledge of what follows.
        EXPECT_EQ (out.toString(), juce::String ("\n") + c.text);
    }

    juce::MemoryOutputStream integers;
    // Written as a difference because 2147483648 does not fit an int, so the smallest value cannot
    // be given as a single literal.
    VUtility::VwriteDXFInteger (integers, -2147483647 - 1);
    VUtility::VwriteDXFInteger (integers, 1000);
    EXPECT_EQ (integers.toString(), "\n-2147483648\n1000");

    struct TextCase
    {
        juce::String text;
        const char* written;
    };
    // Every character becomes "\U+" and at least four hex digits, padded with zeros, plain letters
    // included: "A" gives 0041. Empty text gives just the line break.
    const TextCase texts[] = {
        {"Ab", "\\U+0041\\U+0062"},
        {juce::String::fromUTF8 ("\xc3\xa9\xe4\xb8\xad"), "\\U+00E9\\U+4E2D"},
        {juce::String::charToString ((juce::juce_wchar)0x1F600), "\\U+F600"},
        {"", ""},
    };
    for (const auto& c : texts)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (VUtility::VwriteDXFUnicodeText (out, c.text));
        EXPECT_EQ (out.toString(), juce::String ("\n") + c.written);
    }
}
