/*
 * Exports small drawings through VDXFDocumentWriter into a temporary folder, then reads back the
 * text and the picture files. A drawing is a size and a generate callback; the writer hands the
 * callback a stream, an origin and the next free handle, and the tests check both what was handed
 * over and what reached the disk. The layout position and the picture definitions live in the
 * VDXFExportState singleton, so the fixture resets it first, and the tests check that it is ready
 * for the next export after success and failure alike. One test passes its file to a Python audit
 * script, and the last one measures pictures without an export.
 */
#include "VDXFTestSupport.h"
#include "support/VTempFileCheck.h"
#include "support/VTestEnvironment.h"
#include "support/VTestGIF.h"

#include "export/dxf/VDXFDocumentWriter.h"
#include "export/dxf/VDXFEntityWriter.h"

#include <gtest/gtest.h>

using namespace VDXFTestSupport;

namespace
{
/** A drawing that records what the export handed it and draws one frame line. */
struct RecordingDrawing
{
    // Both lists grow by one entry per generate call, in call order, and are kept across exports
    // until a test clears them.
    std::vector<juce::Point<int>> origins;
    std::vector<int32_t> firstHandles;

    // The callback keeps a pointer to this recorder, so the recorder has to outlive each drawing
    // made from it and must not be moved in the meantime.
    VDXFDrawing make (int width, int height, bool isDocument = true)
    {
        VDXFDrawing drawing;
        drawing.isDocumentContainer = isDocument;
        drawing.width = width;
        drawing.height = height;
        drawing.generate = [this] (juce::OutputStream& out, juce::Point<int>& origin, juce::Point<int>& size, int32_t& handle)
        {
            // Origin and handle are noted before the line is written, because the writer advances
            // the handle.
            origins.push_back (origin);
            firstHandles.push_back (handle);
            // The y axis points up, so a drawing extends downwards from its origin: 800 x 300 at
            // (50, 50) gives a line to (850, -250). The result is passed on so that a failed write
            // reaches the exporter.
            return VUtility::VwriteDXFLine (out, handle, origin.x, origin.y, origin.x + size.x, origin.y - size.y, VUtility::noColour);
        };
        return drawing;
    }
};

class VDXFDocumentWriterTest : public VTempDataFolder
{
protected:
    // The base set-up comes first because configRoot() is used below. The reset is needed since
    // the export state is shared by the whole process and an earlier test may have changed it.
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        VDXFExportState::VgetInstance().Vreset();
        folder = configRoot().getChildFile ("drawings");
        ASSERT_TRUE (folder.createDirectory());
    }

    juce::String target (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

    juce::File folder;
};

/** The interpreter that has ezdxf: Debian's, else the first python3 on the path. */
juce::String findPythonWithEzdxf()
{
    // A candidate counts only if it starts, ends within 30 seconds and exits with 0, which means
    // that the import worked.
    for (auto* candidate : {"/usr/bin/python3", "python3"})
    {
        juce::ChildProcess probe;
        if (probe.start (juce::StringArray{candidate, "-c", "import ezdxf"}) && probe.waitForProcessToFinish (30000) && probe.getExitCode() == 0)
            return candidate;
    }
    // An empty string tells the caller that neither interpreter can import the module.
    return {};
}
} // namespace

TEST_F (VDXFDocumentWriterTest, FileFramesTheDrawingsAndLaysThemOutLeftToRight)
{
    RecordingDrawing recorder;
    const auto path = target ("plan.dxf");
    ASSERT_TRUE (VDXFDocumentWriter::VsaveDXF ({recorder.make (800, 300), recorder.make (600, 200)}, path));

    ASSERT_EQ (recorder.origins.size(), 2u);
    EXPECT_EQ (recorder.origins[0], juce::Point<int> (50, 50));
    // The second origin is 50 + 800 + 50 = 900: start, width of the first drawing and a gap. The y
    // stays at 50, as drawings are laid out in one row.
    EXPECT_EQ (recorder.origins[1], juce::Point<int> (900, 50));
    EXPECT_EQ (recorder.firstHandles, (std::vector<int32_t>{1000, 1001}));
    // The layout position is back at its start once the export is over; otherwise the next file
    // would begin to the right of this one.
    EXPECT_EQ (VDXFExportState::VgetInstance().nextDrawingX, 50);

    const auto text = juce::File (path).loadFileAsString();
    EXPECT_TRUE (text.startsWith ("0\nSECTION\n2\nHEADER"));
    EXPECT_TRUE (text.contains ("$ACADVER\n1\nAC1018"));
    // The text ends without a line break, as each value is preceded by its break rather than
    // followed by one.
    EXPECT_TRUE (text.endsWith ("\n0\nEOF"));
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_TRUE (text.contains ("\n2\nENTITIES\n0\nLINE\n5\n1000\n"));
    // The second line runs from (900, 50) to 900 + 600 = 1500 and 50 - 200 = -150. The match goes
    // on through ENDSEC, so nothing may stand between the last entity and the end of the section.
    EXPECT_TRUE (text.contains ("\n5\n1001\n100\nAcDbEntity\n100\nAcDbLine\n10\n900\n20\n50\n11\n1500\n21\n-150\n0\nENDSEC\n0\nSECTION\n2\nOBJECTS"));
    EXPECT_TRUE (VfindLeftoverTempFiles (folder.getChildFile ("plan.dxf")).isEmpty());

    // The next export numbers its entities from 1000 again.
    recorder.firstHandles.clear();
    // The same path is used again, so this also covers replacing a file that exists.
    ASSERT_TRUE (VDXFDocumentWriter::VsaveDXF ({recorder.make (100, 100)}, path));
    EXPECT_EQ (recorder.firstHandles, (std::vector<int32_t>{1000}));
    EXPECT_EQ (recorder.origins.back(), juce::Point<int> (50, 50));
}

