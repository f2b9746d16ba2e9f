/*
 * Checks the warning and question helpers and the completion of file names, with no real dialog. A
 * scripted service is given its answers first; the calls under test then use them up in order, and
 * the service records each prompt so that its title, text and buttons can be read afterwards. File
 * names are tested twice: directly as paths, then through the chooser, where files on disk decide
 * whether a question follows.
 */
#include "support/VScriptedPromptService.h"
#include "support/VTestFiles.h"
#include "support/VTestEnvironment.h"

#include "core/VAlertHelpers.h"

#include <gtest/gtest.h>

class VAlertHelpersTest : public VTempDataFolder {};

TEST_F (VAlertHelpersTest, TitlesButtonsAndAnswers)
{
    VScriptedPromptService::Guard g;
    // An answer is the index of the button pressed, one for each call below: 0, 1 and -1 go to the
    // three warnings, then 0 and 1 to the two questions. Only 0, the first button, gives true.
    g.service.VqueueAlertAnswer (0);
    g.service.VqueueAlertAnswer (1);
    g.service.VqueueAlertAnswer (-1);
    g.service.VqueueAlertAnswer (0);
    g.service.VqueueAlertAnswer (1);

    EXPECT_TRUE (VUtility::VshowWarningOkCancel ("w"));
    EXPECT_FALSE (VUtility::VshowWarningOkCancel ("w"));
    // The -1 matches no button, as when the box is closed, and must count as a refusal.
    EXPECT_FALSE (VUtility::VshowWarningOkCancel ("closed"));
    EXPECT_TRUE (VUtility::VaskYesNo ("q"));
    EXPECT_FALSE (VUtility::VshowQuestionYesNo ("q"));

    // Must stop the test on a mismatch, since the lines below index up to prompts[4].
    ASSERT_EQ (g.service.prompts.size(), 5u);
    EXPECT_EQ (g.service.prompts[0].title, "Warning Detected.");
    EXPECT_EQ (g.service.prompts[0].text, "w");
    EXPECT_EQ (g.service.prompts[0].buttons, juce::StringArray ({ "Ok", "Cancel" }));
    EXPECT_EQ (g.service.prompts[3].title, "Please Select");
    EXPECT_EQ (g.service.prompts[3].buttons, juce::StringArray ({ "Yes", "No" }));
    EXPECT_EQ (g.service.prompts[4].buttons, juce::StringArray ({ "Yes", "No" }));
}

TEST_F (VAlertHelpersTest, AFileToWriteGetsItsKindsExtensionWhenTheNameLacksIt)
{
    // This only picks an unused name; nothing exists on disk until createDirectory below, and the
    // table needs no more than paths.
    const auto folder = juce::File::createTempFile ("kinds");
    struct Case
    {
        const char* typed;
        const char* patterns;
        const char* written;
    };
    // With several patterns, any of them is accepted as typed and the first is added when none
    // fits: "list.xlsx" stays, "list" becomes "list.xls". The comparison ignores case, so
    // "Hall.PJXML" keeps its spelling.
    const Case cases[] = {
        { "Hall", "*.pjxml", "Hall.pjxml" },
        { "Hall.pjxml", "*.pjxml", "Hall.pjxml" },
        { "Hall.PJXML", "*.pjxml", "Hall.PJXML" },
        { "Hall.v2", "*.pjxml", "Hall.v2.pjxml" },       // a dot in the name is no extension of the kind
        { "bom", "*.xlsx", "bom.xlsx" },
        { "drawing", "*.dxf", "drawing.dxf" },
        { "eq", "*.dspxml", "eq.dspxml" },
        { "list", "*.xls;*.xlsx", "list.xls" },
        { "list.xlsx", "*.xls;*.xlsx", "list.xlsx" },
        { "capture", "*", "capture" },                   // no kind: as typed
        { "capture", "*.*", "capture" },
        { "capture", "", "capture" },
        { ".pjxml", "*.pjxml", ".pjxml.pjxml" },         // the extension alone is no name
    };
    for (const auto& c : cases)
        EXPECT_EQ (VPromptService::VwithFileKindExtension (folder.getChildFile (c.typed), c.patterns),
                   folder.getChildFile (c.written))
            << c.typed << " " << c.patterns;

    // Through the chooser: only a file to write changes, and an existing file
    // under the completed name is replaced only when the user says so.
    VScriptedPromptService::Guard prompts;
    folder.createDirectory();
    juce::File chosen;
    prompts.service.VqueueFileAnswer (folder.getChildFile ("Hall"));
    // The false asks for a file to open, so "Hall" comes back without an extension even though the
    // pattern has one.
    ASSERT_TRUE (VPromptService::get().VchooseFile ("open", folder, "*.pjxml", false, chosen));
    EXPECT_EQ (chosen, folder.getChildFile ("Hall"));

    prompts.service.VqueueFileAnswer (folder.getChildFile ("Hall"));
    ASSERT_TRUE (VPromptService::get().VchooseFile ("save", folder, "*.pjxml", true, chosen));
    EXPECT_EQ (chosen, folder.getChildFile ("Hall.pjxml"));
    EXPECT_EQ (prompts.service.prompts.back().kind, "file") << "no file of that name yet: no question";

    ASSERT_TRUE (VTestFiles::VwriteText (folder.getChildFile ("Hall.pjxml"), "old"));
    for (const int answer : { 1, 0 })   // No, then Yes
    {
        // Reset on each pass, so that the check for an empty file after No can't be met or spoilt
        // by an earlier choice.
        chosen = juce::File();
        prompts.service.VqueueFileAnswer (folder.getChildFile ("Hall"));
        prompts.service.VqueueAlertAnswer (answer);
        EXPECT_EQ (VPromptService::get().VchooseFile ("save", folder, "*.pjxml", true, chosen), answer == 0);
        // The question must name the completed path, the file that would be replaced, and not the
        // "Hall" that was typed.
        EXPECT_TRUE (prompts.service.prompts.back().text.contains (folder.getChildFile ("Hall.pjxml").getFullPathName()));
        EXPECT_EQ (chosen, answer == 0 ? folder.getChildFile ("Hall.pjxml") : juce::File());
    }
    folder.deleteRecursively();
}
