// The file box: its layout, the chooser it asks for (title, start folder, pattern),
// what a choice or "Clear" sends, and the last-used folder it keeps in the settings.
// The chooser is a recording prompt service; clicks go through the real buttons.
#include "VInputBoxTestSupport.h"
#include "support/VTestFiles.h"

#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "ui/widgets/VFileSelectionBox.h"

#include <gtest/gtest.h>
#include <deque>

using namespace VInputBoxTest;

namespace
{
/** Answers file choosers from a queue (an empty file cancels) and records how each
    was asked; any other prompt fails the test. */
class RecordingChooser final : public VPromptService
{
public:
    // The arguments of one vaskForFile call, copied so that a test can check them after the click
    // has been dealt with.
    struct Request
    {
        juce::String title;
        juce::File start;
        juce::String patterns;
        bool forSaving;
    };

    std::vector<Request> requests;
    // Used up from the front, one answer for each chooser. A test must queue its answer before the
    // click: with the queue empty, the chooser fails the test and reports a cancel.
    std::deque<juce::File> answers;

    int vshowAlert (Icon, const juce::String& title, const juce::String&, const juce::StringArray&) override
    {
        ADD_FAILURE() << "Unexpected alert " << title;
        return -1;
    }
    bool vaskForText (const juce::String& title, const juce::String&, juce::String&) override
    {
        ADD_FAILURE() << "Unexpected input box " << title;
        return false;
    }
    bool vaskForFile (const juce::String& title, const juce::File& start, const juce::String& patterns, bool forSaving,
                      juce::File& result) override
    {
        // Recorded before the queue is looked at, so an unexpected chooser appears in the requests
        // too.
        requests.push_back ({ title, start, patterns, forSaving });
        if (answers.empty())
        {
            ADD_FAILURE() << "Unexpected file chooser";
            return false;
        }
        // An empty file is written to the result as well; the false returned below is what marks
        // the cancel.
        result = answers.front();
        answers.pop_front();
        return result != juce::File();
    }
    bool vchooseFolder (const juce::String& title, const juce::File&, juce::File&) override
    {
        ADD_FAILURE() << "Unexpected folder chooser " << title;
        return false;
    }
};

// Puts the recording chooser in place of the prompt service for the length of one test, and gives
// the box two folders with one real file each. Two folders are needed to tell the remembered
// folder from the one a chooser started in.
class FileSelectionBoxTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        auto service = std::make_unique<RecordingChooser>();
        // The plain pointer is taken before the service is moved away below. It only borrows the
        // chooser, which belongs to the installed service from then on.
        chooser = service.get();
        previous = VPromptService::Vinstall (std::move (service));
        folderA = configRoot().getChildFile ("images");
        folderB = configRoot().getChildFile ("other");
        folderA.createDirectory();
        folderB.createDirectory();
        fileA = folderA.getChildFile ("logo.png");
        fileB = folderB.getChildFile ("panel.png");
        // The files must really exist, because the box sends no path of a missing file.
        VTestFiles::VwriteText (fileA, "a");
        VTestFiles::VwriteText (fileB, "b");
        box.VaddListener (&recorder);
    }

    void TearDown() override
    {
        // The former service goes back before the base class tears down its folder. The borrowed
        // chooser pointer must not be used after this.
        VPromptService::Vinstall (std::move (previous));
        VTempDataFolder::TearDown();
    }

    // The answer is queued first, because click runs the message loop and the chooser is asked
    // before it returns.
    void selectWith (const juce::File& answer)
    {
        chooser->answers.push_back (answer);
        click (box.VgetSelectButton());
    }

    std::unique_ptr<VPromptService> previous;
    RecordingChooser* chooser = nullptr;
    juce::File folderA, folderB, fileA, fileB;
    VFileSelectionBox box;
    Recorder recorder;
};
} // namespace

TEST_F (FileSelectionBoxTest, LaysOutThePathAboveTheTwoButtons)
{
    box.VsetBounds (0, 0, 200, 40);
    EXPECT_EQ (box.VgetComponent()->getBounds(), juce::Rectangle<int> (0, 0, 200, 40));
    EXPECT_EQ (box.VgetEditor().getBounds(), juce::Rectangle<int> (0, 0, 200, 20));
    // Of the height 40 the path takes 20; the buttons start one pixel below it, at 21, and end at
    // 40. Across, the 170 pixels right of x 30 are shared as 85 and 85.
    EXPECT_EQ (box.VgetSelectButton().getBounds(), juce::Rectangle<int> (30, 21, 85, 19));
    EXPECT_EQ (box.VgetClearButton().getBounds(), juce::Rectangle<int> (115, 21, 85, 19));
    EXPECT_EQ (box.VgetSelectButton().getButtonText(), "Select...");
    EXPECT_EQ (box.VgetClearButton().getButtonText(), "Clear");

    box.VsetBounds (10, 5, 151, 37); // odd sizes: whole-number halves
    EXPECT_EQ (box.VgetEditor().getBounds(), juce::Rectangle<int> (0, 0, 151, 18));
    // The editor and buttons are placed relative to the component, so the 10 and 5 do not appear
    // here. The 121 pixels right of x 30 halve to 60; "Clear" starts at 91 and not 90, so that it
    // still ends at the right edge, 151.
    EXPECT_EQ (box.VgetSelectButton().getBounds(), juce::Rectangle<int> (30, 19, 60, 17));
    EXPECT_EQ (box.VgetClearButton().getBounds(), juce::Rectangle<int> (91, 19, 60, 17));
}