TEST_F (VDXFDocumentWriterTest, DrawingsThatAreNotDocumentsAreSkipped)
{
    RecordingDrawing recorder;
    const auto path = target ("empty.dxf");
    // An empty list is a failure and creates no file, whereas a list whose drawings are all
    // skipped succeeds below and leaves a file with an empty ENTITIES section.
    EXPECT_FALSE (VDXFDocumentWriter::VsaveDXF ({}, path));
    EXPECT_FALSE (juce::File (path).exists());

    ASSERT_TRUE (VDXFDocumentWriter::VsaveDXF ({recorder.make (800, 300, false)}, path));
    EXPECT_TRUE (recorder.origins.empty());
    EXPECT_TRUE (juce::File (path).loadFileAsString().contains ("\n2\nENTITIES\n0\nENDSEC\n0\nSECTION\n2\nOBJECTS"));
}

TEST_F (VDXFDocumentWriterTest, PicturesAreDefinedAndWrittenBesideTheDrawing)
{
    // The two pictures differ in size and format, so a mix-up between definitions shows in the
    // numbers and in the bytes.
    const juce::MemoryBlock png = makePicture (26, 13, juce::PNGImageFormat());
    const juce::MemoryBlock jpeg = makePicture (8, 4, juce::JPEGImageFormat());
    std::vector<int32_t> handles;

    VDXFDrawing drawing;
    drawing.width = 200;
    drawing.height = 100;
    drawing.generate = [&] (juce::OutputStream& out, juce::Point<int>& origin, juce::Point<int>&, int32_t& handle)
    {
        auto& state = VDXFExportState::VgetInstance();
        auto register_ = [&] (const juce::String& name, const juce::MemoryBlock* data)
        {
            // The definition takes its handle from the same counter as the entities, so it is made
            // before the image that refers to it.
            auto* definition = VUtility::VaddDXFImageDefinition (state, name, handle);
            // Only the address is stored. The blocks are locals of the test and so outlive the
            // export that reads them. With null the bytes have to be found by name.
            definition->data = data;
            handles.push_back (definition->handle);
            return VUtility::VwriteDXFImage (out, handle, 13, *definition, origin.x, origin.y);
        };
        // The chain stops at the first false, so each image has to succeed for the next to be
        // registered. That includes the last one, which has no bytes and still must not fail the
        // export.
        return register_ ("logo.png", &png) && register_ ("logo.png", &png) // registered twice: two definitions
               && register_ ("photo", &jpeg)                                // JPEG bytes under a .png name
               && register_ ("../../outside\\evil.png", &png)               // a path from a project file
               && register_ ("HEADER_dxf", nullptr)                         // a resource that is no picture
               && register_ ("dev_mdsp_816.png", nullptr)                   // a definition's picture, by file name
               && register_ ("NoSuchPicture_png", nullptr);                 // no bytes at all: left out
    };

    // The name has two dots to show that only the last extension is dropped: the picture folder
    // becomes Plan.old_images.
    const auto path = target ("Plan.old.dxf");
    ASSERT_TRUE (VDXFDocumentWriter::VsaveDXF ({drawing}, path));
    // The definitions hold addresses of data that belongs to the caller, so none may stay behind
    // after the export.
    EXPECT_TRUE (VDXFExportState::VgetInstance().imageDefinitions.isEmpty());

    const auto lines = [&]
    {
        juce::StringArray all;
        // Every line becomes one entry, so group codes and values alternate and a value is found
        // at a fixed distance from its record's name.
        all.addTokens (juce::File (path).loadFileAsString(), "\n", "");
        return all;
    }();
    struct Expected
    {
        const char* file;
        const char* width;
        const char* height;
    };
    // In order of registration. The file name is the last part of the given name, after a slash or
    // a backslash, with ".png" added even if it ends so already: "../../outside\evil.png" becomes
    // evil.png.png. Data that is no picture is still listed, with size 0 x 0.
    const Expected expected[] = {
        {".\\Plan.old_images\\logo.png.png", "26", "13"},
        {".\\Plan.old_images\\logo.png.png", "26", "13"},
        {".\\Plan.old_images\\photo.png", "8", "4"},
        {".\\Plan.old_images\\evil.png.png", "26", "13"},
        {".\\Plan.old_images\\HEADER_dxf.png", "0", "0"},
        {".\\Plan.old_images\\dev_mdsp_816.png.png", "120", "40"},
    };
    // The search matches whole lines. From the record name, the handle is the value 2 lines on,
    // the file name 6, the width 8 and the height 10.
    int at = lines.indexOf ("IMAGEDEF");
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        ASSERT_GE (at, 0) << i;
        EXPECT_EQ (lines[at + 2], juce::String (handles[i])) << i;
        EXPECT_EQ (lines[at + 6], expected[i].file) << i;
        EXPECT_EQ (lines[at + 8], expected[i].width) << i;
        EXPECT_EQ (lines[at + 10], expected[i].height) << i;
        at = lines.indexOf ("IMAGEDEF", false, at + 1);
    }
    // Seven pictures were registered but six are expected, so no further record may follow.
    EXPECT_EQ (at, -1) << "a picture without bytes got a definition";
    EXPECT_NE (handles[0], handles[1]);

    const auto pictures = folder.getChildFile ("Plan.old_images");
    juce::MemoryBlock photo, evil;
    ASSERT_TRUE (pictures.getChildFile ("photo.png").loadFileAsData (photo));
    // The JPEG bytes are stored unchanged; only the file name says PNG.
    EXPECT_EQ (photo, jpeg);
    ASSERT_TRUE (pictures.getChildFile ("evil.png.png").loadFileAsData (evil));
    EXPECT_EQ (evil, png);
    EXPECT_TRUE (pictures.getChildFile ("logo.png.png").existsAsFile());
    EXPECT_TRUE (pictures.getChildFile ("HEADER_dxf.png").existsAsFile());
    EXPECT_TRUE (pictures.getChildFile ("dev_mdsp_816.png.png").existsAsFile());
    EXPECT_FALSE (pictures.getChildFile ("NoSuchPicture_png.png").exists());
    // Six definitions make five files because both logo entries share one. Subfolders are counted
    // too, so a path taken over from a picture name would show here.
    EXPECT_EQ (pictures.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 5);
    // From drawings/Plan.old_images, the "../../outside" of the picture name would lead to this
    // folder.
    EXPECT_FALSE (configRoot().getChildFile ("outside").exists());
}

