// The drawing export dialog over the project of `VExportDialogsTest`: its drawing
// list and format choices, JPEG images rendered off screen, the replace question,
// files that cannot be written, and DXF drawings checked by an outside reader.
#include "ui/dialogs/VExportDialogsTestSupport.h"
#include "support/VTestFiles.h"

#include "compiler/VSchematicContainer.h"
#include "model/connectivity/VSizableComponent.h"
#include "support/VLogCapture.h"
#include "ui/dialogs/VConsoleProjectPrintDialog.h"
#include "ui/dialogs/VConsoleProjectPrintScreen.h"
#include "ui/editors/VDocumentEditor.h"
#include "ui/editors/VEditorSidePanels.h"
#include "ui/widgets/VInputBoxTestSupport.h"
#include "ui/widgets/VScrollWindow.h"

#include <cmath>

using PrintScreen = VConsoleProjectPrintScreen;

// Adds the steps the tests share to the project fixture: opening the dialog, changing a combo box
// and running an export to a folder. Answers to choosers and alerts are queued before the click
// that needs them, because the checks follow directly after that click.
class VConsoleProjectPrintDialogTest : public VExportDialogsTest
{
protected:
    /** Opens the dialog for the project as the menu command does. */
    PrintScreen& open()
    {
        // The screen comes from the dialog's single instance, so a second `open()` fills the same
        // object again. Tests rely on this when they keep the reference from their first call and
        // go on reading it after reopening or closing the dialog.
        VConsoleProjectPrintDialog::VopenForProject (project.get());
        return VConsoleProjectPrintDialog::VgetInstance()->VgetScreen();
    }

    static void choose (juce::ComboBox& box, int id)
    {
        // The synchronous notification runs the box's listeners before `setSelectedId` returns, so
        // a caller can check labels and buttons on its next line without a message loop.
        box.setSelectedId (id, juce::sendNotificationSync);
    }

    /** Runs the export with the folder chooser answering `folder`. */
    void exportInto (PrintScreen& screen, const juce::File& folder)
    {
        // The answer must be in the queue before the click, since the export asks for the folder
        // while the click is handled. Callers queue the answers to any alerts beforehand as well.
        prompts.service.VqueueFileAnswer (folder);
        VInputBoxTest::click (screen.VgetExportButton());
    }

    /** The drawing file names the three drawings are written to. */
    static juce::StringArray names (const char* extension)
    {
        // The order is the one in which the dialog lists its drawings: 0 is the project, 1 Alpha
        // and 2 Beta. Tests use these indices for toggles and files alike, and the names hold only
        // while neither the project nor a device is renamed.
        return { juce::String ("Hall - Project Overview") + extension, juce::String ("Alpha - Schematic Design") + extension,
                 juce::String ("Beta - Schematic Design") + extension };
    }
};

namespace
{
/** Loads a written image and gives its size; 0 by 0 when it does not decode. */
juce::Point<int> printImageSize (const juce::File& file)
{
    // A missing file also yields an invalid image, so a result of 0 by 0 covers both a file that
    // was not written and one that is not an image.
    const auto image = juce::ImageFileFormat::loadFrom (file);
    return image.isValid() ? juce::Point<int> (image.getWidth(), image.getHeight()) : juce::Point<int>();
}

/** Runs the DXF audit on the file; the output, with the exit code on its first line. */
juce::String printAudit (const juce::String& python, const juce::File& file, int expectedEntities)
{
    juce::ChildProcess audit;
    const auto script = juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/export/dxf/audit_dxf.py");
    if (! audit.start (juce::StringArray { python, script.getFullPathName(), file.getFullPathName(),
                                           juce::String (expectedEntities) }))
        return "not started";
    // The output is read to its end before waiting for the exit, so a long report cannot fill the
    // pipe and block the child. The 60 second limit below therefore starts only after the output
    // has ended.
    const auto output = audit.readAllProcessOutput();
    if (! audit.waitForProcessToFinish (60000))
        return "did not finish";
    // Success is recognised by a result starting with "0" and a line break. The two early returns
    // above start with a letter, so a script that did not start or finish fails the same check
    // without separate handling.
    return juce::String (audit.getExitCode()) + "\n" + output;
}

/** How many entities the file's ENTITIES section holds, as written. */
int printWrittenEntities (const juce::File& file)
{
    const auto lines = juce::StringArray::fromLines (file.loadFileAsString());
    int count = 0;
    bool inside = false;
    // A DXF text file is a sequence of line pairs, a group code and then its value, hence the step
    // of two. The bound `i + 1` leaves out a last line that has no partner.
    for (int i = 0; i + 1 < lines.size(); i += 2)
    {
        const auto code = lines[i].trim();
        const auto& value = lines[i + 1];
        // Code 2 carries the section's name, and from there each code 0 starts a new record until
        // ENDSEC. For example, the pairs 2/ENTITIES, 0/LINE, 8/0, 0/TEXT, 0/ENDSEC give 2: the 8/0
        // pair is a property because its code is not 0. A file without the section gives 0.
        if (code == "2" && value == "ENTITIES")
            inside = true;
        else if (inside && code == "0")
        {
            if (value == "ENDSEC")
                break;
            ++count;
        }
    }
    return count;
}

/** Records what the property panel was handed. */
struct PrintRecordingPanels : VEditorSidePanels
{
    void VshowObjectProperties (VUndoableContainer*, const juce::Array<VBaseObject*>& objects, VObjectPropertyTable&,
                                bool, bool) override
    {
        shown += objects.size();
    }
    void VclearObjectProperties() override {}
    void VsetLibraryType (int) override {}
    // Total number of objects over all calls, not the number of calls, so a call with an empty
    // list leaves it unchanged.
    int shown = 0;
};
} // namespace