// The chooser offered PNG files alone, while every picture row shows JPEG and GIF
// pictures too: a folder of photographs and GIF logos looked empty.
TEST_F (FileSelectionBoxTest, SelectAsksInTheLastUsedFolderForPicturesOrTheDefaultExtensionAndKeepsTheChosenFolder)
{
    auto& settings = VSystemSettings::get();
    settings.lastUsedFolder = folderA;

    selectWith (fileB);
    ASSERT_EQ (chooser->requests.size(), 1u);
    EXPECT_EQ (chooser->requests[0].title, "Please select the property file.");
    EXPECT_EQ (chooser->requests[0].start, folderA);
    EXPECT_EQ (chooser->requests[0].patterns, "*.png;*.jpg;*.jpeg;*.gif");
    // The toolkit's chooser lists the files its filter of these patterns takes.
    const juce::WildcardFileFilter listed (chooser->requests[0].patterns, "*", {});
    // The upper-case "DSC0001.JPG" is in the list because the filter has to match without regard
    // to case.
    for (auto* name : { "logo.gif", "photo.jpg", "DSC0001.JPG", "scan.jpeg", "plan.png" })
        EXPECT_TRUE (listed.isFileSuitable (folderA.getChildFile (name))) << name;
    EXPECT_FALSE (listed.isFileSuitable (folderA.getChildFile ("notes.txt")));
    EXPECT_FALSE (chooser->requests[0].forSaving);
    // The folder kept is the parent of the chosen file, not the folder the chooser opened in.
    EXPECT_EQ (settings.lastUsedFolder, folderB);
    ASSERT_EQ (recorder.count(), 1u);
    EXPECT_EQ (recorder.values[0].toString(), fileB.getFullPathName());
    EXPECT_EQ (box.VgetEditor().getText(), fileB.getFullPathName());

    box.VsetDefaultExtension (".xml");
    selectWith (juce::File()); // cancelled: nothing changes
    // The extension ".xml" turns into the pattern "*.xml" and replaces the picture patterns
    // altogether.
    EXPECT_EQ (chooser->requests[1].patterns, "*.xml");
    EXPECT_EQ (chooser->requests[1].start, folderB);
    EXPECT_EQ (settings.lastUsedFolder, folderB);
    EXPECT_EQ (recorder.count(), 1u);
}

TEST_F (FileSelectionBoxTest, OnlyAnExistingFileThatDiffersFromTheShownPathIsSent)
{
    box.VsetValue (fileA.getFullPathName());
    selectWith (fileA); // the file already shown
    EXPECT_EQ (recorder.count(), 0u);

    selectWith (folderB.getChildFile ("missing.png")); // its folder is still remembered
    EXPECT_EQ (recorder.count(), 0u);
    EXPECT_EQ (VSystemSettings::get().lastUsedFolder, folderB);
    // The missing file moved the remembered folder only; the box still holds the path it had.
    EXPECT_EQ (box.VgetValue(), fileA.getFullPathName());

    selectWith (fileB);
    ASSERT_EQ (recorder.count(), 1u);
    EXPECT_EQ (box.VgetValue(), fileB.getFullPathName());

    // With several differing values the box shows the mark; any existing file is new.
    box.VsetMultipleValues (true, false);
    box.VsetValue (fileB.getFullPathName());
    EXPECT_EQ (box.VgetEditor().getText(), "<-->");
    // fileB was both the last choice and the value just set, yet it is sent again: the comparison
    // is with the shown text, and the mark equals no path.
    selectWith (fileB);
    EXPECT_EQ (recorder.count(), 2u);
}

TEST_F (FileSelectionBoxTest, ClearSendsAnEmptyPathEveryTime)
{
    box.VsetValue (fileA.getFullPathName());
    click (box.VgetClearButton());
    // The second click finds the path already empty and still sends. Clearing is not compared with
    // the shown path as a choice is.
    click (box.VgetClearButton());
    ASSERT_EQ (recorder.count(), 2u);
    // The type is checked on its own, since a void var would also read as "" through toString.
    EXPECT_TRUE (recorder.values[0].isString());
    EXPECT_EQ (recorder.values[0].toString(), "");
    EXPECT_EQ (recorder.values[1].toString(), "");
    EXPECT_EQ (box.VgetEditor().getText(), "");
    EXPECT_TRUE (chooser->requests.empty());
}

TEST_F (FileSelectionBoxTest, ThePathOnlyDisplaysAndDisablingGreysItAndStopsTheButtons)
{
    auto& editor = box.VgetEditor();
    // The editor is disabled even in an enabled box, so a path cannot be typed.
    EXPECT_FALSE (editor.isEnabled());
    EXPECT_EQ (colourOf (editor, juce::TextEditor::backgroundColourId), juce::Colour (0xffededed));

    box.VsetEnabled (false);
    EXPECT_EQ (colourOf (editor, juce::TextEditor::backgroundColourId), juce::Colour (0xff9a9a9a));
    click (box.VgetSelectButton());
    click (box.VgetClearButton());
    EXPECT_EQ (recorder.count(), 0u);
    EXPECT_TRUE (chooser->requests.empty());

    box.VsetEnabled (true);
    EXPECT_EQ (colourOf (editor, juce::TextEditor::backgroundColourId), juce::Colour (0xffededed));
    EXPECT_TRUE (box.VgetSelectButton().isEnabled());

    // The mark can also be shown directly, without VsetMultipleValues and a value.
    box.VshowMixedValues();
    EXPECT_EQ (editor.getText(), "<-->");
}
