// The texts the program reads back (a choice compared with a caption, a name stored in
// a file) stay English whatever the language, while what a person reads follows it.
#include "model/containers/VProjectPresetContainer.h"
#include "project/VProjectContainer.h"
#include "support/VScriptedLanguage.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"

#include <gtest/gtest.h>

namespace
{
constexpr int lastPowerOffCaption = 696, invalidPresetCaption = 652;

std::unique_ptr<VProjectContainer> newProject()
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    auto* project = dynamic_cast<VProjectContainer*> (object.get());
    if (project == nullptr)
        return {};
    object.release();
    return std::unique_ptr<VProjectContainer> (project);
}
} // namespace

using VTextLanguageUsesTest = VTempDataFolder;

TEST_F (VTextLanguageUsesTest, TheEnglishEntryAndTheShownOneAreBothKnownInChinese)
{
    const auto english = VUtility::VgetCaptionText (lastPowerOffCaption);
    VScriptedLanguage chinese (1);
    const auto shown = VUtility::VgetCaptionText (lastPowerOffCaption);
    EXPECT_NE (shown, english);
    EXPECT_EQ (VUtility::VgetEnglishCaptionText (lastPowerOffCaption), english);
    EXPECT_EQ (VUtility::VgetEnglishMessageText (12), VUtility::VgetMessageTextDirect (12, 0));
    EXPECT_EQ (VUtility::VgetEnglishTooltipText (27), VUtility::VgetTooltipTextDirect (27, 0));
    EXPECT_TRUE (VUtility::VisCaptionText (shown, lastPowerOffCaption));
    EXPECT_TRUE (VUtility::VisCaptionText (english, lastPowerOffCaption));
    EXPECT_FALSE (VUtility::VisCaptionText (english + " ", lastPowerOffCaption));
    EXPECT_FALSE (VUtility::VisCaptionText (VUtility::VgetCaptionText (invalidPresetCaption), lastPowerOffCaption));
}

// The power-on preset's choice comes back as the text shown (Chinese) or, from a file
// or a script, in English: both mean the last power-off state, and a preset's own
// name picks that preset. A preset button stores the English caption and shows the
// Chinese one.
TEST_F (VTextLanguageUsesTest, PresetChoicesAreReadInBothLanguagesAndStoredInEnglish)
{
    VScriptedPromptService::Guard prompts;
    auto project = newProject();
    ASSERT_NE (project, nullptr);
    auto* presets = project->VgetPresetContainer();
    ASSERT_NE (presets, nullptr);
    ASSERT_TRUE (presets->VaddProjectPresetData (3, "Evening", false));

    VScriptedLanguage chinese (1);
    const auto english = VUtility::VgetEnglishCaptionText (lastPowerOffCaption);
    const auto shown = VUtility::VgetCaptionText (lastPowerOffCaption);

    EXPECT_EQ (presets->VgetPresetNumberFromName (shown), VProjectPresetContainer::noPreset);
    EXPECT_EQ (presets->VgetPresetNumberFromName (english), VProjectPresetContainer::noPreset);
    EXPECT_EQ (presets->VgetPresetNumberFromName ("Evening"), 3);

    EXPECT_TRUE (project->VupdateObjectProperty (VProjectContainer::powerOnPresetProperty, "Evening"));
    EXPECT_EQ (project->VgetPowerOnPreset(), 3);
    EXPECT_TRUE (project->VupdateObjectProperty (VProjectContainer::powerOnPresetProperty, english));
    EXPECT_EQ (project->VgetPowerOnPreset(), VProjectPresetContainer::noPreset);
    EXPECT_TRUE (project->VupdateObjectProperty (VProjectContainer::powerOnPresetProperty, "Evening"));
    EXPECT_TRUE (project->VupdateObjectProperty (VProjectContainer::powerOnPresetProperty, shown));
    EXPECT_EQ (project->VgetPowerOnPreset(), VProjectPresetContainer::noPreset);

    EXPECT_EQ (presets->VgetPresetName (VProjectPresetContainer::noPreset), shown);
    EXPECT_EQ (presets->VgetStoredPresetName (VProjectPresetContainer::noPreset), english);
    EXPECT_EQ (presets->VgetStoredPresetName (3), "Evening");
    EXPECT_EQ (presets->VgetStoredPresetName (77), VUtility::VgetEnglishCaptionText (invalidPresetCaption));
    EXPECT_EQ (VProjectPresetContainer::VgetShownPresetName (english), shown);
    EXPECT_EQ (VProjectPresetContainer::VgetShownPresetName (VUtility::VgetEnglishCaptionText (invalidPresetCaption)),
               VUtility::VgetCaptionText (invalidPresetCaption));
    EXPECT_EQ (VProjectPresetContainer::VgetShownPresetName ("Evening"), "Evening");
}