// Checks the launch options, the list of drawings and the layout of the toggles, then the link
// between ticked toggles and the export button. The last part opens the dialog a second time to
// see that the list is rebuilt.
TEST_F (VConsoleProjectPrintDialogTest, TheProjectAndEachSchematicGetATickedToggle)
{
    auto& screen = open();
    // Stops the test when no dialog was opened, because `back()` on an empty list would be
    // undefined.
    ASSERT_EQ (launcher.launcher.VgetOpenDialogs().size(), 1u);
    auto* launch = launcher.launcher.VgetOpenDialogs().back();
    EXPECT_EQ (launch->title, "Export Project Design Drawings");
    EXPECT_EQ (launch->dialogID, 10);
    EXPECT_TRUE (launch->resizable);
    EXPECT_FALSE (launch->escapeKeyCloses);

    EXPECT_EQ (screen.VgetTitles(), juce::StringArray ({ "Hall - Project Overview", "Alpha - Schematic Design",
                                                         "Beta - Schematic Design" }));
    // Drawings and titles run in parallel: entry i of one belongs to entry i of the other. The
    // project stands for its own overview, while a device is represented by its schematic and not
    // by the device object.
    EXPECT_EQ (screen.VgetDrawings(), (juce::Array<VBaseObject*> { project.get(), alpha->VgetSchematic(), beta->VgetSchematic() }));
    ASSERT_EQ (screen.VgetToggles().size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (screen.VgetToggles()[i]->getToggleState()) << i;
        EXPECT_EQ (screen.VgetToggles()[i]->getButtonText(), screen.VgetTitles()[i]);
        EXPECT_EQ (screen.VgetToggles()[i]->getBounds(), juce::Rectangle<int> (75, 195 + 40 * i, 450, 30)) << i;
    }
    // The toggles start at 195, 235 and 275, each 30 high, so the last one ends at 305 and the
    // screen leaves 20 below it.
    EXPECT_EQ (screen.getHeight(), 325);
    EXPECT_TRUE (screen.VgetExportButton().isEnabled());

    // No toggle ticked, no export; one ticked again, export.
    for (auto* toggle : screen.VgetToggles())
        VInputBoxTest::click (*toggle);
    EXPECT_FALSE (screen.VisAnyDrawingSelected());
    EXPECT_FALSE (screen.VgetExportButton().isEnabled());
    VInputBoxTest::click (*screen.VgetToggles()[1]);
    EXPECT_TRUE (screen.VgetExportButton().isEnabled());

    // Opening again lists the drawings as they are now, every toggle ticked.
    beta->VsetName ("Gamma");
    open();
    EXPECT_EQ (screen.VgetTitles()[2], "Gamma - Schematic Design");
    // This toggle was switched off above and not clicked again, so finding it ticked shows that
    // reopening does not carry over the earlier selection.
    EXPECT_TRUE (screen.VgetToggles()[0]->getToggleState());
}