TEST_F (VDXFDocumentWriterTest, FailedWriteIsReportedAndLeavesTheTargetAlone)
{
    RecordingDrawing recorder;
    auto& state = VDXFExportState::VgetInstance();
    int32_t handle = 1000;
    // Put in before the export so that the check below can tell whether a failed export clears the
    // definitions as well.
    VUtility::VaddDXFImageDefinition (state, "HEADER_dxf", handle);

    // The folder of the target does not exist.
    EXPECT_FALSE (VDXFDocumentWriter::VsaveDXF ({recorder.make (10, 10)}, target ("missing/plan.dxf")));
    EXPECT_TRUE (state.imageDefinitions.isEmpty());
    EXPECT_EQ (state.nextDrawingX, 50);

    // The target cannot be replaced: a folder with content stands in its place.
    const auto blocked = folder.getChildFile ("blocked.dxf");
    // Creating the file also creates its parent, which turns blocked.dxf into a folder that is not
    // empty.
    ASSERT_TRUE (blocked.getChildFile ("keep.txt").create());
    EXPECT_FALSE (VDXFDocumentWriter::VsaveDXF ({recorder.make (10, 10)}, blocked.getFullPathName()));
    EXPECT_TRUE (blocked.getChildFile ("keep.txt").existsAsFile());
    EXPECT_TRUE (VfindLeftoverTempFiles (blocked).isEmpty());

    EXPECT_FALSE (VDXFDocumentWriter::VsaveDXF ({recorder.make (10, 10)}, "relative/plan.dxf"));
}