// Calls the collecting step directly on a small tree built by hand: Holder contains Inner and
// Second, and Inner contains Innermost.
TEST_F (VConsoleProjectPrintDialogTest, DrawingsAreCollectedDepthFirstEachBeforeItsChildren)
{
    // A document inside a container that is not one, and one nested in a document.
    std::unique_ptr<VBaseObject> holderObject (VBaseObject::VcreateObject (VSchematicContainer::objectTypeID, nullptr, nullptr));
    auto* holder = dynamic_cast<VSchematicContainer*> (holderObject.get());
    ASSERT_NE (holder, nullptr);
    // Holder has the same type as the other nodes, so this flag is what keeps it off the list. The
    // search must still go on into its children.
    holder->VsetDrawingPage (false);
    holder->VsetName ("Holder");
    auto* inner = dynamic_cast<VSchematicContainer*> (VBaseObject::VcreateObject (VSchematicContainer::objectTypeID, holder, nullptr));
    ASSERT_NE (inner, nullptr);
    inner->VsetName ("Inner");
    holder->VaddChild (inner);
    auto* innermost = dynamic_cast<VSchematicContainer*> (VBaseObject::VcreateObject (VSchematicContainer::objectTypeID, inner, nullptr));
    ASSERT_NE (innermost, nullptr);
    innermost->VsetName ("Innermost");
    inner->VaddChild (innermost);
    auto* second = dynamic_cast<VSchematicContainer*> (VBaseObject::VcreateObject (VSchematicContainer::objectTypeID, holder, nullptr));
    ASSERT_NE (second, nullptr);
    second->VsetName ("Second");
    holder->VaddChild (second);

    // Declared after `holderObject`, so the screen is destroyed first and its list of plain
    // pointers does not outlive the objects it points to.
    PrintScreen screen;
    screen.VcollectDrawings (holder);
    // Innermost comes before Second although it lies deeper, because a branch is followed to its
    // end before the next sibling is taken.
    EXPECT_EQ (screen.VgetDrawings(), (juce::Array<VBaseObject*> { inner, innermost, second }));
    screen.VresetScreen();
    EXPECT_TRUE (screen.VgetDrawings().isEmpty());
}

// Walks one dialog through a series of choices. Each check starts from the state the previous step
// left, so the order of the steps matters.
TEST_F (VConsoleProjectPrintDialogTest, TheFormatDecidesTheSaveModeRowTheDescriptionAndTheButton)
{
    auto& screen = open();
    struct State
    {
        bool saveModeShown;
        const char* description;
        const char* button;
    };
    // The step text is added to each failure message because all calls fail on the same lines
    // inside this lambda and could not be told apart otherwise.
    const auto check = [&] (const State& expected, const char* step)
    {
        EXPECT_EQ (screen.VgetSaveModeBox().isVisible(), expected.saveModeShown) << step;
        EXPECT_EQ (screen.VgetSaveModeLabel().isVisible(), expected.saveModeShown) << step;
        EXPECT_EQ (screen.VgetDescriptionLabel().getText(), expected.description) << step;
        EXPECT_EQ (screen.VgetExportButton().getButtonText(), expected.button) << step;
    };
    const char* separate = "Selected drawings will be saved as separated files inside the selected directory.";
    const char* single = "Selected drawings will be saved to a single .dxf file.";

    check ({ false, separate, "Export to JPEG files" }, "start");
    EXPECT_EQ (screen.VgetFormatBox().getText(), "JPEG Image Format");
    choose (screen.VgetFormatBox(), PrintScreen::dxfFormat);
    check ({ true, separate, "Export to AutoCAD dxf File" }, "DXF");
    EXPECT_EQ (screen.VgetSaveModeBox().getText(), "Save drawings into separate files within a single directory");
    choose (screen.VgetSaveModeBox(), PrintScreen::singleFileMode);
    check ({ true, single, "Export to AutoCAD dxf File" }, "DXF, one file");
    // The one-file choice is kept in the hidden box while JPEG is selected, where it has no effect
    // on the description. Going back to DXF further down brings the single-file text again without
    // a new choice in that box.
    choose (screen.VgetFormatBox(), PrintScreen::jpegFormat);
    check ({ false, separate, "Export to JPEG files" }, "JPEG again");

    // A JPEG export still asks for a folder; cancelling it writes nothing.
    prompts.service.VqueueFileAnswer (juce::File());
    VInputBoxTest::click (screen.VgetExportButton());
    ASSERT_EQ (prompts.service.fileRequests.size(), 1u);
    EXPECT_TRUE (prompts.service.fileRequests[0].folder);
    EXPECT_EQ (prompts.service.fileRequests[0].title, "Choose a directory to save files ...");
    EXPECT_EQ (prompts.service.fileRequests[0].startLocation, configRoot());
    EXPECT_TRUE (alertTexts().isEmpty());

    // The choice stays for the next opening of the dialog.
    choose (screen.VgetFormatBox(), PrintScreen::dxfFormat);
    open();
    check ({ true, single, "Export to AutoCAD dxf File" }, "opened again");
}

// Exports all three drawings as images and checks names, sizes and content, and that drawing them
// off screen leaves the project and the property panel untouched. Alpha gets a name with a slash
// to exercise the file naming.
TEST_F (VConsoleProjectPrintDialogTest, JPEGFilesHoldEachDrawingAtItsSizeUnderItsTitle)
{
    PrintRecordingPanels panels;
    auto* previous = VEditorSidePanels::Vinstall (&panels);
    alpha->VsetName ("A/B");
    // Clears the mark left by the rename and the fixture's setup, so a modified project at the end
    // can only be due to opening the dialog or exporting.
    project->VsetModifiedWithChildren (false);
    auto& screen = open();
    const auto folder = freshFolder ("Images");
    prompts.service.VqueueAlertAnswer (0);
    exportInto (screen, folder);
    // Restored before the first ASSERT, which returns from the test when it fails. Otherwise the
    // installed pointer could go on referring to the local `panels` after it is destroyed.
    VEditorSidePanels::Vinstall (previous);

    ASSERT_EQ (alertTexts(), juce::StringArray ("Successfully saved JPEG files to Directory:\n\n" + folder.getFullPathName()));
    EXPECT_EQ (VSystemSettings::get().lastUsedFolder, folder);
    // A slash would be read as a folder separator, so each one becomes a colon, not just the
    // first. The second argument selects the extension: false gives .jpg and true gives .dxf.
    EXPECT_EQ (PrintScreen::VgetDrawingFileName ("A/B - Schematic Design", false), "A:B - Schematic Design.jpg");
    EXPECT_EQ (PrintScreen::VgetDrawingFileName ("x/y/z", true), "x:y:z.dxf");
    // Folders are counted too, so a slash that had created a subfolder would not go unnoticed.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);

    // Each image has the drawing's size: a new drawing's 700 by 700 for the system
    // view, whose components lie within it; the schematics' grew with their cards.
    const auto overview = folder.getChildFile ("Hall - Project Overview.jpg");
    EXPECT_EQ (printImageSize (overview), juce::Point<int> (700, 700));
    for (auto* device : { alpha, beta })
    {
        const auto file = folder.getChildFile (device->VgetName().replaceCharacter ('/', ':') + " - Schematic Design.jpg");
        auto* schematic = device->VgetSchematic();
        EXPECT_EQ (printImageSize (file), juce::Point<int> (schematic->VgetContainerWidth(), schematic->VgetContainerHeight()))
            << file.getFileName();
    }

    // The drawing is in the image: the first module of Beta's schematic stands out
    // from the empty paper below it.
    auto* schematic = beta->VgetSchematic();
    VSizableComponent* module = nullptr;
    // Takes the first child that has a size and skips other kinds of children. If there is none,
    // `module` stays null and the ASSERT below ends the test.
    for (int i = 0; i < schematic->VgetChildCount() && module == nullptr; ++i)
        module = dynamic_cast<VSizableComponent*> (schematic->VgetChild (i));
    ASSERT_NE (module, nullptr);
    const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile ("Beta - Schematic Design.jpg"));
    ASSERT_TRUE (image.isValid());
    const juce::Colour paper (0xffeaeaea);
    // Gives the mean distance of an area from the paper colour on a scale of 0 to 1, where 765 is
    // three channels of 255. White pixels against the paper's 234 per channel give 3 * 21 / 765,
    // about 0.08; black ones give 702 / 765, about 0.92. The area must not be empty, since its
    // size is the divisor.
    const auto difference = [&image, paper] (juce::Rectangle<int> area)
    {
        double sum = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                sum += std::abs (pixel.getRed() - paper.getRed()) + std::abs (pixel.getGreen() - paper.getGreen())
                     + std::abs (pixel.getBlue() - paper.getBlue());
            }
        return sum / (765.0 * area.getWidth() * area.getHeight());
    };
    const juce::Rectangle<int> block (module->VgetX(), module->VgetY(), module->VgetWidth(), module->VgetHeight());
    ASSERT_FALSE (block.isEmpty());
    EXPECT_GT (difference (block), 0.1) << block.toString();
    // Same width, height and x position, moved down to y 400. The limit of 0.02 allows about 15 of
    // 765 per pixel, which leaves room for small deviations such as those of JPEG compression,
    // while the module itself must exceed 76.
    EXPECT_LT (difference (block.withY (400)), 0.02);

    // The off-screen editors told the property panel nothing and changed nothing.
    EXPECT_EQ (panels.shown, 0);
    EXPECT_FALSE (project->VisModified());
}