TEST_F (VDXFDocumentWriterTest, EachDrawingInItsOwnFile)
{
    RecordingDrawing recorder;
    // Folder and file name are joined as plain text, so the base needs its closing slash.
    const auto base = folder.getFullPathName() + "/";
    // The three lists go together by index. The second drawing is skipped, yet the third still
    // gets c.dxf.
    ASSERT_TRUE (VDXFDocumentWriter::VsaveDXFPerDrawing (
        {recorder.make (800, 300), recorder.make (5, 5, false), recorder.make (600, 200)},
        {base, base, base}, {"a.dxf", "b.dxf", "c.dxf"}));

    // Two entries, as the skipped drawing is not generated. Each file starts again at (50, 50) and
    // handle 1000, unlike drawings that share a file.
    EXPECT_EQ (recorder.origins, (std::vector<juce::Point<int>>{{50, 50}, {50, 50}}));
    EXPECT_EQ (recorder.firstHandles, (std::vector<int32_t>{1000, 1000}));
    EXPECT_TRUE (folder.getChildFile ("a.dxf").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("b.dxf").exists());
    EXPECT_TRUE (folder.getChildFile ("c.dxf").existsAsFile());

    // A missing folder entry leaves a relative path, which fails alone.
    EXPECT_FALSE (VDXFDocumentWriter::VsaveDXFPerDrawing ({recorder.make (5, 5), recorder.make (5, 5)},
                                                          {base}, {"d.dxf", "e.dxf"}));
    // One failure makes the whole call return false, but files that could be written are kept.
    EXPECT_TRUE (folder.getChildFile ("d.dxf").existsAsFile());
}