// Goes through the replace question three times in one folder: refused, accepted, and refused
// again with a smaller selection. `alertTexts()` keeps growing through the test, so the later
// indices count from its start.
TEST_F (VConsoleProjectPrintDialogTest, ExistingFilesAreListedLastFoundFirstAndNoWritesNothing)
{
    auto& screen = open();
    const auto folder = freshFolder ("Images");
    const auto jpg = names (".jpg");
    // Only the first and last drawing have a file already; the middle one is left free to show
    // what happens to a drawing without a conflict.
    for (int i : { 0, 2 })
        ASSERT_TRUE (VTestFiles::VwriteText (folder.getChildFile (jpg[i]), "earlier"));

    prompts.service.VqueueAlertAnswer (1); // No
    exportInto (screen, folder);
    const auto question = "The following files already exists in the directory\n\n\"Beta - Schematic Design.jpg\"\n"
                          "\"Hall - Project Overview.jpg\"\n\n\nDo you want to replace it?";
    ASSERT_EQ (alertTexts(), juce::StringArray (question));
    EXPECT_EQ (prompts.service.prompts.back().title, "Please Select");
    EXPECT_EQ (prompts.service.prompts.back().buttons, juce::StringArray ({ "Yes", "No" }));
    EXPECT_EQ (folder.getChildFile (jpg[0]).loadFileAsString(), "earlier");
    EXPECT_EQ (folder.getChildFile (jpg[2]).loadFileAsString(), "earlier");
    // Refusing stops the whole export, including the drawing whose name was still free.
    EXPECT_FALSE (folder.getChildFile (jpg[1]).exists());

    // "Yes" replaces them.
    prompts.service.VqueueAlertAnswer (0);
    // The first answer goes to the replace question and this one to the success message that
    // follows.
    prompts.service.VqueueAlertAnswer (0);
    exportInto (screen, folder);
    // Entry 0 is the refused question, entry 1 the accepted one, and entry 2 the success message.
    EXPECT_EQ (alertTexts()[2], "Successfully saved JPEG files to Directory:\n\n" + folder.getFullPathName());
    // The earlier contents were plain text, which does not decode as an image, so a size other
    // than 0 by 0 proves that the file was replaced.
    for (const auto& name : jpg)
        EXPECT_NE (printImageSize (folder.getChildFile (name)), juce::Point<int>()) << name;

    // Only the ticked drawings are written and asked about.
    VInputBoxTest::click (*screen.VgetToggles()[0]);
    // Only Alpha stays ticked. All three files exist by now, so a question that names Alpha alone
    // shows that the unticked drawings are left out.
    VInputBoxTest::click (*screen.VgetToggles()[2]);
    prompts.service.VqueueAlertAnswer (1);
    exportInto (screen, folder);
    EXPECT_EQ (alertTexts()[3], "The following files already exists in the directory\n\n\"Alpha - Schematic Design.jpg\"\n"
                                "\n\nDo you want to replace it?");
}

// Covers a target folder in which nothing can be written, then a folder in which one drawing out
// of three can. In both cases the failures are listed in the order of the drawings, unlike the
// replace question, which lists them in reverse.
TEST_F (VConsoleProjectPrintDialogTest, FilesThatCannotBeWrittenAreNamedInPlaceOfTheSuccess)
{
    auto& screen = open();
    const auto jpg = names (".jpg");

    // A folder that refuses every file: a file stands where it should be.
    const auto blocker = freshFolder ("Out").getChildFile ("blocker");
    ASSERT_TRUE (VTestFiles::VwriteText (blocker, "a file, not a folder"));
    // No folder can be created beneath a regular file, so all three writes fail whatever rights
    // the user running the test has.
    const auto refusing = blocker.getChildFile ("Images");
    prompts.service.VqueueAlertAnswer (0);
    exportInto (screen, refusing);
    juce::StringArray paths;
    for (const auto& name : jpg)
        paths.add (refusing.getFullPathName() + "/" + name);
    ASSERT_EQ (alertTexts(), juce::StringArray ("The following files could not be written:\n\n" + paths.joinIntoString ("\n")));
    EXPECT_EQ (prompts.service.prompts.back().title, "Warning Detected.");

    // One name taken by a folder that cannot be removed, and a drawing too large to
    // hold as an image: the others are still written.
    const auto folder = freshFolder ("Images");
    // Creating the nested file also creates its parent, a folder that bears the image's name.
    // Having content, it cannot be removed by a plain delete, and it counts as existing, so the
    // replace question comes up.
    ASSERT_TRUE (folder.getChildFile (jpg[0]).getChildFile ("kept").create());
    beta->VgetSchematic()->VextendDrawingSize (20000, 700);
    // Has to exist before the export runs in order to catch the message about the drawing's size.
    VLogCapture log;
    prompts.service.VqueueAlertAnswer (0); // replace
    prompts.service.VqueueAlertAnswer (0);
    exportInto (screen, folder);
    EXPECT_EQ (alertTexts().getReference (alertTexts().size() - 1),
               "The following files could not be written:\n\n" + folder.getFullPathName() + "/" + jpg[0] + "\n"
                   + folder.getFullPathName() + "/" + jpg[2]);
    // The replacement must not clear a folder recursively to make way for the image.
    EXPECT_TRUE (folder.getChildFile (jpg[0]).getChildFile ("kept").existsAsFile());
    EXPECT_NE (printImageSize (folder.getChildFile (jpg[1])), juce::Point<int>());
    EXPECT_FALSE (folder.getChildFile (jpg[2]).exists());
    EXPECT_TRUE (log.contains ("VConsoleProjectPrintScreen::VexportDrawings: Drawing size out of range: 20000 x 700"))
        << log.text();
}

// Exports the same drawings as separate DXF files and then as one, and compares the entity counts
// between the two and with what the outside reader finds. Without a suitable Python the test fails
// instead of being skipped.
TEST_F (VConsoleProjectPrintDialogTest, DXFOneFileAndOneFilePerDrawingPassTheAudit)
{
    const auto python = VfindPythonWith ("ezdxf");
    ASSERT_TRUE (python.isNotEmpty()) << "python3 with ezdxf (Debian python3-ezdxf) is needed for this test";

    auto& screen = open();
    choose (screen.VgetFormatBox(), PrintScreen::dxfFormat);

    // One file per drawing, in the chosen folder. The reader must see every entity
    // written (it drops what it cannot use without calling it an error).
    const auto folder = freshFolder ("Drawings");
    prompts.service.VqueueAlertAnswer (0);
    exportInto (screen, folder);
    ASSERT_EQ (alertTexts(), juce::StringArray ("Successfully saved DXF files to Directory:\n\n" + folder.getFullPathName()));
    const auto dxf = names (".dxf");
    // Sum of the entities over the separate files. The single file must hold exactly this number,
    // so joining the drawings may neither lose nor add one.
    int total = 0;
    for (const auto& name : dxf)
    {
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (file.existsAsFile()) << name;
        const int written = printWrittenEntities (file);
        // Beyond its frame (outline, title block, four rules, four captions) every
        // drawing holds what it shows: devices and cables, or card modules.
        EXPECT_GT (written, 10) << name;
        // The file's own count is handed to the script as the expected number.
        const auto audit = printAudit (python, file, written);
        EXPECT_TRUE (audit.startsWith ("0\n")) << name << ": " << audit;
        total += written;
    }
    EXPECT_EQ (printWrittenEntities (folder.getChildFile (dxf[1])), printWrittenEntities (folder.getChildFile (dxf[2])))
        << "two devices of one kind";

    // All ticked drawings in one file, side by side.
    choose (screen.VgetSaveModeBox(), PrintScreen::singleFileMode);
    const auto single = freshFolder ("One").getChildFile ("plan.dxf");
    prompts.service.VqueueFileAnswer (single);
    prompts.service.VqueueAlertAnswer (0);
    VInputBoxTest::click (screen.VgetExportButton());
    ASSERT_EQ (alertTexts()[1], "Successfully saved DXF to file:\n\n" + single.getFullPathName());
    // Refers to an entry of the list of requests, so it is read before the next click adds another
    // one.
    const auto& request = prompts.service.fileRequests.back();
    EXPECT_EQ (request.title, "Please select the DXF file to save to.");
    EXPECT_EQ (request.patterns, "*.dxf");
    EXPECT_TRUE (request.forSaving);
    EXPECT_FALSE (request.folder);
    EXPECT_EQ (VSystemSettings::get().lastUsedFolder, single.getParentDirectory());
    EXPECT_EQ (printWrittenEntities (single), total);
    const auto audit = printAudit (python, single, total);
    EXPECT_TRUE (audit.startsWith ("0\n")) << audit;

    // A file that cannot be written is named; a cancelled chooser says nothing.
    const auto blocker = single.getSiblingFile ("blocker");
    ASSERT_TRUE (VTestFiles::VwriteText (blocker, "a file, not a folder"));
    prompts.service.VqueueFileAnswer (blocker.getChildFile ("plan.dxf"));
    prompts.service.VqueueAlertAnswer (0);
    VInputBoxTest::click (screen.VgetExportButton());
    EXPECT_EQ (alertTexts()[2], "The following files could not be written:\n\n" + blocker.getChildFile ("plan.dxf").getFullPathName());
    prompts.service.VqueueFileAnswer (juce::File());
    VInputBoxTest::click (screen.VgetExportButton());
    // The three alerts are the two successes and the one failure, so the cancelled chooser added
    // none.
    EXPECT_EQ (alertTexts().size(), 3);
}