TEST (VDXFFileNameTest, BaseNameDropsFolderAndLastExtension)
{
    struct Case
    {
        const char* path;
        const char* base;
    };
    // Both kinds of slash end the folder part, also when mixed. The dot in "/home/us.er/plan"
    // belongs to a folder and cuts nothing, while ".dxf" is all extension and leaves an empty
    // name.
    const Case cases[] = {
        {"C:\\out\\Plan.old.dxf", "Plan.old"},
        {"C:\\out/plan.dxf", "plan"},
        {"/home/user/plan.dxf", "plan"},
        {"/home/us.er/plan", "plan"},
        {"plan", "plan"},
        {"/home/user/", ""},
        {".dxf", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (VUtility::VgetFileBaseName (c.path), c.base) << c.path;
}

TEST_F (VDXFDocumentWriterTest, DrawingWithEveryEntityKindPassesTheAudit)
{
    const auto python = findPythonWithEzdxf();
    // Without the interpreter the test fails rather than being skipped.
    ASSERT_TRUE (python.isNotEmpty()) << "python3 with ezdxf (Debian python3-ezdxf) is needed for this test";

    const juce::MemoryBlock png = makePicture (26, 26, juce::PNGImageFormat());
    VDXFDrawing drawing;
    drawing.width = 800;
    drawing.height = 600;
    drawing.generate = [&] (juce::OutputStream& out, juce::Point<int>& o, juce::Point<int>& size, int32_t& h)
    {
        using namespace VUtility;
        auto* picture = VaddDXFImageDefinition (VDXFExportState::VgetInstance(), "RS485_png", h);
        picture->data = &png;
        // After the first failure the remaining writers are not called, and the export receives
        // false.
        bool ok = true;
        // The thirteen calls from here on write 14 entities, since the filled ellipse makes a
        // hatch and an outline. The audit script is handed the same number, so adding or removing
        // a call means changing it there too.
        ok = ok && VwriteDXFLine (out, h, o.x, o.y, o.x + size.x, o.y, noColour);
        ok = ok && VwriteDXFPolyline (out, h, {{o.x, o.y}, {o.x + 10, o.y - 10}, {o.x + 20, o.y - 5}}, 0x00ff2020);
        ok = ok && VwriteDXFRoundedRectangle (out, h, o.x + 20, o.y - 40, 100, 30, 5, 0xffc0c0ff);
        ok = ok && VwriteDXFRoundedRectangle (out, h, o.x + 20, o.y - 80, 100, 30, 0, noColour);
        ok = ok && VwriteDXFRoundedRectangleHatch (out, h, o.x + 20, o.y - 40, 100, 30, 5, 0x00c0c0ff);
        ok = ok && VaddDXFRectangleHatch (out, h, 48, 6, 0x00ffff00, o.x + 200, o.y - 100);
        ok = ok && VwriteDXFText (out, h, "CAT5 ID:12", 48, 6, 4.0f, 5, noColour, o.x + 200, o.y - 100);
        ok = ok && VwriteDXFText (out, h, juce::String::fromUTF8 ("Zone \xe4\xb8\xad"), 100, 20, 8.0f, 4, 0x00202020, o.x, o.y - 300);
        ok = ok && VwriteDXFTriangleHatch (out, h, 8, 8, true, noColour, o.x + 300, o.y - 200);
        ok = ok && VwriteDXFTriangleHatch (out, h, 8, 8, false, noColour, o.x + 320, o.y - 200);
        ok = ok && VwriteDXFEllipse (out, h, 40, 20, noColour, o.x + 400, o.y - 200);
        ok = ok && VwriteDXFFilledEllipse (out, h, 20, 40, 0x0000ff00, noColour, o.x + 450, o.y - 200);
        ok = ok && VwriteDXFImage (out, h, 13, *picture, o.x + 500, o.y - 200);
        return ok;
    };

    const auto path = target ("system.dxf");
    ASSERT_TRUE (VDXFDocumentWriter::VsaveDXF ({drawing}, path));

    juce::ChildProcess audit;
    const auto script = juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/export/dxf/audit_dxf.py");
    ASSERT_TRUE (audit.start (juce::StringArray{python, script.getFullPathName(), path, "14"}));
    // The output is read before waiting, because a child that fills its output pipe would
    // otherwise block and run into the time limit.
    const auto output = audit.readAllProcessOutput();
    ASSERT_TRUE (audit.waitForProcessToFinish (60000));
    EXPECT_EQ (audit.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("kinds ELLIPSE HATCH IMAGE LINE LWPOLYLINE MTEXT")) << output;
}

// A damaged picture of a drawing has no size: the export measures it without
// running the decoder into the damage. A GIF has its screen's size.
TEST (VDXFPictureSizeTest, ADamagedOrOversizedPictureHasNoSize)
{
    juce::Image image (juce::Image::ARGB, 30, 20, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    const auto whole = out.getMemoryBlock();
    // The first 40 bytes hold the PNG signature and the complete header with the size (8 + 25 = 33
    // bytes), but not the image data. The size could thus be read, and the damage must still be
    // noticed.
    const juce::MemoryBlock cut (whole.getData(), 40);
    const uint8_t hugeGif[] = { 'G', 'I', 'F', '8', '9', 'a', 0xff, 0xff, 0xff, 0xff, 0, 0, 0 };
    const juce::MemoryBlock huge (hugeGif, sizeof (hugeGif));

    VDXFImageDefinition definition;
    // The name stays the same while GIF data is put in below, so the size has to come from the
    // bytes and not from the extension.
    definition.name = "picture.png";
    definition.data = &whole;
    EXPECT_EQ (VUtility::VgetDXFPictureSize (definition), juce::Point<int> (30, 20));
    definition.data = &cut;
    EXPECT_EQ (VUtility::VgetDXFPictureSize (definition), juce::Point<int>());
    definition.data = &huge;
    EXPECT_EQ (VUtility::VgetDXFPictureSize (definition), juce::Point<int>());

    VTestGIF::Picture picture;
    picture.width = 30;
    picture.height = 20;
    picture.colours = { 0xff8000, 0x000000 };
    VTestGIF::Frame frame;
    frame.width = 30;
    frame.height = 20;
    // One colour index per pixel: 30 x 20 = 600.
    frame.indices.assign (600, 0);
    picture.frames.push_back (frame);
    const auto gifBytes = VTestGIF::encode (picture);
    const juce::MemoryBlock gif (gifBytes.data(), gifBytes.size());
    definition.data = &gif;
    EXPECT_EQ (VUtility::VgetDXFPictureSize (definition), juce::Point<int> (30, 20));

    // A first frame smaller than the screen, at an offset: the screen's size.
    picture.frames[0].left = 12;
    // The frame spans 12 to 22 across and 6 to 11 down, so it lies inside the 30 x 20 screen and
    // needs 10 x 5 = 50 indices. Reporting the frame's size would give (10, 5).
    picture.frames[0].top = 6;
    picture.frames[0].width = 10;
    picture.frames[0].height = 5;
    picture.frames[0].indices.assign (50, 1);
    const auto framedBytes = VTestGIF::encode (picture);
    const juce::MemoryBlock framed (framedBytes.data(), framedBytes.size());
    definition.data = &framed;
    EXPECT_EQ (VUtility::VgetDXFPictureSize (definition), juce::Point<int> (30, 20));
}