// Checks the layout at two widths, then the two ways of closing the dialog and what the screen
// still holds afterwards. Closing keeps the dialog object alive, which is why `screen` can still
// be read.
TEST_F (VConsoleProjectPrintDialogTest, OkForgetsTheProjectAndClosesWithOne)
{
    auto& screen = open();
    auto* dialog = VConsoleProjectPrintDialog::VgetInstance();
    EXPECT_EQ (dialog->getWidth(), 700);
    EXPECT_EQ (dialog->getHeight(), 580);
    // 24 less than the dialog's width of 700. The export button below is centred in it: 238 plus
    // half of 200 is 338, half of 676.
    EXPECT_EQ (screen.getWidth(), 676);
    EXPECT_EQ (dialog->VgetOkButton().getBounds(), juce::Rectangle<int> (313, 541, 70, 30));
    EXPECT_EQ (screen.VgetExportButton().getBounds(), juce::Rectangle<int> (238, 105, 200, 30));
    EXPECT_EQ (screen.VgetFormatBox().getBounds(), juce::Rectangle<int> (195, 30, 411, 20));
    dialog->setSize (480, 580);
    // The 24 taken off at a width of 700 is not taken off here: the screen is 480 wide, not 456.
    EXPECT_EQ (screen.getWidth(), 480);

    VInputBoxTest::click (dialog->VgetOkButton());
    // Each result pairs the dialog's ID, 10 as in its launch options, with the value it closed
    // with: 1 for the OK button and 0 for the window's close button below.
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 10, 1 } }));
    EXPECT_EQ (screen.VgetProject(), nullptr);
    EXPECT_TRUE (screen.VgetToggles().isEmpty());
    EXPECT_TRUE (screen.VgetDrawings().isEmpty());
    EXPECT_FALSE (screen.VgetExportButton().isEnabled());

    // The window's close button forgets it too.
    open();
    EXPECT_NE (screen.VgetProject(), nullptr);
    launcher.launcher.VpressCloseButton();
    EXPECT_EQ (screen.VgetProject(), nullptr);
    EXPECT_EQ (catcher.results.back(), std::make_pair (10, 0));

    // Must stay last, because `screen` and `dialog` refer to the destroyed instance from here on.
    VConsoleProjectPrintDialog::VdestroyInstance();
    EXPECT_EQ (VConsoleProjectPrintDialog::VgetExistingInstance(), nullptr);
}
